"""Documents and pages: the module's sections as Python objects."""
from __future__ import annotations

import ctypes
import enum
import io
import os
import struct
import warnings
from typing import TYPE_CHECKING, Callable, Iterator, List, Optional, Sequence, Tuple, Union, overload

from . import _binding as vw
from ._problems import (PCX_HEADER_SIZE, PCX_MANUFACTURER, SNAPSHOT_HEADER_SIZE, lines_converted, stored_layout,
                        stored_problem, unreadable_problem)

if TYPE_CHECKING:  # pragma: no cover
    import numpy
    from PIL import Image as PILImage

PathLike = Union[str, "os.PathLike[str]"]
Rgb = Tuple[int, int, int]

# The first double word of a DCX file, little-endian.
DCX_IDENTIFIER = 0x3ADE68B1

_FILE_KINDS = {"pcx": vw.FILE_ID_PCX, "dcx": vw.FILE_ID_DCX, "snapshot": vw.FILE_ID_SNAPSHOT}
_EXTENSIONS = {".pcx": "pcx", ".dcx": "dcx", ".snap": "snapshot"}


class Kind(str, enum.Enum):
    """What a page's pixels are."""
    BILEVEL = "bilevel"  # 1 bit per pixel, 1 = white
    GREY = "grey"        # grey levels
    PALETTE = "palette"  # indexes into the page's palette
    RGB = "rgb"          # red, green, blue

    def __str__(self) -> str:
        return self.value


_KINDS = {vw.KIND_BILEVEL: Kind.BILEVEL, vw.KIND_GREY: Kind.GREY, vw.KIND_PALETTE: Kind.PALETTE,
          vw.KIND_RGB24: Kind.RGB}
_DEPTHS = {Kind.BILEVEL: (1,), Kind.GREY: (1, 4, 8), Kind.PALETTE: (1, 4, 8), Kind.RGB: (24,)}


class PcxFilterError(Exception):
    """Base of this package's errors."""


class UnreadableImage(PcxFilterError, OSError):
    """The module cannot read the image (or the file); `reason` says why in words."""

    def __init__(self, reason: str, page: Optional[int] = None):
        self.reason = reason
        self.page = page
        super().__init__(reason if page is None else "page %d: %s" % (page + 1, reason))


class UnknownFormat(UnreadableImage):
    """The file is none of the kinds the module reads."""


class TruncatedImageWarning(UserWarning):
    """The input ended before the page's last line; the missing lines are 0 (black)."""


def _kind_of_content(head: bytes) -> Optional[str]:
    if len(head) >= 4 and struct.unpack_from("<I", head)[0] == DCX_IDENTIFIER:
        return "dcx"
    if head[:1] == bytes((PCX_MANUFACTURER,)):
        return "pcx"
    if head[:2] == b"SS":
        return "snapshot"
    return None


class _PageReceiver(vw.OutputReceiver):
    """The module's output for one section: its header and palette, and its
    lines copied into `dest`, a writable memoryview of bytes (row `step` at
    (step - first) x `row_step`).  The copy is a slice assignment, checked
    against both views' lengths: a line never lands outside `dest`.  Or
    each line handed to `sink`, as a ctypes array of `line_bytes` over the
    module's line, valid during the call only.

    Line steps are counted by on_break, or, while the session reads on
    natively, by the scan-line callback."""

    def __init__(self) -> None:
        self.error = None
        self.header: Optional[vw.BitmapHeader] = None
        self.palette: Optional[List[Rgb]] = None
        self.aborts = 0
        self.dest: Optional[memoryview] = None
        self.row_step = 0
        self.line_bytes = 0
        self.height = 0
        self.steps = 0
        self.delivered = 0
        self.ended = False
        self.stop_each_line = False
        self.band = 0
        self.first = 0
        self.sink: Optional[Callable[[ctypes.Array], None]] = None
        self._line_address = 0
        self._line_array: Optional[ctypes.Array] = None
        self._line: Optional[memoryview] = None

    def on_abort(self, code: int) -> None:
        self.aborts += 1

    def on_header(self, header: vw.BitmapHeader) -> None:
        self.header = header

    def on_palette_begin(self) -> None:
        self.palette = []

    def on_palette_entry(self, red: int, green: int, blue: int) -> None:
        if self.palette is not None and len(self.palette) < 256:
            self.palette.append((red, green, blue))

    def on_scan_line(self, line: int) -> None:
        step = self.steps
        if step < self.height:
            if line != self._line_address:
                self._view_line(line)
            if self.dest is not None:
                at = (step - self.first) * self.row_step
                self.dest[at:at + self.line_bytes] = self._line
            elif self.sink is not None:
                self.sink(self._line_array)
            self.delivered += 1

    def _view_line(self, line: int) -> None:
        """The module's line as a view of `line_bytes` (which the header
        promises it holds), made again only when the line's address changes."""
        self._line_array = (ctypes.c_uint8 * self.line_bytes).from_address(line)
        self._line = memoryview(self._line_array).cast("B")
        self._line_address = line

    def on_break(self, code: int) -> int:
        self.steps += 1
        if code != vw.BREAK_LINE:
            self.ended = True
            return 1
        if self.band and self.steps % self.band == 0:
            return 1
        return 1 if self.stop_each_line else 0


class _Report:
    """What VwStreamSection reported for a page."""

    def __init__(self, receiver: _PageReceiver, index: int, document: "Document"):
        header = receiver.header
        self.width = header.imageWidth if header else 0
        self.height = header.imageHeight if header else 0
        self.bits_per_pixel = header.bitsPerPixel if header else 0
        self.kind = _KINDS.get(header.kind) if header else None
        self.palette = receiver.palette if self.kind is Kind.PALETTE else None
        rejected = bool(receiver.aborts) or self.width < 1 or self.height < 1 or self.kind is None \
            or self.bits_per_pixel not in _DEPTHS[self.kind]
        self.problem = document._problem(index, rejected)
        self.index = index

    @property
    def line_bytes(self) -> int:
        return (self.width * self.bits_per_pixel + 7) // 8


def _np():
    import numpy
    return numpy


class Page:
    """One image of a document: a PCX or Snapshot file's image, or a DCX page.

    The size, kind and palette are those the module reports; `dpi` is read
    by this package from the PCX header's resolution words (the module does
    not report them).  Pixels are read afresh by each of to_numpy(),
    to_pil() and lines()."""

    def __init__(self, document: "Document", index: int):
        self._document = document
        self.index = index
        self._report: Optional[_Report] = None
        self._truncated: Optional[bool] = None
        self.lines_delivered: Optional[int] = None

    def _reported(self) -> _Report:
        if self._report is None:
            receiver = _PageReceiver()
            with self._document._session(receiver) as session:
                session.select_section(self.index)
                session.section()
            self._report = _Report(receiver, self.index, self._document)
        return self._report

    @property
    def width(self) -> int:
        return self._reported().width

    @property
    def height(self) -> int:
        return self._reported().height

    @property
    def kind(self) -> Optional[Kind]:
        """Kind.BILEVEL, GREY, PALETTE or RGB; None for a page the module rejected."""
        return self._reported().kind

    @property
    def bits_per_pixel(self) -> int:
        return self._reported().bits_per_pixel

    @property
    def palette(self) -> Optional[List[Rgb]]:
        """The palette entries the module delivered, for a palette page; None otherwise."""
        palette = self._reported().palette
        return list(palette) if palette is not None else None

    @property
    def readable(self) -> bool:
        return self._reported().problem is None

    @property
    def problem(self) -> Optional[str]:
        """Why the page cannot be read, or None."""
        return self._reported().problem

    @property
    def dpi(self) -> Optional[Tuple[int, int]]:
        """(horizontal, vertical) resolution from the PCX header's words at
        bytes 12 and 14, read from the file by this package; None for an Ami
        Pro Snapshot (which has none) or when either is not positive."""
        return self._document._dpi(self.index)

    @property
    def truncated(self) -> bool:
        """Whether the input ended before the last line (the page is read to find out if it was not yet)."""
        if self._truncated is None:
            for _ in self._read(None, stop_each_line=False):
                pass
        return bool(self._truncated)

    @property
    def size(self) -> Tuple[int, int]:
        return self.width, self.height

    def __repr__(self) -> str:
        report = self._reported()
        if report.problem:
            return "<pcxfilter.Page %d: %s>" % (self.index + 1, report.problem)
        return "<pcxfilter.Page %d: %d x %d %s, %d bits per pixel>" % (
            self.index + 1, report.width, report.height, report.kind, report.bits_per_pixel)

    # --- reading ------------------------------------------------------------------

    def _read(self, dest: Optional[int], stop_each_line: bool, row_step: Optional[int] = None,
              band: int = 0, sink: Optional[Callable[[ctypes.Array], None]] = None) -> Iterator[int]:
        """Drives the module through the page's lines into `dest` (or, with
        no `dest`, hands each line to `sink`); yields the line steps so far
        after every line step when `stop_each_line`, or after every `band`
        lines, each band written from `dest` on (and `dest` cleared after
        the yield).  Raises UnreadableImage for a page the module cannot
        read; warns when it is truncated."""
        receiver = _PageReceiver()
        receiver.sink = sink
        with self._document._session(receiver) as session:
            dry_reads = session.host_file.dry_reads  # the input must not run dry before a native run
            session.select_section(self.index)
            session.section()
            report = _Report(receiver, self.index, self._document)
            self._report = self._report or report
            if report.problem:
                raise UnreadableImage(report.problem, self._document._page_number(self.index))
            receiver.height = report.height
            receiver.line_bytes = report.line_bytes
            receiver.row_step = report.line_bytes if row_step is None else row_step
            if dest:
                size = (band or report.height) * receiver.row_step or report.line_bytes
                receiver.dest = memoryview((ctypes.c_uint8 * size).from_address(dest)).cast("B")
            receiver.stop_each_line = stop_each_line
            receiver.band = band
            native = not stop_each_line and session.reads_natively
            while not receiver.ended:
                before = receiver.steps
                if native and receiver.steps == 0:
                    self._read_first_line(session, receiver)
                end = min(report.height, receiver.first + band) if band else report.height
                if not receiver.ended and receiver.steps < end:
                    if native and receiver.delivered == receiver.steps and session.host_file.dry_reads == dry_reads:
                        session.read_natively(end - receiver.steps)
                        receiver.ended = receiver.steps >= report.height
                    else:
                        session.read()
                if receiver.steps == before:  # the module gave no step: nothing more to come
                    break
                if band:
                    yield receiver.steps
                    receiver.first = receiver.steps
                    ctypes.memset(dest, 0, band * receiver.row_step)
                elif stop_each_line and receiver.steps <= report.height:
                    yield receiver.steps - 1
            if receiver.aborts:
                raise UnreadableImage(self._document._problem(self.index, rejected=True),
                                      self._document._page_number(self.index))
            input_ended = session.save_block().endOfInput != 0
        whole = receiver.delivered - (1 if input_ended and receiver.delivered > 0 else 0)
        self.lines_delivered = whole
        self._truncated = whole < report.height
        if self._truncated:
            page = self._document._page_number(self.index)
            warnings.warn(TruncatedImageWarning("%struncated: %d of %d lines delivered" % (
                "" if page is None else "page %d: " % (page + 1), whole, report.height)), stacklevel=3)

    @staticmethod
    def _read_first_line(session: vw.Session, receiver: _PageReceiver) -> None:
        """One line step through Python's break, before reading on natively:
        that the section hands its lines over at all (a section without
        buffers, or one whose input has ended, only counts its steps)."""
        receiver.stop_each_line = True
        try:
            session.read()
        finally:
            receiver.stop_each_line = False

    def _packed(self) -> "numpy.ndarray":
        """The page's lines as the module hands them over, one row of
        ceil(width x bits / 8) bytes each; rows the module never delivered are 0."""
        np = _np()
        report = self._checked_report()
        rows = np.zeros((report.height, report.line_bytes), dtype=np.uint8)  # calloc: pages appear as written
        for _ in self._read(rows.ctypes.data, stop_each_line=False):
            pass
        return rows

    def _packed_bytes(self) -> bytes:
        """As _packed(), in a bytes object, for Pillow's decoders (which
        take bytes) without NumPy: the object is filled in place before
        anyone but this function holds it."""
        report = self._checked_report()
        data = bytes(report.height * report.line_bytes)
        for _ in self._read(ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value, stop_each_line=False):
            pass
        return data

    def _checked_report(self) -> _Report:
        report = self._reported()
        if report.problem:
            raise UnreadableImage(report.problem, self._document._page_number(self.index))
        return report

    def _unpack(self, packed: "numpy.ndarray", bilevel: str,
                out: Optional["numpy.ndarray"] = None) -> "numpy.ndarray":
        """The pixels of packed rows; written into `out` (rows x width) when
        given, 4-bit rows of an even width straight from the nibbles."""
        np = _np()
        report = self._reported()
        width, bits = report.width, report.bits_per_pixel
        in_place = False
        if bits == 24:
            values = packed.reshape(packed.shape[0], width, 3)
        elif bits == 8:
            values = packed
        elif bits == 4:
            in_place = out is not None and packed.shape[1] * 2 == width
            values = out if in_place else np.empty((packed.shape[0], packed.shape[1] * 2), dtype=np.uint8)
            np.right_shift(packed, 4, out=values[:, 0::2])
            np.bitwise_and(packed, 0x0F, out=values[:, 1::2])
            values = values[:, :width]
        else:
            values = np.unpackbits(packed, axis=1, count=width)
        factor = 1
        if report.kind is Kind.GREY and bits < 8:
            factor = 255 // ((1 << bits) - 1)
        elif report.kind is Kind.BILEVEL:
            if bilevel == "grey":
                factor = 255
            elif bilevel != "bits":
                raise ValueError("bilevel must be 'bits' or 'grey', not %r" % (bilevel,))
        if factor != 1:  # values are unpacked afresh here (bits < 8): scaled in place
            np.multiply(values, np.uint8(factor), out=values)
        if out is None:
            return values
        if not in_place:
            out[...] = values
        return out

    def to_numpy(self, *, bilevel: str = "bits") -> "numpy.ndarray":
        """The pixels as a uint8 array: height x width for bilevel (0 black,
        1 white; 0 and 255 with bilevel="grey"), grey (levels 0 to 255) and
        palette pages (indexes into `palette`), height x width x 3 for RGB.
        A truncated page keeps the lines delivered, the rest 0, and warns."""
        report = self._checked_report()
        if report.bits_per_pixel >= 8:  # the module's rows are the array's
            return self._unpack(self._packed(), bilevel)
        return self._unpacked_in_bands(report, bilevel)

    UNPACK_BAND_BYTES = 1 << 16

    def _unpacked_in_bands(self, report: _Report, bilevel: str) -> "numpy.ndarray":
        """Pixels of fewer than 8 bits, unpacked a band of rows at a time
        as the module hands them over: the packed band stays in the cache,
        and no packed copy of the whole page is made.  Rows never delivered
        stay 0, as they unpack."""
        np = _np()
        # Not zeros: NumPy's empty memory may come in huge pages, calloc's does not,
        # and the first writes into 256 MB cost twice as much in small ones.
        pixels = np.empty((report.height, report.width), dtype=np.uint8)
        rows = max(1, self.UNPACK_BAND_BYTES // report.line_bytes)
        band = np.zeros((rows, report.line_bytes), dtype=np.uint8)
        done = 0
        try:
            for steps in self._read(band.ctypes.data, stop_each_line=False, band=rows):
                count = min(steps, report.height) - done
                if count > 0:
                    self._unpack(band[:count], bilevel, out=pixels[done:done + count])
                    done += count
        finally:
            pixels[done:] = 0  # lines the module never stepped to
        return pixels

    def lines(self, *, bilevel: str = "bits") -> Iterator["numpy.ndarray"]:
        """The page's rows, one at a time as the module hands them over
        (each a row of to_numpy()'s array), in memory of one line whatever
        the height: the module is asked for one line per VwStreamRead."""
        np = _np()
        report = self._reported()
        if report.problem:
            raise UnreadableImage(report.problem, self._document._page_number(self.index))
        line = np.zeros((1, report.line_bytes), dtype=np.uint8)
        for _ in self._read(line.ctypes.data, stop_each_line=True, row_step=0):
            yield self._unpack(line, bilevel)[0].copy()
            line[:] = 0  # a step that brings no line leaves the row black

    def to_pil(self) -> "PILImage.Image":
        """The page as a Pillow image: mode 1 (bilevel), L (grey, and a palette that is the grey ramp), P
        (palette) or RGB."""
        from PIL import Image
        packed = self._packed()
        report = self._reported()
        mode, rawmode = pil_modes(report.kind, report.bits_per_pixel, report.palette)
        image = Image.frombuffer(mode, (report.width, report.height), packed, "raw", rawmode, report.line_bytes, 1)
        if mode == "P":
            image.putpalette(flat_palette(report.palette or []))
        return image.copy() if image.readonly else image


_GREY_RAMP = [(i, i, i) for i in range(256)]


def pil_modes(kind: Optional[Kind], bits: int, palette: Optional[Sequence[Rgb]] = None) -> Tuple[str, str]:
    """Pillow's mode and raw mode for a page's lines.  An 8-bit palette
    that is the grey ramp 0 to 255 gives mode L, as Pillow's own reading
    does (and its writer makes such files of L images)."""
    if kind is Kind.PALETTE and bits == 8 and palette is not None and list(palette) == _GREY_RAMP:
        return "L", "L"
    if kind is Kind.RGB:
        return "RGB", "RGB"
    if kind is Kind.BILEVEL:
        return "1", "1"
    base = "L" if kind is Kind.GREY else "P"
    return base, base if bits == 8 else "%s;%d" % (base, bits)


def flat_palette(entries: Sequence[Rgb]) -> List[int]:
    """768 values: the entries, black behind them (as the module's hosts show indexes beyond the palette)."""
    flat = [value for entry in entries[:256] for value in entry]
    return flat + [0] * (768 - len(flat))


class Document(Sequence[Page]):
    """A PCX, DCX or Ami Pro Snapshot file: a sequence of pages.

    Use it as a context manager, or close() it, to close a file it opened;
    a file object the caller passed stays open."""

    def __init__(self, source: Union[PathLike, bytes, bytearray, memoryview, io.IOBase], type: Optional[str] = None):
        self._owned = None
        name = None
        if isinstance(source, (str, os.PathLike)):
            name = os.fspath(source)
            self._owned = io.open(name, "rb", buffering=0)
            data = self._owned
        elif isinstance(source, (bytes, bytearray, memoryview)):
            data = source
        elif hasattr(source, "read"):
            name = getattr(source, "name", None)
            seekable = getattr(source, "seekable", None)
            data = source if seekable is not None and seekable() else source.read()
        else:
            raise TypeError("pcxfilter.open takes a path, bytes or a binary file object, not %s"
                            % type_name(source))
        try:
            self._module = vw.load_module()
            self._file = vw.HostFile(data)
            if self._file.size == 0:
                raise UnknownFormat("empty file")
            self.kind = self._file_kind(type, name if isinstance(name, str) else None)
            self._file_id = _FILE_KINDS[self.kind]
            offsets = self._dcx_directory() if self.kind == "dcx" else [0]
            self._names_no_page = not offsets
            self._page_offsets = offsets or [0]
            with self._session(_PageReceiver()) as session:
                self.format = session.format_name
        except BaseException:
            self.close()
            raise
        self._pages = [Page(self, i) for i in range(len(self._page_offsets))]

    def _file_kind(self, chosen: Optional[str], name: Optional[str]) -> str:
        if chosen is not None:
            if chosen.lower() not in _FILE_KINDS:
                raise ValueError("type must be one of %s, not %r" % (", ".join(_FILE_KINDS), chosen))
            return chosen.lower()
        kind = _kind_of_content(self._file.pread(0, 4))
        if kind is None and name:
            kind = _EXTENSIONS.get(os.path.splitext(name)[1].lower())
        if kind is None:
            raise UnknownFormat("not a PCX, DCX or Ami Pro Snapshot file")
        return kind

    def _dcx_directory(self) -> List[int]:
        """The page offsets as the module finds them: double words from byte
        4 up to the first 0, or to where the file ends; a directory that
        names no page is empty (the document still has one page, which the
        module rejects)."""
        offsets: List[int] = []
        at = 4
        while len(offsets) <= vw.LAST_SECTION_INDEX:
            block = self._file.pread(at, 4096)
            words = struct.unpack_from("<%dI" % (len(block) // 4), block)
            for word in words:
                if word == 0 or len(offsets) > vw.LAST_SECTION_INDEX:
                    return offsets
                offsets.append(word)
            if len(block) < 4096:
                break
            at += len(block)
        return offsets

    def _session(self, receiver: vw.OutputReceiver) -> vw.Session:
        if self._file is None:
            raise ValueError("the document is closed")
        return vw.Session(self._module, self._file, self._file_id, receiver)

    def _problem(self, index: int, rejected: bool) -> Optional[str]:
        """Why page `index` cannot be read, as pcxconv says it: when the
        module rejected it, or its stored layout is one whose lines the
        module does not convert; else None."""
        offset = None if self._names_no_page else self._page_offsets[index]
        header_size = SNAPSHOT_HEADER_SIZE if self.kind == "snapshot" else PCX_HEADER_SIZE
        header = b"" if offset is None else self._file.pread(offset, header_size)
        layout = stored_layout(self.kind, header)
        if not rejected and (layout is None or lines_converted(layout)):
            return None
        return unreadable_problem(stored_problem(self.kind, offset, header, self._file.size))

    def _page_number(self, index: int) -> Optional[int]:
        return index if self.kind == "dcx" else None

    def _dpi(self, index: int) -> Optional[Tuple[int, int]]:
        if self.kind == "snapshot":
            return None
        header = self._file.pread(self._page_offsets[index], 16)
        if len(header) < 16 or header[0] != PCX_MANUFACTURER:
            return None
        horizontal, vertical = struct.unpack_from("<hh", header, 12)
        return (horizontal, vertical) if horizontal > 0 and vertical > 0 else None

    def __len__(self) -> int:
        return len(self._pages)

    @overload
    def __getitem__(self, index: int) -> Page: ...
    @overload
    def __getitem__(self, index: slice) -> List[Page]: ...

    def __getitem__(self, index):
        return self._pages[index]

    def __iter__(self) -> Iterator[Page]:
        return iter(self._pages)

    def close(self) -> None:
        if getattr(self, "_file", None) is not None:
            self._file.release()
            self._file = None
        if self._owned is not None:
            self._owned.close()
            self._owned = None

    def __enter__(self) -> "Document":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self) -> str:
        return "<pcxfilter.Document %s, %d page(s)>" % (getattr(self, "format", "?"), len(self))


def type_name(value: object) -> str:
    return type(value).__name__


def open(source, *, type: Optional[str] = None) -> Document:  # noqa: A001 - the package's idiom
    """Opens a PCX, DCX or Ami Pro Snapshot image.

    `source` is a path, bytes, or a binary file object (a seekable one is
    read in place; any other is read into memory first).  The kind is told
    by the first bytes, then by the extension; type="pcx", "dcx" or
    "snapshot" overrides both.  Raises UnknownFormat for anything else and
    ModuleLoadError when the filter module cannot be loaded."""
    return Document(source, type)

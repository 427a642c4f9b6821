"""Documents and pages: the page reader's documents as Python objects."""
from __future__ import annotations

import ctypes
import enum
import io
import os
import struct
import sys
import threading
import weakref
import _thread
import warnings
from typing import TYPE_CHECKING, Callable, Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union, overload

from . import _binding as pages
from ._problems import (PCX_MANUFACTURER, PcxFilterError, PixelLimitError, TruncatedImageWarning, UnknownFormat,
                        UnreadableImage, raise_for)

if TYPE_CHECKING:  # pragma: no cover
    import numpy
    from PIL import Image as PILImage

__all__ = ["Document", "Page", "Kind", "open", "PcxFilterError", "UnreadableImage", "UnknownFormat",
           "PixelLimitError", "TruncatedImageWarning", "PCX_MANUFACTURER"]

PathLike = Union[str, "os.PathLike[str]"]
Rgb = Tuple[int, int, int]

# The first double word of a DCX file, little-endian.
DCX_IDENTIFIER = 0x3ADE68B1

_KIND_OPTIONS = {"pcx": pages.KIND_PCX, "dcx": pages.KIND_DCX, "snapshot": pages.KIND_SNAPSHOT}
_KIND_NAMES = {number: name for name, number in _KIND_OPTIONS.items()}
_FORMAT_NAMES = {"pcx": "PCX", "dcx": "DCX", "snapshot": "Ami Pro Snapshot"}  # the module's names
_EXTENSIONS = {".pcx": "pcx", ".dcx": "dcx", ".snap": "snapshot"}


class Kind(str, enum.Enum):
    """What a page's pixels are."""
    BILEVEL = "bilevel"  # 1 bit per pixel, 1 = white
    GREY = "grey"        # grey levels
    PALETTE = "palette"  # indexes into the page's palette
    RGB = "rgb"          # red, green, blue

    def __str__(self) -> str:
        return self.value


_KINDS = {pages.LAYOUT_BILEVEL: Kind.BILEVEL, pages.LAYOUT_GREY: Kind.GREY, pages.LAYOUT_PALETTE: Kind.PALETTE,
          pages.LAYOUT_RGB: Kind.RGB}


def _kind_of_content(head: bytes) -> Optional[str]:
    if len(head) >= 4 and struct.unpack_from("<I", head)[0] == DCX_IDENTIFIER:
        return "dcx"
    if head[:1] == bytes((PCX_MANUFACTURER,)):
        return "pcx"
    if head[:2] == b"SS":
        return "snapshot"
    return None


def _np():
    import numpy
    return numpy


def _text(value: Optional[bytes]) -> str:
    return value.decode("utf-8", "replace") if value else ""


class _Info(NamedTuple):
    """What pcxpages_get_page_info told of a page, as Python values."""
    status: int
    width: int
    height: int
    kind: Optional[Kind]
    bits_per_pixel: int
    palette_entries: int
    stored_dpi: Optional[Tuple[int, int]]
    problem: str
    warnings: str
    truncation: int
    whole_rows: int


class _Band(NamedTuple):
    """Rows [y0, y0 + count) of a read, at `address` on in the buffer."""
    y0: int
    count: int


class Page:
    """One image of a document: a PCX or Snapshot file's image, or a DCX page.

    The size, kind, palette and problems are the page reader's; `dpi` is the
    PCX header's resolution words.  Pixels are read afresh by each of
    to_numpy(), to_pil() and lines(), a band of rows per call of the reader,
    which runs without the interpreter lock."""

    # The bytes of rows read per call of the reader: a band, between which
    # the interpreter handles signals (Ctrl-C).
    BAND_BYTES = 1 << 20

    def __init__(self, document: "Document", index: int):
        self._document = document
        self.index = index
        self._truncated: Optional[bool] = None
        self.lines_delivered: Optional[int] = None

    def _info(self) -> _Info:
        return self._document._page_info(self.index)

    @property
    def width(self) -> int:
        return self._info().width

    @property
    def height(self) -> int:
        return self._info().height

    @property
    def kind(self) -> Optional[Kind]:
        """Kind.BILEVEL, GREY, PALETTE or RGB; None for a page that holds no picture."""
        return self._info().kind

    @property
    def bits_per_pixel(self) -> int:
        return self._info().bits_per_pixel

    @property
    def palette(self) -> Optional[List[Rgb]]:
        """The page's own palette entries, for a palette page; None otherwise."""
        info = self._info()
        if info.kind is not Kind.PALETTE:
            return None
        return self._document._colours(self.index)[:info.palette_entries]

    @property
    def readable(self) -> bool:
        return self.problem is None

    @property
    def problem(self) -> Optional[str]:
        """Why the page's rows cannot be read (it holds no picture, or more pixels than the limit), or None."""
        info = self._info()
        return info.problem if info.status in (pages.ERROR_UNREADABLE, pages.ERROR_LIMIT) else None

    @property
    def warnings(self) -> List[str]:
        """What the page reader noticed of the page: lines stored raw read as run-length data, a palette shorter
        than its pixels (pcxconv's warnings)."""
        return [line for line in self._info().warnings.split("\n") if line]

    @property
    def dpi(self) -> Optional[Tuple[int, int]]:
        """(horizontal, vertical) resolution from the PCX header's words at
        bytes 12 and 14; None for an Ami Pro Snapshot (which has none) or
        when either is not positive."""
        return self._info().stored_dpi

    @property
    def truncated(self) -> bool:
        """Whether the input ended before the last line (the page is read to find out if it was not yet)."""
        if self._truncated is None:
            info = self._checked()
            if info.truncation == pages.SHORT_DATA:
                self._truncated = True
            else:
                self._read_rows(info, pages.FORMAT_INDEXED8 if info.kind is not Kind.RGB else pages.FORMAT_RGB24,
                                None, warn=False)
        return bool(self._truncated)

    @property
    def size(self) -> Tuple[int, int]:
        return self.width, self.height

    def __repr__(self) -> str:
        info = self._info()
        if self.problem:
            return "<pcxfilter.Page %d: %s>" % (self.index + 1, info.problem)
        return "<pcxfilter.Page %d: %d x %d %s, %d bits per pixel>" % (
            self.index + 1, info.width, info.height, info.kind, info.bits_per_pixel)

    # --- reading ------------------------------------------------------------------

    def _checked(self) -> _Info:
        info = self._info()
        if info.status < 0:
            error = PixelLimitError if info.status == pages.ERROR_LIMIT else UnreadableImage
            raise error(info.problem, self._document._page_number(self.index))
        return info

    def _bands(self, info: _Info, row_bytes: int, band_bytes: int) -> Iterator[_Band]:
        rows = max(1, band_bytes // max(1, row_bytes))
        for y0 in range(0, info.height, rows):
            yield _Band(y0, min(rows, info.height - y0))

    def _read_rows(self, info: _Info, format: int, target: Optional[Callable[[_Band], Tuple[int, int]]],
                   band_bytes: Optional[int] = None, each: Optional[Callable[[_Band], None]] = None,
                   warn: bool = True) -> Optional[str]:
        """Every row of the page in `format`, a band per call of the reader:
        into the (address, stride) `target` gives for each band, or into a
        scratch band when there is none; `each` is called after each band.
        The truncation's words when the page is cut short (warned of when
        `warn`), else None."""
        row_bytes = self._document._row_bytes(info.width, format)
        band_bytes = band_bytes or self.BAND_BYTES
        scratch = None
        truncated = False
        for band in self._bands(info, row_bytes, band_bytes):
            if target is not None:
                address, stride = target(band)
            else:
                if scratch is None:
                    scratch = ctypes.create_string_buffer(band.count * row_bytes)
                address, stride = ctypes.addressof(scratch), row_bytes
            status = self._document._read(self.index, band.y0, band.y0 + band.count, format, address, stride)
            truncated = truncated or status == pages.TRUNCATED
            if each is not None:
                each(band)
        after = self._info()
        self.lines_delivered = after.whole_rows
        self._truncated = truncated
        if not truncated:
            return None
        page = self._document._page_number(self.index)
        message = ("" if page is None else "page %d: " % (page + 1)) + (after.problem or "truncated")
        if warn:
            warnings.warn(TruncatedImageWarning(message), stacklevel=3)
        return message

    def _array_format(self, info: _Info, bilevel: str) -> int:
        if bilevel not in ("bits", "grey"):
            raise ValueError("bilevel must be 'bits' or 'grey', not %r" % (bilevel,))
        if info.kind is Kind.RGB:
            return pages.FORMAT_RGB24
        if info.kind is Kind.GREY or (info.kind is Kind.BILEVEL and bilevel == "grey"):
            return pages.FORMAT_GREY8
        return pages.FORMAT_INDEXED8  # a bilevel page's indexes are 0 black and 1 white

    def _empty(self, rows: int, info: _Info) -> "numpy.ndarray":
        np = _np()
        shape = (rows, info.width, 3) if info.kind is Kind.RGB else (rows, info.width)
        return np.empty(shape, dtype=np.uint8)

    def to_numpy(self, *, bilevel: str = "bits") -> "numpy.ndarray":
        """The pixels as a uint8 array: height x width for bilevel (0 black,
        1 white; 0 and 255 with bilevel="grey"), grey (levels 0 to 255) and
        palette pages (indexes into `palette`), height x width x 3 for RGB.
        A truncated page keeps the lines delivered, the rest 0, and warns.
        Raises UnreadableImage for a page that holds no picture,
        PixelLimitError for one beyond the pixel limit."""
        info = self._checked()
        format = self._array_format(info, bilevel)
        pixels = self._empty(info.height, info)
        # A bilevel page's bits too are unpacked by the reader, without the
        # interpreter lock, so that threads unpack at once.
        address, stride = pixels.ctypes.data, pixels.strides[0]
        self._read_rows(info, format, lambda band: (address + band.y0 * stride, stride))
        return pixels

    def lines(self, *, bilevel: str = "bits") -> Iterator["numpy.ndarray"]:
        """The page's rows, one at a time (each a row of to_numpy()'s array),
        in the memory of a band of rows whatever the height.  Raises
        ValueError once the document is closed."""
        return _lines(self, bilevel)

    def to_pil(self) -> "PILImage.Image":
        """The page as a Pillow image: mode 1 (bilevel), L (grey, and a palette that is the grey ramp), P
        (palette) or RGB."""
        from PIL import Image
        info = self._checked()
        mode, _, _ = self._pil_layout(info)
        image = Image.new(mode, (info.width, info.height))
        self._fill_pil(image.im, (0, 0, info.width, info.height), warn=True)
        if mode == "P":
            image.putpalette(flat_palette(self.palette or []))
        return image

    def _pil_layout(self, info: _Info) -> Tuple[str, int, str]:
        """Pillow's mode, the reader's row format and Pillow's raw mode of those rows."""
        palette = self.palette if info.kind is Kind.PALETTE else None
        mode = pil_mode(info.kind, info.bits_per_pixel, palette)
        if mode == "RGB":
            return mode, pages.FORMAT_RGBA32, "RGBX"  # Pillow holds RGB as 4 bytes: a copy, not an unpacking
        if mode == "1":
            return mode, pages.FORMAT_BITS1, "1"  # the file's own bits: an eighth of the bytes to hand over
        if info.kind is Kind.GREY:
            return mode, pages.FORMAT_GREY8, "L"
        return mode, pages.FORMAT_INDEXED8, mode

    def _fill_pil(self, core, extents, band_bytes: Optional[int] = None, warn: bool = False) -> Optional[str]:
        """The page's rows into Pillow's image `core` within `extents`, a band
        at a time through Pillow's raw decoder (which, like the reader, runs
        without the interpreter lock).  The truncation's words, or None."""
        from PIL import Image
        info = self._checked()
        mode, format, rawmode = self._pil_layout(info)
        row_bytes = self._document._row_bytes(info.width, format)
        band_bytes = band_bytes or self.BAND_BYTES
        rows = max(1, band_bytes // max(1, row_bytes))
        # A bytes object, which Pillow's decoders take, filled in place: no one else holds it.
        buffer = bytes(min(rows, max(1, info.height)) * row_bytes)
        address = ctypes.cast(ctypes.c_char_p(buffer), ctypes.c_void_p).value
        decoder = Image._getdecoder(mode, "raw", rawmode)
        decoder.setimage(core, extents)
        try:
            return self._read_rows(info, format, lambda band: (address, row_bytes), band_bytes=band_bytes,
                                   each=lambda band: decoder.decode(buffer if band.count == rows else buffer[:band.count * row_bytes]),
                                   warn=warn)
        finally:
            decoder.cleanup()


def _lines(page: Page, bilevel: str) -> Iterator["numpy.ndarray"]:
    """Page.lines(): a band read, its rows handed out, the next band read."""
    info = page._checked()
    format = page._array_format(info, bilevel)
    document = page._document
    row_bytes = document._row_bytes(info.width, format)
    rows = page._empty(max(1, page.BAND_BYTES // max(1, row_bytes)), info)
    address, stride = rows.ctypes.data, rows.strides[0]
    truncated = False
    for band in page._bands(info, row_bytes, page.BAND_BYTES):
        status = document._read(page.index, band.y0, band.y0 + band.count, format, address, stride)
        truncated = truncated or status == pages.TRUNCATED
        for row in range(band.count):
            document._check_open()
            yield rows[row].copy()
    after = page._info()
    page.lines_delivered = after.whole_rows
    page._truncated = truncated
    if truncated:
        number = document._page_number(page.index)
        warnings.warn(TruncatedImageWarning(("" if number is None else "page %d: " % (number + 1)) +
                                            (after.problem or "truncated")), stacklevel=2)


_GREY_RAMP = [(i, i, i) for i in range(256)]


def pil_mode(kind: Optional[Kind], bits: int, palette: Optional[Sequence[Rgb]] = None) -> str:
    """Pillow's mode for a page.  An 8-bit palette that is the grey ramp 0
    to 255 gives mode L, as Pillow's own reading does (and its writer makes
    such files of L images)."""
    if kind is Kind.PALETTE and bits == 8 and palette is not None and list(palette) == _GREY_RAMP:
        return "L"
    return {Kind.RGB: "RGB", Kind.BILEVEL: "1", Kind.GREY: "L"}.get(kind, "P")


def flat_palette(entries: Sequence[Rgb]) -> List[int]:
    """768 values: the entries, black behind them (as the module's hosts show indexes beyond the palette)."""
    flat = [value for entry in entries[:256] for value in entry]
    return flat + [0] * (768 - len(flat))


_DEFAULT_LIMIT = object()
NAMES_NO_PAGE = "the image cannot be read: the file's page directory names no page"


class Document(Sequence[Page]):
    """A PCX, DCX or Ami Pro Snapshot file: a sequence of pages.

    Use it as a context manager, or close() it, to close a file it opened;
    a file object the caller passed stays open.  A document may be used from
    several threads; its calls of the reader take turns (open one document
    per thread to decode at once)."""

    def __init__(self, source: Union[PathLike, bytes, bytearray, memoryview, io.IOBase], type: Optional[str] = None,
                 max_pixels=_DEFAULT_LIMIT):
        self._handle: Optional[ctypes.c_void_p] = None
        self._lock = threading.RLock()
        self._kept: object = None  # the bytes or the callback file, alive until close
        self._callbacks: Optional[pages.CallbackFile] = None
        self._count = 0
        # Made when first asked for; not held here, so that no cycle keeps a document for the collector to
        # close at any moment (a Ctrl-C that came then would be lost).
        self._pages: "weakref.WeakValueDictionary[int, Page]" = weakref.WeakValueDictionary()
        self._names_no_page = False
        self._broken: Optional[str] = None
        self._owned: Optional[io.IOBase] = None
        kind = self._kind_option(type)
        if max_pixels is _DEFAULT_LIMIT:
            max_pixels = getattr(sys.modules[__package__], "MAX_PAGE_PIXELS", pages.DEFAULT_PAGE_PIXELS)
        self._library = pages.load_library()
        options = pages.options(kind, max_pixels)
        handle = ctypes.c_void_p()
        path = _encoded_path(source) if isinstance(source, (str, os.PathLike)) else None
        if path is not None:
            status = self._library.open_path(path, options, ctypes.byref(handle))
        elif isinstance(source, (str, os.PathLike)):  # a name the reader's encoding cannot spell
            self._owned = io.open(source, "rb")
            status = self._open_io(self._owned, kind, options, handle)
        elif isinstance(source, (bytes, bytearray, memoryview)) or not hasattr(source, "read"):
            if not isinstance(source, (bytes, bytearray, memoryview)):
                raise TypeError("pcxfilter.open takes a path, bytes or a binary file object, not %s"
                                % type_name(source))
            status = self._open_memory(source, options, handle)
        else:
            seekable = getattr(source, "seekable", None)
            same = _path_of_file(source)
            if same is not None:  # read by the reader itself: no callback, so no interpreter lock, per buffer
                status = self._library.open_path(same, options, ctypes.byref(handle))
            elif seekable is not None and seekable():
                status = self._open_io(source, kind, options, handle)
            else:
                status = self._open_memory(source.read(), options, handle)
        self._handle = handle if handle.value else None
        try:
            if status != pages.OK:
                raise_for(self._library, status, self._message(), kept=self._kept_error)
            self.kind = _KIND_NAMES[self._library.document_kind(self._handle)]
            self.format = _FORMAT_NAMES[self.kind]
            count = ctypes.c_int(0)
            status = self._call(self._library.page_count, ctypes.byref(count))
            if status not in (pages.OK, pages.ERROR_LIMIT):
                raise_for(self._library, status, self._message(), kept=self._kept_error)
        except BaseException:
            self.close()
            raise
        # A DCX directory that names no page: one page that holds no picture, as pcxconv shows it (the reader
        # counts none).
        self._names_no_page = count.value == 0 and self.kind == "dcx"
        self._count = count.value or int(self._names_no_page)

    @staticmethod
    def _kind_option(chosen: Optional[str]) -> int:
        if chosen is None:
            return pages.KIND_AUTO
        if chosen.lower() not in _KIND_OPTIONS:
            raise ValueError("type must be one of %s, not %r" % (", ".join(_KIND_OPTIONS), chosen))
        return _KIND_OPTIONS[chosen.lower()]

    @staticmethod
    def _kind_of_file(file) -> int:
        """The kind a file object's first bytes tell, else its name's extension, else AUTO."""
        name = getattr(file, "name", None)
        if not isinstance(name, str):
            return pages.KIND_AUTO
        file.seek(0)
        kind = _kind_of_content(file.read(4)) or _EXTENSIONS.get(os.path.splitext(name)[1].lower())
        return _KIND_OPTIONS.get(kind, pages.KIND_AUTO)

    def _open_io(self, file, kind: int, options, handle) -> int:
        if kind == pages.KIND_AUTO:
            options.kind = self._kind_of_file(file)
        self._callbacks = pages.CallbackFile(file)
        self._kept = self._callbacks
        with pages.calling(self._callbacks):
            return self._library.open_io(ctypes.byref(self._callbacks.io), options, ctypes.byref(handle))

    def _open_memory(self, data, options, handle) -> int:
        self._kept = data if isinstance(data, bytes) else bytes(data)  # unchanged until close
        address = ctypes.cast(ctypes.c_char_p(self._kept), ctypes.c_void_p)
        return self._library.open_memory(address, len(self._kept), options, ctypes.byref(handle))

    # --- calls of the reader, one at a time -------------------------------------------

    def _check_open(self) -> None:
        if self._handle is None:
            raise ValueError("the document is closed")

    def _message(self) -> str:
        return _text(self._library.last_message(self._handle))

    def _call(self, routine, *arguments) -> int:
        with self._lock:
            self._check_open()
            if self._broken is not None:
                raise OSError("the file cannot be read: an earlier read of it failed (%s)" % self._broken)
            with pages.calling(self._callbacks):
                return routine(self._handle, *arguments)

    def _kept_error(self) -> Optional[BaseException]:
        """The exception a read callback met, once; the document reads no more after it."""
        error = self._callbacks.take_error() if self._callbacks is not None else None
        if error is not None:
            self._broken = type(error).__name__
        return error

    def _page_info(self, index: int) -> _Info:
        if self._names_no_page:
            self._check_open()
            return _Info(pages.ERROR_UNREADABLE, 0, 0, None, 0, 0, None, NAMES_NO_PAGE, "", pages.WHOLE, 0)
        record = pages.PageInfo()
        record.size = ctypes.sizeof(record)
        with self._lock:
            status = self._call(self._library.get_page_info, index, ctypes.byref(record))
            if status not in (pages.OK, pages.ERROR_UNREADABLE, pages.ERROR_LIMIT):
                raise_for(self._library, status, self._message(), self._page_number(index), self._kept_error)
            problem, notes = _text(record.problem), _text(record.warnings)
        dpi = None
        if record.stored_header and self.kind != "snapshot" and record.stored_dpi_x > 0 and record.stored_dpi_y > 0:
            dpi = (record.stored_dpi_x, record.stored_dpi_y)
        return _Info(status, record.width, record.height, _KINDS.get(record.layout), record.bits_per_pixel,
                     record.palette_entries, dpi, problem, notes, record.truncation, record.whole_rows)

    def _colours(self, index: int) -> List[Rgb]:
        rgb = (ctypes.c_uint8 * (3 * 256))()
        entries = ctypes.c_uint32(0)
        with self._lock:
            status = self._call(self._library.palette, index, rgb, 256, ctypes.byref(entries))
            if status != pages.OK:
                raise_for(self._library, status, self._message(), self._page_number(index), self._kept_error)
        count = min(entries.value, 256)
        return [(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]) for i in range(count)]

    def _row_bytes(self, width: int, format: int) -> int:
        return self._library.row_bytes(width, format)

    def _read(self, index: int, y0: int, y1: int, format: int, address: int, stride: int) -> int:
        """Rows [y0, y1) of page `index` at `address`, `stride` bytes apart:
        OK or TRUNCATED; raises for the rest (an exception a callback met
        first)."""
        with self._lock:
            status = self._call(self._library.read_rows, index, y0, y1, format, address, stride)
            _raise_kept(self._kept_error())
            if status < 0:
                raise_for(self._library, status, self._message(), self._page_number(index))
        return status

    def _page_number(self, index: int) -> Optional[int]:
        return index if getattr(self, "kind", None) == "dcx" else None

    # --- the sequence -----------------------------------------------------------------

    def __len__(self) -> int:
        return self._count

    def _page(self, index: int) -> Page:
        page = self._pages.get(index)
        if page is None:
            page = self._pages[index] = Page(self, index)
        return page

    @overload
    def __getitem__(self, index: int) -> Page: ...
    @overload
    def __getitem__(self, index: slice) -> List[Page]: ...

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self._page(i) for i in range(*index.indices(self._count))]
        if not -self._count <= index < self._count:
            raise IndexError("page index out of range")
        return self._page(index % self._count)

    def __iter__(self) -> Iterator[Page]:
        return (self._page(i) for i in range(self._count))

    @property
    def closed(self) -> bool:
        return self._handle is None

    def close(self) -> None:
        """Releases the reader's document; every later read of its pages raises ValueError."""
        lock = getattr(self, "_lock", None)
        if lock is None:
            return
        with lock:
            if self._handle is not None:
                self._library.close(self._handle)
                self._handle = None
            if self._callbacks is not None:
                self._callbacks.release()
            self._kept = None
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
        except KeyboardInterrupt:  # Ctrl-C while the collector ran this: for the program, not lost here
            _thread.interrupt_main()
        except Exception:
            pass

    def __repr__(self) -> str:
        return "<pcxfilter.Document %s, %d page(s)>" % (getattr(self, "format", "?"), len(self))


def _encoded_path(path: PathLike) -> Optional[bytes]:
    """The path as the reader takes it: the system's own encoding (on Windows the ANSI code page), or None."""
    if sys.platform == "win32":
        try:
            return os.fspath(path).encode("mbcs", "strict")
        except UnicodeEncodeError:
            return None
    return os.fsencode(path)


def _path_of_file(file) -> Optional[bytes]:
    """The encoded path of a file object over a regular file that its name still names, or None."""
    name = getattr(file, "name", None)
    if not isinstance(name, str):
        return None
    try:
        opened, named = os.fstat(file.fileno()), os.stat(name)
    except (OSError, AttributeError, ValueError, io.UnsupportedOperation):
        return None
    import stat
    if not stat.S_ISREG(opened.st_mode) or (opened.st_dev, opened.st_ino) != (named.st_dev, named.st_ino):
        return None
    return _encoded_path(name)


def _raise_kept(error: Optional[BaseException]) -> None:
    """Raises `error` when there is one, keeping no reference to it in a frame its traceback holds (a cycle
    would leave the document to the collector)."""
    if error is not None:
        try:
            raise error
        finally:
            error = None


def type_name(value: object) -> str:
    return type(value).__name__


def open(source, *, type: Optional[str] = None, max_pixels=_DEFAULT_LIMIT) -> Document:  # noqa: A001
    """Opens a PCX, DCX or Ami Pro Snapshot image.

    `source` is a path, bytes, or a binary file object (a seekable one is
    read in place; any other is read into memory first).  The kind is told
    by the first bytes, then by the extension; type="pcx", "dcx" or
    "snapshot" overrides both.  A page of more than `max_pixels` pixels
    (pcxfilter.MAX_PAGE_PIXELS by default; None for no limit) has its size
    and kind but raises PixelLimitError when read.  Raises UnknownFormat for
    anything else and ModuleLoadError when the page reader or the filter
    module cannot be loaded."""
    return Document(source, type, max_pixels)

"""A Pillow plugin: PCX, DCX and Ami Pro Snapshot files through the module.

    import pcxfilter.pillow
    pcxfilter.pillow.register()
    image = Image.open("fax.dcx")   # read by the module; n_frames, seek(), tell()

While registered it is tried before every other format, so it takes
precedence over Pillow's own PCX and DCX plugins (Pillow still writes PCX
files with its own).  Modes: 1 for bilevel pages, L for grey (and for an
8-bit palette that is the grey ramp, as Pillow's own reading has it), P for
palette pages (with the module's palette), RGB.  A file the module cannot
read at all is left to the other plugins (which then report their own
reason), and so is every file when the module cannot be loaded: Pillow's
own plugins read PCX and DCX files then, after one RuntimeWarning.  A truncated image raises OSError on
load() unless ImageFile.LOAD_TRUNCATED_IMAGES is set; then its missing
lines are black and a TruncatedImageWarning is issued.
"""
from __future__ import annotations

import ctypes
import struct
import warnings
from typing import Optional

from PIL import Image, ImageFile, ImagePalette

from . import _document
from ._binding import ModuleLoadError
from ._document import DCX_IDENTIFIER, PCX_MANUFACTURER, TruncatedImageWarning, UnreadableImage

FORMAT_ID = "PCXFILTER"
DECODER = "pcxfilter"
_PCX_VERSIONS = (0, 2, 3, 4, 5)


def _accept(prefix: bytes) -> bool:
    if len(prefix) >= 4 and struct.unpack_from("<I", prefix)[0] == DCX_IDENTIFIER:
        return True
    if len(prefix) >= 2 and prefix[0] == PCX_MANUFACTURER and prefix[1] in _PCX_VERSIONS:
        return True
    return _plausible_snapshot(prefix)


def _plausible_snapshot(prefix: bytes) -> bool:
    """"SS" and a layout the module reads: two letters alone would take any text file."""
    if len(prefix) < 10 or prefix[:2] != b"SS":
        return False
    width, height, bytes_per_line = struct.unpack_from("<3H", prefix, 2)
    bits, planes = prefix[8], prefix[9]
    return (width > 0 and height > 0 and bits in (1, 2, 4, 8) and 1 <= planes <= 4
            and bytes_per_line * 8 >= width * bits)


_warned_without_module = False


def _warn_once_without_module(error: ModuleLoadError) -> None:
    global _warned_without_module
    if not _warned_without_module:
        _warned_without_module = True
        warnings.warn("pcxfilter: %s; Pillow's own plugins read PCX and DCX files instead" % error,
                      RuntimeWarning, stacklevel=4)


class PcxFilterImageFile(ImageFile.ImageFile):
    format = "PCX"
    format_description = "PCX, DCX or Ami Pro Snapshot (pcxfilter module)"
    _close_exclusive_fp_after_loading = False

    def _open(self) -> None:
        try:
            self._document = _document.Document(self.fp)
        except UnreadableImage as error:
            raise SyntaxError(str(error)) from None
        except ModuleLoadError as error:
            _warn_once_without_module(error)
            raise SyntaxError(str(error)) from None  # Pillow's own plugins take the file
        self.format = {"dcx": "DCX", "pcx": "PCX", "snapshot": "SNAPSHOT"}[self._document.kind]
        self._fp = self.fp
        self._frame = -1
        self._seek_to(0, opening=True)

    @property
    def n_frames(self) -> int:
        return len(self._document)

    @property
    def is_animated(self) -> bool:
        return len(self._document) > 1

    def seek(self, frame: int) -> None:
        if not self._seek_check(frame):
            return
        self._seek_to(frame)

    def tell(self) -> int:
        return self._frame

    def _seek_to(self, frame: int, opening: bool = False) -> None:
        page = self._document[frame]
        if not page.readable:
            if opening:
                raise SyntaxError(str(UnreadableImage(page.problem, self._document._page_number(frame))))
            raise UnreadableImage(page.problem, self._document._page_number(frame))
        self._frame = frame
        self.fp = self._fp
        mode, rawmode = _document.pil_modes(page.kind, page.bits_per_pixel, page.palette)
        try:
            self.mode = mode
        except AttributeError:  # Pillow 10 and later: a read-only property over _mode
            self._mode = mode
        self._size = page.size
        self.palette = ImagePalette.raw("RGB", bytes(_document.flat_palette(page.palette))) \
            if mode == "P" else None
        dpi = page.dpi
        self.info.pop("dpi", None)
        if dpi is not None:
            self.info["dpi"] = dpi
        self.tile = [(DECODER, (0, 0) + page.size, 0, (self._document, frame, rawmode))]
        if self.im is not None and (self.im.mode != mode or self.im.size != page.size):
            self.im = None  # a frame of another layout gets an image of its own; one alike reuses it


class _RawRows:
    """The module's rows into the image through Pillow's raw decoder, in
    bands or one at a time."""

    def __init__(self, image, extents, mode: str, rawmode: str):
        self._raw = Image._getdecoder(mode, "raw", rawmode)
        self._raw.setimage(image, extents)

    def write(self, rows: bytes, count: int, line_bytes: int) -> None:
        self._raw.decode(rows if len(rows) == count * line_bytes else rows[:count * line_bytes])

    def read_page(self, page, report, rows: int) -> int:
        """The page's lines, each straight from the module's line; the
        number written.  The lines handed over come first and in order
        (those after the input's end are only counted by the module), so
        they are the rows written."""
        written = [0]

        def write_line(line) -> None:
            self._raw.decode(line)
            written[0] += 1
        for _ in page._read(None, stop_each_line=False, sink=write_line):
            pass
        return written[0]

    def close(self) -> None:
        self._raw.cleanup()


class _BilevelRows:
    """Bands of 1-bit rows into a mode 1 image, unpacked by NumPy to the 0
    and 255 that mode 1 holds and pasted as mode L rows (one byte a pixel
    in both): several times as fast as Pillow's unpacking of bits, which
    takes a branch per pixel.  Where Pillow will not paste L into 1, the
    rest goes through its raw decoder."""

    def __init__(self, image, extents):
        self._image, self._extents = image, extents
        self._left, self._top, self._width = extents[0], extents[1], extents[2] - extents[0]
        self._raw: Optional[_RawRows] = None
        import numpy
        self._np = numpy

    def write(self, rows: bytes, count: int, line_bytes: int) -> None:
        if self._raw is not None:
            return self._raw.write(rows, count, line_bytes)
        np = self._np
        bits = np.frombuffer(rows, np.uint8, count * line_bytes).reshape(count, line_bytes)
        values = np.unpackbits(bits, axis=1, count=self._width)
        np.multiply(values, np.uint8(255), out=values)
        strip = Image.frombuffer("L", (self._width, count), values, "raw", "L", 0, 1)
        box = (self._left, self._top, self._left + self._width, self._top + count)
        try:
            self._image.paste(strip.im, box)
        except ValueError:
            self._raw = _RawRows(self._image, (box[0], box[1]) + self._extents[2:], "1", "1")
            return self._raw.write(rows, count, line_bytes)
        self._top += count

    def read_page(self, page, report, rows: int) -> int:
        """The page's lines in bands of `rows`; the number written."""
        band = bytes(rows * report.line_bytes)  # filled in place; no one else holds it
        address = ctypes.cast(ctypes.c_char_p(band), ctypes.c_void_p).value
        done = 0
        for steps in page._read(address, stop_each_line=False, band=rows):
            count = min(steps, report.height) - done
            if count > 0:
                self.write(band, count, report.line_bytes)
                done += count
        return done

    def close(self) -> None:
        if self._raw is not None:
            self._raw.close()


class _Decoder(ImageFile.PyDecoder):
    """Reads the frame's lines through the module into the image: 1-bit
    rows in bands of 128 KB, which NumPy unpacks to 1 MB (the band stays in
    the cache), every other layout a line at a time straight from the
    module's line into Pillow's raw decoder.  No copy of the whole page is
    made."""
    _pulls_fd = True
    BAND_BYTES = 1 << 17

    def decode(self, buffer: bytes):
        document, frame, rawmode = self.args
        page = document[frame]
        report = page._checked_report()
        extents = self.state.extents()
        rows = max(1, self.BAND_BYTES // report.line_bytes)
        if rawmode == "1":
            sink = _BilevelRows(self.im, extents)
        else:
            sink = _RawRows(self.im, extents, self.mode, rawmode)
        try:
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always", TruncatedImageWarning)
                done = sink.read_page(page, report, rows)
            while done < report.height:  # lines never handed over: black
                count = min(rows, report.height - done)
                sink.write(bytes(count * report.line_bytes), count, report.line_bytes)
                done += count
        finally:
            sink.close()
        if page.truncated:
            message = str(caught[0].message) if caught else "image file is truncated"
            if not ImageFile.LOAD_TRUNCATED_IMAGES:
                raise OSError("image file is truncated: " + message)
            warnings.warn(TruncatedImageWarning(message), stacklevel=2)
        return -1, 0


_registered = False


def register() -> None:
    """Lets Image.open read PCX, DCX and Ami Pro Snapshot files through the
    module, before every other plugin; idempotent."""
    global _registered
    Image.register_open(FORMAT_ID, PcxFilterImageFile, _accept)
    Image.register_decoder(DECODER, _Decoder)
    while FORMAT_ID in Image.ID:
        Image.ID.remove(FORMAT_ID)
    Image.ID.insert(0, FORMAT_ID)
    _registered = True


def unregister() -> None:
    """Gives PCX and DCX files back to Pillow's own plugins."""
    global _registered
    while FORMAT_ID in Image.ID:
        Image.ID.remove(FORMAT_ID)
    Image.OPEN.pop(FORMAT_ID, None)
    _registered = False


def registered() -> bool:
    return _registered and FORMAT_ID in Image.OPEN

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
lines are black and a TruncatedImageWarning is issued.  Image.MAX_IMAGE_PIXELS
holds as for Pillow's own plugins: a frame of more than twice as many pixels
raises Image.DecompressionBombError (the page reader is opened with that
limit, so it reads none of its rows), one of more warns with
Image.DecompressionBombWarning.  The plugin does not import NumPy.
"""
from __future__ import annotations

import struct
import warnings

from PIL import Image, ImageFile, ImagePalette

from . import _document
from ._binding import ERROR_LIMIT, ModuleLoadError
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
            self._document = _document.Document(self.fp, max_pixels=_reader_limit())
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
            if page._info().status == ERROR_LIMIT:  # beyond the limit: Pillow's error, as its own plugins raise it
                _bomb_check(page.size)
                raise Image.DecompressionBombError(page.problem)  # MAX_IMAGE_PIXELS changed since the open
            error = UnreadableImage(page.problem, self._document._page_number(frame))
            raise SyntaxError(str(error)) if opening else error
        if not opening:  # Image.open checks the first frame itself
            _bomb_check(page.size)
        self._frame = frame
        self.fp = self._fp
        mode = _document.pil_mode(page.kind, page.bits_per_pixel, page.palette)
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
        self.tile = [(DECODER, (0, 0) + page.size, 0, (self._document, frame))]
        if self.im is not None and (self.im.mode != mode or self.im.size != page.size):
            self.im = None  # a frame of another layout gets an image of its own; one alike reuses it


def _reader_limit():
    """The page reader's pixel limit for Pillow's MAX_IMAGE_PIXELS: the size at which Pillow raises."""
    limit = Image.MAX_IMAGE_PIXELS
    return None if limit is None else 2 * int(limit)


def _bomb_check(size) -> None:
    """Pillow's own check of a frame's size: DecompressionBombWarning beyond
    MAX_IMAGE_PIXELS, DecompressionBombError beyond twice as many."""
    check = getattr(Image, "_decompression_bomb_check", None)
    if check is not None:
        check(size)
        return
    limit = Image.MAX_IMAGE_PIXELS
    pixels = size[0] * size[1]
    if limit is not None and pixels > 2 * limit:
        raise Image.DecompressionBombError("Image size (%d pixels) exceeds limit of %d pixels, could be "
                                           "decompression bomb DOS attack." % (pixels, 2 * limit))
    if limit is not None and pixels > limit:
        warnings.warn("Image size (%d pixels) exceeds limit of %d pixels, could be decompression bomb DOS "
                      "attack." % (pixels, limit), Image.DecompressionBombWarning)


class _Decoder(ImageFile.PyDecoder):
    """Reads the frame's rows through the page reader into the image, a band
    of BAND_BYTES per call of the reader, each band handed to Pillow's raw
    decoder: no Python runs per line, and neither call holds the
    interpreter lock.  No copy of the whole page is made."""
    _pulls_fd = True
    BAND_BYTES = 1 << 18

    def decode(self, buffer: bytes):
        document, frame = self.args
        page = document[frame]
        message = page._fill_pil(self.im, self.state.extents(), band_bytes=self.BAND_BYTES)
        if message is not None:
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

"""Why a page cannot be read, told from its stored header in the words
pcxconv uses, so that a reason reads the same from either host."""
from __future__ import annotations

import struct
from typing import NamedTuple, Optional, Tuple

PCX_HEADER_SIZE = 128
SNAPSHOT_HEADER_SIZE = 18
PCX_MANUFACTURER = 10

# The module's limits: planes in a line, bits in a pixel, bytes in the line it builds.
_MOST_PLANES = 4
_MOST_BITS_PER_PIXEL = 24
_MOST_LINE_BUFFER_BYTES = 65535

_COUNT_WORDS = ("no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine")

REJECTED = "the filter module rejected it, so there is no picture"


def _int16(value: int) -> int:
    """The value as the module keeps it, in a signed 16-bit word."""
    return (value + 0x8000) % 0x10000 - 0x8000


class StoredLayout(NamedTuple):
    planes: int
    bits_per_plane: int
    width: int
    height: int
    bytes_per_line: int
    window: Optional[Tuple[int, int, int, int]]  # a PCX header's (xMin, yMin, xMax, yMax)


def stored_layout(kind: str, header: bytes) -> Optional[StoredLayout]:
    """The layout a whole stored header gives, or None for one cut short."""
    if kind == "snapshot":
        if len(header) < SNAPSHOT_HEADER_SIZE:
            return None
        width, height, bytes_per_line = struct.unpack_from("<3H", header, 2)
        return StoredLayout(header[9], header[8], _int16(width), _int16(height), _int16(bytes_per_line), None)
    if len(header) < PCX_HEADER_SIZE:
        return None
    window = struct.unpack_from("<4h", header, 4)
    x_min, y_min, x_max, y_max = window
    bytes_per_line, = struct.unpack_from("<h", header, 66)
    return StoredLayout(header[65], header[3], _int16(x_max - x_min + 1), _int16(y_max - y_min + 1),
                        bytes_per_line, window)


def _derived_bits_per_pixel(layout: StoredLayout) -> int:
    """The bits per pixel the module makes of planes x bits per plane."""
    product = layout.planes * layout.bits_per_plane
    if product in (2, 3):
        return 4
    if 5 <= product <= 7:
        return 8
    return 24 if product == 16 else product


def lines_converted(layout: StoredLayout) -> bool:
    """Whether the module turns the layout's lines into pixels: 1, 4, 8 and
    24 bits per pixel, 24 of them from one 16-bit plane or three or four planes."""
    bits = _derived_bits_per_pixel(layout)
    if bits == 24:
        return layout.planes >= 3 or (layout.planes == 1 and layout.bits_per_plane == 16)
    return bits in (1, 4, 8)


def _built_line_bytes(layout: StoredLayout) -> int:
    bits = _derived_bits_per_pixel(layout)
    if bits == 24:
        return 3 * layout.bytes_per_line + 1
    built = layout.planes > 1 or (layout.planes == 1 and bits == 4 and layout.bits_per_plane != 4)
    return layout.width * bits // 8 + 1 if built else 0


def _planes_text(layout: StoredLayout) -> str:
    """"four 8-bit planes", "one 2-bit plane"."""
    count = _COUNT_WORDS[layout.planes] if layout.planes < len(_COUNT_WORDS) else str(layout.planes)
    return "%s %d-bit plane%s" % (count, layout.bits_per_plane, "" if layout.planes == 1 else "s")


def _layout_problem(layout: StoredLayout) -> Optional[str]:
    bits = layout.planes * layout.bits_per_plane
    if layout.planes > _MOST_PLANES:
        return _planes_text(layout) + ": more than four planes are not supported"
    if bits > _MOST_BITS_PER_PIXEL:
        return "%s, %d bits per pixel: not supported" % (_planes_text(layout), bits)
    if bits == 0:
        return "its header gives 0 bits per pixel (%s)" % _planes_text(layout)
    if layout.bytes_per_line < 0:
        return "its header gives a negative line length (%d bytes)" % layout.bytes_per_line
    if layout.width < 1 or layout.height < 1:
        if layout.window is not None:
            return "its window (%d,%d)-(%d,%d) holds no pixels" % layout.window
        return "its header gives a size of %d x %d pixels" % (layout.width, layout.height)
    if not lines_converted(layout):
        return _planes_text(layout) + ": not supported"
    if _built_line_bytes(layout) > _MOST_LINE_BUFFER_BYTES:
        return "lines of %d bytes: more than 65535 are not supported" % _built_line_bytes(layout)
    return None


def stored_problem(kind: str, offset: Optional[int], header: bytes, file_size: int) -> Optional[str]:
    """What the stored header at `offset` (None: a DCX directory that names
    no page) holds that the module cannot read, or None."""
    if offset is None:
        return "the file's page directory names no page"
    if kind == "dcx" and offset >= file_size:
        return "it starts beyond the end of the file (at byte %d of %d)" % (offset, file_size)
    layout = stored_layout(kind, header)
    if layout is None:
        return "its header is cut short after %d of %d bytes" % (
            len(header), SNAPSHOT_HEADER_SIZE if kind == "snapshot" else PCX_HEADER_SIZE)
    if kind != "snapshot" and header[0] != PCX_MANUFACTURER:
        return "no PCX header at byte %d (it begins with %d, not 10)" % (offset, header[0])
    if kind == "snapshot" and header[:2] != b"SS":
        return "no Ami Pro Snapshot header (the file does not begin with SS)"
    return _layout_problem(layout)


def unreadable_problem(why: Optional[str]) -> str:
    return "the image cannot be read: " + (why or REJECTED)

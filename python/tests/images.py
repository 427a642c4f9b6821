"""Small PCX, DCX and Ami Pro Snapshot files made in Python, after the
project's image writer (testkit/image_writer.h): every header field can be
set, lines are planar rows, MSB first, run-length encoded line by line or,
with runs_across_lines, as one stream."""
import struct
from typing import List, Optional, Sequence, Tuple

# The peer stage's writers (tests/tool, on the path from conftest.py).
from peers import DCX_IDENTIFIER, dcx, run_length  # noqa: F401  (re-exported for the tests)

Rgb = Tuple[int, int, int]


def planar_line(values: Sequence[int], planes: int, bits: int, bytes_per_line: int) -> bytes:
    """One line's span: plane p holds bits p*bits and up of each value."""
    span = bytearray(planes * bytes_per_line)
    mask = (1 << bits) - 1
    for plane in range(planes):
        for x, value in enumerate(values):
            field = (value >> (plane * bits)) & mask
            bit = x * bits
            for b in range(bits):
                if field >> (bits - 1 - b) & 1:
                    at = bit + b
                    span[plane * bytes_per_line + at // 8] |= 0x80 >> (at % 8)
    return bytes(span)


def pcx(width: int, height: int, planes: int, bits: int, rows: List[List[int]], *, version: int = 5,
        header_palette: Sequence[Rgb] = (), trailer: Optional[Sequence[Rgb]] = None, palette_info: int = 1,
        bytes_per_line: int = 0, dpi: Tuple[int, int] = (72, 72), runs_across_lines: bool = False,
        window: Optional[Tuple[int, int, int, int]] = None) -> bytes:
    bytes_per_line = bytes_per_line or ((width * bits + 7) // 8 + 1) // 2 * 2
    head = bytearray(128)
    head[0:4] = bytes((10, version, 1, bits))
    struct.pack_into("<4h2h", head, 4, *(window or (0, 0, width - 1, height - 1)), *dpi)
    for i, colour in enumerate(header_palette[:16]):
        head[16 + 3 * i:19 + 3 * i] = bytes(colour)
    head[65] = planes
    struct.pack_into("<hh", head, 66, bytes_per_line, palette_info)
    spans = [planar_line(row, planes, bits, bytes_per_line) for row in rows]
    body = run_length(b"".join(spans)) if runs_across_lines else b"".join(run_length(s) for s in spans)
    tail = b""
    if trailer is not None:
        tail = b"\x0c" + bytes(v for colour in trailer for v in colour).ljust(768, b"\0")
    return bytes(head) + body + tail


def snapshot(width: int, height: int, planes: int, bits: int, rows: List[List[int]], bytes_per_line: int = 0) -> bytes:
    bytes_per_line = bytes_per_line or (width * bits + 7) // 8
    head = b"SS" + struct.pack("<3HBB", width, height, bytes_per_line, bits, planes) + bytes(8)
    return head + b"".join(planar_line(row, planes, bits, bytes_per_line) for row in rows)


def pattern(width: int, height: int, levels: int) -> List[List[int]]:
    return [[(x // 3 + y // 2 + x * y) % levels for x in range(width)] for y in range(height)]


def colours(count: int) -> List[Rgb]:
    return [((i * 67) % 256, (i * 151 + 40) % 256, (255 - i * 29) % 256) for i in range(count)]

#!/usr/bin/env python3
"""Files for the WIC codec's test (check-wic.sh).

  wic_files.py dcx OUT PCX...        a DCX file of the PCX files as its pages
  wic_files.py compare LINUX WIC     the pixels pcxconv wrote (PBM, PGM, PPM)
                                     against those of the WIC client
"""
import pathlib
import struct
import sys

DCX_ID = 0x3ADE68B1
DIRECTORY_ENTRIES = 1024


def write_dcx(out, pages):
    images = [pathlib.Path(page).read_bytes() for page in pages]
    offset = 4 + 4 * (DIRECTORY_ENTRIES + 1)
    directory = []
    for image in images:
        directory.append(offset)
        offset += len(image)
    directory += [0] * (DIRECTORY_ENTRIES + 1 - len(directory))
    pathlib.Path(out).write_bytes(struct.pack(f"<I{len(directory)}I", DCX_ID, *directory) + b"".join(images))


def pnm_tokens(data, count):
    """The first `count` header fields of a PNM file, comments skipped, and
    where its pixels start."""
    fields, at = [], 0
    while len(fields) < count:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    return fields, at + 1


def rgb_of(path):
    """Width, height and the pixels as red, green, blue bytes."""
    data = pathlib.Path(path).read_bytes()
    magic = data[:2]
    fields, start = pnm_tokens(data, 3 if magic == b"P4" else 4)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[start:]
    if magic == b"P6":
        return width, height, pixels[:width * height * 3]
    if magic == b"P5":
        return width, height, bytes(level for level in pixels[:width * height] for _ in range(3))
    row = (width + 7) // 8
    out = bytearray()
    for y in range(height):
        for x in range(width):
            ink = pixels[y * row + x // 8] >> (7 - x % 8) & 1
            out += b"\0\0\0" if ink else b"\xff\xff\xff"
    return width, height, bytes(out)


def compare(linux, wic):
    expected = {path.stem: path for path in pathlib.Path(linux).iterdir()}
    decoded = sorted(pathlib.Path(wic).iterdir())
    faults = []
    stems = {path.name.split(".")[0] for path in decoded}
    if stems != set(expected):
        faults.append(f"pcxconv wrote {sorted(expected)}, the WIC client {sorted(stems)}")
    for path in decoded:
        stem = path.name.split(".")[0]
        if stem in expected and rgb_of(path) != rgb_of(expected[stem]):
            faults.append(f"{path.name} holds other pixels than {expected[stem].name}")
    for fault in faults:
        print("FAIL:", fault)
    return not faults


def main(argv):
    if len(argv) >= 3 and argv[0] == "dcx":
        write_dcx(argv[1], argv[2:])
        return 0
    if len(argv) == 3 and argv[0] == "compare":
        return 0 if compare(argv[1], argv[2]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/python3
"""Checks for the desktop stage: what the real programs got through the
plug-ins, held to pcxconv's PNG pages (read with Pillow).

  real_programs.py pixbuf FILE PAGE1.png [...]   GdkPixbuf (python3-gi): the first page
  real_programs.py increments FILE PAGE1.png     GdkPixbufLoader fed the file 64 KiB at a time
  real_programs.py qt FILE PAGE1.png [...]       PyQt6's QImageReader: every page
  real_programs.py pyqt 6|5 PCXCONV FILE [FORMAT,...]
                                                 PyQt6's or PyQt5's QImageReader: every page
                                                 against pcxconv's PNM pages, in the formats given
                                                 (Mono, Indexed8, RGB888) or the ones their PNM allows
  real_programs.py pyqt-limit 6|5 FILE COUNT     a file of more pages than the page limit: COUNT
                                                 images, each of them read, none after them
  real_programs.py dcx OUT PAGE.pcx [...]        a DCX file of the PCX pages
  real_programs.py screenshot SHOT.png PAGE.png  the page, pixel for pixel, somewhere on the screen
"""
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image


def reference(path):
    image = Image.open(path).convert("RGB")
    return image.width, image.height, image.tobytes()


def rows_equal(name, got, expected):
    width, height, pixels = expected
    if (got[0], got[1]) != (width, height):
        sys.exit(f"{name}: {got[0]}x{got[1]}, pcxconv wrote {width}x{height}")
    if got[2] != pixels:
        sys.exit(f"{name}: other pixels than pcxconv's")


def gdk_pixbuf():
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    return GdkPixbuf


def pixbuf_rows(loaded):
    channels, stride = loaded.get_n_channels(), loaded.get_rowstride()
    data = loaded.get_pixels()
    return b"".join(
        bytes(b for x in range(loaded.get_width()) for b in data[y * stride + x * channels:y * stride + x * channels + 3])
        for y in range(loaded.get_height()))


def pixbuf(path, pages):
    loaded = gdk_pixbuf().Pixbuf.new_from_file(path)
    rows_equal(path, (loaded.get_width(), loaded.get_height(), pixbuf_rows(loaded)), reference(pages[0]))
    if loaded.get_option("x-pcx-pages") != str(len(pages)):
        sys.exit(f"{path}: x-pcx-pages is {loaded.get_option('x-pcx-pages')}, pcxconv wrote {len(pages)} pages")


def increments(path, page):
    """The first page through a loader that guesses the type, as a viewer
    reading a stream feeds it; the size is told as soon as the header is in."""
    chunk = 64 * 1024
    loader = gdk_pixbuf().PixbufLoader.new()
    fed = [0]
    told = []
    loader.connect("size-prepared", lambda _loader, width, height: told.append((fed[0], width, height)))
    with open(path, "rb") as stream:
        while data := stream.read(chunk):
            loader.write(data)
            fed[0] += len(data)
    loader.close()
    if not told or told[0][0] > chunk:
        sys.exit(f"{path}: the size was told after {told[0][0] if told else 'all'} bytes, not in the first {chunk}")
    loaded = loader.get_pixbuf()
    rows_equal(path, (loaded.get_width(), loaded.get_height(), pixbuf_rows(loaded)), reference(page))


def qt(path, pages):
    from PyQt6.QtGui import QImage, QImageReader
    formats = {bytes(f).decode() for f in QImageReader.supportedImageFormats()}
    if not {"pcx", "dcx", "snap"} <= formats:
        sys.exit(f"QImageReader lists no pcx, dcx and snap: {sorted(formats)}")
    reader = QImageReader(path)
    if reader.imageCount() != len(pages):
        sys.exit(f"{path}: {reader.imageCount()} images, pcxconv wrote {len(pages)} pages")
    for number, page in enumerate(pages):
        if not reader.jumpToImage(number):
            sys.exit(f"{path}: no image {number}")
        image = reader.read()
        if image.isNull():
            sys.exit(f"{path}: image {number}: {reader.errorString()}")
        image = image.convertToFormat(QImage.Format.Format_RGB888)
        bits = image.constBits()
        bits.setsize(image.sizeInBytes())
        data = bytes(bits)
        row = image.width() * 3
        rows = b"".join(data[y * image.bytesPerLine():y * image.bytesPerLine() + row] for y in range(image.height()))
        rows_equal(f"{path} page {number + 1}", (image.width(), image.height(), rows), reference(page))


def pyqt_gui(major):
    """QImage and QImageReader of PyQt6 or PyQt5, and a format's value by name."""
    if major == "6":
        from PyQt6.QtGui import QImage, QImageReader
        return QImage, QImageReader, lambda name: getattr(QImage.Format, "Format_" + name)
    from PyQt5.QtGui import QImage, QImageReader
    return QImage, QImageReader, lambda name: getattr(QImage, "Format_" + name)


def rgb_rows(image, QImage, fmt):
    image = image.convertToFormat(fmt("RGB888"))
    bits = image.constBits()
    bits.setsize(image.sizeInBytes() if hasattr(image, "sizeInBytes") else image.byteCount())
    data = bytes(bits)
    row = image.width() * 3
    return b"".join(data[y * image.bytesPerLine():y * image.bytesPerLine() + row] for y in range(image.height()))


# The formats a page may come in, by the PNM file pcxconv writes of it.
PNM_FORMATS = {b"P4": {"Mono"}, b"P5": {"Indexed8", "Grayscale8"}, b"P6": {"Indexed8", "RGB888"}}


def pyqt(major, pcxconv, path, formats=None):
    QImage, QImageReader, fmt = pyqt_gui(major)
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([pcxconv, "convert", "--format", "pnm", "-q", "-o", out + "/", path], timeout=60)
        pnms = sorted(os.listdir(out), key=lambda f: int(re.search(r"(\d*)\.p.m$", f).group(1) or 0))
        references = []
        for pnm in pnms:
            with open(os.path.join(out, pnm), "rb") as f:
                magic = f.read(2)
            references.append((PNM_FORMATS[magic], reference(os.path.join(out, pnm))))
    wanted = formats.split(",") if formats else None
    if wanted and len(wanted) != len(references):
        sys.exit(f"{path}: {len(wanted)} formats given for {len(references)} pages")
    reader = QImageReader(path)
    if reader.imageCount() != len(references):
        sys.exit(f"{path}: PyQt{major}: {reader.imageCount()} images, pcxconv wrote {len(references)} pages")
    for number, (allowed, expected) in enumerate(references):
        name = f"{path} page {number + 1} (PyQt{major})"
        if not reader.jumpToImage(number):
            sys.exit(f"{name}: no such image")
        image = reader.read()
        if image.isNull():
            sys.exit(f"{name}: {reader.errorString()}")
        allowed = {wanted[number]} if wanted else allowed
        if image.format() not in {fmt(f) for f in allowed}:
            sys.exit(f"{name}: format {image.format()}, not {' or '.join(sorted(allowed))}")
        rows_equal(name, (image.width(), image.height(), rgb_rows(image, QImage, fmt)), expected)


def pyqt_limit(major, path, count):
    _, QImageReader, _ = pyqt_gui(major)
    reader = QImageReader(path)
    if reader.imageCount() != int(count):
        sys.exit(f"{path}: PyQt{major}: {reader.imageCount()} images, not the page limit's {count}")
    read = 0
    while reader.canRead() and not reader.read().isNull():
        read += 1
    if read != int(count):
        sys.exit(f"{path}: PyQt{major}: {read} images read of {count}")
    if reader.jumpToImage(int(count)) or not reader.read().isNull():
        sys.exit(f"{path}: PyQt{major}: an image past the page limit")


def dcx(out, pages):
    """Identifier, directory of offsets ended by 0, the pages."""
    blobs = []
    for page in pages:
        with open(page, "rb") as f:
            blobs.append(f.read())
    at = 4 + 4 * (len(blobs) + 1)
    directory = []
    for blob in blobs:
        directory.append(at)
        at += len(blob)
    with open(out, "wb") as f:
        for number in [0x3ADE68B1] + directory + [0]:
            f.write(number.to_bytes(4, "little"))
        for blob in blobs:
            f.write(blob)


def screenshot(shot, page):
    """The page's rows, whole and in order, at one place of the screen: the
    viewer showed it at 100 % with no colour of its own."""
    screen = Image.open(shot).convert("RGB")
    width, height, pixels = reference(page)
    row = width * 3
    lines = [screen.tobytes()[y * screen.width * 3:(y + 1) * screen.width * 3] for y in range(screen.height)]
    first = pixels[:row]
    for top in range(screen.height - height + 1):
        at = lines[top].find(first)
        while at >= 0:
            if at % 3 == 0 and all(lines[top + y][at:at + row] == pixels[y * row:(y + 1) * row] for y in range(height)):
                print(f"{page} shown at {at // 3},{top}")
                return
            at = lines[top].find(first, at + 1)
    sys.exit(f"{page} is not on the screen")


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    {"pixbuf": lambda: pixbuf(arguments[0], arguments[1:]),
     "increments": lambda: increments(arguments[0], arguments[1]),
     "qt": lambda: qt(arguments[0], arguments[1:]),
     "pyqt": lambda: pyqt(*arguments),
     "pyqt-limit": lambda: pyqt_limit(*arguments),
     "dcx": lambda: dcx(arguments[0], arguments[1:]),
     "screenshot": lambda: screenshot(arguments[0], arguments[1])}[command]()

#!/usr/bin/python3
"""Decodes PCX and DCX files that other programs write, with pcxconv, and
compares the pixels with each of those programs' own decoding.

usage: peers.py PCXCONV WORK_FOLDER

Writers: ImageMagick (/usr/bin/convert), netpbm (ppmtopcx) and Pillow, in
every layout they write, at odd widths, and DCX files of several pages.
Readers compared: pcxtoppm, /usr/bin/convert ... ppm:- and Pillow.

Where a reader is known to disagree with the module, expectation() says why
and which verdicts the disagreement allows (the same picture in other
colours, a file the reader cannot read, ...).  Any other verdict, an
expected difference that no longer occurs included, fails the run.
"""
import io
import os
import struct
import subprocess
import sys

from PIL import Image, ImageSequence

CONVERT = '/usr/bin/convert'
RUNS_ACROSS_LINES = 'runs across line ends'
SIZES = [(37, 23), (1, 3), (64, 5)]

# Sixteen distinct colours; the first eight are the corners of the RGB cube.
COLOURS = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255), (0, 255, 255),
           (255, 255, 255), (128, 0, 0), (0, 128, 0), (0, 0, 128), (128, 128, 0), (128, 0, 128), (0, 128, 128),
           (128, 128, 128), (192, 192, 192)]


# ---------------------------------------------------------------------------
# Pictures to write


def picture(size, colour_of):
    width, height = size
    image = Image.new('RGB', size)
    image.putdata([colour_of(x, y) for y in range(height) for x in range(width)])
    return image


def sources(size):
    """The pictures every writer gets, by name, as Pillow images."""
    def indexed(count):
        return picture(size, lambda x, y: COLOURS[(x // 3 + y // 2) % count])
    bilevel = Image.new('1', size)
    bilevel.putdata([(x * x + y * y) // 50 % 2 for y in range(size[1]) for x in range(size[0])])
    grey = Image.new('L', size)
    grey.putdata([(x * 7 + y * 3) % 256 for y in range(size[1]) for x in range(size[0])])
    return {
        'bilevel': bilevel,
        'two-colours': picture(size, lambda x, y: [(200, 30, 30), (30, 30, 200)][(x // 3 + y // 2) % 2]),
        'four-colours': indexed(4),
        'eight-colours': indexed(8),
        'sixteen-colours': indexed(16),
        'grey': grey,
        '200-colours': picture(size, lambda x, y: ((x * 5 + y * 3) % 200, 255 - (x * 5 + y * 3) % 200, 40)),
        'rgb': picture(size, lambda x, y: ((x * 7) % 256, (y * 11) % 256, (x * y) % 256)),
    }


# ---------------------------------------------------------------------------
# Writers: each turns a picture into the bytes of a PCX file.


def run(command, stdin=None):
    result = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError('%s: %s' % (' '.join(command), result.stderr.decode(errors='replace').strip()))
    return result.stdout


def netpbm_file(image):
    """PBM, PGM or PPM, by the picture's mode."""
    out = io.BytesIO()
    image.save(out, 'PPM')
    return out.getvalue()


def ppmtopcx(options):
    return lambda image: run(['ppmtopcx'] + options, netpbm_file(image))


def magick(options, palette_input):
    """ImageMagick writes 1 or 8 bits only for an image it holds with a
    colour map, so palette pictures go in as an indexed PNG."""
    def write(image):
        out = io.BytesIO()
        if palette_input:
            image.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=256).save(out, 'PNG')
        else:
            image.convert('RGB').save(out, 'PPM')
        return run([CONVERT, '-'] + options + ['pcx:-'], out.getvalue())
    return write


def pillow(mode):
    def write(image):
        if mode == 'P':
            image = image.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=256)
        else:
            image = image.convert(mode)
        out = io.BytesIO()
        image.save(out, 'PCX')
        return out.getvalue()
    return write


def run_length(data):
    """PCX run-length codes of `data` as one stream: runs of up to 63, and a
    byte of the two top bits set always as a run."""
    codes = bytearray()
    at = 0
    while at < len(data):
        count = 1
        while at + count < len(data) and data[at + count] == data[at] and count < 63:
            count += 1
        codes += bytes((0xC0 | count, data[at])) if count > 1 or data[at] >= 0xC0 else data[at:at + 1]
        at += count
    return bytes(codes)


def runs_across_lines(image):
    """An 8-bit PCX file whose run-length codes run on from one line into the
    next, as some writers make them (none of the three peers does)."""
    indexed = image.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=256)
    width, height = indexed.size
    stride = width + width % 2
    pixels = list(indexed.getdata())
    for y in range(height):  # the same index around every line end, so runs cross it
        for x in (0, 1, width - 2, width - 1):
            pixels[y * width + max(0, min(x, width - 1))] = 0
    stream = b''.join(bytes(pixels[y * width:(y + 1) * width] + [0] * (stride - width)) for y in range(height))
    codes = run_length(stream)
    head = bytearray(128)
    head[0:4] = bytes((10, 5, 1, 8))
    struct.pack_into('<4H', head, 4, 0, 0, width - 1, height - 1)
    head[65] = 1
    struct.pack_into('<HH', head, 66, stride, 1)
    palette = indexed.getpalette()[:768]
    return bytes(head) + bytes(codes) + b'\x0c' + bytes(palette + [0] * (768 - len(palette)))


# (writer name, which pictures, write); each picture is written at each size.
WRITERS = [
    ('ppmtopcx', ['bilevel', 'two-colours', 'four-colours', 'eight-colours', 'sixteen-colours', 'grey',
                  '200-colours', 'rgb'], ppmtopcx([])),
    ('ppmtopcx -8bit', ['sixteen-colours', 'grey'], ppmtopcx(['-8bit'])),
    ('ppmtopcx -24bit', ['sixteen-colours', 'rgb'], ppmtopcx(['-24bit'])),
    ('ppmtopcx -packed', ['two-colours', 'four-colours', 'sixteen-colours'], ppmtopcx(['-packed'])),
    ('ppmtopcx -planes=1', ['two-colours'], ppmtopcx(['-planes=1'])),
    ('ppmtopcx -planes=2', ['four-colours'], ppmtopcx(['-planes=2'])),
    ('ppmtopcx -planes=3', ['eight-colours'], ppmtopcx(['-planes=3'])),
    ('ppmtopcx -planes=4', ['four-colours', 'sixteen-colours'], ppmtopcx(['-planes=4'])),
    ('convert', ['bilevel', 'sixteen-colours', 'grey', '200-colours'], magick([], True)),
    ('convert', ['rgb'], magick([], False)),
    ('convert -alpha on', ['rgb'], magick(['-alpha', 'on'], False)),
    ('convert -compress none', ['bilevel', '200-colours'], magick(['-compress', 'none'], True)),
    ('convert -compress none', ['rgb'], magick(['-compress', 'none'], False)),
    ('pillow 1', ['bilevel'], pillow('1')),
    ('pillow L', ['grey'], pillow('L')),
    ('pillow P', ['200-colours', 'sixteen-colours'], pillow('P')),
    ('pillow RGB', ['rgb'], pillow('RGB')),
    (RUNS_ACROSS_LINES, ['eight-colours'], runs_across_lines),
]


# ---------------------------------------------------------------------------
# Readers: each returns a list of pages (width, height, RGB bytes), or raises.


def parse_netpbm(data):
    """The images of a stream of binary PBM, PGM and PPM files, as RGB."""
    pages = []
    at = 0
    while at < len(data):
        fields = []
        wanted = 3 if data[at:at + 2] == b'P4' else 4
        while len(fields) < wanted:
            while data[at:at + 1].isspace():
                at += 1
            if data[at:at + 1] == b'#':
                at = data.index(b'\n', at)
                continue
            end = at
            while end < len(data) and not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        at += 1
        magic, width, height = fields[0], int(fields[1]), int(fields[2])
        if magic == b'P4':
            row = (width + 7) // 8
            raster = data[at:at + row * height]
            rgb = bytearray()
            for y in range(height):
                for x in range(width):
                    level = 0 if raster[y * row + x // 8] >> (7 - x % 8) & 1 else 255
                    rgb += bytes((level, level, level))
        elif magic == b'P5':
            raster = data[at:at + width * height]
            rgb = bytearray(b for level in raster for b in (level, level, level))
        elif magic == b'P6':
            raster = data[at:at + 3 * width * height]
            rgb = bytearray(raster)
        else:
            raise RuntimeError('not a binary Netpbm image')
        if int(fields[3] if magic != b'P4' else 1) not in (1, 255):
            raise RuntimeError('maxval other than 255')
        at += len(raster)
        pages.append((width, height, bytes(rgb)))
    return pages


def read_ours(pcxconv, path, folder):
    out = os.path.join(folder, 'ours')
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    result = subprocess.run([pcxconv, 'convert', path, '--format', 'pnm', '-q', '-o', out + '/'],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.decode().strip())
    stem = os.path.splitext(os.path.basename(path))[0]
    files = sorted(os.listdir(out), key=lambda name: int(name[len(stem) + 1:].split('.')[0])
                   if path.endswith('.dcx') else 0)
    return [page for name in files for page in parse_netpbm(open(os.path.join(out, name), 'rb').read())]


def png_problem(pcxconv, path, folder, pages):
    """What is wrong with pcxconv's PNG files of `path`, whose pages it read
    as `pages`: each must read back through libpng (pngtopnm) as the same
    pixels and leave pngcheck nothing to find.  None when nothing is."""
    out = os.path.join(folder, 'ours-png')
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    result = subprocess.run([pcxconv, 'convert', path, '-q', '-o', out + '/'],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        return 'no PNG: ' + result.stderr.decode().strip()
    stem = os.path.splitext(os.path.basename(path))[0]
    files = sorted(os.listdir(out), key=lambda name: int(name[len(stem) + 1:].split('.')[0])
                   if path.endswith('.dcx') else 0)
    read = []
    for name in files:
        file = os.path.join(out, name)
        check = subprocess.run(['pngcheck', '-q', file], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if check.returncode != 0:
            return 'pngcheck: ' + check.stdout.decode().strip()
        read += parse_netpbm(run(['pngtopnm', file]))
    return None if read == pages else 'its PNG files hold other pixels than its PNM files'


def read_pcxtoppm(path):
    if path.endswith('.dcx'):
        raise RuntimeError('pcxtoppm reads no DCX files')
    return parse_netpbm(run(['pcxtoppm', path]))


def read_magick(path):
    return parse_netpbm(run([CONVERT, path, '-depth', '8', 'ppm:-']))


def read_pillow(path):
    with Image.open(path) as image:
        return [(frame.width, frame.height, frame.convert('RGB').tobytes()) for frame in ImageSequence.Iterator(image)]


READERS = [('pcxtoppm', read_pcxtoppm), ('convert', read_magick), ('pillow', read_pillow)]


# ---------------------------------------------------------------------------
# Verdicts, and where a reader is expected to disagree with the module.

SAME = 'same pixels'
RECOLOURED = 'the same picture in other colours'
DIFFERS = 'other pixels'
READER_FAILS = 'the reader cannot read it'
OURS_FAILS = 'pcxconv reports it unreadable'
BOTH_FAIL = 'neither can read it'


def verdict(ours, theirs):
    if ours is None or theirs is None:
        return {(True, True): BOTH_FAIL, (True, False): OURS_FAILS, (False, True): READER_FAILS}[
            (ours is None, theirs is None)]
    if [page[:2] for page in ours] != [page[:2] for page in theirs]:
        return DIFFERS
    if all(a[2] == b[2] for a, b in zip(ours, theirs)):
        return SAME
    if all(recoloured(a[2], b[2]) for a, b in zip(ours, theirs)):
        return RECOLOURED
    return DIFFERS


def recoloured(ours, theirs):
    """One colour of ours always meets one colour of theirs and back."""
    forward, backward = {}, {}
    for i in range(0, len(ours), 3):
        a, b = ours[i:i + 3], theirs[i:i + 3]
        if forward.setdefault(a, b) != b or backward.setdefault(b, a) != a:
            return False
    return True


def header(data):
    return {'version': data[1], 'encoding': data[2], 'layout': (data[65], data[3]), 'palette': data[16:64]}


BLACK_WHITE = bytes((0, 0, 0, 255, 255, 255))


def expectation(reader, data, ours_truncated, label=''):
    """The verdicts allowed for `reader` on a PCX file, and why they are not
    simply 'same pixels' (None when they are)."""
    h = header(data)
    if label.startswith(RUNS_ACROSS_LINES):
        return ({READER_FAILS} if reader == 'pillow' else {DIFFERS}), \
            'runs that cross line ends: the module cuts a run at the end of its line, pcxtoppm and ' \
            'ImageMagick carry it on into the next line, Pillow refuses the file'
    if ours_truncated:
        return {BOTH_FAIL}, 'the file is short: every reader says so (Pillow writes too few bytes for a ' \
                            'one-pixel-wide RGB image)'
    if h['encoding'] == 0 and reader in ('pcxtoppm', 'pillow'):
        return ({READER_FAILS} if reader == 'pcxtoppm' else {SAME, DIFFERS, READER_FAILS}), \
            'stored without run-length codes (encoding 0): pcxconv reads the lines as stored, as ImageMagick ' \
            'does; Pillow decodes them as run-length codes (other pixels, a decoding error, or the same ' \
            'pixels where no byte is 0xC0 or more), pcxtoppm refuses the file'
    if h['layout'] == (4, 8):
        return ({BOTH_FAIL} if reader == 'pillow' else {OURS_FAILS}), \
            'four 8-bit planes (RGB and alpha, 32 bits per pixel): the module reports more than 24 bits ' \
            'per pixel unreadable'
    if reader == 'pillow' and h['layout'] in ((3, 1), (1, 2), (1, 4)):
        return {READER_FAILS}, 'Pillow reads no PCX image of %d plane(s) of %d bit(s)' % h['layout']
    if h['layout'] == (1, 1) and reader == 'convert':
        return {RECOLOURED}, 'ImageMagick 6.9 shows 1-bit data as 1 = black (and writes its own 1-bit ' \
                             'files that way, with a white-then-black header palette); the module, Pillow ' \
                             'and pcxtoppm take 1 = white'
    if h['layout'] == (1, 1) and reader == 'pcxtoppm' and h['palette'][:6] not in (BLACK_WHITE, bytes(6)):
        return {RECOLOURED}, 'pcxtoppm shows a 1-bit image in the colours of its header palette; the ' \
                             'module reports every 1-bit image bilevel, 1 = white'
    if h['layout'] == (3, 1) and reader in ('pcxtoppm', 'convert'):
        return {RECOLOURED}, 'three 1-bit planes: pcxtoppm and ImageMagick take the colours from the header ' \
                             'palette, the module gives such images its built-in eight colours'
    return {SAME}, None


# ---------------------------------------------------------------------------


# The first double word of a DCX file, little-endian.
DCX_IDENTIFIER = 0x3ADE68B1


def dcx(pages):
    """A DCX file of the given PCX files: identifier, offsets, 0, pages."""
    offset = 4 + 4 * (len(pages) + 1)
    directory = [DCX_IDENTIFIER]
    for page in pages:
        directory.append(offset)
        offset += len(page)
    return struct.pack('<%dI' % (len(directory) + 1), *(directory + [0])) + b''.join(pages)


def dcx_pages(data):
    offsets = []
    while True:
        (offset,) = struct.unpack('<I', data[4 + 4 * len(offsets):8 + 4 * len(offsets)])
        if offset == 0:
            break
        offsets.append(offset)
    ends = offsets[1:] + [len(data)]
    return [data[start:end] for start, end in zip(offsets, ends)]


def page_expectation(reader, page, after_rgb):
    """As expectation(), for one page of a DCX file."""
    layout = header(page)['layout']
    if reader == 'pillow' and after_rgb and layout != (3, 8):
        return {READER_FAILS}, 'Pillow 9.4 fails on a DCX page with a palette that follows an RGB page'
    if reader == 'pillow' and layout == (1, 8):
        return {DIFFERS, READER_FAILS}, \
            'Pillow 9.4 misreads 256-colour pages inside a DCX file (other pixels, or a decoding error), ' \
            'though it reads the same pages as PCX files as the module does'
    return expectation(reader, page, False)


def written_files(folder):
    """(label, bytes, extension) of every file the writers make."""
    files = []
    for size in SIZES:
        pictures = sources(size)
        for writer, names, write in WRITERS:
            for name in names:
                files.append(('%s, %s, %dx%d' % (writer, name, size[0], size[1]), write(pictures[name]), 'pcx'))
    first_size = [data for label, data, _ in files
                  if label.endswith('%dx%d' % SIZES[0]) and not label.startswith(RUNS_ACROSS_LINES)]
    alike = [data for data in first_size if all(expectation(reader, data, False)[1] is None for reader, _ in READERS)]
    with_trailer = [data for data in alike if header(data)['layout'] == (1, 8)]
    rgb = [data for data in alike if header(data)['layout'] == (3, 8)]
    planar = [data for data in alike if header(data)['layout'] not in ((1, 8), (3, 8))]
    differing = [data for data in first_size if header(data)['layout'] in ((1, 1), (3, 1), (1, 2))]
    pages = {
        'planar and RGB pages every reader shows alike': planar + rgb,
        'planar pages and a 256-colour one': planar + with_trailer[:1],
        '256-colour pages, each palette before the next page': with_trailer,
        '1-bit, 2-bit and three-plane pages': differing,
    }
    for description, chosen in pages.items():
        files.append(('DCX of %d %s' % (len(chosen), description), dcx(chosen), 'dcx'))
    magick_pages = []
    for i, (label, data, _) in enumerate(f for f in files if f[0].startswith('convert,') and
                                         f[0].endswith('%dx%d' % SIZES[0])):
        path = os.path.join(folder, 'magick-page-%d.pcx' % i)
        open(path, 'wb').write(data)
        magick_pages.append(path)
    files.append(('DCX by ImageMagick of %d pages' % len(magick_pages), run([CONVERT] + magick_pages + ['dcx:-']),
                  'dcx'))
    return files


def judge(reader, label, data, extension, ours, theirs, ours_error):
    """(allowed verdicts, reason, observed verdict) for one file."""
    truncated = ours_error is not None and 'truncated' in ours_error
    if extension == 'pcx':
        allowed, reason = expectation(reader, data, truncated, label)
        return allowed, reason, verdict(ours, theirs)
    if reader == 'pcxtoppm':
        return {READER_FAILS}, 'pcxtoppm reads no DCX files (each page is compared as a PCX file)', \
            verdict(ours, theirs)
    pages = dcx_pages(data)
    expected = [page_expectation(reader, page, any(header(before)['layout'] == (3, 8) for before in pages[:i]))
                for i, page in enumerate(pages)]
    reasons = '; '.join(sorted({reason for _, reason in expected if reason})) or None
    if ours is None or theirs is None or len(ours) != len(pages) or len(theirs) != len(pages):
        failing = {READER_FAILS} if any(READER_FAILS in allowed for allowed, _ in expected) else {SAME}
        return failing, reasons, verdict(ours, theirs)
    for number, (a, b, (allowed, _)) in enumerate(zip(ours, theirs, expected)):
        observed = verdict([a], [b])
        if observed not in allowed:
            return allowed, reasons, 'page %d: %s' % (number + 1, observed)
    return {SAME}, reasons, SAME


def main():
    pcxconv, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    failures, tally, explained = [], {}, {}
    files = written_files(folder)
    for number, (label, data, extension) in enumerate(files):
        path = os.path.join(folder, 'file-%03d.%s' % (number, extension))
        open(path, 'wb').write(data)
        try:
            ours, ours_error = read_ours(pcxconv, path, folder), None
        except RuntimeError as problem:
            ours, ours_error = None, str(problem)
        if ours is not None:
            problem = png_problem(pcxconv, path, folder, ours)
            if problem:
                failures.append('%s (%s): pcxconv: %s' % (label, path, problem))
        for reader, read in READERS:
            try:
                theirs = read(path)
            except Exception:  # whatever a reader raises, it could not read the file
                theirs = None
            allowed, reason, observed = judge(reader, label, data, extension, ours, theirs, ours_error)
            tally[(reader, observed)] = tally.get((reader, observed), 0) + 1
            if observed not in allowed:
                failures.append('%s (%s): %s: %s, expected %s%s' % (
                    label, path, reader, observed, ' or '.join(sorted(allowed)),
                    ' (%s)' % reason if reason else ''))
            elif reason:
                explained.setdefault(reason, []).append('%s: %s' % (reader, label))
    print('%d files written by ImageMagick, netpbm and Pillow, read by pcxconv and its peers' % len(files))
    for (reader, observed), count in sorted(tally.items()):
        print('  %-9s %-36s %4d' % (reader, observed, count))
    print('explained differences:')
    for reason, cases in sorted(explained.items()):
        print('  %s\n    %d cases, e.g. %s' % (reason, len(cases), cases[0]))
    for failure in failures:
        print('FAIL ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

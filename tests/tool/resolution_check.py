#!/usr/bin/python3
"""Checks the resolution pcxconv gives pages that real writers made.

usage: resolution_check.py PCXCONV WORK_FOLDER

netpbm's ppmtopcx, ImageMagick's convert (PCX and dcx:) and Pillow write
fax and photo pages here; for each, `info --json` must name the source of
its resolution, the PDF page's size (pdfinfo) must be the page's size at
that resolution and a TIFF page must record it (or none where assumed).
Then --default-dpi against --dpi, and a page whose side would be 32,767
points at its resolution: its PDF page stays within 3 to 14,400 points and
pdftoppm renders it, as a normal page, pixel for pixel at the resolution
it was laid out at.  A writer that is not installed is skipped, saying so.
Every program runs under a timeout.
"""
import json
import os
import re
import shutil
import subprocess
import sys

TIMEOUT = 60
SKIPPED = 77


def run(command, stdin=None):
    result = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    if result.returncode != 0:
        raise RuntimeError('%s: status %d: %s' % (' '.join(command), result.returncode,
                                                   result.stderr.decode(errors='replace').strip()))
    return result.stdout


def pbm(width, height):
    """A raw PBM whose every row differs from its neighbours, so that a page
    resampled by a pixel shows."""
    row_bytes = (width + 7) // 8
    rows = [bytes((i * 7 + y * 13) & 0xFF for i in range(row_bytes)) for y in range(height)]
    return b'P4\n%d %d\n' % (width, height) + b''.join(rows)


BITS = [bytes(int(bit) for bit in format(value, '08b')) for value in range(256)]
DARK = bytes(1 if value < 128 else 0 for value in range(256))


def black_pixels(data):
    """The size and pixels of a raw PBM (P4) or PPM (P6), one byte each, 1 for black."""
    fields = re.match(rb'(P[46])\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s(?:(\d+)\s)?', data)
    kind, width, height = fields.group(1), int(fields.group(2)), int(fields.group(3))
    body = data[fields.end():]
    if kind == b'P6':
        return width, height, body[0:width * height * 3:3].translate(DARK)
    row_bytes = (width + 7) // 8
    return width, height, b''.join(b''.join(BITS[value] for value in body[y * row_bytes:(y + 1) * row_bytes])[:width]
                                   for y in range(height))


def have_pillow():
    return subprocess.run(['/usr/bin/python3', '-c', 'import PIL'], stderr=subprocess.DEVNULL).returncode == 0


def pillow(mode, width, height, path, dpi=None):
    script = ('from PIL import Image\n'
              'image = Image.new(%r, (%d, %d), 1)\n'
              'image.save(%r, "PCX"%s)\n' % (mode, width, height, path, ', dpi=(%d, %d)' % dpi if dpi else ''))
    run(['/usr/bin/python3', '-c', script])


def writers_pages(folder):
    """(name, writer, path) of the pages each installed writer makes, and the writers missing."""
    made, missing = [], []
    netpbm = all(shutil.which(p) for p in ('ppmtopcx', 'pgmramp', 'ppmmake'))
    magick = os.path.exists('/usr/bin/convert')
    for size in ((1728, 2200), (1728, 1100), (2048, 2600)):
        fax = pbm(*size)
        name = '%dx%d' % size
        if netpbm:
            made.append(('ppmtopcx fax ' + name, run(['ppmtopcx'], fax)))
        if magick:
            made.append(('convert fax ' + name, run(['/usr/bin/convert', 'pbm:-', 'pcx:-'], fax)))
            made.append(('convert -density fax ' + name, run(
                ['/usr/bin/convert', 'pbm:-', '-density', '204x196', '-units', 'PixelsPerInch', 'pcx:-'], fax)))
    if netpbm:
        made.append(('ppmtopcx -8bit grey 640x480', run(['ppmtopcx', '-8bit'], run(['pgmramp', '-lr', '640', '480']))))
        made.append(('ppmtopcx -24bit photo 640x480',
                     run(['ppmtopcx', '-24bit'], run(['ppmmake', 'rgb:80/c0/20', '640', '480']))))
    if magick:
        made.append(('convert dcx: -density fax 1728x2200', run(
            ['/usr/bin/convert', 'pbm:-', '-density', '204x196', '-units', 'PixelsPerInch', 'dcx:-'],
            pbm(1728, 2200))))
    pages = [(name, os.path.join(folder, re.sub('[^0-9A-Za-z]+', '-', name) +
                                 ('.dcx' if 'dcx:' in name else '.pcx'))) for name, _ in made]
    for (_, data), (_, path) in zip(made, pages):
        open(path, 'wb').write(data)
    if have_pillow():
        for size in ((1728, 2200), (1728, 1100)):
            for dpi in (None, (204, 196)):
                name = 'Pillow fax %dx%d%s' % (size + (' dpi=' if dpi else '',))
                path = os.path.join(folder, 'pillow-%dx%d%s.pcx' % (size + ('-dpi' if dpi else '',)))
                pillow('1', size[0], size[1], path, dpi)
                pages.append((name, path))
        path = os.path.join(folder, 'pillow-photo.pcx')
        pillow('RGB', 640, 480, path)
        pages.append(('Pillow photo 640x480', path))
    missing += [] if netpbm else ['netpbm (ppmtopcx, pgmramp, ppmmake)']
    missing += [] if magick else ['ImageMagick (/usr/bin/convert)']
    missing += [] if have_pillow() else ['Pillow (/usr/bin/python3 -c "import PIL")']
    return pages, missing


# What each writer's page is taken as: its dpi's source and resolution.
EXPECTED = [
    (r'ppmtopcx fax \d+x(2200|2600)', 'fax geometry', (204, 196)),
    (r'ppmtopcx fax \d+x1100', 'fax geometry', (204, 98)),
    (r'ppmtopcx -8bit grey', 'assumed', (96, 96)),
    (r'ppmtopcx -24bit photo', 'assumed', (96, 96)),
    (r'convert fax', 'assumed', (96, 96)),  # ImageMagick writes them as 24-bit RGB, 0 dpi
    (r'convert (dcx: )?-density fax', 'stored', (204, 196)),
    (r'Pillow fax \d+x2200', 'fax geometry', (204, 196)),
    (r'Pillow fax \d+x1100', 'fax geometry', (204, 98)),
    (r'Pillow photo', 'stored', (100, 100)),
]


def expected_for(name):
    for pattern, source, dpi in EXPECTED:
        if re.match(pattern, name):
            return source, dpi
    raise KeyError(name)


def page_info(pcxconv, path, options=()):
    document = json.loads(run([pcxconv, 'info', '--json', path] + list(options)))
    page = document['files'][0]['pages'][0]
    return page['width'], page['height'], page['dpi']


def pdf_page_points(pcxconv, path, options=()):
    pdf = path + '.pdf'
    run([pcxconv, 'convert', '-q', path, '-o', pdf] + list(options))
    shown = re.search(r'Page size:\s+([0-9.]+) x ([0-9.]+) pts', run(['pdfinfo', pdf]).decode())
    return float(shown.group(1)), float(shown.group(2))


def tiff_dpi(pcxconv, path):
    """The resolution tiffinfo shows for the TIFF page, or None."""
    tif = path + '.tif'
    run([pcxconv, 'convert', '-q', path, '-o', tif])
    if not shutil.which('tiffinfo'):
        return 'unknown'
    shown = re.search(r'Resolution: ([0-9.]+), ([0-9.]+) pixels/inch', run(['tiffinfo', tif]).decode())
    return (round(float(shown.group(1))), round(float(shown.group(2)))) if shown else None


def check_writers(pcxconv, folder, problems):
    pages, missing = writers_pages(folder)
    for writer in missing:
        print('skipped: %s is not installed' % writer)
    for name, path in pages:
        source, dpi = expected_for(name)
        width, height, chosen = page_info(pcxconv, path)
        if (chosen['source'], chosen['horizontal'], chosen['vertical']) != (source, dpi[0], dpi[1]):
            problems.append('%s: info gives %r, not %s %r' % (name, chosen, source, dpi))
        points = pdf_page_points(pcxconv, path)
        inches = (points[0] / 72, points[1] / 72)
        if abs(inches[0] - width / dpi[0]) > 0.01 or abs(inches[1] - height / dpi[1]) > 0.01:
            problems.append('%s: PDF page %.2f x %.2f in, not %.2f x %.2f' % (
                name, inches[0], inches[1], width / dpi[0], height / dpi[1]))
        recorded = tiff_dpi(pcxconv, path)
        if recorded != 'unknown' and recorded != (None if source == 'assumed' else dpi):
            problems.append('%s: TIFF page records %r' % (name, recorded))
        print('%-40s %-13s %4d x %-4d %6.2f x %6.2f in' % (name, source, dpi[0], dpi[1], inches[0], inches[1]))
    return pages


def check_user_dpi(pcxconv, folder, pages, problems):
    """--default-dpi serves a page without a believable resolution; --dpi every page."""
    unbelievable = [path for name, path in pages if name == 'ppmtopcx fax 1728x2200']
    believable = [path for name, path in pages if name == 'convert -density fax 1728x2200']
    cases = [(path, options, want) for path in unbelievable for options, want in (
        (['--default-dpi', '300'], ('default given', 300, 300)),
        (['--dpi', '150x75'], ('forced', 150, 75)))] + \
        [(path, options, want) for path in believable for options, want in (
            (['--default-dpi', '300'], ('stored', 204, 196)),
            (['--dpi', '150x75', '--default-dpi', '300'], ('forced', 150, 75)))]
    for path, options, (source, across, down) in cases:
        width, height, chosen = page_info(pcxconv, path, options)
        points = pdf_page_points(pcxconv, path, options)
        if (chosen['source'], chosen['horizontal'], chosen['vertical']) != (source, across, down) or \
                abs(points[0] - width * 72 / across) > 0.01 or abs(points[1] - height * 72 / down) > 0.01:
            problems.append('%s %s: %r, PDF page %r points' % (os.path.basename(path), ' '.join(options), chosen, points))


def rendered(pcxconv, folder, name, data, options, dpi):
    """(size of the PDF page in points, pdftoppm's pixels at `dpi`, the page's own pixels)."""
    path = os.path.join(folder, name + '.pcx')
    with open(path, 'wb') as out:
        out.write(run(['ppmtopcx'], data) if shutil.which('ppmtopcx') else b'')
    points = pdf_page_points(pcxconv, path, options)
    own = run([pcxconv, 'convert', '-q', path, '--format', 'pnm', '-o', '-'] + options)
    run(['pdftoppm', '-rx', str(dpi[0]), '-ry', str(dpi[1]), '-singlefile', path + '.pdf', path])
    return points, black_pixels(open(path + '.ppm', 'rb').read()), black_pixels(own)


def check_page_range(pcxconv, folder, problems):
    """A 32767 x 1 page at 72 dpi would be 32,767 points by 1: it is laid out
    at 164 x 23 dpi; a fax page at 204 x 196 is laid out at its own."""
    if not shutil.which('ppmtopcx'):
        print('skipped: the page range needs netpbm\'s ppmtopcx')
        return
    for name, data, options, dpi in (('long', pbm(32767, 1), ['--dpi', '72'], (164, 23)),
                                     ('normal', pbm(1728, 2200), ['--dpi', '204x196'], (204, 196))):
        points, poppler, own = rendered(pcxconv, folder, name, data, options, dpi)
        if not all(3 <= side <= 14400 for side in points):
            problems.append('%s page: %r points, outside 3 to 14400' % (name, points))
        if poppler[:2] != own[:2]:
            problems.append('%s page: pdftoppm renders %d x %d pixels at %r dpi, not %d x %d' % (
                (name,) + poppler[:2] + (dpi,) + own[:2]))
        elif poppler[2] != own[2]:
            problems.append('%s page: pdftoppm renders other pixels than the page holds' % name)
        print('%-8s page %6.2f x %6.2f points, %d x %d pixels at %d x %d dpi' % ((name,) + points + own[:2] + dpi))


def main():
    pcxconv, folder = sys.argv[1], sys.argv[2]
    if not (shutil.which('pdfinfo') and shutil.which('pdftoppm')):
        print('skipped: poppler-utils (pdfinfo, pdftoppm) is not installed')
        return SKIPPED
    os.makedirs(folder, exist_ok=True)
    problems = []
    pages = check_writers(pcxconv, folder, problems)
    check_user_dpi(pcxconv, folder, pages, problems)
    check_page_range(pcxconv, folder, problems)
    for problem in problems:
        print('FAIL ' + problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())

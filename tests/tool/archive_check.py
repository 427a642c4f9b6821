#!/usr/bin/python3
"""Checks pcxconv's TIFF and PDF documents with the programs people read
them with, against its PNG files of the same pages.

usage: archive_check.py PCXCONV WORK_FOLDER SAMPLES...

Inputs: the given samples, PCX and DCX files written by ImageMagick and
netpbm, a DCX file with a page the module cannot read and one whose last
page is cut short.  For each input:
  TIFF: tiffinfo shows a directory per page with the expected compression
        (CCITT Group 4 for bilevel pages, AdobeDeflate otherwise),
        photometric and resolution; Pillow (through libtiff) decodes every
        page to the pixels of the PNG file of that page.
  PDF:  qpdf --check passes; pdfimages -list shows ccitt for bilevel pages
        and each page's size; pdftoppm renders each page at its resolution,
        and poppler decodes each image (pdfimages -png), to the pixels of
        its PNG file, exactly, whatever the page's kind.
Every program runs under a timeout.
"""
import io
import json
import os
import re
import struct
import subprocess
import sys

from PIL import Image

TIMEOUT = 120


def run(command, stdin=None, allowed=(0,)):
    result = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    if result.returncode not in allowed:
        raise RuntimeError('%s: status %d: %s' % (' '.join(command), result.returncode,
                                                   result.stderr.decode(errors='replace').strip()))
    return result


def dcx(pages):
    offset = 4 + 4 * (len(pages) + 1)
    directory = [0x3ADE68B1]
    for page in pages:
        directory.append(offset)
        offset += len(page)
    return struct.pack('<%dI' % (len(directory) + 1), *(directory + [0])) + b''.join(pages)


def bilevel_picture(width, height):
    image = Image.new('1', (width, height), 1)
    image.putdata([0 if ((x // 7) ^ (y // 5)) % 3 == 0 else 1 for y in range(height) for x in range(width)])
    return image


def ppm_bytes(image):
    out = io.BytesIO()
    image.save(out, 'PPM')
    return out.getvalue()


def with_dpi(pcx, dpi):
    return pcx[:12] + struct.pack('<hh', dpi, dpi) + pcx[16:]


def peer_inputs(folder):
    """(name, bytes) of the files ImageMagick and netpbm write, and the damaged ones."""
    fax = bilevel_picture(1728, 400)
    grey = Image.new('L', (203, 77))
    grey.putdata([(x * 3 + y * 5) % 256 for y in range(77) for x in range(203)])
    rgb = Image.new('RGB', (97, 41))
    rgb.putdata([(x * 7 % 256, y * 11 % 256, (x * y) % 256) for y in range(41) for x in range(97)])
    netpbm_fax = with_dpi(run(['ppmtopcx'], ppm_bytes(fax)).stdout, 200)
    netpbm_rgb = run(['ppmtopcx', '-24bit'], ppm_bytes(rgb)).stdout
    netpbm_sixteen = run(['ppmtopcx'], ppm_bytes(rgb.quantize(16).convert('RGB'))).stdout
    magick_grey = run(['/usr/bin/convert', 'pgm:-', '-density', '150', 'pcx:-'], ppm_bytes(grey)).stdout
    magick_fax = run(['/usr/bin/convert', 'pbm:-', '-density', '204x196', 'pcx:-'], ppm_bytes(fax)).stdout
    magick_pages = [os.path.join(folder, 'magick-%d.pcx' % i) for i in range(3)]
    for path, data in zip(magick_pages, [magick_fax, magick_grey, netpbm_rgb]):
        open(path, 'wb').write(data)
    magick_dcx = run(['/usr/bin/convert'] + magick_pages + ['dcx:-']).stdout
    # A page of four 8-bit planes, which the module reports unreadable.
    unreadable = bytearray(netpbm_rgb)
    unreadable[65] = 4
    cut = netpbm_fax[:len(netpbm_fax) // 2]
    return [
        ('netpbm-fax.pcx', netpbm_fax, None),
        ('netpbm-pages.dcx', dcx([netpbm_fax, netpbm_sixteen, netpbm_rgb]), None),
        ('magick-grey.pcx', magick_grey, None),
        ('magick-pages.dcx', magick_dcx, None),
        ('damaged-page.dcx', dcx([netpbm_fax, bytes(unreadable), netpbm_sixteen]), 'page 2: the image cannot be read'),
        ('cut-page.dcx', dcx([netpbm_sixteen, cut]), 'page 2: truncated'),
    ]


def png_pages(pcxconv, path, folder):
    """The pixels pcxconv's PNG files of `path` hold, page by page (None for
    a page it could not read), and the status."""
    out = os.path.join(folder, 'png')
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    status = run([pcxconv, 'convert', '-q', path, '-o', out + '/'], allowed=(0, 1)).returncode
    stem = os.path.splitext(os.path.basename(path))[0]
    pages = {}
    for name in os.listdir(out):
        number = name[len(stem) + 1:-4] if path.endswith('.dcx') else '1'
        with Image.open(os.path.join(out, name)) as image:
            pages[int(number)] = (image.size, image.mode, image.convert('RGB').tobytes())
    return [pages[n] for n in sorted(pages)], status


def tiff_directories(path):
    text = run(['tiffinfo', path]).stdout.decode(errors='replace')
    return [block for block in text.split('TIFF Directory')[1:]]


def check_tiff(path, pages, expected_dpi, problems):
    directories = tiff_directories(path)
    if len(directories) != len(pages):
        problems.append('%s: tiffinfo shows %d pages, not %d' % (path, len(directories), len(pages)))
        return
    for number, (block, (size, mode, _)) in enumerate(zip(directories, pages), 1):
        bilevel = mode == '1'
        compression = 'CCITT Group 4' if bilevel else 'AdobeDeflate'
        photometric = 'min-is-white' if bilevel else 'palette color' if mode == 'P' else \
            'min-is-black' if mode == 'L' else 'RGB color'
        for wanted in ('Compression Scheme: ' + compression, 'Photometric Interpretation: ' + photometric,
                       'Page Number: %d-%d' % (number - 1, len(pages)), 'Image Width: %d Image Length: %d' % size):
            if wanted not in block:
                problems.append('%s: page %d: tiffinfo does not show "%s"' % (path, number, wanted))
        dpi = expected_dpi[number - 1]
        shown = re.search(r'Resolution: ([0-9.]+), ([0-9.]+) pixels/inch', block)
        if (shown and (float(shown.group(1)), float(shown.group(2))) != dpi) or (dpi and not shown):
            problems.append('%s: page %d: resolution %s, expected %s' % (path, number, shown and shown.group(0), dpi))
    with Image.open(path) as image:
        for number, (size, mode, rgb) in enumerate(pages, 1):
            image.seek(number - 1)
            if image.size != size or image.convert('RGB').tobytes() != rgb:
                problems.append('%s: page %d: Pillow reads other pixels than the PNG file holds' % (path, number))


def check_pdf(path, pages, page_dpi, folder, problems):
    run(['qpdf', '--check', path])
    listing = run(['pdfimages', '-list', path]).stdout.decode().splitlines()[2:]
    if len(listing) != len(pages):
        problems.append('%s: pdfimages lists %d images, not %d' % (path, len(listing), len(pages)))
        return
    for number, (line, (size, mode, rgb)) in enumerate(zip(listing, pages), 1):
        fields = line.split()
        width, height, encoding = int(fields[3]), int(fields[4]), fields[8]
        if (width, height) != size or (encoding == 'ccitt') != (mode == '1'):
            problems.append('%s: page %d: pdfimages shows %s' % (path, number, line))
        rendered = os.path.join(folder, 'rendered')
        dpi = page_dpi[number - 1] or ((200.0, 200.0) if mode == '1' else (96.0, 96.0))
        run(['pdftoppm', '-f', str(number), '-l', str(number), '-rx', '%g' % dpi[0], '-ry', '%g' % dpi[1], '-x', '0', '-y', '0',
             '-W', str(size[0]), '-H', str(size[1]), '-singlefile', path, rendered])
        with Image.open(rendered + '.ppm') as image:
            ours = image.convert('RGB').tobytes()
        # At the page's resolution the image covers the page pixel for pixel,
        # so poppler renders the PNG file's pixels.
        if image.size != size:
            problems.append('%s: page %d: pdftoppm renders %s, not %s' % (path, number, image.size, size))
        elif ours != rgb:
            problems.append('%s: page %d: pdftoppm renders other pixels (%s) than the PNG file holds'
                            % (path, number, mode))
        extracted = os.path.join(folder, 'extracted')
        run(['pdfimages', '-png', '-f', str(number), '-l', str(number), path, extracted])
        with Image.open(extracted + '-000.png') as image:
            if image.size != size or image.convert('RGB').tobytes() != rgb:
                problems.append('%s: page %d: poppler decodes other pixels than the PNG file holds' % (path, number))
        os.remove(extracted + '-000.png')


def recorded_dpi(pcxconv, path, pages):
    """Each page's resolution as TIFF should record it: the one info gives,
    unless it is only assumed (tests/tool/resolution_check.py checks info's)."""
    described = json.loads(run([pcxconv, 'info', '--json', path], allowed=(0, 1)).stdout)['files'][0]['pages']
    result = [(float(p['dpi']['horizontal']), float(p['dpi']['vertical']))
              if p['dpi'] and p['dpi']['source'] != 'assumed' else None for p in described[:pages]]
    return result + [None] * (pages - len(result))


def main():
    pcxconv, folder, samples = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(folder, exist_ok=True)
    inputs = [(os.path.basename(s), open(s, 'rb').read(), None) for s in samples] + peer_inputs(folder)
    problems, checked = [], 0
    for name, data, expected_problem in inputs:
        path = os.path.join(folder, name)
        open(path, 'wb').write(data)
        pages, status = png_pages(pcxconv, path, folder)
        stem = os.path.join(folder, os.path.splitext(name)[0])
        for extension in ('tif', 'pdf'):
            document = '%s.%s' % (stem, extension)
            if os.path.exists(document):
                os.remove(document)
            result = run([pcxconv, 'convert', path, '-o', document], allowed=(0, 1))
            error = result.stderr.decode()
            # The input's problem, and none in writing the document (which
            # would name it).
            if result.returncode != status or (expected_problem or '') not in error or \
                    (expected_problem is None and error) or document in error:
                problems.append('%s to %s: status %d, %r' % (name, extension, result.returncode, error))
        dpi = recorded_dpi(pcxconv, path, len(pages) + (1 if expected_problem and 'cannot be read' in expected_problem else 0))
        if expected_problem and 'cannot be read' in expected_problem:
            dpi = dpi[:1] + dpi[2:]
        check_tiff(stem + '.tif', pages, dpi, problems)
        check_pdf(stem + '.pdf', pages, dpi, folder, problems)
        checked += len(pages)
    print('archive documents: %d inputs, %d pages checked with tiffinfo, Pillow, qpdf, pdfimages and pdftoppm'
          % (len(inputs), checked))
    for problem in problems:
        print('FAIL ' + problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())

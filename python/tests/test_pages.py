"""Every layout the project's writer makes, read through the package, gives
pcxconv's pixels, sizes, kinds and palettes."""
import json
import subprocess
import warnings

import numpy as np
import pytest

import images
import pcxfilter
from conftest import SAMPLES, as_rgb, pcxconv_path


def _layouts(width, height):
    p = lambda levels: images.pattern(width, height, levels)  # noqa: E731
    return {
        "1 x 1 bilevel": images.pcx(width, height, 1, 1, p(2)),
        "1 x 2 header palette": images.pcx(width, height, 1, 2, p(4), header_palette=images.colours(4)),
        "1 x 4 header palette": images.pcx(width, height, 1, 4, p(16), header_palette=images.colours(16)),
        "1 x 4 grey": images.pcx(width, height, 1, 4, p(16), palette_info=2),
        "2 x 1 header palette": images.pcx(width, height, 2, 1, p(4), header_palette=images.colours(4)),
        "3 x 1 built-in 8": images.pcx(width, height, 3, 1, p(8)),
        "4 x 1 header palette": images.pcx(width, height, 4, 1, p(16), header_palette=images.colours(16)),
        "4 x 1 built-in 16 (version 3)": images.pcx(width, height, 4, 1, p(16), version=3),
        "1 x 8 trailer palette": images.pcx(width, height, 1, 8, p(256), trailer=images.colours(256)),
        "1 x 8 short trailer palette": images.pcx(width, height, 1, 8, p(256), trailer=images.colours(20)),
        "1 x 8 grey": images.pcx(width, height, 1, 8, p(256), palette_info=2),
        "3 x 8 RGB": images.pcx(width, height, 3, 8, p(1 << 24)),
        "3 x 8 RGB, wide rows": images.pcx(width, height, 3, 8, p(1 << 24), bytes_per_line=width + 7),
        "1 x 8 runs across line ends": images.pcx(width, height, 1, 8, p(3), trailer=images.colours(256),
                                                  runs_across_lines=True),
        "snapshot 1 x 1": images.snapshot(width, height, 1, 1, p(2)),
        "snapshot 4 x 1": images.snapshot(width, height, 4, 1, p(16)),
        "snapshot 1 x 8": images.snapshot(width, height, 1, 8, p(256)),
        "snapshot 3 x 8": images.snapshot(width, height, 3, 8, p(1 << 24)),
    }


SIZES = [(37, 23), (1, 5), (64, 3)]
WRITTEN = [("%s, %dx%d" % (name, *size), data) for size in SIZES for name, data in _layouts(*size).items()]
WRITTEN.append(("DCX of every PCX layout at 37x23",
                images.dcx([data for name, data in _layouts(37, 23).items() if not name.startswith("snapshot")])))
FILES = [(path.name, path) for path in sorted(SAMPLES.iterdir()) if path.suffix in (".pcx", ".dcx", ".snap")]


def _write(tmp_path, label, data):
    suffix = ".snap" if label.startswith("snapshot") else ".dcx" if label.startswith("DCX") else ".pcx"
    path = tmp_path / ("image" + suffix)
    path.write_bytes(data)
    return path


def _compare(path, tmp_path, pcxconv):
    theirs, problem = pcxconv(path, tmp_path)
    assert problem == ""
    info = json.loads(subprocess.run([pcxconv_path(), "info", "--json", str(path)], stdout=subprocess.PIPE,
                                     check=True, timeout=60).stdout)["files"][0]
    with pcxfilter.open(path) as document:
        assert document.format == info["format"]
        assert len(document) == len(info["pages"]) == len(theirs)
        for page, reference, pixels in zip(document, info["pages"], theirs):
            assert (page.width, page.height, page.kind, page.bits_per_pixel) == (
                reference["width"], reference["height"], reference["kind"], reference["bitsPerPixel"])
            assert len(page.palette or []) == reference["paletteEntries"]
            np.testing.assert_array_equal(as_rgb(page), pixels)
            assert not page.truncated


@pytest.mark.parametrize("label, data", WRITTEN, ids=[label for label, _ in WRITTEN])
def test_written_layouts_match_pcxconv(label, data, tmp_path, pcxconv):
    _compare(_write(tmp_path, label, data), tmp_path, pcxconv)


@pytest.mark.parametrize("name, path", FILES, ids=[name for name, _ in FILES])
def test_samples_match_pcxconv(name, path, tmp_path, pcxconv):
    _compare(path, tmp_path, pcxconv)


@pytest.mark.parametrize("name, path", FILES, ids=[name for name, _ in FILES])
def test_lines_and_pil_give_the_arrays_pixels(name, path):
    """lines() walks the page a line per VwStreamRead; to_pil() goes through Pillow's raw modes."""
    with pcxfilter.open(path) as document:
        for page in document:
            whole = page.to_numpy()
            np.testing.assert_array_equal(np.stack(list(page.lines())), whole)
            image = page.to_pil()
            assert image.mode == {"bilevel": "1", "grey": "L", "palette": "P", "rgb": "RGB"}[page.kind]
            np.testing.assert_array_equal(np.asarray(image.convert("RGB")), as_rgb(page))


@pytest.mark.parametrize("source", ["path", "bytes", "seekable file", "unseekable file"])
def test_sources(source, tmp_path):
    path = SAMPLES / "pages.dcx"
    data = path.read_bytes()

    class Unseekable:
        def __init__(self):
            self._at = 0

        def read(self, count=-1):
            end = len(data) if count < 0 else self._at + count
            chunk, self._at = data[self._at:end], min(end, len(data))
            return chunk

        def seekable(self):
            return False

    opened = {"path": lambda: pcxfilter.open(str(path)), "bytes": lambda: pcxfilter.open(data),
              "seekable file": lambda: pcxfilter.open(open(path, "rb")),
              "unseekable file": lambda: pcxfilter.open(Unseekable())}[source]
    with opened() as document:
        assert [p.size for p in document] == [(61, 33), (80, 60), (101, 61)]
        assert document[1].to_numpy().sum() == pcxfilter.open(path)[1].to_numpy().sum()


def test_dpi_from_the_header():
    assert pcxfilter.open(images.pcx(8, 2, 1, 1, images.pattern(8, 2, 2), dpi=(300, 150)))[0].dpi == (300, 150)
    assert pcxfilter.open(images.pcx(8, 2, 1, 1, images.pattern(8, 2, 2), dpi=(0, 0)))[0].dpi is None
    pages = [images.pcx(8, 2, 1, 1, images.pattern(8, 2, 2), dpi=(d, d)) for d in (100, 200)]
    assert [page.dpi for page in pcxfilter.open(images.dcx(pages))] == [(100, 100), (200, 200)]
    assert pcxfilter.open(SAMPLES / "snapshot-rgb.snap")[0].dpi is None


def test_bilevel_as_bits_or_grey():
    page = pcxfilter.open(SAMPLES / "rings.pcx")[0]
    bits = page.to_numpy()
    assert set(np.unique(bits)) == {0, 1}
    np.testing.assert_array_equal(page.to_numpy(bilevel="grey"), bits * 255)
    with pytest.raises(ValueError):
        page.to_numpy(bilevel="ink")


def test_no_warning_for_whole_pages():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for _, path in FILES:
            for page in pcxfilter.open(path):
                page.to_numpy()

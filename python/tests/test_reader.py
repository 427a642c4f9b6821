"""What reading through the page reader gives a Python program: threads that
decode at once and see the same pixels, a pixel limit as Pillow's, and
Ctrl-C that interrupts a long read."""
import io
import os
import subprocess
import sys
import textwrap
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
from PIL import Image

import images
import pcxfilter
import pcxfilter.pillow
from conftest import REPO, SAMPLES

SOURCES = {"path": lambda path: str(path), "bytes": lambda path: path.read_bytes(),
           "file object": lambda path: io.BytesIO(path.read_bytes())}


@pytest.mark.parametrize("source", SOURCES)
def test_threads_see_the_pixels_one_thread_sees(source):
    """Documents on eight threads at once, and one document shared by them (its calls take turns)."""
    names = ["photo.pcx", "pages.dcx", "truecolour.pcx", "snapshot-rgb.snap", "rings.pcx"]
    expected = {name: [page.to_numpy() for page in pcxfilter.open(SAMPLES / name)] for name in names}
    shared = {name: pcxfilter.open(SOURCES[source](SAMPLES / name)) for name in names}

    def read(task):
        name, own = task
        document = pcxfilter.open(SOURCES[source](SAMPLES / name)) if own else shared[name]
        pixels = [page.to_numpy() for page in document]
        rows = [np.stack(list(page.lines())) for page in document]
        return name, pixels, rows

    with ThreadPoolExecutor(8) as pool:
        for name, pixels, rows in pool.map(read, [(name, own) for _ in range(4) for name in names
                                                  for own in (True, False)]):
            for ours, theirs, walked in zip(pixels, expected[name], rows):
                np.testing.assert_array_equal(ours, theirs)
                np.testing.assert_array_equal(walked, theirs)


SMALL = images.pcx(37, 23, 1, 8, images.pattern(37, 23, 256), trailer=images.colours(256))  # 851 pixels
HUGE = images.pcx(32767, 32767, 1, 8, [], bytes_per_line=32767)[:128]  # a header alone that claims a gigapixel


def test_a_page_beyond_the_pixel_limit_raises_before_its_rows_are_read(monkeypatch):
    page = pcxfilter.open(HUGE)[0]
    assert (page.size, page.kind, page.readable) == ((32767, 32767), "palette", False)
    assert page.problem.startswith("stopped: page 1 has 32767 x 32767 pixels")
    for read in (page.to_numpy, page.to_pil, lambda: next(page.lines())):
        with pytest.raises(pcxfilter.PixelLimitError, match="32767 x 32767"):
            read()
    assert pcxfilter.open(SMALL, max_pixels=851)[0].to_numpy().shape == (23, 37)
    with pytest.raises(pcxfilter.PixelLimitError):
        pcxfilter.open(SMALL, max_pixels=850)[0].to_numpy()
    monkeypatch.setattr(pcxfilter, "MAX_PAGE_PIXELS", 850)  # read at each open
    with pytest.raises(pcxfilter.PixelLimitError):
        pcxfilter.open(SMALL)[0].to_numpy()
    monkeypatch.setattr(pcxfilter, "MAX_PAGE_PIXELS", None)
    assert pcxfilter.open(SMALL)[0].readable


@pytest.fixture
def plugin():
    pcxfilter.pillow.register()
    yield
    pcxfilter.pillow.unregister()


@pytest.mark.parametrize("limit, outcome", [(425, "error"), (426, "warning"), (850, "warning"), (851, None),
                                            (None, None)])
def test_the_plugin_keeps_pillows_pixel_limit(limit, outcome, plugin, monkeypatch):
    """Pillow's rule on every frame: more than twice MAX_IMAGE_PIXELS raises, more than once warns."""
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", limit)
    data = images.dcx([images.pcx(8, 2, 1, 1, images.pattern(8, 2, 2)), SMALL])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with Image.open(io.BytesIO(data)) as image:
            image.load()  # 16 pixels: below every limit
            if outcome == "error":
                with pytest.raises(Image.DecompressionBombError):
                    image.seek(1)
                return
            image.seek(1)
            image.load()
            assert image.size == (37, 23)
    bombs = [w for w in caught if w.category is Image.DecompressionBombWarning]
    assert len(bombs) == (outcome == "warning")
    if outcome == "error":
        return
    with pytest.raises(Image.DecompressionBombError) if limit == 425 else warnings.catch_warnings():
        Image.open(io.BytesIO(SMALL))


def test_the_plugin_raises_pillows_error_for_a_huge_header(plugin):
    with pytest.raises(Image.DecompressionBombError):
        Image.open(io.BytesIO(HUGE))


def _run(code: str, timeout=120):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(REPO / "python" / "src"), os.environ.get("PYTHONPATH", "")]))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, timeout=timeout)


def test_the_plugin_does_not_import_numpy():
    result = _run("""
        import sys
        from PIL import Image
        import pcxfilter.pillow
        pcxfilter.pillow.register()
        for name in ("rings.pcx", "pages.dcx", "truecolour.pcx", "snapshot-16.snap"):
            with Image.open(%r + "/" + name) as image:
                for frame in range(image.n_frames):
                    image.seek(frame)
                    image.load()
        print("numpy" in sys.modules)
    """ % str(SAMPLES))
    assert result.returncode == 0, result.stderr.decode()
    assert result.stdout.decode().strip() == "False"


def test_ctrl_c_interrupts_a_long_read_every_time(tmp_path):
    """SIGINT from a timer thread while the reader decodes a 6000 x 6000
    page (bands of rows, no callback in them; or a file object's callbacks):
    KeyboardInterrupt comes out of to_numpy() and the plugin's load() each
    time, and the document reads on afterwards."""
    width = height = 6000
    line = images.run_length(bytes(range(256)) * (width // 256) + bytes(width % 256))
    path = tmp_path / "long.pcx"
    path.write_bytes(images.pcx(width, height, 1, 8, [])[:128] + line * height + b"\x0c" + bytes(768))
    result = _run("""
        import io, os, signal, threading, time
        import numpy  # imported before the first signal
        from PIL import Image
        import pcxfilter, pcxfilter.pillow
        pcxfilter.pillow.register()
        path = %r
        with open(path, "rb") as file:
            data = file.read()
        reads = {"path": lambda: pcxfilter.open(path)[0].to_numpy(),
                 "bytes": lambda: pcxfilter.open(data)[0].to_numpy(),
                 "file object": lambda: pcxfilter.open(io.BytesIO(data))[0].to_numpy(),
                 "plugin": lambda: Image.open(io.BytesIO(data)).load()}
        for name, read in reads.items():
            interrupted = 0
            for delay in (0.001, 0.01, 0.03, 0.05, 0.1):
                timer = threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT))
                try:
                    timer.start()
                    for _ in range(200):  # the signal lands in a read, however fast reads are
                        read()
                    timer.join()
                except KeyboardInterrupt:
                    interrupted += 1
                finally:
                    timer.join()
            print(name, interrupted, int(read().sum()) if name != "plugin" else "-")
    """ % str(path), timeout=120)
    assert result.returncode == 0, result.stderr.decode()
    total = int(np.frombuffer(bytes(range(256)) * (width // 256) + bytes(width % 256), np.uint8).sum()) * height
    assert result.stdout.decode().split("\n")[:4] == ["path 5 %d" % total, "bytes 5 %d" % total,
                                                     "file object 5 %d" % total, "plugin 5 -"]

"""The Pillow plugin: files other programs write read as pcxconv reads them,
Pillow's own pixels where Pillow reads the layout right, and the files
Pillow's own plugins get wrong."""
import io
import subprocess
import sys
import tempfile
import warnings

import numpy as np
import peers
import pytest
from PIL import Image, ImageFile, PcxImagePlugin

import images
import pcxfilter
import pcxfilter.pillow
from conftest import SAMPLES, pil_rgb


@pytest.fixture
def plugin():
    pcxfilter.pillow.register()
    yield
    pcxfilter.pillow.unregister()


def frames(path):
    """Every frame's RGB pixels and the mode it was loaded in."""
    with Image.open(path) as image:
        out = []
        for frame in range(getattr(image, "n_frames", 1)):
            image.seek(frame)
            image.load()
            out.append((image.mode, pil_rgb(image)))
        return out


def pillow_own(path):
    """Pillow's own reading, with the plugin out of the way: frames, or the exception."""
    registered = pcxfilter.pillow.registered()
    pcxfilter.pillow.unregister()
    try:
        return frames(path)
    except Exception as error:  # whatever Pillow raises, it could not read the file
        return error
    finally:
        if registered:
            pcxfilter.pillow.register()


_written = None


def written(tmp_path_factory):
    """The files the other programs write (written once per run)."""
    global _written
    if _written is None:
        _written = peers.written_files(str(tmp_path_factory.mktemp("magick-pages")))
    return _written


def _peer_labels():
    with tempfile.TemporaryDirectory() as folder:
        return [label for label, _, _ in peers.written_files(folder)]


_PEER_LABELS = _peer_labels()
_PEER_COUNT = len(_PEER_LABELS)


def _pillow_agrees(label, data, extension):
    if extension == "pcx":
        return peers.expectation("pillow", data, False, label)[1] is None
    pages = peers.dcx_pages(data)
    return all(peers.page_expectation("pillow", page, any(peers.header(p)["layout"] == (3, 8) for p in pages[:i]))[1]
               is None for i, page in enumerate(pages))


@pytest.mark.parametrize("index", range(_PEER_COUNT), ids=_PEER_LABELS)
def test_peer_files(index, tmp_path, tmp_path_factory, pcxconv, plugin):
    label, data, extension = written(tmp_path_factory)[index]
    path = tmp_path / ("file." + extension)
    path.write_bytes(data)
    ours, problem = pcxconv(path, tmp_path)
    if "cannot be read" in problem:
        with pytest.raises(OSError):
            frames(path)
        return
    if "truncated" in problem:
        with pytest.raises(OSError, match="truncated"):
            frames(path)
        ImageFile.LOAD_TRUNCATED_IMAGES = True
        try:
            with pytest.warns(pcxfilter.TruncatedImageWarning):
                loaded = frames(path)
        finally:
            ImageFile.LOAD_TRUNCATED_IMAGES = False
    else:
        assert problem == ""
        loaded = frames(path)
    assert len(loaded) == len(ours)
    for (mode, pixels), reference in zip(loaded, ours):
        np.testing.assert_array_equal(pixels, reference)
    if not problem and _pillow_agrees(label, data, extension):
        theirs = pillow_own(path)
        assert not isinstance(theirs, Exception), theirs
        for (mode, pixels), (their_mode, reference) in zip(loaded, theirs):
            np.testing.assert_array_equal(pixels, reference)
            assert mode == their_mode


def _src(size=(37, 23)):
    return peers.sources(size)


# Each of Pillow's own failures, and what Pillow does there.
PILLOW_FAILURES = [
    ("256-colour pages inside a DCX", "dcx",
     lambda: peers.dcx([peers.pillow("P")(_src()["200-colours"]), peers.ppmtopcx(["-8bit"])(_src()["sixteen-colours"])]),
     "other pixels"),
    ("1 plane of 2 bits", "pcx", lambda: peers.ppmtopcx(["-packed"])(_src()["four-colours"]), "raises"),
    ("1 plane of 4 bits", "pcx", lambda: peers.ppmtopcx(["-packed"])(_src()["sixteen-colours"]), "raises"),
    ("3 planes of 1 bit", "pcx", lambda: peers.ppmtopcx(["-planes=3"])(_src()["eight-colours"]), "raises"),
    ("Ami Pro Snapshot", "snap", lambda: (SAMPLES / "snapshot-256.snap").read_bytes(), "raises"),
    ("runs across line ends", "pcx", lambda: peers.runs_across_lines(_src()["eight-colours"]), "raises"),
    ("one-pixel-wide RGB as Pillow writes it (short)", "pcx", lambda: peers.pillow("RGB")(_src((1, 3))["rgb"]),
     "raises"),
]


@pytest.mark.parametrize("name, extension, make, pillow_does", PILLOW_FAILURES,
                         ids=[row[0] for row in PILLOW_FAILURES])
def test_what_pillow_gets_wrong(name, extension, make, pillow_does, tmp_path, pcxconv, plugin):
    path = tmp_path / ("file." + extension)
    path.write_bytes(make())
    ours, problem = pcxconv(path, tmp_path)
    theirs = pillow_own(path)
    if pillow_does == "raises":
        assert isinstance(theirs, Exception)
    else:
        assert not isinstance(theirs, Exception)
        assert any(not np.array_equal(pixels, reference) for (_, pixels), reference in zip(theirs, ours))
    ImageFile.LOAD_TRUNCATED_IMAGES = "truncated" in problem
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            loaded = frames(path)
    finally:
        ImageFile.LOAD_TRUNCATED_IMAGES = False
    assert ("truncated" in problem) == any(w.category is pcxfilter.TruncatedImageWarning for w in caught)
    assert len(loaded) == len(ours)
    for (_, pixels), reference in zip(loaded, ours):
        np.testing.assert_array_equal(pixels, reference)
    if extension == "dcx":  # each page as Pillow reads it as a PCX file of its own
        for (_, pixels), page in zip(loaded, peers.dcx_pages(path.read_bytes())):
            np.testing.assert_array_equal(pixels, pil_rgb(Image.open(io.BytesIO(page))))


def test_modes_and_frames(plugin):
    with Image.open(SAMPLES / "pages.dcx") as image:
        assert isinstance(image, pcxfilter.pillow.PcxFilterImageFile)
        assert (image.format, image.n_frames, image.is_animated, image.tell()) == ("DCX", 3, True, 0)
        seen = []
        for frame in range(image.n_frames):
            image.seek(frame)
            image.load()
            seen.append((image.tell(), image.mode, image.size))
        assert seen == [(0, "P", (61, 33)), (1, "P", (80, 60)), (2, "1", (101, 61))]
        with pytest.raises(EOFError):
            image.seek(3)
        image.seek(1)
        np.testing.assert_array_equal(np.asarray(image), pcxfilter.open(SAMPLES / "pages.dcx")[1].to_numpy())
    expected = {"grey.pcx": "L", "truecolour.pcx": "RGB", "rings.pcx": "1", "snapshot-rgb.snap": "RGB"}
    for name, mode in expected.items():
        with Image.open(SAMPLES / name) as image:
            image.load()
            assert (image.mode, image.info.get("dpi")) == (mode, None if name.endswith(".snap") else (72, 72))


def test_precedence_over_pillows_own_plugins_and_back():
    Image.init()  # Pillow's own PCX and DCX plugins are registered
    pcxfilter.pillow.register()
    try:
        assert isinstance(Image.open(SAMPLES / "photo.pcx"), pcxfilter.pillow.PcxFilterImageFile)
    finally:
        pcxfilter.pillow.unregister()
    assert isinstance(Image.open(SAMPLES / "photo.pcx"), PcxImagePlugin.PcxImageFile)


def test_a_damaged_page_hides_no_other(plugin):
    good = [(SAMPLES / name).read_bytes() for name in ("rings.pcx", "photo.pcx")]
    damaged = bytearray(good[0])
    damaged[65] = 0  # no planes
    data = images.dcx([good[0], bytes(damaged), good[1]])
    with pcxfilter.open(data) as document:
        assert [page.readable for page in document] == [True, False, True]
        with pytest.raises(pcxfilter.UnreadableImage, match="page 2"):
            document[1].to_numpy()
        assert document[2].to_numpy().shape == (60, 80)
    with Image.open(io.BytesIO(data)) as image:
        with pytest.raises(pcxfilter.UnreadableImage):
            image.seek(1)
        image.seek(2)
        image.load()
        assert image.size == (80, 60)


def test_pillow_still_writes_pcx(plugin, tmp_path):
    Image.new("L", (5, 4), 77).save(tmp_path / "out.pcx")
    with Image.open(tmp_path / "out.pcx") as image:
        assert isinstance(image, pcxfilter.pillow.PcxFilterImageFile)
        assert np.asarray(image.convert("L")).tolist() == [[77] * 5] * 4


def test_registered_at_start_by_the_installed_hook():
    import os
    import pathlib
    hook = pathlib.Path(pcxfilter.__file__).parents[1] / "pcxfilter-pillow.pth"
    if not hook.exists():
        pytest.skip("the package runs from its sources; the start-up hook comes with an installed copy")
    program = "from PIL import Image; print(type(Image.open(%r)).__name__)" % str(SAMPLES / "snapshot-16.snap")
    result = subprocess.run([sys.executable, "-c", program], env=dict(os.environ, PCXFILTER_PILLOW="1"),
                            stdout=subprocess.PIPE, check=True, timeout=60)
    assert result.stdout.decode().strip() == "PcxFilterImageFile"


def test_without_the_module_pillows_own_plugins_read_pcx_and_dcx():
    """With the plugin switched on and no module to load, Image.open still
    reads PCX and DCX files, through Pillow's own plugins, after one warning."""
    import os
    program = """if True:
        import warnings
        import pcxfilter._autoload  # as PCXFILTER_PILLOW=1 has the installed hook do
        from PIL import Image
        import pcxfilter.pillow
        assert pcxfilter.pillow.registered()
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            for name in ("photo.pcx", "rings.pcx", "pages.dcx"):
                with Image.open(%r + "/" + name) as image:
                    image.load()
                    print(name, image.format, image.mode, image.size, image.tobytes().hex())
        for warning in caught:
            print("warning:", warning.category.__name__, warning.message)
    """ % str(SAMPLES)
    result = subprocess.run([sys.executable, "-c", program], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=dict(os.environ, PCXFILTER_PILLOW="1", PCXFILTER_MODULE="/nonexistent/libpcxfilter.so.1"),
                            timeout=60)
    assert result.returncode == 0, result.stderr.decode()
    lines = result.stdout.decode().splitlines()
    pillows = []
    for name in ("photo.pcx", "rings.pcx", "pages.dcx"):
        with Image.open(SAMPLES / name) as image:  # the plugin is not registered here
            image.load()
            pillows.append("%s %s %s %s %s" % (name, image.format, image.mode, image.size, image.tobytes().hex()))
    assert lines[:3] == pillows
    assert [line.split(":", 2)[:2] for line in lines[3:]] == [["warning", " RuntimeWarning pcxfilter"]]
    assert "/nonexistent/libpcxfilter.so.1" in lines[3]


BILEVEL = images.pcx(61, 40, 1, 1, images.pattern(61, 40, 2))  # rows of 8 bytes, 61 pixels: 3 bits to spare


@pytest.mark.parametrize("cut", [0, len(BILEVEL) * 2 // 3], ids=["whole", "cut"])
def test_rows_in_bands_of_any_size(cut, plugin, monkeypatch):
    """Rows read a band per call of the page reader, into Pillow's image and
    into NumPy, land where they belong whatever the band's size, and the
    lines after a cut are white, the paper, as pcxconv fills a bilevel page."""
    data = BILEVEL[:cut or len(BILEVEL)]
    ImageFile.LOAD_TRUNCATED_IMAGES = True
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", pcxfilter.TruncatedImageWarning)
            expected = np.array([[(x // 3 + y // 2 + x * y) % 2 for x in range(61)] for y in range(40)], np.uint8)
            if cut:
                lines = pcxfilter.open(data)[0].to_numpy()
                whole = pcxfilter.open(data)[0]
                whole.to_numpy()
                expected[whole.lines_delivered:] = lines[whole.lines_delivered:]
                assert expected[whole.lines_delivered + 1:].all()
            for band_bytes in (1, 61 * 3, 1 << 17):  # one row, three rows, the whole page
                monkeypatch.setattr(pcxfilter.pillow._Decoder, "BAND_BYTES", band_bytes)
                monkeypatch.setattr(pcxfilter.Page, "BAND_BYTES", band_bytes)
                with Image.open(io.BytesIO(data)) as image:
                    image.load()
                    assert image.mode == "1"
                    pixels = np.asarray(image.convert("L")) // 255
                np.testing.assert_array_equal(pixels, expected)
                np.testing.assert_array_equal(pcxfilter.open(data)[0].to_numpy(), pixels)
                np.testing.assert_array_equal(np.stack(list(pcxfilter.open(data)[0].lines())), pixels)
    finally:
        ImageFile.LOAD_TRUNCATED_IMAGES = False

"""Why a file or a page cannot be read, in the package's words and in
pcxconv's: the same text for the same bytes."""
import json
import struct
import subprocess
import warnings

import pytest

import images
import pcxfilter
from conftest import SAMPLES, pcxconv_path


def _patched(data: bytes, offset: int, fmt: str, *values) -> bytes:
    out = bytearray(data)
    struct.pack_into(fmt, out, offset, *values)
    return bytes(out)


RINGS = (SAMPLES / "rings.pcx").read_bytes()
PHOTO = (SAMPLES / "photo.pcx").read_bytes()
SNAPSHOT = (SAMPLES / "snapshot-16.snap").read_bytes()
DCX = images.DCX_IDENTIFIER


def _dcx_of(offsets, size: int, pages=()) -> bytes:
    """A DCX directory of `offsets` and `pages` laid out from byte 64, padded with zeros to `size`."""
    data = bytearray(struct.pack("<I%dI" % (len(offsets) + 1), DCX, *offsets, 0))
    data += bytes(64 - len(data))
    for page in pages:
        data += page
    return bytes(data) + bytes(max(0, size - len(data)))


# (name of the file, its bytes); pcxconv tells the expected words.
DAMAGED = [
    ("empty.pcx", b""),
    ("text.bin", b"hello, world\n" * 20),
    ("cut-header.pcx", PHOTO[:60]),
    ("one-byte.pcx", b"\x0a"),
    ("no-planes.pcx", _patched(RINGS, 65, "<B", 0)),
    ("four-8-bit-planes.pcx", _patched(PHOTO, 65, "<B", 4)),
    ("255-planes.pcx", _patched(RINGS, 65, "<B", 255)),
    ("0-bits-per-plane.pcx", _patched(RINGS, 3, "<B", 0)),
    ("two-8-bit-planes.pcx", _patched(_patched(PHOTO, 65, "<B", 2), 3, "<B", 8)),
    ("window-backwards.pcx", _patched(RINGS, 4, "<4h", 10, 0, 5, 1)),
    ("height-over-16-bits.pcx", _patched(RINGS, 6, "<hh", -32768, 32767)),
    ("negative-line.pcx", _patched(RINGS, 66, "<h", -2)),
    ("huge-line.pcx", _patched(images.pcx(4, 3, 3, 8, images.pattern(4, 3, 1 << 24)), 66, "<h", 32767)),
    ("not-ss.snap", b"XX" + SNAPSHOT[2:]),
    ("snapshot-header-cut.snap", SNAPSHOT[:10]),
    ("names-no-page.dcx", struct.pack("<II", DCX, 0)),
    ("beyond-the-end.dcx", _dcx_of([64, 9000], 4000, [RINGS])),
    ("no-pcx-header.dcx", _dcx_of([20], 200)),
    ("damaged-among-good.dcx", images.dcx([RINGS, _patched(RINGS, 65, "<B", 0), PHOTO])),
    ("cut-in-a-page-header.dcx", images.dcx([RINGS, PHOTO])[:len(images.dcx([RINGS])) + 60]),
]


@pytest.fixture(scope="module")
def told_by_pcxconv(tmp_path_factory):
    """pcxconv info --json on every damaged file: by name, its error or its pages' problems."""
    folder = tmp_path_factory.mktemp("damaged")
    paths = []
    for name, data in DAMAGED:
        (folder / name).write_bytes(data)
        paths.append(str(folder / name))
    result = subprocess.run([pcxconv_path(), "info", "--json"] + paths, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    told = {}
    for entry in json.loads(result.stdout)["files"]:
        told[entry["file"].rsplit("/", 1)[-1]] = entry["error"] or [
            page["problem"] if page["unreadable"] else None for page in entry["pages"]]
    return folder, told


def _told_by_package(path):
    try:
        document = pcxfilter.open(path)
    except pcxfilter.UnknownFormat as error:
        return error.reason
    with document:
        return [page.problem for page in document]


@pytest.mark.parametrize("name", [name for name, _ in DAMAGED])
def test_the_words_are_pcxconvs(name, told_by_pcxconv):
    folder, told = told_by_pcxconv
    assert _told_by_package(folder / name) == told[name]


def test_the_named_reasons_are_among_them(told_by_pcxconv):
    """The table holds the reasons the package's documentation names."""
    _, told = told_by_pcxconv
    assert told["empty.pcx"] == "empty file"
    assert told["cut-header.pcx"] == ["the image cannot be read: its header is cut short after 60 of 128 bytes"]
    assert told["beyond-the-end.dcx"][1] == \
        "the image cannot be read: it starts beyond the end of the file (at byte 9000 of 4000)"
    assert told["no-pcx-header.dcx"] == ["the image cannot be read: no PCX header at byte 20 (it begins with 0, not 10)"]


@pytest.mark.parametrize("name", ["four-8-bit-planes.pcx", "two-8-bit-planes.pcx", "damaged-among-good.dcx"])
def test_reading_an_unreadable_page_raises_its_problem(name, told_by_pcxconv):
    folder, _ = told_by_pcxconv
    with pcxfilter.open(folder / name) as document:
        for number, page in enumerate(document, 1):
            if page.problem is None:
                continue
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                with pytest.raises(pcxfilter.UnreadableImage) as raised:
                    page.to_numpy()
            assert raised.value.reason == page.problem
            assert str(raised.value) == (page.problem if document.kind != "dcx"
                                         else "page %d: %s" % (number, page.problem))


def test_an_empty_file_is_of_no_format_whatever_it_is_called():
    for source in (b"", bytearray()):
        with pytest.raises(pcxfilter.UnknownFormat, match="^empty file$"):
            pcxfilter.open(source, type="pcx")

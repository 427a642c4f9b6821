"""Inputs no sound writer makes, host objects that fail, and memory: the
package raises or truncates, and the interpreter lives on."""
import io
import os
import struct
import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pytest

import images
import pcxfilter
from conftest import REPO, SAMPLES


def _patched(data: bytes, offset: int, fmt: str, *values) -> bytes:
    out = bytearray(data)
    struct.pack_into(fmt, out, offset, *values)
    return bytes(out)


PHOTO = (SAMPLES / "photo.pcx").read_bytes()
RINGS = (SAMPLES / "rings.pcx").read_bytes()
SNAPSHOT = (SAMPLES / "snapshot-rgb.snap").read_bytes()
TINY_RGB = images.pcx(4, 3, 3, 8, images.pattern(4, 3, 1 << 24))

UNREADABLE = "unreadable"
TRUNCATED = "truncated"
UNKNOWN = "unknown format"

# (what, bytes, what the package does with it)
HOSTILE = [
    ("empty file", b"", UNKNOWN),
    ("one byte", b"\x0a", UNREADABLE),
    ("header cut at 64 bytes", PHOTO[:64], UNREADABLE),
    ("header whole, no image data", RINGS[:128], TRUNCATED),
    ("image cut halfway", RINGS[:len(RINGS) // 2], TRUNCATED),
    ("256-colour trailer missing", PHOTO[:len(PHOTO) - 769], None),  # the module reads on without it
    ("RGB cut in its last line", TINY_RGB[:-2], TRUNCATED),
    ("Snapshot cut short", SNAPSHOT[:100], TRUNCATED),
    ("Snapshot header only", SNAPSHOT[:10], TRUNCATED),
    ("no planes", _patched(RINGS, 65, "<B", 0), UNREADABLE),
    ("four 8-bit planes", _patched(PHOTO, 65, "<B", 4), UNREADABLE),
    ("255 planes", _patched(RINGS, 65, "<B", 255), UNREADABLE),
    ("0 bits per plane", _patched(RINGS, 3, "<B", 0), UNREADABLE),
    ("7 bits per plane (taken as 8)", _patched(RINGS, 3, "<B", 7), None),
    ("window backwards", _patched(RINGS, 4, "<4h", 50, 50, 10, 10), UNREADABLE),
    ("32767 lines of a short file", _patched(RINGS, 8, "<hh", 100, 32766), TRUNCATED),
    ("32767 pixels wide, rows of 4 bytes", _patched(TINY_RGB, 8, "<h", 32766), None),
    ("height over 16 bits", _patched(RINGS, 6, "<hh", -32768, 32767), UNREADABLE),
    ("0 bytes per line", _patched(RINGS, 66, "<h", 0), None),
    ("negative bytes per line", _patched(RINGS, 66, "<h", -2), UNREADABLE),
    ("huge bytes per line", _patched(TINY_RGB, 66, "<h", 32767), UNREADABLE),
    ("DCX directory only", struct.pack("<II", images.DCX_IDENTIFIER, 0), UNREADABLE),
    ("DCX page past the end", struct.pack("<III", images.DCX_IDENTIFIER, 1 << 30, 0), UNREADABLE),
    ("DCX directory cut short", struct.pack("<I", images.DCX_IDENTIFIER) + b"\x10\x00", UNREADABLE),
    ("DCX page inside the directory", struct.pack("<IIII", images.DCX_IDENTIFIER, 4, 8, 0) + RINGS, UNREADABLE),
    ("DCX page that is text", images.dcx([b"hello, world" * 20]), UNREADABLE),
]


def _outcome(data: bytes):
    """What reading every page gives: the pages' outcomes, or UNKNOWN."""
    try:
        document = pcxfilter.open(data)
    except pcxfilter.UnknownFormat:
        return UNKNOWN
    outcomes = []
    for page in document:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                pixels = page.to_numpy()
            except pcxfilter.UnreadableImage as error:
                assert error.reason
                outcomes.append(UNREADABLE)
                continue
        assert pixels.shape[:2] == (page.height, page.width)
        assert page.truncated == any(w.category is pcxfilter.TruncatedImageWarning for w in caught)
        if page.truncated:
            assert page.lines_delivered < page.height
            # The missing lines are filled alike: paper on bilevel and grey pages.
            filled = pixels[page.lines_delivered + 1:]
            if filled.size:
                assert (filled == filled.flat[0]).all()
                if page.kind in ("bilevel", "grey"):
                    assert filled.flat[0] == filled.dtype.type(np.iinfo(filled.dtype).max if page.kind == "grey" else 1)
        outcomes.append(TRUNCATED if page.truncated else None)
    return outcomes[0] if len(set(outcomes)) == 1 else outcomes


@pytest.mark.parametrize("what, data, expected", HOSTILE, ids=[row[0] for row in HOSTILE])
def test_hostile_inputs(what, data, expected):
    assert _outcome(data) == expected


class FailingFile(io.BytesIO):
    """A seekable file whose reads fail once past `limit` bytes."""

    def __init__(self, data, limit, error):
        super().__init__(data)
        self.limit, self.error = limit, error

    def readinto(self, buffer):
        if self.tell() + len(buffer) > self.limit:
            raise self.error
        return super().readinto(buffer)


class Stop(Exception):
    pass


def test_an_exception_in_a_file_read_comes_out_of_the_call():
    document = pcxfilter.open(FailingFile(PHOTO, len(PHOTO) - 1000, OSError(5, "disk gone")))
    with pytest.raises(OSError, match="disk gone"):
        document[0].to_numpy()


def test_an_interrupt_in_a_file_read_comes_out_of_the_call():
    """KeyboardInterrupt met inside a read callback (Ctrl-C while Python runs there) is raised once the
    reader's call returns."""
    document = pcxfilter.open(FailingFile(PHOTO, len(PHOTO) - 1000, KeyboardInterrupt()))
    with pytest.raises(KeyboardInterrupt):
        document[0].to_numpy()


@pytest.mark.parametrize("read", ["to_numpy", "to_pil", "lines", "truncated"])
def test_a_closed_document_raises(read):
    document = pcxfilter.open(PHOTO)
    page = document[0]
    rows = page.lines()
    next(rows)
    document.close()
    with pytest.raises(ValueError, match="closed"):
        if read == "lines":
            next(rows)  # an iterator begun before the close ends with it
        else:
            getattr(page, read)() if read != "truncated" else page.truncated
    document.close()  # twice is no fault


def _run(code: str, env=None, timeout=120):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, timeout=timeout)


def test_lines_walk_a_16000_square_page_in_little_memory(tmp_path):
    """Peak RSS may grow by 16 MiB at most over the walk; the page would take
    32 MB packed and 256 MB as an array."""
    width = height = 16000
    rows = [bytes([0x55 if y % 7 else 0xFF]) * (width // 8) for y in range(64)]  # row 0 white where y % 7 == 0
    body = b"".join(images.run_length(rows[y % 64]) for y in range(height))
    head = images.pcx(width, height, 1, 1, [], bytes_per_line=width // 8)
    (tmp_path / "big.pcx").write_bytes(head + body)
    result = _run("""
        import resource, numpy, pcxfilter
        page = pcxfilter.open(%r, max_pixels=None)[0]
        for _ in zip(range(100), page.lines()):  # the first lines: imports, buffers and caches settle
            pass
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        count = white = 0
        for row in page.lines():
            count += 1
            white += int(row[0])
        growth = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
        print(count, white, growth)
    """ % str(tmp_path / "big.pcx"))
    assert result.returncode == 0, result.stderr.decode()
    count, white, growth_kib = map(int, result.stdout.split())
    assert (count, white) == (height, sum(1 for y in range(height) if y % 64 % 7 == 0))
    assert growth_kib < 16 * 1024, "peak RSS grew by %d KiB" % growth_kib


def test_where_the_module_is_found():
    source = str(REPO / "python" / "src")
    env = {k: v for k, v in os.environ.items() if k != "PCXFILTER_MODULE"}
    env["PYTHONPATH"] = source
    from_checkout = _run("import pcxfilter; print(pcxfilter.module_path())", env)
    assert from_checkout.returncode == 0, from_checkout.stderr.decode()
    # The build folders of the checkout: $PCX_BUILD_ROOT (relative to the checkout) or build.
    build = REPO / os.environ.get("PCX_BUILD_ROOT", "build")
    assert from_checkout.stdout.decode().strip().startswith(str(build))

    env["PCXFILTER_MODULE"] = "/nonexistent/libpcxfilter.so.1"
    chosen = _run("import pcxfilter; pcxfilter.open(b'\\x0a' * 200)", env)
    assert chosen.returncode == 1
    assert "ModuleLoadError" in chosen.stderr.decode() and "/nonexistent/libpcxfilter.so.1" in chosen.stderr.decode()

    env["PCXFILTER_MODULE"] = "libm.so.6"  # loads, but no filter module
    other = _run("import pcxfilter; pcxfilter.open(b'\\x0a' * 200)", env)
    assert "it has no VwGetRtns" in other.stderr.decode()


def test_an_installed_package_finds_the_files_recorded_beside_it(tmp_path):
    """As `cmake --install` lays it out: the package, and beside it the
    module's path and the page reader's, relative to the package's folder;
    nothing set, run from outside the checkout."""
    import shutil
    from pcxfilter._binding import MODULE_FILE, PAGES_FILE
    module = os.path.realpath(pcxfilter.module_path())
    reader = os.path.realpath(pcxfilter.pages_path())
    site = tmp_path / "site-packages"
    shutil.copytree(REPO / "python" / "src" / "pcxfilter", site / "pcxfilter",
                    ignore=shutil.ignore_patterns("__pycache__"))
    record = site / "pcxfilter" / "installed-module.txt"
    env = {k: v for k, v in os.environ.items() if k not in ("PCXFILTER_MODULE", "PCX_BUILD_ROOT")}
    env["PYTHONPATH"] = str(site)
    program = ("import pcxfilter; print(pcxfilter.module_candidates()); print(pcxfilter.pages_candidates()); "
               "print(pcxfilter.pages_path()); print(pcxfilter.module_path()); print(len(pcxfilter.open(%r)))"
               % str(SAMPLES / "pages.dcx"))

    record.write_text("".join(os.path.relpath(path, str(record.parent)) + "\n" for path in (module, reader)))
    found = subprocess.run([sys.executable, "-c", program], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=env, cwd=str(tmp_path), timeout=60)
    assert found.returncode == 0, found.stderr.decode()
    beside = os.path.join(os.path.dirname(reader), MODULE_FILE)  # the one the reader loads
    assert found.stdout.decode().splitlines() == [repr([module, MODULE_FILE]), repr([reader, PAGES_FILE]), reader,
                                                  beside, "3"]

    record.write_text("../nowhere/libpcxfilter.so.1\n../nowhere/libpcxpages.so.1\n")  # a tree whose files were removed
    missing = subprocess.run([sys.executable, "-c", "import pcxfilter; print(pcxfilter.module_candidates(), "
                              "pcxfilter.pages_candidates())"],
                             stdout=subprocess.PIPE, env=env, cwd=str(tmp_path), timeout=60)
    assert missing.stdout.decode().strip() == "%r %r" % ([MODULE_FILE], [PAGES_FILE])


def test_the_page_reader_is_found_beside_the_chosen_module(tmp_path):
    """With $PCXFILTER_MODULE set, the page reader beside that module comes first, and it is told that module."""
    import shutil
    from pcxfilter._binding import MODULE_FILE, PAGES_FILE
    for path in (pcxfilter.module_path(), pcxfilter.pages_path()):
        shutil.copy(os.path.realpath(path), tmp_path / os.path.basename(path))
    env = dict(os.environ, PCXFILTER_MODULE=str(tmp_path / MODULE_FILE), PYTHONPATH=str(REPO / "python" / "src"))
    found = _run("import pcxfilter; print(pcxfilter.pages_path()); print(pcxfilter.module_path()); "
                 "print(pcxfilter.open(%r)[0].size)" % str(SAMPLES / "rings.pcx"), env)
    assert found.returncode == 0, found.stderr.decode()
    lines = found.stdout.decode().splitlines()
    assert lines[:2] == [str(tmp_path / PAGES_FILE), str(tmp_path / MODULE_FILE)]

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
            assert not pixels[page.lines_delivered + 1:].any()  # the missing lines are 0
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


def test_an_exception_in_an_output_routine_comes_out_and_stops_the_stream(monkeypatch):
    from pcxfilter import _document
    seen = []

    def scan_line(self, line):
        seen.append(self.steps)
        if self.steps == 5:
            raise Stop("at line 5")

    monkeypatch.setattr(_document._PageReceiver, "on_scan_line", scan_line)
    with pytest.raises(Stop):
        pcxfilter.open(PHOTO)[0].to_numpy()
    assert seen == [0, 1, 2, 3, 4, 5]
    monkeypatch.undo()
    assert pcxfilter.open(PHOTO)[0].to_numpy().shape == (60, 80)  # the module goes on serving


def test_a_lines_generator_left_early_releases_its_stream():
    page = pcxfilter.open(PHOTO)[0]
    for _ in range(50):
        rows = page.lines()
        next(rows)
        rows.close()
    from pcxfilter import _binding
    assert not _binding._receivers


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
        page = pcxfilter.open(%r)[0]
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


def test_an_installed_package_finds_the_module_recorded_beside_it(tmp_path):
    """As `cmake --install` lays it out: the package, and beside it the
    module's path relative to the package's folder; nothing set, run from
    outside the checkout."""
    import shutil
    from pcxfilter._binding import MODULE_FILE
    module = os.path.realpath(pcxfilter.module_path())
    site = tmp_path / "site-packages"
    shutil.copytree(REPO / "python" / "src" / "pcxfilter", site / "pcxfilter",
                    ignore=shutil.ignore_patterns("__pycache__"))
    record = site / "pcxfilter" / "installed-module.txt"
    env = {k: v for k, v in os.environ.items() if k not in ("PCXFILTER_MODULE", "PCX_BUILD_ROOT")}
    env["PYTHONPATH"] = str(site)
    program = "import pcxfilter; print(pcxfilter.module_candidates()); print(pcxfilter.module_path())"

    record.write_text(os.path.relpath(module, str(record.parent)) + "\n")
    found = subprocess.run([sys.executable, "-c", program], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=env, cwd=str(tmp_path), timeout=60)
    assert found.returncode == 0, found.stderr.decode()
    candidates, loaded = found.stdout.decode().splitlines()
    assert (candidates, loaded) == (repr([module, MODULE_FILE]), module)

    record.write_text("../nowhere/libpcxfilter.so.1\n")  # a tree whose module was removed: the system's search
    missing = subprocess.run([sys.executable, "-c", "import pcxfilter; print(pcxfilter.module_candidates())"],
                             stdout=subprocess.PIPE, env=env, cwd=str(tmp_path), timeout=60)
    assert missing.stdout.decode().strip() == repr([MODULE_FILE])


def _pages_read(data: bytes):
    """Every page's pixels, truncation and lines delivered, or its problem."""
    outcomes = []
    for page in pcxfilter.open(data):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                outcomes.append((page.to_numpy().tobytes(), page.truncated, page.lines_delivered))
            except pcxfilter.UnreadableImage as error:
                outcomes.append(error.reason)
    return outcomes


CUT_DCX = images.dcx([RINGS, PHOTO, RINGS])[:-len(RINGS) // 2]  # the last page cut halfway
NATIVE_CASES = HOSTILE + [("DCX cut in its last page", CUT_DCX, None), ("Snapshot", SNAPSHOT, None),
                          ("photo", PHOTO, None)]


@pytest.mark.parametrize("what, data, expected", NATIVE_CASES, ids=[row[0] for row in NATIVE_CASES])
def test_reading_on_natively_gives_what_python_breaks_give(what, data, expected, monkeypatch):
    """The module's run from line to line with the break answered in C stops
    where the Python break would: at the band's end, where the input runs dry,
    at an abort; the pages come out the same."""
    try:
        native = _pages_read(data)
    except pcxfilter.UnknownFormat:
        return
    from pcxfilter import _binding
    monkeypatch.setattr(_binding.Session, "reads_natively", property(lambda self: False))
    assert _pages_read(data) == native

"""The page reader's C interface (<pcxfilter/pages.h>) through ctypes.

Finding and loading the page reader library, its records and routines, and
the read callbacks of a document over a Python file object.  Nothing here
knows about pages as Python objects: that is _document's.

The library is loaded with ctypes.CDLL, so every call releases the
interpreter lock: documents on different threads decode at once.  No Python
runs while rows are read, but for the read callbacks of a file object, which
are made once for the process and find their file through the user pointer.
A callback never lets an exception out into C: it keeps the exception on its
file, answers a failure, and the exception is raised once the call returns.
"""
from __future__ import annotations

import ctypes
import os
import sys
import threading
from ctypes import CFUNCTYPE, POINTER, Structure, c_char_p, c_int, c_int32, c_size_t, c_uint8, c_uint32, c_uint64, \
    c_void_p
from pathlib import Path
from typing import BinaryIO, Dict, List, Optional

# --- Numbers (pages/pages.h, less their PCXPAGES_ prefix) ---------------------

VERSION = 10000

OK = 0
TRUNCATED = 1
ERROR_ARGUMENT = -1
ERROR_MEMORY = -2
ERROR_MODULE = -3
ERROR_IO = -4
ERROR_NOT_IMAGE = -5
ERROR_NO_PAGE = -6
ERROR_UNREADABLE = -7
ERROR_LIMIT = -8
ERROR_FORMAT = -9
ERROR_INTERNAL = -10

KIND_AUTO = 0
KIND_PCX = 1
KIND_DCX = 2
KIND_SNAPSHOT = 3

NO_LIMIT = (1 << 64) - 1
DEFAULT_PAGE_PIXELS = 89478485
DEFAULT_PAGES = 4096

LAYOUT_NONE = 0
LAYOUT_BILEVEL = 1
LAYOUT_GREY = 2
LAYOUT_PALETTE = 3
LAYOUT_RGB = 4

RESOLUTION_STORED = 1
RESOLUTION_ASSUMED = 2
RESOLUTION_FAX_GEOMETRY = 3

WHOLE = 0
SHORT_DATA = 1
TRUNCATED_AT = 2

FORMAT_BITS1 = 1
FORMAT_GREY8 = 2
FORMAT_INDEXED8 = 3
FORMAT_RGB24 = 4
FORMAT_RGBA32 = 5
FORMAT_BGRA32 = 6


# --- Records ----------------------------------------------------------------

class Options(Structure):
    _fields_ = [("size", c_size_t), ("module_path", c_char_p), ("kind", c_int), ("page_pixels", c_uint64),
                ("pages", c_uint64)]


ReadFn = CFUNCTYPE(c_int, c_void_p, c_void_p, c_size_t, POINTER(c_size_t))
SeekFn = CFUNCTYPE(c_int, c_void_p, c_uint64)
GetSizeFn = CFUNCTYPE(c_int, c_void_p, POINTER(c_uint64))


class Io(Structure):
    _fields_ = [("size", c_size_t), ("read", ReadFn), ("seek", SeekFn), ("get_size", GetSizeFn), ("user", c_void_p)]


class PageInfo(Structure):
    _fields_ = [("size", c_size_t), ("width", c_uint32), ("height", c_uint32), ("layout", c_int),
                ("bits_per_pixel", c_uint32), ("palette_entries", c_uint32), ("dpi_x", c_uint32),
                ("dpi_y", c_uint32), ("resolution_source", c_int), ("stored_header", c_int),
                ("stored_version", c_uint32), ("stored_encoding", c_uint32), ("stored_planes", c_uint32),
                ("stored_bits_per_plane", c_uint32), ("stored_bytes_per_line", c_uint32),
                ("stored_dpi_x", c_int32), ("stored_dpi_y", c_int32), ("stored_offset", c_uint64),
                ("problem", c_char_p), ("warnings", c_char_p), ("truncation", c_int), ("whole_rows", c_uint32)]


# The routines: name, result, arguments.
_ROUTINES = [
    ("pcxpages_error_text", c_char_p, [c_int]),
    ("pcxpages_open_path", c_int, [c_char_p, POINTER(Options), POINTER(c_void_p)]),
    ("pcxpages_open_memory", c_int, [c_void_p, c_size_t, POINTER(Options), POINTER(c_void_p)]),
    ("pcxpages_open_io", c_int, [POINTER(Io), POINTER(Options), POINTER(c_void_p)]),
    ("pcxpages_close", None, [c_void_p]),
    ("pcxpages_last_message", c_char_p, [c_void_p]),
    ("pcxpages_document_kind", c_int, [c_void_p]),
    ("pcxpages_page_count", c_int, [c_void_p, POINTER(c_int)]),
    ("pcxpages_get_page_info", c_int, [c_void_p, c_int, POINTER(PageInfo)]),
    ("pcxpages_palette", c_int, [c_void_p, c_int, POINTER(c_uint8), c_size_t, POINTER(c_uint32)]),
    ("pcxpages_row_bytes", c_size_t, [c_uint32, c_int]),
    ("pcxpages_read_rows", c_int, [c_void_p, c_int, c_uint32, c_uint32, c_int, c_void_p, c_size_t]),
]


class ModuleLoadError(OSError):
    """The page reader or the filter module could not be found or loaded; the message says where it was looked for."""


# --- Finding the libraries --------------------------------------------------------

if sys.platform == "win32":
    MODULE_FILE = "pcxfilter.dll"
    PAGES_FILE = "pcxpages.dll"
else:
    MODULE_FILE = "libpcxfilter.so.1"
    PAGES_FILE = "libpcxpages.so.1"


def _checkout_root() -> Optional[Path]:
    """The source tree this package file lies in (python/src/pcxfilter/), if it is one."""
    root = Path(__file__).resolve().parents[3]
    return root if (root / "pages" / "pages.h").is_file() else None


# Beside the package when `cmake --install` put it into a tree with the
# module: the module's path, then the page reader's, each on a line of its
# own and relative to the package's folder.
INSTALLED_MODULE_RECORD = "installed-module.txt"


def _installed(line: int) -> Optional[str]:
    """The file on line `line` of the installed tree's record, if there is one and it exists."""
    folder = Path(__file__).resolve().parent
    try:
        lines = (folder / INSTALLED_MODULE_RECORD).read_text(encoding="utf-8").splitlines()
    except (OSError, UnicodeError):
        return None
    relative = lines[line].strip() if line < len(lines) else ""
    path = os.path.normpath(os.path.join(str(folder), relative))
    return path if relative and os.path.isfile(path) else None


def _candidates(file_name: str, line: int) -> List[str]:
    """`file_name` in the checkout's build folders, then in the installed tree, then bare."""
    candidates = []
    root = _checkout_root()
    if root is not None:
        build = root / os.environ.get("PCX_BUILD_ROOT", "build")
        for folder in ("release", "tool"):
            path = build / folder / file_name
            if path.is_file():
                candidates.append(str(path))
    installed = _installed(line)
    if installed is not None:
        candidates.append(installed)
    candidates.append(file_name)
    return candidates


def chosen_module() -> Optional[str]:
    """$PCXFILTER_MODULE, when it is set: the module the page reader is told to load."""
    return os.environ.get("PCXFILTER_MODULE") or None


def module_candidates() -> List[str]:
    """Where the module is looked for, in order: $PCXFILTER_MODULE alone when
    set; else the build folders of the checkout this package runs from
    ($PCX_BUILD_ROOT or build, then release and tool); else the module of
    the tree `cmake --install` put this package in (recorded beside it);
    else the bare file name, which the system's library search resolves.
    The page reader loads it; the package tells it the module only when
    $PCXFILTER_MODULE is set, and the reader takes the one beside itself
    otherwise, which is where these rules find it."""
    chosen = chosen_module()
    return [chosen] if chosen else _candidates(MODULE_FILE, 0)


def pages_candidates() -> List[str]:
    """Where the page reader library is looked for, by module_candidates()'
    rule: beside $PCXFILTER_MODULE first when it is set, then the checkout's
    build folders, the installed tree's (the record's second line), the bare
    file name."""
    candidates = _candidates(PAGES_FILE, 1)
    chosen = chosen_module()
    if chosen:
        beside = os.path.join(os.path.dirname(os.path.abspath(chosen)), PAGES_FILE)
        if os.path.isfile(beside):
            candidates.insert(0, beside)
    return candidates


# --- The loaded library ------------------------------------------------------------

class Library:
    """The page reader library, loaded, its routines typed."""

    def __init__(self, path: str):
        try:
            self._library = ctypes.CDLL(path, mode=getattr(os, "RTLD_LOCAL", 0))
        except OSError as error:
            raise ModuleLoadError("cannot load the page reader %s: %s" % (path, error)) from None
        self.path = path
        for name, result, arguments in _ROUTINES:
            try:
                routine = getattr(self._library, name)
            except AttributeError:
                raise ModuleLoadError("%s is not the page reader (it has no %s)" % (path, name)) from None
            routine.restype = result
            routine.argtypes = arguments
            setattr(self, name[len("pcxpages_"):], routine)

    def module_path(self) -> str:
        """The module the page reader loads: $PCXFILTER_MODULE, else the one beside the library, else its bare name."""
        chosen = chosen_module()
        if chosen:
            return chosen
        beside = os.path.join(os.path.dirname(os.path.abspath(self.path)), MODULE_FILE)
        return beside if os.path.dirname(self.path) and os.path.isfile(beside) else MODULE_FILE


_library: Optional[Library] = None
_library_lock = threading.Lock()


def load_library() -> Library:
    """The page reader, loaded on first use from the first candidate that loads."""
    global _library
    with _library_lock:
        if _library is None:
            reasons = []
            for candidate in pages_candidates():
                try:
                    _library = Library(candidate)
                    break
                except ModuleLoadError as error:
                    reasons.append(str(error))
            else:
                chosen = chosen_module()
                hint = ("no %s beside PCXFILTER_MODULE=%s" % (PAGES_FILE, chosen) if chosen else
                        "build the project, or set PCXFILTER_MODULE to the module's file with the page reader beside it")
                raise ModuleLoadError("; ".join(reasons) + " (%s)" % hint)
        return _library


def options(kind: int, page_pixels: Optional[int]) -> Options:
    """An open's options: the kind, the pixel limit (None lifts it) and the module when $PCXFILTER_MODULE names it."""
    record = Options()
    record.size = ctypes.sizeof(Options)
    record.kind = kind
    record.page_pixels = NO_LIMIT if page_pixels is None else max(1, min(int(page_pixels), NO_LIMIT - 1))
    chosen = chosen_module()
    record.module_path = os.fsencode(chosen) if chosen else None
    return record


# --- A file object read through callbacks ----------------------------------------

_files: Dict[int, "CallbackFile"] = {}
_registry_lock = threading.Lock()
_next_key = [1]


class CallbackFile:
    """A seekable binary file object read by the page reader through
    pcxpages_open_io.  It keeps its own position and moves the file object
    there before each read, so that the caller (and other documents) can
    share the object.  An exception a callback meets is kept in `error`."""

    def __init__(self, file: BinaryIO):
        self.error: Optional[BaseException] = None
        self.position = 0
        self._file = file
        self._readinto = getattr(file, "readinto", None)
        self.size = file.seek(0, os.SEEK_END)
        with _registry_lock:
            self.key = _next_key[0]
            _next_key[0] += 1
            _files[self.key] = self
        self.io = Io(ctypes.sizeof(Io), _read, _seek, _get_size, self.key)

    def release(self) -> None:
        with _registry_lock:
            _files.pop(self.key, None)

    def take_error(self) -> Optional[BaseException]:
        error, self.error = self.error, None
        return error

    def read(self, buffer: int, want: int) -> int:
        count = max(0, min(want, self.size - self.position))
        if count == 0:
            return 0
        self._file.seek(self.position)
        target = memoryview((ctypes.c_char * count).from_address(buffer)).cast("B")
        if self._readinto is not None:
            count = self._readinto(target) or 0
        else:
            chunk = self._file.read(count)
            count = len(chunk)
            target[:count] = chunk
        self.position += count
        return count


# The file whose callbacks the reader may call on this thread now.  A
# signal's exception can come as a callback's frame starts, before its try
# block: ctypes then hands it to sys.unraisablehook, whose stand-in keeps it
# on that file, to be raised after the call like any other.
_calling = threading.local()


def _keep_unraisable(unraisable) -> None:
    file = getattr(_calling, "file", None)
    if file is not None and unraisable.exc_value is not None:
        if file.error is None:
            file.error = unraisable.exc_value
        return
    _plain_unraisablehook(unraisable)


_plain_unraisablehook = sys.unraisablehook


class calling:
    """While the reader may call back into `file` on this thread."""

    def __init__(self, file: Optional[CallbackFile]):
        self._file = file

    def __enter__(self) -> None:
        if self._file is not None:
            global _plain_unraisablehook
            if sys.unraisablehook is not _keep_unraisable:
                _plain_unraisablehook, sys.unraisablehook = sys.unraisablehook, _keep_unraisable
            _calling.file = self._file

    def __exit__(self, *exc) -> None:
        _calling.file = None


def _failed(file: Optional[CallbackFile], error: BaseException) -> int:
    if file is not None and file.error is None:
        file.error = error
    return 1


@ReadFn
def _read(user, buffer, want, got):
    file = _files.get(user)
    try:
        got[0] = 0
        got[0] = file.read(buffer, want)
        return 0
    except BaseException as error:  # nothing crosses into C; KeyboardInterrupt is raised after the call
        return _failed(file, error)


@SeekFn
def _seek(user, offset):
    file = _files.get(user)
    try:
        file.position = offset
        return 0
    except BaseException as error:
        return _failed(file, error)


@GetSizeFn
def _get_size(user, size):
    file = _files.get(user)
    try:
        size[0] = file.size
        return 0
    except BaseException as error:
        return _failed(file, error)

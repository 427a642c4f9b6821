"""The module's C interface through ctypes.

Finding and loading the module, the routine table that VwGetRtns fills, the
records of host/host_interface.h, the output routines and the host file
object.  Nothing here knows about pages or pixels: that is _document's.

Every routine the module calls back is one ctypes callback made once for
the process.  A callback finds its Python receiver through the user value
(output routines) or the HostFile record's address (file routines) in a
registry, so that no Python frame has to be built per stream.  A callback
never lets an exception out into C: it keeps the exception on its receiver,
answers the module as a failing host would (a failed read, a stop at the
break) and the exception is raised once the entry routine has returned.

A session can also read on natively (Session.read_natively): OutBreak is
then a C routine that answers "read on", so that the module runs from line
to line with one Python call per line (OutScanLine) instead of two; the
receiver ends the run by taking the break back (OutputReceiver.halt).
"""
from __future__ import annotations

import ctypes
import os
import sys
import threading
from ctypes import (CFUNCTYPE, POINTER, Structure, c_char, c_int16, c_int32, c_int64, c_size_t, c_uint8, c_uint16,
                    c_uint32, c_void_p)
from pathlib import Path
from typing import BinaryIO, Callable, Dict, List, Optional, Union

# --- Numbers (host/host_interface.h) ------------------------------------------

INTERFACE_VERSION = 30
TABLE_SLOTS = 36

FILE_ID_PCX = 1502
FILE_ID_DCX = 1539
FILE_ID_SNAPSHOT = 5002

BREAK_END = 2
BREAK_SECTION = 3
BREAK_LINE = 8

KIND_GREY = 2
KIND_BILEVEL = 4
KIND_PALETTE = 8
KIND_RGB24 = 16

FILE_INFO_64 = 24
FILE_SEEK_START = 0
FILE_SEEK_END = 2

OPTION_READ_BUFFER_KB = 112

OUT_BREAK = 5
OUT_SECTION_KIND = 18
OUT_ABORT = 20
OUT_BITMAP_HEADER = 26
OUT_PALETTE_BEGIN = 27
OUT_PALETTE_ENTRY = 28
OUT_PALETTE_END = 29
OUT_SCAN_LINE = 30

SLOT_STREAM_OPEN = 0
SLOT_STREAM_SECTION = 1
SLOT_STREAM_READ = 2
SLOT_STREAM_TELL = 3
SLOT_STREAM_SEEK = 4
SLOT_GET_INFO = 5
SLOT_GET_DATA = 6
SLOT_SET_DATA = 7
SLOT_LOCAL_UP = 8
SLOT_LOCAL_DOWN = 9
SLOT_ALLOC_PROC = 10
SLOT_FREE_PROC = 11
SLOT_SET_USER = 12
SLOT_SET_SO_RTN = 13
SLOT_STREAM_CLOSE = 14

# The module counts sections in 16 bits.
LAST_SECTION_INDEX = 0x7FFF

# The read buffer asked for when the host has not set option 112 itself.
READ_BUFFER_KB = 256


# --- Records ----------------------------------------------------------------

class BitmapHeader(Structure):
    _fields_ = [("recordSize", c_uint32), ("kind", c_uint32), ("imageWidth", c_int32), ("imageHeight", c_int32),
                ("widthRepeat", c_int32), ("constOneA", c_uint32), ("bitsPerPixel", c_uint32),
                ("constOneB", c_uint32), ("zeroBlock", c_uint8 * 8), ("zeroTail", c_uint8 * 12)]


class SaveBlock(Structure):
    _fields_ = [("savedPosition", c_uint32), ("lineIndex", c_uint16), ("sectionIndex", c_int16),
                ("endOfInput", c_uint32)]


class OpenInfo(Structure):
    _fields_ = [("openKind", c_uint32), ("openVersion", c_uint32), ("hostArea", c_uint8 * 16),
                ("formatName", c_char * 40)]


class HostFileRecord(Structure):
    """Slot n at byte 8n; the module never looks behind slot 8."""
    _fields_ = [("slot%d" % n, c_void_p) for n in range(9)]


assert ctypes.sizeof(BitmapHeader) == 52 and ctypes.sizeof(SaveBlock) == 12
assert OpenInfo.formatName.offset == 24 and HostFileRecord.slot8.offset == 64

# --- Call forms ----------------------------------------------------------------
# VW_CALL is __cdecl on Windows x86-64 and the C default elsewhere: CFUNCTYPE.

StreamOpenFn = CFUNCTYPE(c_int32, c_void_p, c_uint16, c_void_p, POINTER(OpenInfo), c_void_p)
StreamFn = CFUNCTYPE(c_int32, c_void_p, c_void_p)
DataFn = CFUNCTYPE(None, c_void_p, c_void_p)
LocalUpFn = CFUNCTYPE(None, c_void_p, POINTER(c_void_p), c_void_p)
LocalDownFn = CFUNCTYPE(c_int32, c_void_p, POINTER(c_void_p))
AllocProcFn = CFUNCTYPE(c_void_p)
FreeProcFn = CFUNCTYPE(None, c_void_p)
SetUserFn = CFUNCTYPE(None, c_void_p, c_void_p, c_void_p)
SetSoRtnFn = CFUNCTYPE(None, c_int16, c_void_p, c_void_p)
GetRtnsFn = CFUNCTYPE(None, POINTER(c_void_p), c_uint16)

OutBreakFn = CFUNCTYPE(c_uint32, c_uint32, c_uint32, c_void_p, c_void_p)
OutSectionKindFn = CFUNCTYPE(None, c_uint32, c_uint32, c_uint32, c_void_p, c_void_p)
OutAbortFn = CFUNCTYPE(None, c_uint32, c_void_p, c_void_p)
OutHeaderFn = CFUNCTYPE(None, c_void_p, c_void_p, c_void_p)
OutPaletteMarkFn = CFUNCTYPE(None, c_void_p, c_void_p)
OutPaletteEntryFn = CFUNCTYPE(None, c_uint32, c_uint32, c_uint32, c_void_p, c_void_p)
OutScanLineFn = CFUNCTYPE(None, c_void_p, c_void_p, c_void_p)

FileReadFn = CFUNCTYPE(c_int32, c_void_p, c_void_p, c_uint32, c_void_p)
FileSeekFn = CFUNCTYPE(c_int32, c_void_p, c_uint32, c_int32)
FileTellFn = CFUNCTYPE(c_int32, c_void_p, c_void_p)
FileInfoFn = CFUNCTYPE(c_int32, c_void_p, c_uint32, c_size_t)
FileSeek64Fn = CFUNCTYPE(c_int32, c_void_p, c_uint32, c_int64)
FileTell64Fn = CFUNCTYPE(c_int32, c_void_p, c_void_p)


def _read_on_routine() -> Optional[int]:
    """A C routine already in the process that can stand as OutBreak and
    answer "read on" to every break: the C library's isdigit, whose answer
    for the break codes 2, 3 and 8 (the first argument, in the first
    argument register on x86-64 Linux and Windows alike) is 0 in every
    locale, and which reads nothing else and touches no memory.  None
    where no C library can be found; then every break goes through Python."""
    try:
        library = ctypes.cdll.msvcrt if sys.platform == "win32" else ctypes.CDLL(None)
        return ctypes.cast(library.isdigit, c_void_p).value
    except (OSError, AttributeError, TypeError):
        return None


READ_ON_ROUTINE = _read_on_routine()


class ModuleLoadError(OSError):
    """The filter module could not be found or loaded; the message says where it was looked for."""


# --- Finding the module --------------------------------------------------------

if sys.platform == "win32":
    MODULE_FILE = "pcxfilter.dll"
    HOST_CORE_FILE = "pcxhostcore.dll"
else:
    MODULE_FILE = "libpcxfilter.so.1"
    HOST_CORE_FILE = "libpcxhostcore.so.1"


def _checkout_root() -> Optional[Path]:
    """The source tree this package file lies in (python/src/pcxfilter/), if it is one."""
    root = Path(__file__).resolve().parents[3]
    return root if (root / "host" / "host_interface.h").is_file() else None


# Beside the package when `cmake --install` put it into a tree with the
# module: the module's path, relative to the package's folder.
INSTALLED_MODULE_RECORD = "installed-module.txt"


def _installed_module() -> Optional[str]:
    """The module of the installed tree this package lies in, if there is one."""
    folder = Path(__file__).resolve().parent
    try:
        relative = (folder / INSTALLED_MODULE_RECORD).read_text(encoding="utf-8").strip()
    except (OSError, UnicodeError):
        return None
    path = os.path.normpath(os.path.join(str(folder), relative))
    return path if relative and os.path.isfile(path) else None


def module_candidates() -> List[str]:
    """Where the module is looked for, in order: $PCXFILTER_MODULE alone when
    set; else the build folders of the checkout this package runs from
    ($PCX_BUILD_ROOT or build, then release and tool); else the module of
    the tree `cmake --install` put this package in (recorded beside it);
    else the bare file name, which the system's library search resolves."""
    chosen = os.environ.get("PCXFILTER_MODULE")
    if chosen:
        return [chosen]
    candidates = []
    root = _checkout_root()
    if root is not None:
        build = root / os.environ.get("PCX_BUILD_ROOT", "build")
        for folder in ("release", "tool"):
            path = build / folder / MODULE_FILE
            if path.is_file():
                candidates.append(str(path))
    installed = _installed_module()
    if installed is not None:
        candidates.append(installed)
    candidates.append(MODULE_FILE)
    return candidates


# --- The loaded module ------------------------------------------------------------

class Module:
    """The module file, loaded, and its routine table."""

    def __init__(self, path: str):
        try:
            self._library = ctypes.CDLL(path, mode=getattr(os, "RTLD_LOCAL", 0))
        except OSError as error:
            raise ModuleLoadError("cannot load the filter module %s: %s" % (path, error)) from None
        try:
            get_rtns = GetRtnsFn(("VwGetRtns", self._library))
        except AttributeError:
            raise ModuleLoadError("%s is not a filter module (it has no VwGetRtns)" % path) from None
        self.path = path
        table = (c_void_p * TABLE_SLOTS)()
        get_rtns(table, INTERFACE_VERSION)
        missing = [slot for slot in range(SLOT_STREAM_CLOSE + 1) if not table[slot]]
        if missing:
            raise ModuleLoadError("%s left routine slots %s of its table empty" % (path, missing))
        self.stream_open = StreamOpenFn(table[SLOT_STREAM_OPEN])
        self.stream_section = StreamFn(table[SLOT_STREAM_SECTION])
        self.stream_read = StreamFn(table[SLOT_STREAM_READ])
        self.get_data = DataFn(table[SLOT_GET_DATA])
        self.set_data = DataFn(table[SLOT_SET_DATA])
        self.local_up = LocalUpFn(table[SLOT_LOCAL_UP])
        self.local_down = LocalDownFn(table[SLOT_LOCAL_DOWN])
        self.alloc_proc = AllocProcFn(table[SLOT_ALLOC_PROC])
        self.free_proc = FreeProcFn(table[SLOT_FREE_PROC])
        self.set_user = SetUserFn(table[SLOT_SET_USER])
        self.set_so_rtn = SetSoRtnFn(table[SLOT_SET_SO_RTN])
        self.stream_close = StreamFn(table[SLOT_STREAM_CLOSE])
        self.read_buffer_kb = _set_read_buffer(path)


def _set_read_buffer(module_path: str) -> Optional[int]:
    """Gives option 112 (the module's read buffer) through the host-core
    stand-in the module imports, when the build provides one and no one in
    this process has set the option yet.  The size in KB, or None."""
    beside = os.path.join(os.path.dirname(os.path.abspath(module_path)), HOST_CORE_FILE)
    for name in (beside, HOST_CORE_FILE):  # the second: already loaded as the module's import
        try:
            core = ctypes.CDLL(name)
            get_option, set_option = core.UTGetGlobalOption, core.UTSetGlobalOption
            break
        except (OSError, AttributeError):
            continue
    else:
        return None
    get_option.argtypes = [c_int32, c_void_p, POINTER(c_uint32)]
    get_option.restype = c_int32
    set_option.argtypes = [c_int32, c_void_p, c_uint32]
    set_option.restype = None
    value, size = c_uint32(0), c_uint32(4)
    if get_option(OPTION_READ_BUFFER_KB, ctypes.byref(value), ctypes.byref(size)) == 0 and value.value:
        return value.value
    value = c_uint32(READ_BUFFER_KB)
    set_option(OPTION_READ_BUFFER_KB, ctypes.byref(value), 4)
    return READ_BUFFER_KB


_module: Optional[Module] = None
_module_lock = threading.Lock()


def load_module() -> Module:
    """The module, loaded on first use from the first candidate that loads."""
    global _module
    with _module_lock:
        if _module is None:
            reasons = []
            for candidate in module_candidates():
                try:
                    _module = Module(candidate)
                    break
                except ModuleLoadError as error:
                    reasons.append(str(error))
            else:
                raise ModuleLoadError("; ".join(reasons) + " (set PCXFILTER_MODULE to the module's file)")
        return _module


# --- Receivers: the Python objects behind the shared callbacks --------------------

_receivers: Dict[int, "OutputReceiver"] = {}
_files: Dict[int, "HostFile"] = {}
_registry_lock = threading.Lock()
_next_key = [1]


class OutputReceiver:
    """What a session does with the module's output calls.  Every method
    runs inside a callback: an exception it raises is kept in `error` and the
    stream is stopped at the next break."""

    error: Optional[BaseException] = None
    # Line steps seen.  A receiver counts those its on_break sees; while a
    # session reads on natively the scan-line callback counts them, as no
    # break comes to Python.
    steps = 0
    # While a session reads on natively: the lines left to the run, and the
    # routine that takes the break back, so that the module stops after the
    # line step it is in.
    native_lines = 0
    _halt: Optional[Callable[[], None]] = None

    def halt(self) -> None:
        """Stops a native run after the current line step; nothing otherwise."""
        if self._halt is not None:
            self._halt()

    def on_section_kind(self, kind: int) -> None: ...
    def on_abort(self, code: int) -> None: ...
    def on_header(self, header: BitmapHeader) -> None: ...
    def on_palette_begin(self) -> None: ...
    def on_palette_entry(self, red: int, green: int, blue: int) -> None: ...
    def on_palette_end(self) -> None: ...
    def on_scan_line(self, line: int) -> None: ...
    def on_break(self, code: int) -> int: return 1


def register_receiver(receiver: OutputReceiver) -> int:
    with _registry_lock:
        key = _next_key[0]
        _next_key[0] += 1
        _receivers[key] = receiver
    return key


def unregister_receiver(key: int) -> None:
    with _registry_lock:
        _receivers.pop(key, None)


def _keep(receiver: Optional[OutputReceiver], error: BaseException) -> None:
    if receiver is not None:
        if receiver.error is None:
            receiver.error = error
        receiver.halt()  # a native run has no Python break to stop it


@OutBreakFn
def _on_break(code, zero, user1, user2):
    receiver = _receivers.get(user1)
    try:
        if receiver.error is not None:  # a routine failed: stop, and raise once the module has returned
            return 1
        return receiver.on_break(code)
    except BaseException as error:  # nothing crosses into C
        _keep(receiver, error)
        return 1


@OutSectionKindFn
def _on_section_kind(kind, zero1, zero2, user1, user2):
    receiver = _receivers.get(user1)
    try:
        receiver.on_section_kind(kind)
    except BaseException as error:
        _keep(receiver, error)


@OutAbortFn
def _on_abort(code, user1, user2):
    receiver = _receivers.get(user1)
    try:
        receiver.halt()  # while lines are read, an abort means the line is not handed over
        receiver.on_abort(code)
    except BaseException as error:
        _keep(receiver, error)


@OutHeaderFn
def _on_header(header, user1, user2):
    receiver = _receivers.get(user1)
    try:
        receiver.on_header(BitmapHeader.from_buffer_copy(ctypes.string_at(header, ctypes.sizeof(BitmapHeader))))
    except BaseException as error:
        _keep(receiver, error)


@OutPaletteMarkFn
def _on_palette_begin(user1, user2):
    receiver = _receivers.get(user1)
    try:
        receiver.on_palette_begin()
    except BaseException as error:
        _keep(receiver, error)


@OutPaletteEntryFn
def _on_palette_entry(red, green, blue, user1, user2):
    receiver = _receivers.get(user1)
    try:
        receiver.on_palette_entry(red & 0xFF, green & 0xFF, blue & 0xFF)
    except BaseException as error:
        _keep(receiver, error)


@OutPaletteMarkFn
def _on_palette_end(user1, user2):
    receiver = _receivers.get(user1)
    try:
        receiver.on_palette_end()
    except BaseException as error:
        _keep(receiver, error)


@OutScanLineFn
def _on_scan_line(line, user1, user2):
    receiver = _receivers.get(user1)
    try:
        receiver.on_scan_line(line)
        if receiver.native_lines:  # no Python break follows: the step is counted, the run ended here
            receiver.steps += 1
            receiver.native_lines -= 1
            if not receiver.native_lines:
                receiver.halt()
    except BaseException as error:
        _keep(receiver, error)


OUTPUT_ROUTINES = [(OUT_BREAK, _on_break), (OUT_SECTION_KIND, _on_section_kind), (OUT_ABORT, _on_abort),
                   (OUT_BITMAP_HEADER, _on_header), (OUT_PALETTE_BEGIN, _on_palette_begin),
                   (OUT_PALETTE_ENTRY, _on_palette_entry), (OUT_PALETTE_END, _on_palette_end),
                   (OUT_SCAN_LINE, _on_scan_line)]
OUTPUT_ROUTINE_ADDRESSES = [(number, ctypes.cast(routine, c_void_p).value) for number, routine in OUTPUT_ROUTINES]
BREAK_ROUTINE = ctypes.cast(_on_break, c_void_p).value


# --- The host file ----------------------------------------------------------------

Source = Union[bytes, bytearray, memoryview, BinaryIO]


class HostFile:
    """A HostFile record over bytes or a seekable binary file object, with
    64-bit positions.  Each record keeps its own position and moves the
    file object there before reading, so that several readers (and the
    caller) can share one file object."""

    def __init__(self, source: Source):
        self.error: Optional[BaseException] = None
        self.position = 0
        # Reads that gave the module nothing (the end of the input, or a
        # failure): the only way its end-of-input flag is set.  `on_dry`,
        # when set, is called at each.
        self.dry_reads = 0
        self.on_dry: Optional[Callable[[], None]] = None
        if isinstance(source, (bytes, bytearray, memoryview)):
            self._data = bytes(source)
            self._file = None
            self.size = len(self._data)
            self._address = ctypes.cast(ctypes.c_char_p(self._data), c_void_p).value
        else:
            self._data = None
            self._file = source
            self.size = source.seek(0, os.SEEK_END)
            self._readinto = getattr(source, "readinto", None)
        self.record = HostFileRecord()
        self.record.slot1 = _FILE_ROUTINES["read"]
        self.record.slot3 = _FILE_ROUTINES["seek"]
        self.record.slot4 = _FILE_ROUTINES["tell"]
        self.record.slot5 = _FILE_ROUTINES["info"]
        self.record.slot7 = _FILE_ROUTINES["seek64"]
        self.record.slot8 = _FILE_ROUTINES["tell64"]
        self.address = ctypes.addressof(self.record)
        with _registry_lock:
            _files[self.address] = self

    def pread(self, offset: int, count: int) -> bytes:
        """Up to `count` bytes at `offset`, for the host's own look at headers."""
        count = max(0, min(count, self.size - offset))
        if count == 0:
            return b""
        if self._file is None:
            return self._data[offset:offset + count]
        self._file.seek(offset)
        return self._file.read(count)

    def release(self) -> None:
        with _registry_lock:
            _files.pop(self.address, None)

    def ran_dry(self) -> None:
        self.dry_reads += 1
        if self.on_dry is not None:
            self.on_dry()

    def read(self, dst: int, want: int) -> int:
        count = max(0, min(want, self.size - self.position))
        if count == 0:
            return 0
        if self._file is None:
            ctypes.memmove(dst, self._address + self.position, count)
        else:
            self._file.seek(self.position)
            target = memoryview((c_char * count).from_address(dst)).cast("B")
            if self._readinto is not None:
                count = self._readinto(target) or 0
            else:
                chunk = self._file.read(count)
                count = len(chunk)
                target[:count] = chunk
        self.position += count
        return count


def _file_of(record: int) -> Optional[HostFile]:
    return _files.get(record)


def _failed(host_file: Optional[HostFile], error: BaseException) -> int:
    """A failing routine: the module reads no further bytes, as at the end."""
    if host_file is not None:
        if host_file.error is None:
            host_file.error = error
        host_file.ran_dry()
    return -1


def _refused(host_file: HostFile) -> int:
    """A request the file does not serve; to the module a failure like any other."""
    host_file.ran_dry()
    return -1


@FileReadFn
def _file_read(record, dst, want, got):
    host_file = _file_of(record)
    try:
        c_uint32.from_address(got).value = 0
        count = host_file.read(dst, want)
        c_uint32.from_address(got).value = count
        if count == 0:
            host_file.ran_dry()
        return 0
    except BaseException as error:
        return _failed(host_file, error)


@FileSeekFn
def _file_seek(record, origin, offset):
    host_file = _file_of(record)
    try:
        if origin == FILE_SEEK_START:
            target = offset & 0xFFFFFFFF  # from the start the offset is an unsigned position
        elif origin == FILE_SEEK_END:
            target = host_file.size + offset
        else:
            return _refused(host_file)
        if target < 0:
            return _refused(host_file)
        host_file.position = target
        return 0
    except BaseException as error:
        return _failed(host_file, error)


@FileTellFn
def _file_tell(record, pos):
    host_file = _file_of(record)
    try:
        if host_file.position > 0xFFFFFFFF:
            return _refused(host_file)
        c_uint32.from_address(pos).value = host_file.position
        return 0
    except BaseException as error:
        return _failed(host_file, error)


@FileInfoFn
def _file_info(record, request, zero):
    return 0 if request == FILE_INFO_64 else -1


@FileSeek64Fn
def _file_seek64(record, origin, offset):
    host_file = _file_of(record)
    try:
        if origin != FILE_SEEK_START or offset < 0:
            return _refused(host_file)
        host_file.position = offset
        return 0
    except BaseException as error:
        return _failed(host_file, error)


@FileTell64Fn
def _file_tell64(record, pos):
    host_file = _file_of(record)
    try:
        c_int64.from_address(pos).value = host_file.position
        return 0
    except BaseException as error:
        return _failed(host_file, error)


_FILE_CALLBACKS = {"read": _file_read, "seek": _file_seek, "tell": _file_tell, "info": _file_info,
                   "seek64": _file_seek64, "tell64": _file_tell64}
_FILE_ROUTINES = {name: ctypes.cast(routine, c_void_p).value for name, routine in _FILE_CALLBACKS.items()}


# --- A session: one instance driven over one host file ------------------------------

class Session:
    """One FilterInstance and LocalReader over a HostFile, its output
    routines registered and a stream of `file_id` opened, as a host drives
    the module.  Close it (or use it as a context manager) to release both."""

    def __init__(self, module: Module, host_file: HostFile, file_id: int, receiver: OutputReceiver):
        self.module = module
        self.host_file = host_file
        self.receiver = receiver
        self.instance = module.alloc_proc()
        self.reader = c_void_p()
        self.key = 0
        if not self.instance:
            raise MemoryError("the filter module could not allocate an instance")
        module.local_up(host_file.address, ctypes.byref(self.reader), self.instance)
        if not self.reader.value:
            module.free_proc(self.instance)
            self.instance = None
            raise MemoryError("the filter module could not create a reader")
        self.key = register_receiver(receiver)
        for number, address in OUTPUT_ROUTINE_ADDRESSES:  # after VwLocalUp, which resets them
            module.set_so_rtn(number, address, self.instance)
        module.set_user(self.key, None, self.instance)
        self.info = OpenInfo()
        module.stream_open(self.reader, file_id, None, ctypes.byref(self.info), self.instance)

    @property
    def format_name(self) -> str:
        return self.info.formatName.decode("latin-1")

    def save_block(self) -> SaveBlock:
        block = SaveBlock()
        self.module.get_data(ctypes.byref(block), self.instance)
        return block

    def select_section(self, index: int) -> None:
        """Makes section `index` the current one, so that the next
        VwStreamSection loads and reports it: the save block's section, at
        its first line."""
        if index == 0:
            return
        block = self.save_block()
        block.sectionIndex = index
        block.lineIndex = 0
        self.module.set_data(ctypes.byref(block), self.instance)

    def _checked(self, routine: Callable, *arguments) -> None:
        routine(self.reader, *arguments, self.instance)
        for holder in (self.receiver, self.host_file):
            if holder.error is not None:
                error, holder.error = holder.error, None
                raise error

    def section(self) -> None:
        self._checked(self.module.stream_section)

    def read(self) -> None:
        self._checked(self.module.stream_read)

    @property
    def reads_natively(self) -> bool:
        return READ_ON_ROUTINE is not None

    def read_natively(self, lines: int) -> None:
        """VwStreamRead with the break answered "read on" in C, for at most
        `lines` lines: the module hands them over one Python call each
        (OutScanLine, each counted in the receiver's `steps`) and stops at
        the break after the last, or after a line step in which the input ran
        dry, an abort came or a callback failed.

        Only for a section that hands its lines over (the caller has seen
        one come) and whose input has not run dry: a line step that hands
        no line over and is none of those would let the module read on past
        the section."""
        if lines < 1:
            return
        self._set_break(READ_ON_ROUTINE)
        self.receiver.native_lines = lines
        self.receiver._halt = self._stop_at_next_break
        self.host_file.on_dry = self._stop_at_next_break
        try:
            self.read()
        finally:
            self.host_file.on_dry = None
            self.receiver._halt = None
            self.receiver.native_lines = 0
            self._set_break(BREAK_ROUTINE)

    def _stop_at_next_break(self) -> None:
        self._set_break(None)  # SODummy: the module stops after the step it is in

    def _set_break(self, routine: Optional[int]) -> None:
        self.module.set_so_rtn(OUT_BREAK, routine, self.instance)

    def close(self) -> None:
        if self.instance is None:
            return
        self.module.stream_close(self.reader, self.instance)
        released = c_void_p()
        self.module.local_down(self.reader, ctypes.byref(released))
        self.module.free_proc(self.instance)
        self.instance = None
        unregister_receiver(self.key)

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

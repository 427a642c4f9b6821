"""The package's copies of host/host_interface.h: every enum value and
#define of the header, and the layout of each record, read from the header's
text and held to the constants and ctypes records of pcxfilter._binding."""
import ctypes
import re
from pathlib import Path

import pytest

from pcxfilter import _binding

HEADER = Path(__file__).resolve().parents[2] / "host" / "host_interface.h"

# Header numbers the package has no use for.
NOT_COPIED = {"SectionKindBitmap", "AbortBadImage", "VW_OUTPUT_ROUTINE_FIRST", "VW_OUTPUT_ROUTINE_LAST",
              "VW_FORMAT_NAME_MAX", "VwSlotDummy", "VwSlotDoSpecial"}
# The package's names where the rule of package_name does not give them.
RENAMED = {"VW_ROUTINE_TABLE_SLOTS": "TABLE_SLOTS", "KindRgb24": "KIND_RGB24"}
# The package's constants that copy header numbers start so; but for these.
COPIED_PREFIXES = ("INTERFACE_", "TABLE_", "FILE_ID_", "BREAK_", "KIND_", "FILE_INFO", "FILE_SEEK_", "OPTION_",
                   "OUT_", "SLOT_")
PACKAGE_OWN = {"BREAK_ROUTINE"}  # the address of the package's own OutBreak

CTYPES = {"uint8_t": ctypes.c_uint8, "int16_t": ctypes.c_int16, "uint16_t": ctypes.c_uint16,
          "int32_t": ctypes.c_int32, "uint32_t": ctypes.c_uint32, "char": ctypes.c_char}
NUMBER = r"(0x[0-9A-Fa-f]+|\d+)u?\b"


def header_code() -> str:
    text = HEADER.read_text()
    return re.sub(r"//[^\n]*", "", re.sub(r"/\*.*?\*/", "", text, flags=re.S))


def header_numbers(code: str) -> dict:
    numbers = {name: int(value, 0) for name, value in re.findall(r"^#define\s+(\w+)\s+" + NUMBER, code, re.M)}
    for body in re.findall(r"\benum\b[^{;]*\{([^}]*)\}", code):
        numbers.update((name, int(value, 0)) for name, value in re.findall(r"(\w+)\s*=\s*" + NUMBER, body))
    return numbers


def package_name(header_name: str) -> str:
    """FileIdPcx: FILE_ID_PCX; VwSlotStreamOpen: SLOT_STREAM_OPEN; VW_INTERFACE_VERSION: INTERFACE_VERSION."""
    if header_name in RENAMED:
        return RENAMED[header_name]
    name = re.sub(r"^(VW_|Vw)", "", header_name)
    return re.sub(r"(?<=[a-z])(?=[A-Z0-9])", "_", name).upper()


def test_every_number_of_the_header_is_the_packages():
    numbers = header_numbers(header_code())
    assert NOT_COPIED <= numbers.keys(), "names the header no longer has"
    copied = {package_name(name): value for name, value in numbers.items() if name not in NOT_COPIED}
    drifted = {name: (getattr(_binding, name, None), value) for name, value in copied.items()
               if getattr(_binding, name, None) != value}
    assert not drifted, "the package's value, the header's: %s" % drifted
    unsourced = [name for name in vars(_binding)
                 if name.startswith(COPIED_PREFIXES) and name not in copied.keys() | PACKAGE_OWN]
    assert not unsourced, "package constants the header does not have"


def header_records(code: str) -> dict:
    """Each typedef'd record's members: (name, type, array length or None)."""
    records = {}
    for body, name in re.findall(r"typedef struct \w+ \{(.*?)\} (\w+);", code, re.S):
        records[name] = [(member, kind, int(count) if count else None) for kind, member, count in
                         re.findall(r"^\s*(\w+)\s+(\w+)(?:\[(\d+)\])?;", body, re.M)]
    return records


def host_file_slots(code: str) -> dict:
    """The HostFile record's members by name, each its slot number."""
    body = re.search(r"struct HostFile \{(.*?)\};", code, re.S).group(1)
    members = re.findall(r"^\s*(?:VwRoutine\s+(\w+);|\w+\s*\(VW_CALL \*(\w+)\))", body, re.M)
    return {plain or routine: slot for slot, (plain, routine) in enumerate(members)}


@pytest.mark.parametrize("record", ["BitmapHeader", "SaveBlock", "OpenInfo"])
def test_each_record_has_the_headers_members(record):
    members = header_records(header_code())[record]
    package = [(name, kind._type_ if hasattr(kind, "_length_") else kind, getattr(kind, "_length_", None))
               for name, kind in getattr(_binding, record)._fields_]
    assert package == [(name, CTYPES[kind], count) for name, kind, count in members]


def test_sizes_and_offsets_are_those_the_header_asserts():
    code = header_code()
    records = {"BitmapHeader": _binding.BitmapHeader, "SaveBlock": _binding.SaveBlock,
               "OpenInfo": _binding.OpenInfo, "VwRoutine": ctypes.c_void_p}
    sizes = re.findall(r"VW_STATIC_ASSERT\(sizeof\((\w+)\) == (\d+)", code)
    assert sizes
    for name, size in sizes:
        assert ctypes.sizeof(records[name]) == int(size), name
    slots = host_file_slots(code)
    assert len(_binding.HostFileRecord._fields_) == len(slots)
    offsets = re.findall(r"VW_STATIC_ASSERT\(offsetof\((\w+), (\w+)\) == (\d+)", code)
    assert offsets
    for record, member, offset in offsets:
        field = "slot%d" % slots[member] if record == "HostFile" else member
        kept = _binding.HostFileRecord if record == "HostFile" else records[record]
        assert getattr(kept, field).offset == int(offset), (record, member)

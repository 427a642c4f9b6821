"""The package's copies of pages/pages.h: every enum value and #define of
the header, and the layout of each record as the C compiler lays it out (each member's
place and size),
held to the constants and ctypes records of pcxfilter._binding."""
import ctypes
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from pcxfilter import _binding

PAGES = Path(__file__).resolve().parents[2] / "pages"
HEADER = PAGES / "pages.h"
RECORDS = {"pcxpages_options": _binding.Options, "pcxpages_io": _binding.Io, "pcxpages_page_info": _binding.PageInfo}
NUMBER = r"(-?(?:0x[0-9A-Fa-f]+|\d+))u?\b"


def header_code() -> str:
    text = HEADER.read_text()
    return re.sub(r"//[^\n]*", "", re.sub(r"/\*.*?\*/", "", text, flags=re.S))


def header_numbers(code: str) -> dict:
    numbers = {name: int(value, 0) for name, value in re.findall(r"^#define\s+(\w+)\s+" + NUMBER, code, re.M)}
    for body in re.findall(r"\benum\b[^{;]*\{([^}]*)\}", code):
        numbers.update((name, int(value, 0)) for name, value in re.findall(r"(\w+)\s*=\s*" + NUMBER, body))
    return numbers


def test_every_number_of_the_header_is_the_packages():
    numbers = header_numbers(header_code())
    assert len(numbers) > 30
    copied = {name[len("PCXPAGES_"):]: value for name, value in numbers.items()}
    drifted = {name: (getattr(_binding, name, None), value) for name, value in copied.items()
               if getattr(_binding, name, None) != value}
    assert not drifted, "the package's value, the header's: %s" % drifted
    assert _binding.NO_LIMIT == 2 ** 64 - 1 and "#define PCXPAGES_NO_LIMIT UINT64_MAX" in header_code()


def header_members(code: str) -> dict:
    """Each typedef'd record's member names, in order."""
    records = {}
    for name, body in re.findall(r"typedef struct (\w+) \{(.*?)\} \1;", code, re.S):
        members = []
        for declaration in body.split(";"):
            pointer = re.search(r"\(\s*\*\s*(\w+)\s*\)", declaration)
            if pointer:
                members.append(pointer.group(1))
            elif declaration.strip():
                head = declaration.split(",")
                members.append(re.findall(r"\w+", head[0])[-1])
                members.extend(part.strip(" *\n") for part in head[1:])
        records[name] = members
    return records


def test_each_record_has_the_headers_members():
    members = header_members(header_code())
    assert set(RECORDS) <= set(members)
    for name, record in RECORDS.items():
        assert [field for field, _ in record._fields_] == members[name], name


@pytest.mark.skipif(shutil.which("cc") is None, reason="no C compiler")
def test_each_record_is_laid_out_as_the_compiler_lays_it_out(tmp_path):
    lines = []
    for name, record in RECORDS.items():
        lines.append('printf("%s %%zu\\n", sizeof(%s));' % (name, name))
        lines.extend('printf("%s.%s %%zu:%%zu\\n", offsetof(%s, %s), sizeof(((%s *)0)->%s));'
                     % (name, field, name, field, name, field) for field, _ in record._fields_)
    program = tmp_path / "layout.c"
    program.write_text('#include <stddef.h>\n#include <stdio.h>\n#include "pages.h"\n'
                       "int main(void) {\n%s\nreturn 0;\n}\n" % "\n".join(lines))
    subprocess.run(["cc", "-std=c11", "-I", str(PAGES), str(program), "-o", str(tmp_path / "layout")], check=True,
                   timeout=60)
    told = dict(line.split() for line in subprocess.run([str(tmp_path / "layout")], stdout=subprocess.PIPE,
                                                        check=True, text=True).stdout.splitlines())
    ours = {}
    for name, record in RECORDS.items():
        ours[name] = str(ctypes.sizeof(record))
        ours.update(("%s.%s" % (name, field), "%d:%d" % (getattr(record, field).offset, getattr(record, field).size))
                    for field, _ in record._fields_)
    assert ours == told

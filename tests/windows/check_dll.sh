#!/usr/bin/env bash
# check_dll.sh DLL EXPORTS IMPORTS [PROGRAM...]: the module DLL's tables as
# a host's loader sees them.  Its exports are exactly the names of EXPORTS,
# the further names of SODummy at SODummy's address; its imports are exactly
# the "DLL routine" lines of IMPORTS; it has an entry point that does no
# work but seed the stack canary, no initialisers and no thread-local
# storage; its stack checks call its own handler.  No PROGRAM (nor the DLL)
# needs a MinGW runtime DLL.
set -euo pipefail
dll="$1" exports="$2" imports="$3"
shift 3
dump=x86_64-w64-mingw32-objdump
failed=0
fail() { echo "FAIL: $*"; failed=1; }

tables="$($dump -p "$dll")"

# Names with their address: the name table gives each name's index into
# the address table.
named_addresses() {
  awk '/^Export Address Table -- Ordinal Base/ { table = 1; next }
       table && /^\t\[ *[0-9]+\] \+base/ { gsub(/[][]/, " "); address[$1] = $4; next }
       /^\[Ordinal\/Name Pointer\] Table/ { table = 0; names = 1; next }
       names && /^\t\[ *[0-9]+\] / { gsub(/[][]/, " "); print $2, address[$1]; next }
       names && !/^\t/ { names = 0 }' <<< "$tables"
}
# The list's names: the first word of each line that is no comment.
diff <(named_addresses | awk '{print $1}' | sort) <(awk '!/^#/ && NF { print $1 }' "$exports" | sort) ||
  fail "the exports differ from $exports (< DLL, > list)"
dummy="$(named_addresses | awk '$1 == "SODummy" {print $2}')"
for alias in VwStreamReadRecord VwGetSectionData VwSetSectionData; do
  [[ "$(named_addresses | awk -v n="$alias" '$1 == n {print $2}')" == "$dummy" ]] ||
    fail "$alias is not at SODummy's address $dummy"
done

imported() {
  awk '/DLL Name:/ { library = $3; next }
       library && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]+$/ { print library, $3; next }
       /^$/ { library = "" }' <<< "$1"
}
diff <(imported "$tables" | sort) <(sort "$imports") ||
  fail "the imports differ from $imports (< DLL, > list)"

# Nothing runs on attach or detach but the entry point, which answers yes.
symbols="$(x86_64-w64-mingw32-nm "$dll")"
entry="$(awk '/^AddressOfEntryPoint/ {print $2}' <<< "$tables")"
base="$(awk '/^ImageBase/ {print $2}' <<< "$tables")"
entry_symbol="$(awk -v at="$(printf '%016x' $((16#$base + 16#$entry)))" '$1 == at && $2 == "T" {print $3}' <<< "$symbols")"
[[ "$entry_symbol" == PcxDllEntry ]] || fail "the entry point is ${entry_symbol:-unnamed}, not PcxDllEntry"
! grep -q '_GLOBAL__sub_I_' <<< "$symbols" || fail "initialisers would run when the DLL loads: $(grep -o '_GLOBAL__sub_I_[^ ]*' <<< "$symbols" | tr '\n' ' ')"
grep -qE '^Entry 9 0+ 0+ ' <<< "$tables" || fail "the DLL has thread-local storage, whose callbacks run on attach"

# The stack checks: the canary is the DLL's own data, which the entry point
# seeds on process attach, and the handler is the module's own.  Neither
# the entry point nor the seeding routine holds a check: their frames are
# live while the canary changes.
grep -qE ' D __stack_chk_guard$' <<< "$symbols" || fail "__stack_chk_guard is not writable data of the DLL"
for routine in PcxDllEntry _ZN3pcx14SeedStackGuardEPKv; do
  body="$($dump -d --no-show-raw-insn --disassemble="$routine" "$dll" | sed -n '/>:$/,$p')"
  if [[ -z "$body" ]]; then fail "the DLL has no routine $routine"
  elif grep -q '__stack_chk_fail' <<< "$body"; then fail "$routine holds a stack check"
  fi
done
grep -qE 'call +[0-9a-f]+ <_ZN3pcx14SeedStackGuardEPKv>' <<< "$($dump -d --no-show-raw-insn --disassemble=PcxDllEntry "$dll")" ||
  fail "the entry point does not seed the canary"
grep -qE ' T __stack_chk_fail$' <<< "$symbols" || fail "__stack_chk_fail is not defined in the DLL"
checks="$($dump -d --no-show-raw-insn "$dll" | grep -cE 'call +[0-9a-f]+ <__stack_chk_fail>' || true)"
[[ "$checks" -gt 0 ]] || fail "no stack check calls __stack_chk_fail"

for program in "$dll" "$@"; do
  runtime="$($dump -p "$program" | awk '/DLL Name:/ {print $3}' |
    grep -iE '^(libstdc\+\+|libgcc|libwinpthread|libssp)' || true)"
  [[ -z "$runtime" ]] || fail "$(basename "$program") needs $(tr '\n' ' ' <<< "$runtime")"
done

[[ $failed -eq 0 ]] && echo "$(basename "$dll"): exports, imports, entry point, canary and stack checks as expected;" \
  "$checks stack checks; $(( $# + 1 )) files need no MinGW runtime DLL"
exit $failed

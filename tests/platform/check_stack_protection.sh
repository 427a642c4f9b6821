#!/usr/bin/env bash
# check_stack_protection.sh MODULE: the module carries stack-protector
# checks, and they call its own failure handler: the calls go straight to a
# __stack_chk_fail inside the module, and the dynamic symbol table neither
# imports nor exports that name, so no other library's handler can stand in.
set -euo pipefail
module="$1"
status=0

checks="$(objdump -d --no-show-raw-insn "$module" | grep -cE 'call +[0-9a-f]+ <__stack_chk_fail>$' || true)"
if [[ "$checks" -eq 0 ]]; then
  echo "no stack-protector check in $module calls a handler inside the module"
  status=1
fi
if nm -D "$module" | grep -q '__stack_chk_fail'; then
  echo "$module imports or exports __stack_chk_fail:"
  nm -D "$module" | grep '__stack_chk_fail'
  status=1
fi
exit $status

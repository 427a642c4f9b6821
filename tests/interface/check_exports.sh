#!/usr/bin/env bash
# check_exports.sh MODULE EXPORTS_LIST: the module's dynamic symbol table
# against the export list.  The module defines exactly the listed names, its
# three further names of SODummy share SODummy's address, and the host
# routines it calls stay imported, so a host's own definitions take
# precedence over the stand-in libraries.
set -euo pipefail
module="$1"
exports="$2"
status=0

defined="$(nm -D --defined-only "$module")"
# The list's names: the first word of each line that is no comment.
listed() { awk '!/^#/ && NF { print $1 }' "$exports"; }
if ! diff -u <(listed | LC_ALL=C sort) <(awk '{ print $3 }' <<<"$defined" | LC_ALL=C sort); then
  echo "the module's exports differ from $exports (- expected, + found)"
  status=1
fi

address_of() { awk -v name="$1" '$3 == name { print $1 }' <<<"$defined"; }
dummy="$(address_of SODummy)"
for alias in VwStreamReadRecord VwGetSectionData VwSetSectionData; do
  if [[ -z "$dummy" || "$(address_of "$alias")" != "$dummy" ]]; then
    echo "$alias is not at SODummy's address ${dummy:-(none)}"
    status=1
  fi
done

undefined="$(nm -D --undefined-only "$module" | awk '{ sub(/@.*/, "", $2); print $2 }')"
for import in UTGetGlobalOption Win32VGetUseNewSBOHandler; do
  if ! grep -qx "$import" <<<"$undefined"; then
    echo "$import is not imported by the module"
    status=1
  fi
done
exit $status

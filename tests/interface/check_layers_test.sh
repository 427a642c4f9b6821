#!/usr/bin/env bash
# check_layers_test.sh SOURCE-ROOT: scripts/check-layers passes on a copy of
# the tree's sources, and fails, naming the include, once one include that
# breaks a rule is planted in the copy.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The C and C++ files, the export list and the host kit's list of installed
# headers: all the script reads.
mkdir "$work/tree"
(cd "$root" && for folder in */; do
  [[ "$folder" == build* ]] && continue
  find "${folder%/}" -type d \( -name 'build*' -o -name '.*' \) -prune -o -type f \
    \( -name '*.h' -o -name '*.c' -o -name '*.cpp' -o -name exports.txt -o -name CMakeLists.txt \) -print0
done | xargs -0 cp --parents -t "$work/tree")

failures=0
run() { bash "$root/scripts/check-layers" "$1" 2>&1; }

output=$(run "$work/tree") || { echo "fails on the tree itself:"; echo "$output"; exit 1; }

# FILE | LINE PLANTED AT ITS END | WHAT THE SCRIPT MUST SAY
cases=(
  'hostkit/module.cpp|#include "decode/input.h"|hostkit/module.cpp:.*decode/input.h'
  'hostkit/session.cpp|#include "hostkit/module.h"|hostkit/session.cpp:.*"pcxfilter/hostkit/module.h"'
  'tools/pcxconv/main.cpp|#include <pcxfilter/hostkit/tiff_encoding.h>|tiff_encoding.h, which the host kit does not install'
  'plugins/gdk-pixbuf/io-pcxfilter.cpp|#include "hostkit/pixels.h"|plugins/gdk-pixbuf/io-pcxfilter.cpp:.*"pcxfilter/hostkit/pixels.h"'
  'bench/limit.cpp|#include "decode/scan_line.h"|bench/limit.cpp:.*decode/scan_line.h'
  'samples/make_samples.cpp|#include <platform/stack_guard.h>|samples/make_samples.cpp:.*platform/stack_guard.h'
  'fuzz/seed_corpus.cpp|#include "host/host_interface.h"|fuzz/seed_corpus.cpp:.*host/host_interface.h'
  'tests/hostkit/pixels_test.cpp|#include "instance/filter_instance.h"|tests/hostkit/pixels_test.cpp:.*instance/filter_instance.h'
  'tests/robustness/robust_host.cpp|#include "tests/decode/linked_module.h"|includes the internal tests/decode/linked_module.h'
  'testkit/memory_file.cpp|// Internal test: planted|testkit/memory_file.cpp: says it is internal'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<< "$entry"
  rm -rf "$work/planted" && cp -a "$work/tree" "$work/planted"
  echo "$line" >> "$work/planted/$file"
  if output=$(run "$work/planted"); then
    echo "passes with $line in $file"
    failures=$((failures + 1))
  elif ! grep -qE "$expected" <<< "$output"; then
    echo "with $line in $file, does not say /$expected/:"
    echo "$output"
    failures=$((failures + 1))
  fi
done

# The one exception stays one: the host core's stand-in, and no other file,
# may include the declarations of the module's imports.
rm -rf "$work/planted" && cp -a "$work/tree" "$work/planted"
echo '#include "platform/host_core_imports.h"' >> "$work/planted/standins/winapi/winapi_standin.cpp"
if run "$work/planted" > /dev/null; then
  echo "passes with platform/host_core_imports.h in standins/winapi"
  failures=$((failures + 1))
fi

((failures == 0)) || exit 1
echo "check-layers: passes on the tree, fails on each planted include"

# valgrind memcheck over the g++ build of stage 10, its test programs and the
# fuzzer's seed corpus: no invalid read or write, no use of uninitialised
# bytes, no leak.
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
scripts/build release
build="$root/release"
logs="$(cd "$build" && pwd)/valgrind"
rm -rf "$logs"
mkdir -p "$logs"

# What ctest runs: each GoogleTest program once, whole, and every other
# test's command as it stands.
ctest --test-dir "$build" --show-only=json-v1 > "$logs/tests.json"
python3 scripts/valgrind/test_commands.py "$logs/tests.json" > "$logs/commands"
suppressions="$(realpath scripts/valgrind/gtest.supp)"

check() {
  local directory="$1" program="$2" log
  shift 2
  log="$logs/$(basename "$program").$$.$RANDOM.log"
  if (cd "$directory" && valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect --num-callers=30 \
        --suppressions="$suppressions" --log-file="$log" "$program" "$@") > "$log.out" 2>&1; then
    echo "clean: $program $*"
  else
    echo "FAILED: $program $*"; tail -40 "$log"; tail -20 "$log.out"; return 1
  fi
}
export -f check
export logs suppressions
jobs=$(( $(nproc) < 2 ? 1 : 2 ))
xargs -P "$jobs" -L 1 bash -c 'check "$@"' _ < "$logs/commands"

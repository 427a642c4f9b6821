# valgrind memcheck over the g++ build of stage 10, its test programs and the
# fuzzer's seed corpus: no invalid read or write, no use of uninitialised
# bytes, no leak.
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
CXX=g++ CC=gcc scripts/build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
build="$root/release"
logs="$(cd "$build" && pwd)/valgrind"
rm -rf "$logs"
mkdir -p "$logs"

# What ctest runs: each GoogleTest program once, whole, and every other
# test's command as it stands; shell scripts are not memory-checked.
ctest --test-dir "$build" --show-only=json-v1 > "$logs/tests.json"
python3 - "$logs/tests.json" > "$logs/commands" <<'PY'
import json, shlex, sys
seen = []
for test in json.load(open(sys.argv[1]))["tests"]:
    command = test["command"]
    if command[0].endswith("/bash") or command[0].endswith("/sh"):
        continue
    if any(arg.startswith("--gtest_filter") for arg in command):
        command = command[:1]
    directory = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), ".")
    line = shlex.quote(directory) + " " + " ".join(shlex.quote(arg) for arg in command)
    if line not in seen:
        seen.append(line)
print("\n".join(seen))
PY

# GoogleTest names a test parameter that has no printer by its bytes, the
# padding between its fields included.
cat > "$logs/gtest.supp" <<'SUPP'
{
   gtest-prints-parameter-padding-cond
   Memcheck:Cond
   ...
   fun:_ZN7testing8internal20PrintBytesInObjectToEPKhmPSo
}
{
   gtest-prints-parameter-padding-value
   Memcheck:Value8
   ...
   fun:_ZN7testing8internal20PrintBytesInObjectToEPKhmPSo
}
SUPP

check() {
  local directory="$1" program="$2" log
  shift 2
  log="$logs/$(basename "$program").$$.$RANDOM.log"
  if (cd "$directory" && valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect --num-callers=30 \
        --suppressions="$logs/gtest.supp" --log-file="$log" "$program" "$@") > "$log.out" 2>&1; then
    echo "clean: $program $*"
  else
    echo "FAILED: $program $*"; tail -40 "$log"; tail -20 "$log.out"; return 1
  fi
}
export -f check
export logs
jobs=$(( $(nproc) < 2 ? 1 : 2 ))
xargs -P "$jobs" -L 1 bash -c 'check "$@"' _ < "$logs/commands"

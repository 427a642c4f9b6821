# clang with ThreadSanitizer: many instances on many threads at once, and
# instances driven in turn.
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
build="$root/tsan"
mkdir -p "$root"
CXX=clang++ CC=clang cmake -S . -B "$build" -G Ninja -DPCX_WARNINGS_AS_ERRORS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPCX_SANITIZE=thread > "$root/tsan.configure.log" 2>&1 || { cat "$root/tsan.configure.log"; exit 1; }
cmake --build "$build" --target robustness_concurrency pcx_fuzz_replay pcx_seed_corpus_files
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"$build/tests/robustness/robustness_concurrency"
"$build/fuzz/pcx_fuzz_replay" "$build/fuzz/seed_corpus" tests/robustness/fixtures/fuzz

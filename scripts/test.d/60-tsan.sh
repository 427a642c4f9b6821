# clang with ThreadSanitizer: many instances on many threads at once, and
# instances driven in turn.
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
build="$root/tsan"
scripts/build tsan --target robustness_concurrency --target pcx_fuzz_replay --target pcx_seed_corpus_files
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"$build/tests/robustness/robustness_concurrency"
"$build/fuzz/pcx_fuzz_replay" "$build/fuzz/seed_corpus" tests/robustness/fixtures/fuzz

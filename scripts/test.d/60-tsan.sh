# clang with ThreadSanitizer: many instances on many threads at once, and
# instances driven in turn; the PNG writer's strips on a pool's threads,
# several writers sharing one pool.
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
build="$root/tsan"
scripts/build tsan --target robustness_concurrency --target pcx_fuzz_replay --target pcx_seed_corpus_files \
  --target hostkit_writer_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"$build/tests/robustness/robustness_concurrency"
"$build/tests/hostkit/hostkit_writer_tests"
"$build/fuzz/pcx_fuzz_replay" "$build/fuzz/seed_corpus" tests/robustness/fixtures/fuzz

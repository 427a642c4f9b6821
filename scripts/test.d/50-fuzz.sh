# clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer:
# the seed corpus, then a bounded run that must find nothing.
# PCX_FUZZ_SECONDS sets the run's length (240 s by default).
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
build="$root/fuzz"
scripts/build fuzz --target pcx_fuzzer --target pcx_seed_corpus_files

# The run adds what it finds new to a copy, never to the seeds.
corpus="$build/corpus"
findings="$build/findings"
rm -rf "$corpus" "$findings"
mkdir -p "$corpus" "$findings"
cp "$build"/fuzz/seed_corpus/* tests/robustness/fixtures/fuzz/* "$corpus"/ 2>/dev/null || true

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fuzzer="$build/fuzz/pcx_fuzzer"
workers=$(( $(nproc) < 2 ? 1 : 2 ))
"$fuzzer" -runs=0 "$corpus"
"$fuzzer" -dict=fuzz/pcx.dict -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="${PCX_FUZZ_SECONDS:-240}" -fork="$workers" -artifact_prefix="$findings/" \
  -print_final_stats=1 "$corpus" 2>&1 | tee "$build/fuzz.log" | grep -E '^#|INFO: fuzzed|stat::|==ERROR|SUMMARY' || true
if compgen -G "$findings/*" > /dev/null; then
  echo "the fuzzer found inputs that fail:" "$findings"/*
  exit 1
fi
grep -q 'INFO: fuzzed for' "$build/fuzz.log" || { tail -40 "$build/fuzz.log"; exit 1; }

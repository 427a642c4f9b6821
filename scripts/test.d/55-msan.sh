# clang's MemorySanitizer with libFuzzer: the seed corpus and the regression
# inputs, then a bounded run that must find nothing.  The checking host
# requires every byte of every header and line it is handed to be
# initialised, and every argument of an output call is checked as it is
# passed.  PCX_MSAN_FUZZ_SECONDS sets the run's length (120 s by default).
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
build="$root/msan"
scripts/build msan --target pcx_fuzzer --target pcx_seed_corpus_files

# MemorySanitizer sees only instrumented code, and libstdc++ is not.  The
# module must not call into it at all.
if nm -D --undefined-only "$build/libpcxfilter.so" | grep -E '@(GLIBCXX|CXXABI)_'; then
  echo "the module calls into libstdc++, which MemorySanitizer cannot see into"
  exit 1
fi

corpus="$build/corpus"
findings="$build/findings"
rm -rf "$corpus" "$findings" "$build"/bindings.*
mkdir -p "$corpus" "$findings"
cp "$build"/fuzz/seed_corpus/* tests/robustness/fixtures/fuzz/* "$corpus"/ 2>/dev/null || true

export MSAN_OPTIONS=abort_on_error=1
fuzzer="$build/fuzz/pcx_fuzzer"
# The replay runs with the dynamic linker reporting each symbol as it is
# first called.  The module, the stand-ins and the driver may reach into
# libstdc++ only for static initialisation guards, exception handling, type
# information and the pure-virtual trap that abstract classes' vtables name
# (it ends the process, touching no data), and into the executable only for the sanitizer's
# runtime, never for a std template of libFuzzer's: anything else would be
# a routine whose reads and writes MemorySanitizer does not see.
env -u LD_BIND_NOW LD_DEBUG=bindings LD_DEBUG_OUTPUT="$build/bindings" "$fuzzer" -runs=0 -artifact_prefix="$findings/" "$corpus"
grep -q 'libpcxfilter\.so.* normal symbol `VwGetRtns' "$build"/bindings.* ||
  { echo "the dynamic linker recorded no bindings of the module"; exit 1; }
unseen=$(cat "$build"/bindings.* | awk '
  $2 == "binding" && $4 ~ /\/libpcx[a-z_]*\.so[.0-9]*$/ && $7 !~ /\/libpcx[a-z_]*\.so[.0-9]*$/ {
    symbol = substr($11, 2, length($11) - 2)
    if ($7 ~ /\/(libstdc\+\+|libgcc_s)\.so/ &&
        symbol ~ /^(__cxa_guard_(acquire|release|abort)|__cxa_pure_virtual|__gxx_personality_v0|_Unwind_Resume|_ZTVN10__cxxabiv1.*)$/)
      next
    if ($7 ~ /\/(libc|libm|ld-linux-x86-64)\.so/ || ($7 ~ /pcx_fuzzer$/ && (symbol !~ /^_Z/ || symbol ~ /^_Z(nw|na|dl|da)/)))
      next
    print $4 " -> " $7 ": " symbol
  }' | sort -u)
if [[ -n "$unseen" ]]; then
  echo "instrumented code calls routines MemorySanitizer does not see:"
  echo "$unseen" | c++filt
  exit 1
fi

workers=$(( $(nproc) < 2 ? 1 : 2 ))
"$fuzzer" -dict=fuzz/pcx.dict -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="${PCX_MSAN_FUZZ_SECONDS:-120}" -fork="$workers" -artifact_prefix="$findings/" \
  -print_final_stats=1 "$corpus" 2>&1 | tee "$build/fuzz.log" | grep -E '^#|INFO: fuzzed|stat::|==ERROR|WARNING: MemorySanitizer|SUMMARY' || true
if compgen -G "$findings/*" > /dev/null; then
  echo "the fuzzer found inputs that fail:" "$findings"/*
  exit 1
fi
grep -q 'INFO: fuzzed for' "$build/fuzz.log" || { tail -40 "$build/fuzz.log"; exit 1; }

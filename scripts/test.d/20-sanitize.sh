# clang with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer.
set -euo pipefail
CXX=clang++ CC=clang scripts/build asan -DCMAKE_BUILD_TYPE=Debug -DPCX_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "${PCX_BUILD_ROOT:-build}/asan" --output-on-failure -j "$(nproc)"

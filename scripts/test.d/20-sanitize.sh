# clang with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer
# (the test preset sets their options).
set -euo pipefail
scripts/build asan
ctest --preset asan --test-dir "${PCX_BUILD_ROOT:-build}/asan" -j "$(nproc)"

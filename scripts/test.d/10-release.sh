# g++, optimised, warnings as errors: build and run every test.
set -euo pipefail
scripts/build release
ctest --preset release --test-dir "${PCX_BUILD_ROOT:-build}/release" -j "$(nproc)"

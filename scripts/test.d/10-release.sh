# g++, optimised, warnings as errors: build and run every test.
set -euo pipefail
CXX=g++ CC=gcc scripts/build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "${PCX_BUILD_ROOT:-build}/release" --output-on-failure -j "$(nproc)"

#!/bin/sh
# The tests again under AddressSanitizer + UndefinedBehaviorSanitizer, the
# fuzz targets for a bounded time, and a syntax check of the Win32 side of
# the operating-system layer.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKELPO_SANITIZE=ON -DKELPO_BUILD_BENCH=OFF
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
if [ -x scripts/fuzz.sh ]; then ./scripts/fuzz.sh; fi
if [ -x scripts/check-win32.sh ]; then ./scripts/check-win32.sh; fi

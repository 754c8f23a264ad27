#!/bin/sh
# The tests again under AddressSanitizer + UndefinedBehaviorSanitizer, the
# threaded pieces under ThreadSanitizer and the fuzz targets for a bounded
# time. (CI builds the whole Windows program next, so scripts/check-win32.sh,
# the quick syntax check of the Win32 side of src/os, is not run here.)
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
. ./scripts/compiler-cache.sh
. ./scripts/cmake-generator.sh
# The benchmarks and tools/ are compiled by scripts/test.sh's build, and
# nothing runs them under the sanitizers.
# shellcheck disable=SC2046
cmake -S . -B build-asan $(kelpo_generator build-asan) -DCMAKE_BUILD_TYPE=Debug -DKELPO_SANITIZE=ON -DKELPO_BUILD_BENCH=OFF -DKELPO_BUILD_TOOLS=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER="$KELPO_LAUNCHER" -DCMAKE_CXX_COMPILER_LAUNCHER="$KELPO_LAUNCHER"
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

# The threaded pieces (runtime, channels, scan tasks, the import start, the
# picture budget, the window's picture cache and the requests it ends) under
# ThreadSanitizer: their tests only, gathered into one program
# (tests/threaded), so the rest of the tests is not compiled a third time.
# shellcheck disable=SC2046
cmake -S . -B build-tsan $(kelpo_generator build-tsan) -DCMAKE_BUILD_TYPE=Debug -DKELPO_TSAN=ON -DKELPO_BUILD_BENCH=OFF -DKELPO_BUILD_TOOLS=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER="$KELPO_LAUNCHER" -DCMAKE_CXX_COMPILER_LAUNCHER="$KELPO_LAUNCHER"
cmake --build build-tsan -j"$(nproc)" --target threaded_tests
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/threaded/threaded_tests \
  --gtest_filter='Runtime*:ForEach*:WatchChannel*:PlatformScans*:RunImport*:PictureBudget*:PictureCache*:HttpCancel*'

# KELPO_FUZZ=0 leaves the fuzz targets out: CI runs them beside the Wine runs
# (scripts/wine-and-fuzz.sh).
if [ "${KELPO_FUZZ:-1}" != 0 ] && [ -x scripts/fuzz.sh ]; then ./scripts/fuzz.sh; fi

#!/bin/sh
# The tests again under AddressSanitizer + UndefinedBehaviorSanitizer, the
# threaded pieces under ThreadSanitizer and the fuzz targets for a bounded
# time. (CI builds the whole Windows program next, so scripts/check-win32.sh,
# the quick syntax check of the Win32 side of src/os, is not run here.)
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
. ./scripts/compiler-cache.sh
# The benchmarks and tools/ are compiled by scripts/test.sh's build, and
# nothing runs them under the sanitizers.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKELPO_SANITIZE=ON -DKELPO_BUILD_BENCH=OFF -DKELPO_BUILD_TOOLS=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER="$KELPO_LAUNCHER" -DCMAKE_CXX_COMPILER_LAUNCHER="$KELPO_LAUNCHER"
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

# The threaded pieces (runtime, channels, scan tasks, the import start, the
# picture budget, the window's picture cache and the requests it ends) under
# ThreadSanitizer.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DKELPO_TSAN=ON -DKELPO_BUILD_BENCH=OFF -DKELPO_BUILD_TOOLS=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER="$KELPO_LAUNCHER" -DCMAKE_CXX_COMPILER_LAUNCHER="$KELPO_LAUNCHER"
cmake --build build-tsan -j"$(nproc)" --target core_tests app_tests pictures_tests \
  ui_tests steamgriddb_client_tests
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/core/core_tests --gtest_filter='Runtime*:ForEach*:WatchChannel*'
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/app/app_tests --gtest_filter='PlatformScans*:RunImport*'
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/pictures/pictures_tests --gtest_filter='PictureBudget*'
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/ui/ui_tests --gtest_filter='PictureCache*'
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/steamgriddb_client/steamgriddb_client_tests --gtest_filter='HttpCancel*'

if [ -x scripts/fuzz.sh ]; then ./scripts/fuzz.sh; fi

#!/bin/sh
# Installs what is needed, builds everything and runs every test.
# KELPO_BUILD_BENCH=OFF leaves the benchmarks out of the build (CI does:
# nothing there runs them).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
. ./scripts/compiler-cache.sh
. ./scripts/cmake-generator.sh
# shellcheck disable=SC2046
cmake -S . -B build $(kelpo_generator build) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELPO_BUILD_BENCH="${KELPO_BUILD_BENCH:-ON}" \
  -DCMAKE_C_COMPILER_LAUNCHER="$KELPO_LAUNCHER" -DCMAKE_CXX_COMPILER_LAUNCHER="$KELPO_LAUNCHER"
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

#!/bin/sh
# Installs what is needed and builds into build/: the targets named as
# arguments (such as `kelpo`), or everything (tests and benchmarks too) when
# none is named.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$#" -gt 0 ]; then
  cmake --build build -j"$(nproc)" --target "$@"
else
  cmake --build build -j"$(nproc)"
fi

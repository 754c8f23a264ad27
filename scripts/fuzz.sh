#!/bin/sh
# Builds the libFuzzer target of the shortcuts file reader with clang under
# AddressSanitizer + UndefinedBehaviorSanitizer and runs it for a bounded time
# (KELPO_FUZZ_SECONDS, default 60) on the seed corpus in fuzz/corpus.
# Exits non-zero on a crash, a sanitizer report or a failed check; the input
# that caused it is left in fuzz-out/.
#
# Debian 12's clang 14 cannot compile libstdc++ 12's <expected>. Clang 16 can,
# but (like every clang before 19) still announces __cpp_concepts 201907, which
# hides <expected>; it implements what the newer value stands for (P0848), so
# the value is raised on the command line.
set -eu
cd "$(dirname "$0")/.."

CXX=""
for version in 19 18 17 16; do
  if command -v "clang++-$version" >/dev/null 2>&1; then
    CXX="clang++-$version"
    break
  fi
done
if [ -z "$CXX" ]; then
  echo "fuzz.sh: no clang++ 16 or newer (install clang-16 and libclang-rt-16-dev)" >&2
  exit 1
fi
CONCEPTS=""
if [ "${version}" -lt 19 ]; then
  CONCEPTS="-D__cpp_concepts=202002L -Wno-macro-redefined -Wno-builtin-macro-redefined"
fi

OUT=fuzz-out
mkdir -p "$OUT/corpus/shortcuts_vdf"

# shellcheck disable=SC2086
"$CXX" -std=c++2b -g -O1 $CONCEPTS \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc \
  fuzz/shortcuts_vdf_fuzz.cpp \
  src/shortcuts_vdf/shortcuts_file.cpp src/shortcuts_vdf/shortcut.cpp \
  src/shortcuts_vdf/entry_reader.cpp src/shortcuts_vdf/field_names.cpp \
  src/shortcuts_vdf/utf8_check.cpp \
  src/core/text.cpp src/os/safe_write.cpp src/os/large_memory_posix.cpp src/os/read_file.cpp \
  $(pkg-config --cflags --libs fmt icu-uc zlib simdjson) \
  -o "$OUT/shortcuts_vdf_fuzz"

# New inputs go to fuzz-out/corpus; the seed corpus in the repository is only read.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$OUT/shortcuts_vdf_fuzz" \
  -max_total_time="${KELPO_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict=fuzz/shortcuts_vdf.dict -artifact_prefix="$OUT/" \
  "$OUT/corpus/shortcuts_vdf" fuzz/corpus/shortcuts_vdf

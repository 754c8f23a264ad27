#!/bin/sh
# Builds the libFuzzer targets with clang under AddressSanitizer +
# UndefinedBehaviorSanitizer and runs each for a bounded time on its seed
# corpus in fuzz/corpus/<target>:
# - shortcuts_vdf: the shortcuts file reader (KELPO_FUZZ_SECONDS, default 60);
# - pictures: the picture decoders, stb_image compiled in so the sanitizers
#   see inside it (KELPO_FUZZ_PICTURES_SECONDS, default 15);
# - http_replies: the SteamGridDB reply bodies (KELPO_FUZZ_REPLIES_SECONDS,
#   default 10).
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
mkdir -p "$OUT/corpus/shortcuts_vdf" "$OUT/corpus/pictures" "$OUT/corpus/http_replies"
FLAGS="-std=c++2b -g -O1 $CONCEPTS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc"
CFLAGS_C="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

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

CC="$(echo "$CXX" | sed 's/clang++/clang/')"
# The two other targets build side by side. The reply target is built without
# optimisation: its JSON templates take minutes to optimise under the
# sanitizers, and its inputs are small.
# shellcheck disable=SC2086
(
  "$CC" $CFLAGS_C -c fuzz/stb_image_impl.c -o "$OUT/stb_image_impl.o" &&
  "$CXX" $FLAGS \
    fuzz/pictures_fuzz.cpp "$OUT/stb_image_impl.o" \
    src/pictures/decode.cpp src/pictures/gif.cpp src/pictures/ico.cpp src/pictures/still.cpp \
    src/pictures/limits.cpp src/pictures/svg.cpp \
    $(pkg-config --cflags --libs fmt libwebp libwebpdemux zlib pugixml SDL2_image) \
    -o "$OUT/pictures_fuzz"
) &
pictures_build=$!
# shellcheck disable=SC2086
"$CXX" $FLAGS -O0 -gline-tables-only \
  fuzz/http_replies_fuzz.cpp \
  src/steamgriddb_client/records.cpp src/steamgriddb/public_game.cpp src/steamgriddb_client/image_kind.cpp \
  src/core/json_reader.cpp src/core/text.cpp src/core/report.cpp \
  $(pkg-config --cflags --libs fmt icu-uc nlohmann_json simdjson) \
  -o "$OUT/http_replies_fuzz"
wait "$pictures_build"

# New inputs go to fuzz-out/corpus; the seed corpora in the repository are only read.
# SDL2_image 2.6.3's SVG loader (its nanosvg) leaks a few bytes on some
# malformed documents, inside the library: fuzz/leaks.supp names it, so a
# leak of Kelpo's own code still fails the run.
run() {
  name=$1 seconds=$2
  shift 2
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=fuzz/leaks.supp \
    "$OUT/${name}_fuzz" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$OUT/" "$@" \
    "$OUT/corpus/$name" "fuzz/corpus/$name"
}
run shortcuts_vdf "${KELPO_FUZZ_SECONDS:-60}" -dict=fuzz/shortcuts_vdf.dict
# The pictures' limits allow 256 MB of frames, and stb_image and libwebp
# keep working copies beside them.
run pictures "${KELPO_FUZZ_PICTURES_SECONDS:-15}" -rss_limit_mb=3072 -malloc_limit_mb=1024
run http_replies "${KELPO_FUZZ_REPLIES_SECONDS:-10}"

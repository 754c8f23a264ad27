#!/bin/bash
# Builds the libFuzzer targets with clang under AddressSanitizer +
# UndefinedBehaviorSanitizer and runs each on its seed corpus in
# fuzz/corpus/<target>:
# - shortcuts_vdf: the shortcuts file reader;
# - pictures: the picture decoders, stb_image compiled in so the sanitizers
#   see inside it (libspng and libjpeg-turbo are the system's: fuzzed by
#   their own projects, here through Kelpo's use of them);
# - http_replies: the SteamGridDB reply bodies.
#
#   fuzz.sh [target...]         CI's run, the same answer for a commit on any
#                               machine: each target (default: all) replays its
#                               corpus, then fuzzes from it with a fixed seed
#                               for a fixed number of inputs.
#   fuzz.sh --long [seconds] [target...]
#                               random seeds for <seconds> per target (default
#                               300); run it for a few minutes per target after
#                               changing a parser. New inputs are kept in
#                               fuzz-out/corpus/<target> for the next long run.
#
# Exits non-zero on a crash, a sanitizer report or a failed check; the input
# that caused it is left in fuzz-out/. An input a run finds belongs in the
# target's corpus and in a unit test.
#
# Debian 12's clang 14 cannot compile libstdc++ 12's <expected>. Clang 16 can,
# but (like every clang before 19) still announces __cpp_concepts 201907, which
# hides <expected>; it implements what the newer value stands for (P0848), so
# the value is raised on the command line.
set -eu
cd "$(dirname "$0")/.."

long=0 seconds=300 targets="shortcuts_vdf pictures http_replies"
if [ "${1:-}" = "--long" ]; then
  long=1
  shift
  case "${1:-}" in [0-9]*) seconds=$1; shift ;; esac
  if [ "$#" -gt 0 ]; then targets="$*"; fi
elif [ "$#" -gt 0 ]; then
  targets="$*"
fi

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
mkdir -p "$OUT"
# Local variables start with a fixed pattern, so a read of one never set
# gives the same answer on every run (see the fixed run below).
INIT="-ftrivial-auto-var-init=pattern"
FLAGS="-std=c++2b -g -O1 $CONCEPTS $INIT -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc"
CFLAGS_C="-g -O1 $INIT -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

CC="$(echo "$CXX" | sed 's/clang++/clang/')"
# Each source compiles on its own, as many at a time as there are cores, and
# through ccache when it is installed (scripts/compiler-cache.sh: a clone that
# built the same sources before takes their objects from the cache). Each
# program then links its objects in the order listed, as the one
# compile-and-link command it once was did.
. ./scripts/compiler-cache.sh
ccache=()
if [ -n "$KELPO_LAUNCHER" ]; then ccache=(ccache); fi
jobs=$(nproc)
compiles=()
objects=()
compile() {  # <target> <compiler> <flags> <source...>: sets objects
  local target=$1 compiler=$2 flags=$3 source object
  shift 3
  objects=()
  for source in "$@"; do
    object=$OUT/obj/$target/${source%.*}.o
    mkdir -p "$(dirname "$object")"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    # shellcheck disable=SC2086
    "${ccache[@]}" "$compiler" $flags -c "$source" -o "$object" &
    compiles+=($!)
    objects+=("$object")
  done
}
compiled() {  # waits for every compile started; fails if any failed
  local pid status=0
  for pid in "${compiles[@]}"; do wait "$pid" || status=1; done
  compiles=()
  return "$status"
}

compile shortcuts_vdf "$CXX" "$FLAGS $(pkg-config --cflags fmt icu-uc zlib simdjson)" \
  fuzz/shortcuts_vdf_fuzz.cpp \
  src/shortcuts_vdf/shortcuts_file.cpp src/shortcuts_vdf/shortcut.cpp \
  src/shortcuts_vdf/entry_reader.cpp src/shortcuts_vdf/field_names.cpp \
  src/shortcuts_vdf/utf8_check.cpp \
  src/core/text.cpp src/os/safe_write.cpp src/os/large_memory_posix.cpp src/os/read_file.cpp
shortcuts_objects=("${objects[@]}")
compile pictures "$CXX" "$FLAGS -Itests/support $(pkg-config --cflags fmt libwebp libwebpdemux zlib pugixml SDL2_image spng libjpeg)" \
  fuzz/pictures_fuzz.cpp tests/support/library_reads.cpp
pictures_objects=("${objects[@]}")
compile pictures "$CC" "$CFLAGS_C" fuzz/stb_image_impl.c
pictures_objects+=("${objects[@]}")
compile pictures "$CXX" "$FLAGS -Itests/support $(pkg-config --cflags fmt libwebp libwebpdemux zlib pugixml SDL2_image spng libjpeg)" \
  src/pictures/decode.cpp src/pictures/gif.cpp src/pictures/ico.cpp src/pictures/still.cpp \
  src/pictures/png.cpp src/pictures/jpeg.cpp src/pictures/row_scaler.cpp src/pictures/budget.cpp \
  src/pictures/limits.cpp src/pictures/svg.cpp src/pictures/webp.cpp src/pictures/webp_cost.cpp \
  src/pictures/vp8l_header.cpp src/pictures/animation_frames.cpp src/pictures/webp_walk.cpp \
  src/pictures/load_ended.cpp src/pictures/gif_walk.cpp src/pictures/bmp_rows.cpp
pictures_objects+=("${objects[@]}")
# The reply target is built without optimisation: its JSON templates take
# minutes to optimise under the sanitizers, and its inputs are small.
compile http_replies "$CXX" "$FLAGS -O0 -gline-tables-only $(pkg-config --cflags fmt icu-uc nlohmann_json simdjson)" \
  fuzz/http_replies_fuzz.cpp \
  src/steamgriddb_client/records.cpp src/steamgriddb/public_game.cpp src/steamgriddb_client/image_kind.cpp \
  src/core/json_reader.cpp src/core/text.cpp src/core/report.cpp
http_objects=("${objects[@]}")
compiled

# shellcheck disable=SC2046,SC2086
"$CXX" $FLAGS "${shortcuts_objects[@]}" \
  $(pkg-config --libs fmt icu-uc zlib simdjson) -o "$OUT/shortcuts_vdf_fuzz" &
links=($!)
# shellcheck disable=SC2046,SC2086
"$CXX" $FLAGS "${pictures_objects[@]}" \
  $(pkg-config --libs fmt libwebp libwebpdemux zlib pugixml SDL2_image spng libjpeg) -o "$OUT/pictures_fuzz" &
links+=($!)
# shellcheck disable=SC2046,SC2086
"$CXX" $FLAGS "${http_objects[@]}" \
  $(pkg-config --libs fmt icu-uc nlohmann_json simdjson) -o "$OUT/http_replies_fuzz" &
links+=($!)
status=0
for pid in "${links[@]}"; do wait "$pid" || status=1; done
[ "$status" -eq 0 ] || exit 1

# SDL2_image 2.6.3's SVG loader (its nanosvg) leaks a few bytes on some
# malformed documents, inside the library: fuzz/leaks.supp names it, so a
# leak of Kelpo's own code still fails the run.
#
# The fixed run gives the same inputs and the same coverage wherever it runs:
# - the seeds are named in sorted order (-seed_inputs), as a folder's listing
#   order differs between file systems and would change the search;
# - new inputs go to a folder emptied first, and no folder is read again
#   while it runs (-reload=0);
# - no mutation uses the values of the program's comparisons (-use_cmp=0):
#   some compare addresses, which differ from run to run;
# - every allocation is filled (max_malloc_fill_size), and every local
#   variable (-ftrivial-auto-var-init), so code that reads memory it did not
#   write sees the same bytes on every run: the pictures target does, and
#   without these two its coverage differed between runs;
# - the input length is fixed (-max_len), and the limits on time and memory
#   are far above what an input takes (the slowest seen took 13 s on a loaded
#   machine, and no run passed 1 GB), so a slow machine does not fail where a
#   fast one passes. -malloc_limit_mb judges each allocation by its size.
# - the addresses are the same on every run (setarch -R turns off address
#   randomisation): the large-buffer allocator trims its mapping only where
#   the system's address is not already aligned, and those branches, taken
#   or not by chance, made runs of one binary part ways.
norandom=""
if setarch "$(uname -m)" -R true 2> /dev/null; then
  norandom="setarch $(uname -m) -R"
else
  echo "fuzz.sh: setarch -R is not permitted here; addresses stay random, and so may the coverage" >&2
fi
# - the environment is the same wherever the clone is (env -i): with fixed
#   addresses, its size places the stack, and the system libraries the
#   pictures target calls read stack bytes they never wrote; the clone's
#   folder (PWD) alone made the pictures run part ways.
sanitized() {
  # shellcheck disable=SC2086
  env -i PATH="$PATH" ASAN_OPTIONS=detect_leaks=1:max_malloc_fill_size=2147483647 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LSAN_OPTIONS=suppressions=fuzz/leaks.supp $norandom "$@"
}
fuzz() {  # <target> <runs> [libFuzzer options...]
  name=$1 runs=$2
  shift 2
  seeds=$(ls "fuzz/corpus/$name"/* | LC_ALL=C sort | paste -sd, -)
  if [ "$long" -eq 1 ]; then
    mkdir -p "$OUT/corpus/$name"
    echo "fuzz: $name for $seconds s, random seed"
    set -- -max_total_time="$seconds" -timeout=30 "$@" "$OUT/corpus/$name"
  else
    # Each seed alone first, so a failure names the corpus file.
    echo "fuzz: $name replays fuzz/corpus/$name"
    sanitized "$OUT/${name}_fuzz" -timeout=120 "$@" "fuzz/corpus/$name"/*
    rm -rf "$OUT/ci/$name"
    mkdir -p "$OUT/ci/$name"
    echo "fuzz: $name for $runs inputs, seed 1"
    set -- -seed=1 -runs="$runs" -use_cmp=0 -reload=0 -timeout=120 "$@" "$OUT/ci/$name"
  fi
  sanitized "$OUT/${name}_fuzz" -seed_inputs="$seeds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$OUT/" "$@"
}

run_target() {  # <target>
  case $1 in
    shortcuts_vdf) fuzz shortcuts_vdf 150000 -dict=fuzz/shortcuts_vdf.dict -rss_limit_mb=2048 ;;
    # The pictures' limits allow 256 MB of frames, and stb_image and libwebp
    # keep working copies beside them.
    pictures) fuzz pictures 20000 -rss_limit_mb=3072 -malloc_limit_mb=1024 ;;
    # Two runs of 15,000 replies parted at about the 8,400th, for a reason
    # not found yet; up to there every run gave the same coverage.
    http_replies) fuzz http_replies 8000 -rss_limit_mb=2048 ;;
    *) echo "fuzz.sh: no target $1 (shortcuts_vdf, pictures, http_replies)" >&2; return 1 ;;
  esac
}

if [ "$long" -eq 1 ]; then
  for target in $targets; do run_target "$target"; done
  exit 0
fi
# The fixed runs are single-threaded and independent of each other, and what
# each finds does not depend on its speed: they run side by side, as many as
# there are cores. Each writes to a log of its own, shown whole, in the order
# of the targets, when every run has ended.
echo "fuzz: the fixed runs of $targets, side by side"
pids=()
for target in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  ( set -e; run_target "$target" ) > "$OUT/$target.log" 2>&1 &
  pids+=($!)
done
status=0 i=0
for target in $targets; do
  result=0
  wait "${pids[$i]}" || result=$?
  cat "$OUT/$target.log"
  if [ "$result" -ne 0 ]; then
    echo "fuzz: $target failed (exit $result); its output is above and in $OUT/$target.log" >&2
    status=1
  fi
  i=$((i + 1))
done
exit "$status"

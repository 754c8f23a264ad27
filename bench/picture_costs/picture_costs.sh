#!/bin/bash
# Prints a table of what the picture entry points cost (wall time and peak
# memory of a fresh process, /usr/bin/time -v) on the pictures that cost a
# decoder most, through the calls the window and the downloads make:
# check_picture (a download's check) and decode_picture_for_width at 300
# pixels (a thumbnail of the Images page), and the window's four loaders at
# once on the worst of them (after only).
#
#   bench/picture_costs/picture_costs.sh [--runs N] [--before <clone> <build>] [build]
#
# <build> (default build/) holds this clone's build with its bench folder.
# With --before, the same driver is also compiled against another clone's
# headers and libraries (such as an older commit's build) and the two take
# turns on every case: before, after, before, after... Each figure is the
# median of N runs (default 5). Every run is held to 6 GB of address space,
# one at a time. Pin it to two cores with taskset for figures to compare.
set -euo pipefail

runs=5 before_src= before_build=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --before) before_src=$2; before_build=$3; shift 3 ;;
    *) break ;;
  esac
done
build=${1:-build}
after=$build/bench/picture-cost-driver
[ -x "$after" ] || { echo "picture_costs.sh: build $after first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/picture-cost-cases" "$work/cases" > "$work/sizes"

before=
if [ -n "$before_src" ]; then
  before=$work/before-driver
  libs=()
  for lib in pictures steamgriddb_client os core; do
    libs+=("$(find "$before_build/src" -name "libkelpo_$lib.a" | head -n1)")
  done
  g++ -std=c++23 -O2 -I"$before_src/src" "$(dirname "$0")/driver.cpp" -o "$before" "${libs[@]}" \
    $(pkg-config --libs libwebp libwebpdemux SDL2_image pugixml zlib fmt libcurl icu-uc) -lstb
fi

# "<seconds> <peak MB> <outcome>" of one run.
measure() {
  local out=$work/out status=0
  (ulimit -v 6000000; /usr/bin/time -v "$@" > "$out" 2> "$work/time") || status=$?
  local peak seconds what
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time" |
            awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
  what=$(sed 's/^[0-9.]* s | //' "$out" | head -c 90)
  [ "$status" -eq 0 ] || what="ended with status $status $(grep -m1 -i 'signal' "$work/time" || true)"
  echo "$seconds $((peak / 1024)) $what"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

row() {  # [--after-only] <label> <driver arguments...>
  local with_before=$before
  if [ "$1" = --after-only ]; then with_before=; shift; fi
  local label=$1
  shift
  : > "$work/b" ; : > "$work/a"
  for _ in $(seq "$runs"); do
    [ -z "$with_before" ] || measure "$before" "$@" >> "$work/b"
    measure "$after" "$@" >> "$work/a"
  done
  local b_time=- b_peak=- b_what=-
  if [ -n "$with_before" ]; then
    b_time=$(cut -d' ' -f1 "$work/b" | median); b_peak=$(cut -d' ' -f2 "$work/b" | median)
    b_what=$(head -n1 "$work/b" | cut -d' ' -f3-)
  fi
  local a_time a_peak a_what
  a_time=$(cut -d' ' -f1 "$work/a" | median); a_peak=$(cut -d' ' -f2 "$work/a" | median)
  a_what=$(head -n1 "$work/a" | cut -d' ' -f3-)
  echo "| $label | $b_time s | $b_peak MB | $a_time s | $a_peak MB | $a_what | $b_what |"
}

echo "Cases (bytes on disk):"
sed 's/^/    /' "$work/sizes"
echo
echo "| case | before: time | before: peak | after: time | after: peak | after: outcome | before: outcome |"
echo "|---|---|---|---|---|---|---|"
c=$work/cases
for name in png16-interlaced-16384x4096.png png16-16384x4096.png png8-16384x4096.png \
            gif-16384x4096-one-pixel.gif jpeg-380-scans-4096x4096.jpg \
            jpeg-baseline-16384x4096.jpg jpeg-progressive-16384x4096.jpg bmp-16384x4096-short.bmp \
            webp-huffman-groups-1024x1024.webp webp-huffman-groups-256x256.webp \
            grid-600x900.png grid-600x900.jpg grid-600x900-lossy.webp grid-600x900-lossless.webp \
            grid-600x900-100-frames.webp; do
  row "$name, check" check "$c/$name"
  row "$name, 300 px" width 300 "$c/$name"
done
# The four loaders only after: before, they held four times 1.3 GB at once.
worst=$c/png16-interlaced-16384x4096.png
row --after-only "four loaders at once, each on the 16-bit interlaced PNG, 300 px" loaders 300 "$worst" "$worst" "$worst" "$worst"
mixed=("$worst" "$c/png16-16384x4096.png" "$c/jpeg-progressive-16384x4096.jpg" "$c/gif-16384x4096-one-pixel.gif")
row --after-only "four loaders at once: 16-bit PNGs, progressive JPEG, GIF, 300 px" loaders 300 "${mixed[@]}"

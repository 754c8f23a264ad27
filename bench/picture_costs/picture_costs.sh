#!/bin/bash
# Prints one table of what the picture entry points cost on the pictures
# that cost Kelpo most, before and after, from one run: wall time, Kelpo's
# own peak (VmHWM), its drawing children's own peaks apart
# (process_peaks.h), the shared decode budget's peak, and what became of
# each case. Every case goes through the calls the window and the downloads
# make (driver.cpp): check_picture (a download's check; ten at once, as the
# downloads' requests in flight, within one budget),
# decode_picture_for_width (a thumbnail: an SVG is checked, then drawn in a
# child) and the window's PictureCache (get_file each 16 ms frame, then
# end_frame(); textures counted by a stand-in uploader; then closed). Each
# case runs in a fresh process, pinned with taskset to KELPO_CORES (default
# 6,7), held to --limit seconds (default 60; then reported as ">60").
#
#   bench/picture_costs/picture_costs.sh [--before <build>] [--runs N] [--limit S]
#       [--raw <folder>] [--cases <folder>] [--only <pattern>] <build>
#
# <build> holds a build of this tree with its bench folder
# (bench/picture-cost-driver, bench/picture-cost-cases). --before names a
# second build of the same driver against older pictures and window code
# (such as the measuring branch's build of the base commit); the two then
# take turns on every case: before, after, before, after... With several
# runs each figure is the median. The case files are written by the before
# build's case writer when there is one (the same bytes for both), else by
# this build's, into --cases (kept) or a temporary folder. --raw keeps every
# driver line and the table there. --only runs the rows whose label matches
# a grep pattern.
set -euo pipefail

runs=1 limit=60 before= raw= cases= only=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --before) before=$(realpath "$2"); shift 2 ;;
    --raw) raw=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { sed -n '14,15p' "$0" >&2; exit 2; }
build=$(realpath "$1")
cores=${KELPO_CORES:-6,7}
after_driver=$build/bench/picture-cost-driver
[ -x "$after_driver" ] || { echo "picture_costs.sh: build $after_driver first" >&2; exit 1; }
before_driver=
if [ -n "$before" ]; then
  before_driver=$before/bench/picture-cost-driver
  [ -x "$before_driver" ] || { echo "picture_costs.sh: no $before_driver" >&2; exit 1; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$cases" ]; then cases=$work/cases; fi
mkdir -p "$cases"
cases=$(realpath "$cases")
writer=$build/bench/picture-cost-cases
[ -z "$before" ] || writer=$before/bench/picture-cost-cases
if [ ! -s "$cases/sizes.txt" ]; then "$writer" "$cases" > "$cases/sizes.txt"; fi
if [ -n "$raw" ]; then mkdir -p "$raw"; raw=$(realpath "$raw"); : > "$raw/lines.txt"; fi

# One run of a driver: its line, or a line saying how it ended.
measure() {  # <driver> <arguments...>
  local line status=0
  line=$(cd "$cases" && timeout -s KILL $((${limit%.*} + 120)) taskset -c "$cores" "$@" 2> "$work/stderr" | tail -n1) ||
    status=$?
  if [ -z "$line" ]; then
    line="time_s=? own_peak_mb=? child_peak_mb=? children_at_once_mb=? children=? reasons=ended with status $status: $(head -c 200 "$work/stderr" | tr '\n' ' ')"
  fi
  echo "$line"
}

field() {  # <line> <key>: the field's value ("reasons" runs to the end)
  if [ "$2" = reasons ]; then
    sed -n 's/.* reasons=//p' <<< "$1"
  else
    tr ' ' '\n' <<< "$1" | sed -n "s/^$2=//p" | head -n1
  fi
}

# The median of numbers (a ">60" counts as above every number).
median() {
  awk '{ print (($0 ~ /^>/) ? 1e9 + substr($0, 2) : $0 + 0) "\t" $0 }' | sort -g |
    awk -F'\t' '{ v[NR] = $2 } END { print v[int((NR + 1) / 2)] }'
}

# One side's cells: time | Kelpo | children | budget | outcome.
cells() {  # <file of lines>
  local first t own child together kids budget what extra key value
  first=$(head -n1 "$1")
  t=$(while read -r l; do field "$l" time_s; done < "$1" | median)
  own=$(while read -r l; do field "$l" own_peak_mb; done < "$1" | median)
  child=$(while read -r l; do field "$l" child_peak_mb; done < "$1" | median)
  together=$(field "$first" children_at_once_mb)
  kids=$(field "$first" children)
  budget=$(field "$first" budget_peak_mb)
  what=$(field "$first" reasons)
  [ "$what" != "-" ] || what=""
  extra=""
  for key in ready failed textures_peak_mb textures_mb kept_peak_mb slowest_frame_ms watched_s close_s ends_s stage; do
    value=$(field "$first" "$key")
    [ -n "$value" ] || continue
    case $key in
      ready) extra+="$value ready, " ;;
      failed) extra+="$value failed, " ;;
      textures_peak_mb) extra+="textures peak $value MB, " ;;
      textures_mb) extra+="at the end $value MB, " ;;
      kept_peak_mb) extra+="kept by the cache's count: peak $value MB, " ;;
      slowest_frame_ms) extra+="slowest frame $value ms, " ;;
      watched_s) extra+="watched ones ended after $value s, " ;;
      close_s) extra+="closing $value s, " ;;
      ends_s) extra+="checks ended at $value s, " ;;
      stage) [ "$value" = done ] || extra+="stopped while $value, " ;;
    esac
  done
  what=$(echo "$extra${what}" | sed 's/, $//' | tr '|' '/')
  local children_text="–"
  if [ "$kids" != "0" ] && [ -n "$kids" ]; then
    children_text="$child MB"
    [ "$kids" = 1 ] || children_text="largest $child MB, at once $together MB ($kids children)"
  fi
  case $budget in ""|unseen) budget="–" ;; *) budget="$budget MB" ;; esac
  echo "${t} s | ${own} MB | $children_text | $budget | ${what:0:400}"
}

header() {
  echo "Taken $(date -u '+%Y-%m-%d %H:%M UTC'), pinned to cores $cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
       "$runs run(s) a case, limit $limit s; ${before:+before: $before; after: }$build"
  echo
  if [ -n "$before_driver" ]; then
    echo "| case | call | before: time | before: Kelpo's peak | before: children's peak | before: budget's peak | before: outcome | after: time | after: Kelpo's peak | after: children's peak | after: budget's peak | after: outcome |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
  else
    echo "| case | call | time | Kelpo's peak | children's peak | budget's peak | outcome |"
    echo "|---|---|---|---|---|---|---|"
  fi
}

row() {  # <label> <call label> <driver arguments...>
  local label=$1 call=$2
  shift 2
  if [ -n "$only" ] && ! grep -qE -- "$only" <<< "$label, $call"; then return; fi
  # A case whose file the case writer of this tree does not write is left out.
  local argument
  for argument in "$@"; do
    [[ $argument == *.* && $argument != -* ]] || continue
    [ -e "$cases/$argument" ] || return 0
  done
  : > "$work/b"
  : > "$work/a"
  local line side="this build"
  [ -z "$before_driver" ] || side=after
  for _ in $(seq "$runs"); do
    if [ -n "$before_driver" ]; then
      line=$(measure "$before_driver" --limit "$limit" "$@")
      echo "$line" >> "$work/b"
      [ -z "$raw" ] || echo "before | $label | $call | $* | $line" >> "$raw/lines.txt"
    fi
    line=$(measure "$after_driver" --limit "$limit" "$@")
    echo "$line" >> "$work/a"
    [ -z "$raw" ] || echo "$side | $label | $call | $* | $line" >> "$raw/lines.txt"
  done
  if [ -n "$before_driver" ]; then
    echo "| $label | $call | $(cells "$work/b") | $(cells "$work/a") |"
  else
    echo "| $label | $call | $(cells "$work/a") |"
  fi
}

files() { (cd "$cases" && ls -v "$1"/* | tr '\n' ' '); }

{
header
# Chunks and frames inside a frame's payload, after its image, where the
# demuxer reads them as the file's own.
inside="animated WebP of 64 MB: one 1x1 frame whose payload holds, after its image, 8.4 million empty unknown chunks"
row "$inside" "download check" check webp-frame-chunks-64m.webp
row "$inside" "thumbnail 225 px" width 225 webp-frame-chunks-64m.webp
# shellcheck disable=SC2046
row "ten such WebPs (chunks inside a frame), as the downloads' ten requests in flight (each its own 64 MB reply)" \
  "download checks, ten at once" checks $(files webp-frame-chunks-x10)
# shellcheck disable=SC2046
row "four such WebPs (chunks inside a frame) on the Images page" "cache, 225 px" cache 225 $(files webp-frame-chunks-x4)
nested="animated WebP, 2048x512 canvas, two 1x1 frames; inside the first, after its image, a 2048x512 lossless frame of 65,536 groups with the largest tables (colour cache of 11 bits)"
row "$nested" "download check" check webp-nested-frame-2048x512.webp
row "$nested" "thumbnail 225 px" width 225 webp-nested-frame-2048x512.webp
# shellcheck disable=SC2046
row "four such WebPs (a frame inside a frame) on the Images page" "cache, 225 px" cache 225 $(files webp-nested-frame-x4)
light="the same frame inside a frame without a colour cache (774 MB of tables)"
row "$light" "download check" check webp-nested-frame-2048x512-no-cache.webp
# shellcheck disable=SC2046
row "ten such WebPs (a frame inside a frame), as the downloads' ten requests in flight" "download checks, ten at once" \
  checks $(files webp-nested-frame-no-cache-x10)
slow="animated WebP past the deadline, 1024x64 canvas: 24 frames of 8x4 naming 65,536 groups of one-symbol codes (using two), then one of 1024x64 naming 65,536 groups of the largest codes (using 3,260: 64 MB of tables)"
row "$slow" "download check" check webp-over-deadline.webp
row "$slow" "thumbnail 225 px" width 225 webp-over-deadline.webp
slow="the same 24 frames of 8x4, then the 2048x512 frame of 65,536 groups above (1,286 MB of tables), all hidden inside a frame, the first of 26 1x1 frames on a 2048x512 canvas"
row "$slow" "download check" check webp-over-deadline-hidden.webp
row "$slow" "thumbnail 225 px" width 225 webp-over-deadline-hidden.webp
# Counts inside a container that a library indexes or spends work on: WebP
# chunks and frames, an animation's tables summed over its frames, GIF
# frames against the window's kept bound, BMP rows the file cannot hold.
chunks="animated WebP of 64 MB: VP8X, ANIM, 8.4 million empty unknown chunks, one 1x1 frame"
row "$chunks" "download check" check webp-chunks-64m.webp
row "$chunks" "thumbnail 225 px" width 225 webp-chunks-64m.webp
# shellcheck disable=SC2046
row "ten such WebPs, as the downloads' ten requests in flight (each its own 64 MB reply)" "download checks, ten at once" \
  checks $(files webp-chunks-x10)
# shellcheck disable=SC2046
row "four such WebPs on the Images page" "cache, 225 px" cache 225 $(files webp-chunks-x4)
# shellcheck disable=SC2046
row "four such WebPs, the page left after 2 s (mid-demux) for two ordinary pictures, then the window closed" "cache, 225 px" \
  cache 225 $(files webp-chunks-x4) --leave-after 2000 --then $(files ordinary-x2)
frames="animated WebP of 64 MB: 1.34 million 1x1 frames"
row "$frames" "download check" check webp-1.34m-frames-64m.webp
row "$frames" "thumbnail 225 px" width 225 webp-1.34m-frames-64m.webp
groups="animated WebP of 1600x50: 800 lossless frames, each naming 5,200 prefix code groups (18.8 MB)"
row "$groups" "download check" check webp-1600x50-800-frames-5200-groups.webp
row "$groups" "thumbnail 225 px" width 225 webp-1600x50-800-frames-5200-groups.webp
# shellcheck disable=SC2046
row "four such WebPs, twenty ordinary stills listed after them" "cache, 225 px" \
  cache 225 $(files webp-800-frames-5200-groups-x4) --also $(files ordinary-x20)
gifs="GIF of 225x290, 257 one-pixel frames (5.9 KB)"
row "$gifs" "download check" check gif-225x290-257-frames.gif
row "$gifs" "thumbnail 225 px" width 225 gif-225x290-257-frames.gif
# shellcheck disable=SC2046
row "four such GIFs and an ordinary still on screen with them" "cache, 225 px" \
  cache 225 $(files gif-257-frames-x4) --also ordinary-x2/0.png
# shellcheck disable=SC2046
row "four such GIFs, an ordinary still brought on screen 3 s later" "cache, 225 px" \
  cache 225 $(files gif-257-frames-x4) --also-after 3000 --also ordinary-x2/0.png
for bmp in 1-bit 4-bit 8-bit 16-bit 24-bit 32-bit 16-bit-bitfields 32-bit-bitfields v5 top-down; do
  label="BMP declaring 16384x4096, $bmp, 16 bytes of pixels ($(sed -n "s/^bmp-16384x4096-$bmp.bmp //p" "$cases/sizes.txt") bytes)"
  row "$label" "download check" check "bmp-16384x4096-$bmp.bmp"
  row "$label" "thumbnail 225 px" width 225 "bmp-16384x4096-$bmp.bmp"
done
# shellcheck disable=SC2046
row "BMP declaring 16384x4096 (24-bit), the page left after 0.3 s for two ordinary pictures, then the window closed" \
  "cache, 225 px" cache 225 bmp-16384x4096-24-bit.bmp --leave-after 300 --then $(files ordinary-x2)
# The worst shape of each format that the container walk counts: the case
# writer names each such file worst-<format>-<shape>.<extension>.
for name in $(cd "$cases" && ls worst-* 2> /dev/null); do
  row "$name" "download check" check "$name"
  row "$name" "thumbnail 225 px" width 225 "$name"
done
# The SVG check: attributes looked up and removed from the start of a list.
for size in 800k 2m 8.37m; do
  row "SVG, one <g> of a=\"\" then stroke-dasharray=\"\" ($size)" "download check" check "svg-dashes-last-$size.svg"
  row "SVG, one <g> of a=\"\" then stroke-dasharray=\"\" ($size)" "thumbnail 225 px" width 225 "svg-dashes-last-$size.svg"
done
row "SVG, the same with the dash patterns first (800k)" "download check" check svg-dashes-first-800k.svg
row "SVG, the same with the dash patterns first (800k)" "thumbnail 225 px" width 225 svg-dashes-first-800k.svg
row "SVG, root of a=\"\" then many width and height (1.6 MB)" "download check" check svg-root-sizes-2m.svg
row "SVG, root of a=\"\" then many width and height (1.6 MB)" "thumbnail 225 px" width 225 svg-root-sizes-2m.svg
row "SVG, 9,990 elements of 60 classes under a 32 KB style sheet (2.5 MB)" "download check" check svg-classes.svg
row "SVG, 9,990 elements of 60 classes under a 32 KB style sheet (2.5 MB)" "thumbnail 225 px" width 225 svg-classes.svg
# shellcheck disable=SC2046
row "150 SVGs of 8 MB that pass the check and run to the drawing deadline" "cache, 225 px" cache 225 $(files svg-slow-8m-x150)
# shellcheck disable=SC2046
row "SVG of 2 MB (dashes last) on the page left after 0.5 s for two ordinary pictures, then the window closed" "cache, 225 px" \
  cache 225 svg-dashes-last-2m.svg --leave-after 500 --then $(files ordinary-x2)
# Animations and tall pictures the cache keeps.
# shellcheck disable=SC2046
row "six GIFs of 225x290, 1,000 one-pixel frames each (23 KB each)" "cache, 225 px" cache 225 $(files gif-1000-frames-x6)
row "GIF of 225x290, 1,000 one-pixel frames (23 KB)" "download check" check gif-225x290-1000-frames.gif
row "GIF of 225x290, 1,000 one-pixel frames (23 KB)" "thumbnail 225 px" width 225 gif-225x290-1000-frames.gif
# shellcheck disable=SC2046
row "forty one-bit PNGs of 225x16384 (556 bytes each)" "cache, 225 px" cache 225 $(files png-225x16384-x40)
row "lossless WebP of 1024x1024 naming 65,536 prefix code groups (295 KB)" "download check" check webp-huffman-groups-1024x1024.webp
row "lossless WebP of 1024x1024 naming 65,536 prefix code groups (295 KB)" "thumbnail 225 px" width 225 webp-huffman-groups-1024x1024.webp
# shellcheck disable=SC2046
row "four such WebPs" "cache, 225 px" cache 225 $(files webp-huffman-groups-x4)
row "animated WebP of 225x290, 1,000 one-pixel frames (50 KB)" "download check" check webp-225x290-1000-frames.webp
row "animated WebP of 225x290, 1,000 one-pixel frames (50 KB)" "thumbnail 225 px" width 225 webp-225x290-1000-frames.webp
row "APNG of 600x900, 1,000 one-pixel frames (70 KB)" "download check" check apng-600x900-1000-frames.png
row "APNG of 600x900, 1,000 one-pixel frames (70 KB)" "thumbnail 225 px" width 225 apng-600x900-1000-frames.png
# Ordinary thumbnails behind heavy ones.
# shellcheck disable=SC2046
row "twelve heavy rasters (16-bit PNGs, progressive JPEGs of 16384x4096) listed before two ordinary pictures" "cache, 225 px" \
  cache 225 $(files heavy-x12) --also $(files ordinary-x2)
# shellcheck disable=SC2046
row "twelve interlaced 16-bit PNGs of 16384x4096, page left after 1 s for two ordinary pictures" "cache, 225 px" \
  cache 225 $(files png16-interlaced-x12) --leave-after 1000 --then $(files ordinary-x2)
# shellcheck disable=SC2046
row "fifty ordinary animated candidates, 600x900, 30 frames (25 GIF, 25 WebP)" "cache, 225 px" cache 225 $(files animated-600x900-x50)
row "top-down BMP, 600x900" "thumbnail 225 px" width 225 bmp-top-down-600x900.bmp
row "the same stored bottom-up" "thumbnail 225 px" width 225 bmp-bottom-up-600x900.bmp
# The rasters of earlier measurements, at the width they were taken at.
for name in png16-interlaced-16384x4096.png png16-16384x4096.png png8-16384x4096.png \
            gif-16384x4096-one-pixel.gif jpeg-380-scans-4096x4096.jpg \
            jpeg-baseline-16384x4096.jpg jpeg-progressive-16384x4096.jpg bmp-16384x4096-short.bmp \
            grid-600x900.png grid-600x900.jpg; do
  row "$name" "download check" check "$name"
  row "$name" "thumbnail 300 px" width 300 "$name"
done
# Ordinary WebP grids (where the case writer has the WebP fixtures).
for name in grid-600x900-lossy.webp grid-600x900-lossless.webp grid-600x900-100-frames.webp; do
  row "$name" "download check" check "$name"
  row "$name" "thumbnail 300 px" width 300 "$name"
done
row "four loaders at once, each on the 16-bit interlaced PNG" "300 px" loaders 300 \
  png16-interlaced-16384x4096.png png16-interlaced-16384x4096.png png16-interlaced-16384x4096.png png16-interlaced-16384x4096.png
row "four loaders at once: 16-bit PNGs, progressive JPEG, GIF" "300 px" loaders 300 \
  png16-interlaced-16384x4096.png png16-16384x4096.png jpeg-progressive-16384x4096.jpg gif-16384x4096-one-pixel.gif
echo
echo "Case files (bytes):"
sed 's/^/    /' "$cases/sizes.txt"
} | if [ -n "$raw" ]; then tee "$raw/table.md"; else cat; fi

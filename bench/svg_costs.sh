#!/bin/bash
# Prints the table of what drawing each hostile SVG (and an ordinary one)
# costs through the entry points the window uses, before and after SVGs
# were drawn in a bounded child: one run of tools/picture_costs.cpp per
# document and driver, under /usr/bin/time -v.
#
#   bench/svg_costs.sh <build> [<before source> <before build>]
#
# <build> is a build of this tree (its tools/kelpo-picture-costs). With a
# before tree (a clone of a commit that drew SVGs in process, and its built
# libraries, such as main's build folder), the same driver source is also
# compiled against that tree, and each document is drawn by the before driver
# and then by this tree's, in turn. The before driver runs under
# `ulimit -v 4000000`, as its drawings took gigabytes. Both are pinned with
# taskset to KELPO_CORES (default 4,5).
set -euo pipefail
build=$(realpath "$1")
before_source=${2:+$(realpath "$2")}
before_build=${3:+$(realpath "$3")}
cores=${KELPO_CORES:-4,5}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

after_driver=$build/tools/kelpo-picture-costs
[ -x "$after_driver" ] || { echo "svg_costs: build $after_driver first" >&2; exit 1; }

before_driver=
if [ -n "$before_source" ]; then
  # The driver against the before tree: its headers (no svg_child.h, so
  # the driver draws in process) and its libraries, with the link line of
  # this tree's driver.
  link=$(cat "$build/tools/CMakeFiles/kelpo-picture-costs.dir/link.txt")
  libs=$(echo "$link" | tr ' ' '\n' | grep -E '^(/usr/lib/|-l[a-z0-9_]+$)' | tr '\n' ' ')
  before_driver=$work/kelpo-picture-costs-before
  g++ -O2 -g -DNDEBUG -std=c++23 -D_REENTRANT -DFMT_SHARED -I"$before_source/src" \
    -isystem /usr/include/SDL2 "$here/tools/picture_costs.cpp" -o "$before_driver" -fuse-ld=lld \
    "$before_build/src/pictures/libkelpo_pictures.a" "$before_build/src/steamgriddb_client/libkelpo_steamgriddb_client.a" \
    "$before_build/src/os/libkelpo_os.a" "$before_build/src/core/libkelpo_core.a" $libs
fi

# One drawing under /usr/bin/time -v:
# "<outcome>|<draw ms>|<wall>|<peak KB>|<child's peak KB>|<driver's own peak KB>".
# /usr/bin/time's peak is the largest of the process and every child it
# waited for, and a child's count there holds the pages it shared with the
# driver between fork and exec; the driver tells its own peak (VmHWM) and
# its child's (the child's own VmHWM after exec) apart, and its own is the
# peak shown wherever it printed one.
measure() {  # <driver> <file> <width> <memory limit KB or "">
  local out
  out=$(cd "$work" && { [ -n "$4" ] && ulimit -v "$4"; /usr/bin/time -v taskset -c "$cores" "$1" draw "$2" "$3"; } 2>"$work/time.txt" || true)
  local peak outcome draw child signal
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  signal=$(sed -n 's/.*Command terminated by signal \([0-9]*\).*/signal \1/p' "$work/time.txt")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  draw=$(echo "$out" | sed -n 's/.*draw_ms=\([0-9.]*\).*/\1/p')
  child=$(echo "$out" | sed -n 's/.*child_peak_kb=\([0-9]*\).*/\1/p')
  self=$(echo "$out" | sed -n 's/.*self_peak_kb=\([0-9]*\).*/\1/p')
  outcome=$(echo "$out" | sed -n 's/.*outcome=//p')
  [ -n "$outcome" ] || outcome="ended by ${signal:-an error} (no line printed)"
  [ -z "$self" ] || [ "$self" -lt 0 ] || peak=$self
  echo "$outcome|${draw:-–}|$wall|$peak|${child:-–}|${self:-–}"
}

mb() { [ -n "$1" ] && [ "$1" != "–" ] && awk -v k="$1" 'BEGIN { printf "%.0f MB", k / 1024 }' || echo "–"; }
ms() { [ -n "$1" ] && [ "$1" != "–" ] && awk -v m="$1" 'BEGIN { printf "%.2f s", m / 1000 }' || echo "–"; }

"$after_driver" cases "$work/cases" > "$work/list.txt"
echo "Taken $(date -u '+%Y-%m-%d %H:%M UTC'), pinned to cores $cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
if [ -n "$before_driver" ]; then
  echo "| document | bytes | width | before: outcome | before: drawing | before: peak | after: outcome | after: drawing (wall) | after: Kelpo's peak | after: child's peak |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
else
  echo "| document | bytes | width | outcome | drawing (wall) | Kelpo's peak | child's peak |"
  echo "|---|---|---|---|---|---|---|"
fi
while read -r file width; do
  name=$(basename "$file" .svg)
  bytes=$(stat -c %s "$file")
  if [ -n "$before_driver" ]; then
    IFS='|' read -r b_outcome b_draw b_wall b_peak b_child b_self < <(measure "$before_driver" "$file" "$width" 4000000)
  fi
  IFS='|' read -r a_outcome a_draw a_wall a_peak a_child a_self < <(measure "$after_driver" "$file" "$width" "")
  if [ -n "$before_driver" ]; then
    echo "| $name | $bytes | $width | $b_outcome | $(ms "$b_draw") ($b_wall) | $(mb "$b_peak") | $a_outcome | $(ms "$a_draw") ($a_wall) | $(mb "$a_self") | $(mb "$a_child") |"
  else
    echo "| $name | $bytes | $width | $a_outcome | $(ms "$a_draw") ($a_wall) | $(mb "$a_self") | $(mb "$a_child") |"
  fi
done < "$work/list.txt"

#!/bin/bash
# Records the Images page as a user meets it while a SteamGridDB stand-in on
# loopback lists hostile pictures for one game: the window under Xvfb
# (tests/ui/images/hostile_window_xvfb.cpp, built as images_hostile_window),
# its events, the CPU and memory of the program and of its drawing children
# sampled every 100 ms, and screenshots in <build>/screenshots/hostile_*.png
# to look at.
#
#   scripts/hostile-window.sh [--earlier | --counted] <build> [<hostile file>...]
#
# Three listings; the default is the newest.
#
# By default (StillAfterHostileAnimations) the hostile files are followed by
# one ordinary still whose thumbnail the stand-in answers 3 s after it is
# asked for (KELPO_HOSTILE_STILL_DELAY_MS). Without files the hostile ones
# are written by <build>/bench/picture-cost-cases
# (bench/picture_costs/cases.cpp): files that hide chunks and frames inside
# a frame's payload, after its image: four animated WebPs of 64 MB whose one
# 1x1 frame holds 8.4 million empty unknown chunks, and four animated WebPs
# of two 1x1 frames whose first holds a whole 2048x512 frame of 65,536
# groups of prefix codes with libwebp's largest tables. With --counted
# (the same test and steps) they are the files whose cost is a count in
# the container itself: four animated WebPs of 64 MB holding 8.4 million
# empty unknown chunks, four animated WebPs of 1600x50 whose 800 frames
# each name 5,200 prefix code groups, and four GIFs of 225x290 with 257
# one-pixel frames. At 2 s the list is scrolled to its end (a wheel
# notch every 300 ms), 25 s later back to its top, 3 s later Settings is
# clicked, and 2 s later the window is closed. The summary holds the run
# against what the window must keep to:
# - the program's own peak memory (VmHWM; its drawing children apart):
#   under 1 GB;
# - the last still drawn within 20 s of coming on screen;
# - a click answered within 3 s: the click on Settings, and the longest
#   frame from the listing until 6 s after the scroll began (frames follow
#   each other then), which is what a click at the worst moment waits;
# - idle within 20 s of the scroll: when the CPU was last over 25 % of one
#   core (1 s windows) between the scroll to the end and the scroll back,
#   apart from what animations on screen need (the share second by second
#   shows what they need);
# - closing, from the close request to the process's exit: at most 2 s (the
#   process is ended by force 60 s after the request).
#
# With --earlier (DrawingsOfAHostileServer) the hostile files are followed
# by two ordinary pictures; without files they are six GIFs of 225x290 with
# 1,000 one-pixel frames, four lossless WebPs naming 65,536 prefix code
# groups, and a 4 MB SVG whose one element holds many attributes before its
# many dash patterns. A click on Settings 1 s after the listing while the
# candidates load, the page shown again once its loads ended (or 5 s on),
# the list scrolled to its end at 28 s and the close at 30 s. Its summary:
# the peak under 1 GB; the click's first frame and the longest frame until
# the page is shown again within 2 s; the CPU last over 25 % of a core up
# to the scroll within 20 s of the listing; closing within 2 s.
#
# The hostile files for SVG drawings come from
# `<build>/tools/kelpo-picture-costs cases <folder>`. Prints the events
# (seconds after the listing was shown), then the summary, and the
# program's status. Run it pinned (taskset -c 6,7) and say the load.
set -euo pipefail
earlier="" counted=""
case ${1:-} in
  --earlier) earlier=1; shift ;;
  --counted) counted=1; shift ;;
esac
[ $# -ge 1 ] || { sed -n '9p' "$0" >&2; exit 2; }
build=$(realpath "$1")
shift
program=$build/tests/ui/images/images_hostile_window
[ -x "$program" ] || { echo "hostile-window: build $program first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=""
if [ $# -eq 0 ]; then
  [ -x "$build/bench/picture-cost-cases" ] || { echo "hostile-window: build $build/bench/picture-cost-cases first" >&2; exit 1; }
  "$build/bench/picture-cost-cases" "$work/cases" > /dev/null
  if [ -n "$earlier" ]; then
    set -- "$work"/cases/gif-1000-frames-x6/*.gif "$work"/cases/webp-huffman-groups-x4/*.webp "$work/cases/svg-dashes-last-4m.svg"
  elif [ -n "$counted" ]; then
    set -- "$work"/cases/webp-chunks-x4/*.webp "$work"/cases/webp-800-frames-5200-groups-x4/*.webp \
      "$work"/cases/gif-257-frames-x4/*.gif
  else
    set -- "$work"/cases/webp-frame-chunks-x4/*.webp "$work"/cases/webp-nested-frame-x4/*.webp
  fi
fi
for file in "$@"; do files=${files:+$files:}$(realpath "$file"); done
test_name=HostileWindow.StillAfterHostileAnimations
[ -z "$earlier" ] || test_name=HostileWindow.DrawingsOfAHostileServer
echo "hostile-window: $test_name, $# hostile files; load average $(cut -d' ' -f1-3 /proc/loadavg) before the run"

KELPO_HOSTILE_FILES=$files "$program" --gtest_filter="$test_name" > "$work/out.txt" 2>&1 &
pid=$!
ticks=$(getconf CLK_TCK)
# Every 100 ms: Unix time, the program's RSS (KB), its descendants' RSS
# together (KB), CPU ticks used by all of them so far (ended children
# count through the program's cutime and cstime), and the program's own
# peak (VmHWM, KB).
python3 - "$pid" > "$work/samples.txt" << 'PY' &
import os, sys, time
root = int(sys.argv[1])
def read(path):
    try:
        with open(path) as f: return f.read()
    except OSError: return ""
def status(pid, field):
    for line in read(f"/proc/{pid}/status").splitlines():
        if line.startswith(field + ":"): return int(line.split()[1])
    return 0
def ticks(pid, children):
    text = read(f"/proc/{pid}/stat")
    if not text: return 0
    fields = text[text.rfind(")") + 2:].split()
    return sum(int(v) for v in fields[11:15 if children else 13])
def descendants(pid):
    kids = []
    try: tasks = os.listdir(f"/proc/{pid}/task")
    except OSError: return kids
    for task in tasks:
        for kid in read(f"/proc/{pid}/task/{task}/children").split():
            kids.append(int(kid)); kids += descendants(int(kid))
    return kids
while os.path.exists(f"/proc/{root}") and not read(f"/proc/{root}/stat").split(") ")[-1].startswith("Z"):
    kids = descendants(root)
    print(f"{time.time():.3f} {status(root, 'VmRSS')} {sum(status(k, 'VmRSS') for k in kids)} "
          f"{ticks(root, True) + sum(ticks(k, False) for k in kids)} {status(root, 'VmHWM')}", flush=True)
    time.sleep(0.1)
PY
sampler=$!

# Waits for the program; 60 s after it asked to close, it is ended by force.
closed_at="" exited_at="" killed=""
while kill -0 "$pid" 2> /dev/null && [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2> /dev/null)" != Z ]; do
  if [ -z "$closed_at" ]; then
    closed_at=$(awk '/^event .* close requested/ { print $3; exit }' "$work/out.txt")
  fi
  if [ -n "$closed_at" ] && awk -v c="$closed_at" -v now="$(date +%s.%N)" 'BEGIN { exit !(now > c + 60) }'; then
    killed=1
    kill -KILL "$pid" 2> /dev/null || true
    break
  fi
  sleep 0.05
done
exited_at=$(date +%s.%N)
status=0
wait "$pid" || status=$?
wait "$sampler" || true

grep '^event ' "$work/out.txt" | awk '{ printf "  +%6.2f s  ", $2; for (i = 4; i <= NF; i++) printf "%s%s", $i, (i < NF ? " " : "\n") }'
listed=$(awk '/^event .* listing shown$/ { print $3; exit }' "$work/out.txt")
closed_at=$(awk '/^event .* close requested/ { print $3; exit }' "$work/out.txt")
scrolled=$(awk '/^event .* scrolling to the list.s end/ { print $3; exit }' "$work/out.txt")
if [ -n "$earlier" ]; then
  # The CPU is looked at from the listing up to the scroll to the list's
  # end (or the close).
  busy_from=${listed:-0} busy_to=${scrolled:-$closed_at} busy_name="the listing"
else
  # From the scroll to the list's end up to the scroll back (or the close).
  back=$(awk '/^event .* scrolling back to the top/ { print $3; exit }' "$work/out.txt")
  busy_from=${scrolled:-0} busy_to=${back:-$closed_at} busy_name="the scroll to the list's end"
fi
click_ms=$(sed -n 's/^event .* first frame of the Settings page, \([0-9]*\) ms after the click$/\1/p' "$work/out.txt")
frame_ms=$(sed -n 's/^event .* longest frame from the listing until .*: \([0-9]*\) ms$/\1/p' "$work/out.txt")
awk -v listed="${listed:-0}" -v from="${busy_from:-0}" -v to="${busy_to:-0}" -v name="$busy_name" -v ticks="$ticks" '
  { t[NR] = $1; own[NR] = $2; kids[NR] = $3; cpu[NR] = $4
    if ($5 > peak_own) peak_own = $5
    if ($2 > peak_own) peak_own = $2
    if ($3 > peak_kids) peak_kids = $3
    if ($2 + $3 > peak_all) peak_all = $2 + $3 }
  END {
    busy_until = from
    for (i = 1; i <= NR; i++) {
      for (j = i; j <= NR && t[j] - t[i] < 1; j++) {}
      if (j > NR) break
      share = (cpu[j] - cpu[i]) / ticks / (t[j] - t[i])
      # Up to the end of the stretch: closing is timed on its own.
      if (share > 0.25 && t[i] >= from && (to == 0 || t[j] <= to)) busy_until = t[j]
    }
    # The CPU share of each whole second after the listing.
    line = "CPU share of one core, second by second after the listing:"
    for (i = 1; i <= NR; i++) {
      if (t[i] < listed) continue
      second = int(t[i] - listed)
      if (!(second in first)) { first[second] = i; order[++count] = second }
      last[second] = i
    }
    for (k = 1; k <= count; k++) {
      s = order[k]; a = first[s]; b = last[s]
      if (b > a) line = line sprintf(" %d%%", 100 * (cpu[b] - cpu[a]) / ticks / (t[b] - t[a]))
    }
    print line
    printf "peak memory: the program %.0f MB (must stay under 1024 MB: %s), its children together (the Xvfb server, drawing children) %.0f MB, both %.0f MB (sampled RSS)\n",
           peak_own / 1024, peak_own < 1024 * 1024 ? "held" : "NOT HELD", peak_kids / 1024, peak_all / 1024
    if (from > 0) printf "CPU last over 25%% of a core (1 s windows; a frame of the software renderer costs 6-12%%): %.1f s after %s (within 20 s: %s)\n",
                         busy_until - from, name, busy_until - from <= 20 ? "held" : "NOT HELD"
  }' "$work/samples.txt"
bound_ms=2000
[ -n "$earlier" ] || bound_ms=3000
if [ -n "$click_ms" ]; then
  echo "click on Settings to its first frame: $click_ms ms (within $((bound_ms / 1000)) s: $([ "$click_ms" -le "$bound_ms" ] && echo held || echo "NOT HELD"))"
else
  echo "click on Settings to its first frame: never seen (NOT HELD)"
fi
if [ -n "$frame_ms" ]; then
  echo "longest frame while frames follow each other (what a click at the worst moment waits): $frame_ms ms (within $((bound_ms / 1000)) s: $([ "$frame_ms" -le "$bound_ms" ] && echo held || echo "NOT HELD"))"
fi
if [ -z "$earlier" ]; then
  still=$(sed -n 's/^event .* last still drawn, .* \(-\{0,1\}[0-9.]*\) s after it came on screen$/\1/p' "$work/out.txt" | head -n1)
  if [ -n "$still" ]; then
    awk -v s="$still" 'BEGIN { if (s < 0) print "the last still drawn, but never seen on screen (NOT HELD)"
                               else printf "the last still drawn %.2f s after it came on screen (within 20 s: %s)\n", s, s <= 20 ? "held" : "NOT HELD" }'
  else
    echo "the last still: never drawn (within 20 s: NOT HELD)"
  fi
fi
if [ -n "$closed_at" ]; then
  if [ -n "$killed" ]; then
    echo "closing: still running 60 s after the close request, ended by force (at most 2 s: NOT HELD)"
  else
    awk -v c="$closed_at" -v e="$exited_at" 'BEGIN { s = e - c; printf "closing: %.2f s from the close request to the exit (at most 2 s: %s)\n", s, s <= 2 ? "held" : "NOT HELD" }'
  fi
else
  echo "closing: no close request seen (the program ended first)"
fi
grep -E '^\[  (PASSED|FAILED|  OK|SKIPPED) ' "$work/out.txt" || true
grep -E 'Failure|Expected|Which is|error|leaving the page|still loading|last still was not' "$work/out.txt" | grep -v '^event' || true
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) after the run"
echo "status: $status; screenshots: $build/screenshots/hostile_*.png"
exit "$status"

#!/bin/bash
# Records the Images page as a user meets it while a SteamGridDB stand-in on
# loopback lists hostile pictures for one game, and two ordinary ones after
# them: the window under Xvfb (tests/ui/images/hostile_window_xvfb.cpp, built
# as images_hostile_window), its events, the CPU and memory of the program
# and of its drawing children sampled every 100 ms, and screenshots in
# <build>/screenshots/hostile_*.png to look at.
#
#   scripts/hostile-window.sh <build> [<hostile file>...]
#
# Without files it lists the pictures that cost the window most, written by
# <build>/bench/picture-cost-cases (bench/picture_costs/cases.cpp): six GIFs
# of 225x290 with 1,000 one-pixel frames, four lossless WebPs naming 65,536
# prefix code groups, and a 4 MB SVG whose one element holds many
# attributes before its many dash patterns. The hostile files for SVG
# drawings come from `<build>/tools/kelpo-picture-costs cases <folder>`.
#
# Prints the events (seconds after the listing was shown), then a summary
# held against what the window must keep to:
# - the program's own peak memory (VmHWM; its drawing children apart):
#   under 1 GB;
# - the time from the click on Settings to the first frame of that page:
#   within a second or two; and the longest frame from the listing until
#   the page is shown again (frames follow each other then), which is how
#   long a click at the worst moment would wait;
# - when the CPU was last over 25 % of one core (1 s windows) after the
#   listing, up to the scroll to the list's end at 28 s: within 20 s, apart
#   from what the animations need (the share second by second shows what
#   they need);
# - the time closing takes, from the close request to the process's exit:
#   at most 2 s (the process is ended by force 60 s after the request).
# and the program's status. Run it pinned (taskset -c 6,7) and say the load.
set -euo pipefail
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
  set -- "$work"/cases/gif-1000-frames-x6/*.gif "$work"/cases/webp-huffman-groups-x4/*.webp "$work/cases/svg-dashes-last-4m.svg"
fi
for file in "$@"; do files=${files:+$files:}$(realpath "$file"); done
echo "hostile-window: $# hostile files; load average $(cut -d' ' -f1-3 /proc/loadavg) before the run"

KELPO_HOSTILE_FILES=$files "$program" --gtest_filter='HostileWindow.*' > "$work/out.txt" 2>&1 &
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
# The CPU is looked at up to the scroll to the list's end (or the close).
quiet_end=$(awk '/^event .* scrolling to the list.s end/ { print $3; exit }' "$work/out.txt")
quiet_end=${quiet_end:-$closed_at}
click_ms=$(sed -n 's/^event .* first frame of the Settings page, \([0-9]*\) ms after the click$/\1/p' "$work/out.txt")
frame_ms=$(sed -n 's/^event .* longest frame from the listing until now: \([0-9]*\) ms$/\1/p' "$work/out.txt")
awk -v listed="${listed:-0}" -v closed="${quiet_end:-0}" -v ticks="$ticks" '
  { t[NR] = $1; own[NR] = $2; kids[NR] = $3; cpu[NR] = $4
    if ($5 > peak_own) peak_own = $5
    if ($2 > peak_own) peak_own = $2
    if ($3 > peak_kids) peak_kids = $3
    if ($2 + $3 > peak_all) peak_all = $2 + $3 }
  END {
    busy_until = 0
    for (i = 1; i <= NR; i++) {
      for (j = i; j <= NR && t[j] - t[i] < 1; j++) {}
      if (j > NR) break
      share = (cpu[j] - cpu[i]) / ticks / (t[j] - t[i])
      # Up to the scroll (or the close request): closing is timed on its own.
      if (share > 0.25 && t[i] >= listed && (closed == 0 || t[j] <= closed)) busy_until = t[j]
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
    if (listed > 0) printf "CPU last over 25%% of a core (1 s windows; a frame of the software renderer costs 6-12%%): %.1f s after the listing (within 20 s: %s)\n",
                           busy_until - listed, busy_until - listed <= 20 ? "held" : "NOT HELD"
  }' "$work/samples.txt"
if [ -n "$click_ms" ]; then
  echo "click on Settings to its first frame: $click_ms ms (within 2 s: $([ "$click_ms" -le 2000 ] && echo held || echo "NOT HELD"))"
else
  echo "click on Settings to its first frame: never seen (NOT HELD)"
fi
if [ -n "$frame_ms" ]; then
  echo "longest frame from the listing until the page was shown again (what a click at the worst moment waits): $frame_ms ms (within 2 s: $([ "$frame_ms" -le 2000 ] && echo held || echo "NOT HELD"))"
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
grep -E 'Failure|Expected|Which is|error|leaving the page|still loading' "$work/out.txt" | grep -v '^event' || true
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) after the run"
echo "status: $status; screenshots: $build/screenshots/hostile_*.png"
exit "$status"

#!/bin/bash
# Records the Images page as a user meets it while a SteamGridDB stand-in on
# loopback lists hostile pictures for one game, and two ordinary ones after
# them: the window under Xvfb (tests/ui/images/hostile_window_xvfb.cpp, built
# as images_hostile_window), its events, the CPU and memory of the program
# and of its drawing children sampled every 100 ms, and screenshots in
# <build>/screenshots/hostile_*.png to look at.
#
#   scripts/hostile-window.sh <build> <hostile file>...
#
# Prints the events (seconds after the listing was shown), then a summary:
# the peak memory of the program, of its children at once, and of both
# together; when the CPU was last busy (over 25 % of one core in a 1 s
# window) after the listing; and the program's status. The hostile files
# for SVG drawings come from `<build>/tools/kelpo-picture-costs cases <folder>`.
set -euo pipefail
build=$(realpath "$1")
shift
program=$build/tests/ui/images/images_hostile_window
[ -x "$program" ] || { echo "hostile-window: build $program first" >&2; exit 1; }
files=""
for file in "$@"; do files=${files:+$files:}$(realpath "$file"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

KELPO_HOSTILE_FILES=$files "$program" --gtest_filter='HostileWindow.*' > "$work/out.txt" 2>&1 &
pid=$!
ticks=$(getconf CLK_TCK)
# Every 100 ms: Unix time, the program's RSS (KB), its descendants' RSS
# together (KB), and CPU ticks used by all of them so far (ended children
# count through the program's cutime and cstime).
python3 - "$pid" > "$work/samples.txt" << 'PY'
import os, sys, time
root = int(sys.argv[1])
def read(path):
    try:
        with open(path) as f: return f.read()
    except OSError: return ""
def rss(pid):
    for line in read(f"/proc/{pid}/status").splitlines():
        if line.startswith("VmRSS:"): return int(line.split()[1])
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
    print(f"{time.time():.3f} {rss(root)} {sum(rss(k) for k in kids)} {ticks(root, True) + sum(ticks(k, False) for k in kids)}", flush=True)
    time.sleep(0.1)
PY
status=0
wait "$pid" || status=$?

grep '^event ' "$work/out.txt" | awk '{ printf "  +%6.2f s  ", $2; for (i = 4; i <= NF; i++) printf "%s%s", $i, (i < NF ? " " : "\n") }'
listed=$(awk '/^event .* listing shown$/ { print $3; exit }' "$work/out.txt")
quiet=$(awk '/^event .* quiet time over$/ { print $3; exit }' "$work/out.txt")
awk -v listed="${listed:-0}" -v quiet="${quiet:-0}" -v ticks="$ticks" '
  { t[NR] = $1; own[NR] = $2; kids[NR] = $3; cpu[NR] = $4
    if ($2 > peak_own) peak_own = $2
    if ($3 > peak_kids) peak_kids = $3
    if ($2 + $3 > peak_all) peak_all = $2 + $3 }
  END {
    busy_until = 0
    for (i = 1; i <= NR; i++) {
      for (j = i; j <= NR && t[j] - t[i] < 1; j++) {}
      if (j > NR) break
      share = (cpu[j] - cpu[i]) / ticks / (t[j] - t[i])
      # Up to the end of the quiet time: closing the window costs a moment.
      if (share > 0.25 && t[i] >= listed && (quiet == 0 || t[j] <= quiet)) busy_until = t[j]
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
    printf "peak memory: the program %.0f MB, its drawing children together %.0f MB, both %.0f MB\n",
           peak_own / 1024, peak_kids / 1024, peak_all / 1024
    if (listed > 0) printf "CPU last over 25%% of a core (1 s windows; a frame of the software renderer costs 6-12%%): %.1f s after the listing\n", busy_until - listed
  }' "$work/samples.txt"
grep -E '^\[  (PASSED|FAILED|  OK|SKIPPED) ' "$work/out.txt" || true
grep -E 'Failure|Expected|Which is|error' "$work/out.txt" || true
echo "status: $status; screenshots: $build/screenshots/hostile_*.png"
exit "$status"

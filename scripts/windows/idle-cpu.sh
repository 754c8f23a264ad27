#!/bin/bash
# Measures how much of one core kelpo.exe takes under Wine while its window
# sits idle: no input, the pointer resting inside the window (over the
# central panel), then outside it (on the screen's corner). Each program
# given is measured at each window size, the programs taking turns in every
# round, so two builds meet the same load; the table shows each window's
# share of a core over SECONDS of CPU time (utime + stime of kelpo.exe, of
# wineserver and of Xvfb from /proc), and the medians per build, size and
# pointer place.
#
# Usage: scripts/windows/idle-cpu.sh [-r ROUNDS] [-s SECONDS] NAME=path/to/kelpo.exe...
#   (default 5 rounds of 30 s; NAME labels the program in the table)
# KELPO_IDLE_OUTPUT: a folder that keeps each run's output (stdout and
# stderr of kelpo.exe) as NAME-SIZE-ROUND.log.
# KELPO_IDLE_CORES (default 6,7): the cores Xvfb, wineserver and kelpo.exe
# are pinned to. KELPO_IDLE_SIZES (default "640x500 1024x768").
#
# The prefix holds a Steam folder with one user and a configuration with
# every source off, so the window opens on an Import Games page with
# nothing to scan and no task running.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=5
seconds=30
while getopts r:s: option; do
  case $option in
    r) rounds=$OPTARG ;;
    s) seconds=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-r ROUNDS] [-s SECONDS] NAME=kelpo.exe..." >&2; exit 2; }
source scripts/windows/wine-session.sh
session_name="idle-cpu"
cores=${KELPO_IDLE_CORES:-6,7}
sizes=${KELPO_IDLE_SIZES:-640x500 1024x768}
ticks=$(getconf CLK_TCK)
need_tools Xvfb xdotool taskset
names=()
programs=()
for given in "$@"; do
  names+=("${given%%=*}")
  programs+=("$(realpath "${given#*=}")")
  [ -f "${programs[-1]}" ] || fail "no program at ${given#*=}"
done

wine_session_begin idle-cpu "$cores"

# CPU ticks (user + system) a process has used so far.
ticks_of() {
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# A share of one core, in percent, from ticks over the measured time.
share() {
  awk -v t="$1" -v hz="$ticks" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

start_xvfb "${sizes%% *}"
wine_prefix
mkdir -p "$program_files/Steam/userdata/12345678/config"
kelpo_config 'enabled = false'
# Wine's desktop process holds on to the X server it started on: each size
# gets a new X server and a new wineserver.
stop_wine
stop_xvfb

results=$work/results
: > "$results"
printf '%-10s %-8s %-8s %5s %10s %12s %8s\n' size build pointer round kelpo.exe% wineserver% Xvfb%
for size in $sizes; do
  start_xvfb "$size"
  "${pinned[@]}" "$wineserver" -p 2> /dev/null || true
  # The wineserver of this prefix: the one whose environment names it.
  server_pid=""
  for pid in $(pgrep -x "wineserver(64)?" -U "$(id -u)"); do
    grep -qz "^WINEPREFIX=$WINEPREFIX\$" "/proc/$pid/environ" 2> /dev/null && server_pid=$pid
  done
  [ -n "$server_pid" ] || fail "no wineserver for $WINEPREFIX"
  "${pinned[@]}" "$wine" cmd /c exit > /dev/null 2>&1 || true
  for round in $(seq "$rounds"); do
    for i in "${!programs[@]}"; do
      start_program "${programs[$i]}"
      wait_for_window
      pid=$(xdotool getwindowpid "$window")
      grep -qF "$(basename "${programs[$i]}")" "/proc/$pid/cmdline" || fail "the window's process $pid is not ${programs[$i]}"
      eval "$(xdotool getwindowgeometry --shell "$window")"
      [ "$WIDTH" = "${size%x*}" ] && [ "$HEIGHT" = "${size#*x}" ] || fail "the window is ${WIDTH}x$HEIGHT, not $size"
      # The window reports its client area; the screen's far corner lies
      # outside it and its frame.
      for place in inside outside; do
        if [ "$place" = inside ]; then
          xdotool mousemove --window "$window" $((WIDTH * 3 / 5)) $((HEIGHT / 2))
        else
          xdotool mousemove 0 0
          [ "$X" -gt 0 ] && [ "$Y" -gt 0 ] || fail "the window touches the screen's corner"
        fi
        # Whatever the move itself drew has settled.
        sleep 3
        k0=$(ticks_of "$pid")
        w0=$(ticks_of "$server_pid")
        x0=$(ticks_of "$xvfb_pid")
        sleep "$seconds"
        k1=$(ticks_of "$pid")
        w1=$(ticks_of "$server_pid")
        x1=$(ticks_of "$xvfb_pid")
        line=$(printf '%-10s %-8s %-8s %5s %10s %12s %8s' "$size" "${names[$i]}" "$place" "$round" \
          "$(share $((k1 - k0)) "$seconds")" "$(share $((w1 - w0)) "$seconds")" "$(share $((x1 - x0)) "$seconds")")
        echo "$line"
        echo "$line" >> "$results"
      done
      stop_program
      if [ -n "${KELPO_IDLE_OUTPUT:-}" ]; then
        mkdir -p "$KELPO_IDLE_OUTPUT"
        tr -d '\r' < "$work/kelpo.log" > "$KELPO_IDLE_OUTPUT/${names[$i]}-$size-$round.log"
      fi
      # The window must be gone before the next program opens its own.
      for _ in $(seq 40); do
        xdotool search --onlyvisible --name '^Kelpo$' > /dev/null 2>&1 || break
        sleep 0.25
      done
    done
  done
  stop_wine
  stop_xvfb
done

echo
echo "Medians over $rounds rounds of $seconds s (percent of one core):"
printf '%-10s %-8s %-8s %10s %12s %8s\n' size build pointer kelpo.exe% wineserver% Xvfb%
sort -k1,1 -k2,2 -k3,3 "$results" | awk '
  function median(list, n,   sorted, i, j, t) {
    split(list, sorted, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (sorted[j] + 0 < sorted[i] + 0) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
  { key = $1 " " $2 " " $3
    if (!(key in count)) order[++keys] = key
    count[key]++; k[key] = k[key] " " $5; w[key] = w[key] " " $6; x[key] = x[key] " " $7 }
  END { for (i = 1; i <= keys; i++) { key = order[i]; split(key, f, " ")
          printf "%-10s %-8s %-8s %10.2f %12.2f %8.2f\n", f[1], f[2], f[3], median(k[key], count[key]), median(w[key], count[key]), median(x[key], count[key]) } }'

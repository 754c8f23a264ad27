#!/bin/bash
# The Windows counterpart of scripts/hostile-import.sh: kelpo.exe --no-ui
# under Wine, in a private WINEPREFIX (wine-session.sh) holding a Steam
# folder of two users with the same four hand-made shortcuts, imports
# artwork from scripts/artwork-standin.py on loopback, which serves one
# hostile picture as the grids of "Gravity Quest" and ordinary 2x2 PNGs for
# everything else.
#
# Usage: scripts/windows/hostile-import.sh [-p path/to/kelpo.exe] [-c] [HOSTILE_FILE...]
# (default build-windows/src/main/kelpo.exe; run it pinned, e.g. under
# taskset -c 6,7). Without files the hostile ones are written by
# build/bench/picture-cost-cases (KELPO_CASES_PROGRAM to name another):
# files that hide chunks and frames inside a frame's payload, after its
# image: the animated WebP of 64 MB whose one 1x1 frame holds 8.4 million
# empty unknown chunks, then the animated WebP of two 1x1 frames whose
# first holds a whole 2048x512 frame of 65,536 groups of prefix codes with
# libwebp's largest tables. With -c (the counted listing), the animated
# WebP of 64 MB holding 8.4 million empty unknown chunks and the animated
# WebP of 1600x50 whose 800 frames each name 5,200 prefix code groups.
# First one import with an ordinary grid for "Gravity Quest" too,
# then one per hostile file, each ended by force after KELPO_LIMIT seconds
# (default 60). kelpo.exe's memory is sampled every 100 ms
# (prefix-usage.py).
#
# Prints for each run: the wall time, kelpo.exe's peak RSS (sampled), its
# status (or that it was ended), whether the other images arrived as in the
# ordinary run, the hostile grids written, and the last lines of its
# standard output; then each figure against its bound: within 20 s, a peak
# under 500 MB, the other images arrived.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
source scripts/windows/wine-session.sh
session_name="hostile-import"
program=$repo/build-windows/src/main/kelpo.exe
counted=""
while getopts p:c option; do
  case $option in
    p) program=$OPTARG ;;
    c) counted=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
limit=${KELPO_LIMIT:-60}
[ -f "$program" ] || { echo "hostile-import: no program at $program" >&2; exit 2; }
program=$(realpath "$program")
need_tools python3

wine_session_begin hostile-import
unset DISPLAY
if [ $# -eq 0 ]; then
  cases_program=${KELPO_CASES_PROGRAM:-$repo/build/bench/picture-cost-cases}
  [ -x "$cases_program" ] || fail "no files given and no $cases_program to write them"
  "$cases_program" "$work/cases" > /dev/null
  if [ -n "$counted" ]; then
    set -- "$work/cases/webp-chunks-64m.webp" "$work/cases/webp-1600x50-800-frames-5200-groups.webp"
  else
    set -- "$work/cases/webp-frame-chunks-64m.webp" "$work/cases/webp-nested-frame-2048x512.webp"
  fi
fi
files=()
for file in "$@"; do
  [ -f "$file" ] || fail "no file $file"
  files+=("$(realpath "$file")")
done
echo "hostile-import: load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs; limit $limit s"
wine_prefix
steam=$program_files/Steam
kelpo_config $'enabled = true\nauth_key = "hostile-import-key"'
games="Gravity Quest=501,Quiet Meadow=502,Red Harbor=503,Sample Quest=504"
hostile_app_id=2147483649  # Gravity Quest's, 0x80000001

# The two users' shortcuts, written anew before each run with their grid
# folders emptied.
stage() {
  local user
  rm -rf "$steam"
  for user in 11111111 22222222; do
    mkdir -p "$steam/userdata/$user/config"
    {
      printf '\000shortcuts\000'
      steam_shortcut 0 '\001\000\000\200' "Gravity Quest" ""
      steam_shortcut 1 '\002\000\000\200' "Quiet Meadow" ""
      steam_shortcut 2 '\003\000\000\200' "Red Harbor" ""
      steam_shortcut 3 '\004\000\000\200' "Sample Quest" ""
      printf '\010\010'
    } > "$steam/userdata/$user/config/shortcuts.vdf"
  done
  rm -f "$appdata/kelpo/cache.json"
}

artwork() {
  (cd "$steam/userdata" && find . -path '*/config/grid/*' -type f | sort | while read -r file; do
    echo "$(echo "$file" | cut -d/ -f2)/$(basename "$file") $(stat -c %s "$file") $(cksum < "$file" | cut -d' ' -f1)"
  done)
}

# run NAME [HOSTILE_FILE]: one import; leaves $work/NAME/{result,artwork.txt,...}.
run() {
  local name=$1 hostile=${2:-} dir port standin sampler start status outcome
  dir=$work/runs/$name
  mkdir -p "$dir"
  stage
  local images=()
  [ -z "$hostile" ] || images=(--image "grids/501=$hostile")
  python3 "$repo/scripts/artwork-standin.py" $((limit + 60)) "$games" "${images[@]}" > "$dir/port" 2> "$dir/server.log" &
  standin=$!
  session_helpers+=("$standin")
  for _ in $(seq 100); do
    [ -s "$dir/port" ] && break
    sleep 0.1
  done
  [ -s "$dir/port" ] || fail "the stand-in gave no port: $(cat "$dir/server.log")"
  port=$(cat "$dir/port")
  rm -f "$dir/stop"
  python3 "$repo/scripts/windows/prefix-usage.py" sample "$WINEPREFIX" "$dir/stop" $((limit + 30)) > "$dir/samples.txt" &
  sampler=$!
  start=$(date +%s.%N)
  KELPO_STEAMGRIDDB_URL=http://127.0.0.1:$port KELPO_STEAM_CDN_URL=http://127.0.0.1:$port \
    "${pinned[@]}" "$wine" "$program" --no-ui < /dev/null > "$dir/stdout.txt" 2> "$dir/stderr.txt" &
  kelpo_pid=$!
  outcome=""
  until [ -n "$outcome" ]; do
    if ! kill -0 "$kelpo_pid" 2> /dev/null; then
      status=0
      wait "$kelpo_pid" || status=$?
      outcome="status $status"
    elif awk -v s="$start" -v l="$limit" -v now="$(date +%s.%N)" 'BEGIN { exit !(now > s + l) }'; then
      stop_wine
      wait "$kelpo_pid" 2> /dev/null || true
      outcome="ended by force after $limit s"
    fi
    sleep 0.05
  done
  kelpo_pid=""
  wall=$(awk -v s="$start" -v now="$(date +%s.%N)" 'BEGIN { printf "%.2f", now - s }')
  touch "$dir/stop"
  wait "$sampler" || true
  kill "$standin" 2> /dev/null || true
  wait "$standin" 2> /dev/null || true
  peak=$(awk '{ if ($2 > p) p = $2 } END { printf "%.0f", p / 1024 }' "$dir/samples.txt")
  echo "$wall $peak $outcome" > "$dir/result"
  artwork > "$dir/artwork.txt"
  # A run ended by force took the prefix's server with it.
  "${pinned[@]}" "$wineserver" -p 2> /dev/null || true
}

is_hostile_grid() {
  grep -Eq "/${hostile_app_id}(p|_bigpicture)?\.[a-z]+ "
}
held() { if awk -v v="$1" -v b="$2" 'BEGIN { exit !(v <= b) }'; then echo held; else echo "NOT HELD"; fi; }

run baseline
read -r wall peak outcome < "$work/runs/baseline/result"
echo
echo "== every grid ordinary: $wall s, kelpo.exe's peak $peak MB, $outcome; $(wc -l < "$work/runs/baseline/artwork.txt") images arrived"
for hostile in "${files[@]}"; do
  name=$(basename "$hostile")
  run "$name" "$hostile"
  dir=$work/runs/$name
  read -r wall peak outcome < "$dir/result"
  echo
  echo "== $name ($(stat -c %s "$hostile") bytes) as Gravity Quest's grids, for two users"
  echo "wall time $wall s; kelpo.exe's peak RSS $peak MB (sampled); $outcome"
  missing=$(while read -r line; do
    is_hostile_grid <<< "$line" && continue
    grep -qxF "$line" "$dir/artwork.txt" || echo "$line"
  done < "$work/runs/baseline/artwork.txt")
  others=$(while read -r line; do is_hostile_grid <<< "$line" || echo "$line"; done < "$work/runs/baseline/artwork.txt" | wc -l)
  if [ -z "$missing" ]; then
    echo "the other images: all $others arrived as served"
  else
    echo "the other images: $(wc -l <<< "$missing") of $others did not arrive: $(head -n 4 <<< "$missing" | cut -d' ' -f1 | tr '\n' ' ')"
  fi
  written=$(grep -E "/${hostile_app_id}(p|_bigpicture)?\.[a-z]+ " "$dir/artwork.txt" | cut -d' ' -f1-2 | tr '\n' ' ' || true)
  echo "the hostile grids written: ${written:-none}"
  echo "standard output's last lines:"
  tr -d '\r' < "$dir/stdout.txt" | tail -n 4 | sed 's/^/    /'
  case $outcome in
    status*) echo "bound: ends within 20 s: $(held "$wall" 20)" ;;
    *) echo "bound: ends within 20 s: NOT HELD (did not end by itself)" ;;
  esac
  echo "bound: peak under 500 MB: $(held "$peak" 499)"
  echo "bound: the other images arrive: $([ -z "$missing" ] && echo held || echo "NOT HELD")"
done
echo
echo "hostile-import: load average $(cut -d' ' -f1-3 /proc/loadavg) after the runs"

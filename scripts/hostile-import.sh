#!/bin/bash
# Times `kelpo --no-ui` importing artwork from a SteamGridDB stand-in on
# loopback (scripts/artwork-standin.py) that serves one hostile picture as
# one game's grid: the whole import as a user runs it from a console, with
# the downloads' checks of the real run. A temporary folder holds a Steam
# folder of two users, each with the same four hand-made shortcuts
# ("Gravity Quest", whose grids are the hostile file, and three others), and
# Kelpo's configuration (artwork on with a key, every scan off); every other
# image the stand-in serves is an ordinary 2x2 PNG.
#
#   scripts/hostile-import.sh [--counted] <build> [<hostile file>...]
#
# Without files the hostile ones are written by
# <build>/bench/picture-cost-cases: files that hide chunks and frames inside
# a frame's payload, after its image: the animated WebP of 64 MB whose one
# 1x1 frame holds 8.4 million empty unknown chunks, then the animated WebP
# of two 1x1 frames whose first holds a whole 2048x512 frame of 65,536
# groups of prefix codes with libwebp's largest tables. With --counted,
# the files whose cost is a count in the container itself: the animated
# WebP of 64 MB holding 8.4 million empty unknown chunks, and the animated
# WebP of 1600x50 whose 800 frames each name 5,200 prefix code groups.
# First one import with an
# ordinary grid for "Gravity Quest" too (what arrives then is what every
# run should bring), then one import per hostile file. Each runs pinned
# with taskset to KELPO_CORES (default 6,7) and is ended by force after
# KELPO_LIMIT seconds (default 60).
#
# Prints for each run: the wall time, Kelpo's peak RSS (its own, from
# wait4), its status (or that it was ended), whether every image of the
# other games (and the hostile game's other kinds) arrived as served, what
# became of the hostile game's grids, and the last lines of its standard
# output; then each figure against its bound: the import ends within 20 s,
# with a peak under 500 MB, and the other images arrive. Say the load.
set -euo pipefail
counted=""
if [ "${1:-}" = --counted ]; then
  counted=1
  shift
fi
[ $# -ge 1 ] || { sed -n '11p' "$0" >&2; exit 2; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
shift
kelpo=$build/src/main/kelpo
[ -x "$kelpo" ] || { echo "hostile-import: build $kelpo first" >&2; exit 1; }
cores=${KELPO_CORES:-6,7}
limit=${KELPO_LIMIT:-60}
work=$(mktemp -d)
standin_pid=""
cleanup() {
  [ -z "$standin_pid" ] || kill "$standin_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ $# -eq 0 ]; then
  [ -x "$build/bench/picture-cost-cases" ] || { echo "hostile-import: build $build/bench/picture-cost-cases first" >&2; exit 1; }
  "$build/bench/picture-cost-cases" "$work/cases" > /dev/null
  if [ -n "$counted" ]; then
    set -- "$work/cases/webp-chunks-64m.webp" "$work/cases/webp-1600x50-800-frames-5200-groups.webp"
  else
    set -- "$work/cases/webp-frame-chunks-64m.webp" "$work/cases/webp-nested-frame-2048x512.webp"
  fi
fi
files=()
for file in "$@"; do files+=("$(realpath "$file")"); done
echo "hostile-import: load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs; cores $cores; limit $limit s"

games="Gravity Quest=501,Quiet Meadow=502,Red Harbor=503,Sample Quest=504"
hostile_app_id=2147483649  # Gravity Quest's, 0x80000001
# A hand-made shortcut of a shortcuts.vdf: its index, app id (four bytes as
# printf escapes) and name. printf's "\0nnn" would read a digit after "\0"
# as octal: "0" is written as \060.
shortcut() {
  printf '\000%s\000\002appid\000' "$1"
  # shellcheck disable=SC2059  # the app id comes as printf escapes
  printf "$2"
  printf '\001AppName\000%s\000\001Exe\000"/usr/games/game%s"\000\001StartDir\000"/usr/games/"\000' "$3" "$1"
  printf '\000tags\000\010\010'
}

# stage <folder>: the Steam folder and Kelpo's configuration.
stage() {
  local dir=$1 user
  for user in 11111111 22222222; do
    mkdir -p "$dir/Steam/userdata/$user/config"
    {
      printf '\000shortcuts\000'
      shortcut 0 '\001\000\000\200' "Gravity Quest"
      shortcut 1 '\002\000\000\200' "Quiet Meadow"
      shortcut 2 '\003\000\000\200' "Red Harbor"
      shortcut 3 '\004\000\000\200' "Sample Quest"
      printf '\010\010'
    } > "$dir/Steam/userdata/$user/config/shortcuts.vdf"
  done
  mkdir -p "$dir/AppData/kelpo" "$dir/C" "$dir/work"
  {
    printf 'config_version = 1\n\n[steamgrid_db]\nenabled = true\nauth_key = "hostile-import-key"\n\n'
    printf '[steam]\nlocation = "%s"\n' "$dir/Steam"
    for code in amazon gog itch origin uplay gamepass; do printf '\n[%s]\nenabled = false\n' "$code"; done
    printf '\n[epic_games]\nenabled = false\nsafe_launch = []\n'
    printf '\n[playnite]\nenabled = false\ninstalled_only = true\nuse_portalbe_version = false\nportable_launcher_path = ""\n'
    printf '\n[standalone]\nenabled = false\nscan_directories = []\nselected_executables = []\n'
  } > "$dir/AppData/kelpo/config.toml"
}

# The artwork of both users as "user/file size checksum" lines.
artwork() {
  (cd "$1/Steam/userdata" && find . -path '*/config/grid/*' -type f | sort | while read -r file; do
    echo "$(echo "$file" | cut -d/ -f2)/$(basename "$file") $(stat -c %s "$file") $(cksum < "$file" | cut -d' ' -f1)"
  done)
}

# run <name> [<hostile file>]: one import; prints its lines.
run() {
  local name=$1 hostile=${2:-} dir port
  dir=$work/$name
  mkdir -p "$dir"
  stage "$dir"
  local images=()
  [ -z "$hostile" ] || images=(--image "grids/501=$hostile")
  python3 "$repo/scripts/artwork-standin.py" $((limit + 60)) "$games" "${images[@]}" > "$dir/port" 2> "$dir/server.log" &
  standin_pid=$!
  for _ in $(seq 100); do
    [ -s "$dir/port" ] && break
    sleep 0.1
  done
  [ -s "$dir/port" ] || { echo "hostile-import: the stand-in gave no port: $(cat "$dir/server.log")" >&2; exit 1; }
  port=$(cat "$dir/port")
  # The import, ended by force past the limit; wait4 gives its own peak.
  (cd "$dir/work" && python3 - "$limit" "$dir/stdout.txt" "$dir/stderr.txt" \
     env -i PATH="$PATH" HOME="$dir" APPDATA="$dir/AppData" SYSTEMDRIVE="$dir/C" \
     KELPO_STEAMGRIDDB_URL="http://127.0.0.1:$port" KELPO_STEAM_CDN_URL="http://127.0.0.1:$port" \
     taskset -c "$cores" "$kelpo" --no-ui > "$dir/result" << 'PY'
import os, signal, subprocess, sys, time
limit, out, err, command = float(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
start = time.time()
with open(out, "wb") as o, open(err, "wb") as e:
    child = subprocess.Popen(command, stdout=o, stderr=e, stdin=subprocess.DEVNULL)
    ended = False
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid == child.pid:
            break
        if time.time() - start > limit:
            ended = True
            child.send_signal(signal.SIGKILL)
            pid, status, usage = os.wait4(child.pid, 0)
            break
        time.sleep(0.02)
wall = time.time() - start
outcome = f"ended by force after {limit:.0f} s" if ended else f"status {os.waitstatus_to_exitcode(status)}"
print(f"{wall:.2f} {usage.ru_maxrss / 1024:.0f} {outcome}")
PY
  )
  kill "$standin_pid" 2> /dev/null || true
  wait "$standin_pid" 2> /dev/null || true
  standin_pid=""
  artwork "$dir" > "$dir/artwork.txt"
}

# The hostile game's grid files: its app id followed by "p" or nothing, or
# by "_bigpicture" (every kind the grids listing serves).
is_hostile_grid() {
  grep -Eq "/${hostile_app_id}(p|_bigpicture)?\.[a-z]+ "
}

run baseline
read -r wall peak outcome < "$work/baseline/result"
echo
echo "== every grid ordinary: $wall s, peak $peak MB, $outcome; $(wc -l < "$work/baseline/artwork.txt") images arrived"
held() { if awk -v v="$1" -v b="$2" 'BEGIN { exit !(v <= b) }'; then echo held; else echo "NOT HELD"; fi; }
for hostile in "${files[@]}"; do
  name=$(basename "$hostile")
  run "$name" "$hostile"
  read -r wall peak outcome < "$work/$name/result"
  echo
  echo "== $name ($(stat -c %s "$hostile") bytes) as Gravity Quest's grids, for two users"
  echo "wall time $wall s; Kelpo's peak RSS $peak MB; $outcome"
  # The other images: every baseline line that is not a hostile grid.
  missing=$(while read -r line; do
    is_hostile_grid <<< "$line" && continue
    grep -qxF "$line" "$work/$name/artwork.txt" || echo "$line"
  done < "$work/baseline/artwork.txt")
  others=$(while read -r line; do is_hostile_grid <<< "$line" || echo "$line"; done < "$work/baseline/artwork.txt" | wc -l)
  if [ -z "$missing" ]; then
    echo "the other images: all $others arrived as served"
  else
    echo "the other images: $(wc -l <<< "$missing") of $others did not arrive: $(head -n 4 <<< "$missing" | cut -d' ' -f1 | tr '\n' ' ')"
  fi
  written=$(grep -E "/${hostile_app_id}(p|_bigpicture)?\.[a-z]+ " "$work/$name/artwork.txt" | cut -d' ' -f1-2 | tr '\n' ' ' || true)
  echo "the hostile grids written: ${written:-none}"
  echo "requests for the hostile grid: $(grep -c 'GET /img/grids/501\.' "$work/$name/server.log" || true)"
  echo "standard output's last lines:"
  tail -n 4 "$work/$name/stdout.txt" | sed 's/^/    /'
  # A run ended by force may have left its last line unfinished.
  [ -z "$(tail -c 1 "$work/$name/stdout.txt")" ] || echo " (unfinished)"
  # The scans this build does not know are named on every run.
  grep -v '^Could not load platform ' "$work/$name/stderr.txt" > "$work/$name/stderr-rest.txt" || true
  if [ -s "$work/$name/stderr-rest.txt" ]; then
    echo "standard error's last lines:"
    tail -n 3 "$work/$name/stderr-rest.txt" | cut -c1-300 | sed 's/^/    /'
  fi
  case $outcome in
    status*) echo "bound: ends within 20 s: $(held "$wall" 20)" ;;
    *) echo "bound: ends within 20 s: NOT HELD (did not end by itself)" ;;
  esac
  echo "bound: peak under 500 MB: $(held "$peak" 499)"
  echo "bound: the other images arrive: $([ -z "$missing" ] && echo held || echo "NOT HELD")"
done
echo
echo "hostile-import: load average $(cut -d' ' -f1-3 /proc/loadavg) after the runs"

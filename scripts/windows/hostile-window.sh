#!/bin/bash
# Records kelpo.exe's Images page under Wine as a user meets it while a
# SteamGridDB stand-in on loopback (steamgriddb-standin.py) lists hostile
# pictures for one game and ordinary ones after them: the Windows
# counterpart of scripts/hostile-window.sh. The window (1024x768) opens on
# an Xvfb server of its own with a private WINEPREFIX (wine-session.sh)
# holding one Steam user with the shortcut "Gravity Quest" and a
# configuration with an API key. xdotool clicks as a user would: Images, the
# game, its first kind (Hero); the CPU and memory of the prefix's Wine
# processes are sampled every 100 ms (prefix-usage.py).
#
# Usage: scripts/windows/hostile-window.sh [-p path/to/kelpo.exe] [--earlier | --counted] [HOSTILE_FILE...]
# (default build-windows/src/main/kelpo.exe; run it pinned, e.g. under
# taskset -c 6,7). Three listings; the default is the newest.
#
# By default the hostile files are followed by one ordinary still, a red
# PNG the script makes, whose thumbnail the stand-in answers
# KELPO_STILL_DELAY seconds (default 3) after it is asked for. Without
# files the hostile ones are written by build/bench/picture-cost-cases
# (KELPO_CASES_PROGRAM to name another): files that hide chunks and frames
# inside a frame's payload, after its image: four animated WebPs of 64 MB
# whose one 1x1 frame holds 8.4 million empty unknown chunks, and four
# animated WebPs of two 1x1 frames whose first holds a whole 2048x512 frame
# of 65,536 groups of prefix codes with libwebp's largest tables. With
# --counted (the same steps and bounds) they are four animated WebPs of
# 64 MB holding 8.4 million empty unknown chunks, four animated WebPs of
# 1600x50 whose 800 frames each name 5,200 prefix code groups, and four
# GIFs of 225x290 with 257 one-pixel frames. 2 s after the listing the list is
# scrolled to its end (a wheel notch every 300 ms) and the still is looked
# for every 0.5 s; 25 s after the scroll began the list is scrolled back,
# 3 s later Settings is clicked, 2 s after its answer Alt+F4 closes the
# window. Bounds: kelpo.exe's peak under 1 GB; the still drawn within 20 s
# of its thumbnail being asked for (the page asks once it is on screen);
# the click answered within 3 s; the CPU last over 25 % of a core within
# 20 s of the scroll (apart from what animations on screen need); closing
# within 2 s.
#
# With --earlier the hostile files are followed by two ordinary pictures, a
# red PNG and a green JPEG; without files they are six GIFs of 225x290 with
# 1,000 one-pixel frames each and a 4 MB SVG whose one element holds many
# attributes before its many dash patterns (KELPO_WITH_WEBP=1 adds four
# lossless WebPs naming 65,536 prefix code groups). Settings is clicked as
# soon as both ordinary thumbnails show or KELPO_CLICK_AT seconds (default
# 2) after the listing, whichever comes first (so the click lands while the
# candidates load), and Images again 5 s later; the window stays open until
# 25 s after the listing, the list is scrolled to its end, then Alt+F4
# closes it. Bounds: kelpo.exe under 1 GB, the click answered within 2 s,
# the CPU last over 25 % within 20 s of the listing, closing within 2 s.
#
# The hostile SVG drawings come from `build/tools/kelpo-picture-costs cases
# <folder>`. Screenshots go to $KELPO_SCREENSHOTS (default
# build-windows/screenshots/) as hostile-*.png: overview (the game's
# kinds), early (the first look at the listing), then for the earlier
# listing ordinary-shown, settings-first (the first frame with the Settings
# page), settings-menu-stale (only when the side menu still showed Images
# as chosen 3 s later), settings (after the pointer left the menu),
# back-on-images, at-15s, at-25s, at-25s-scrolled (the list's end); for the
# newer one last-still-drawn, at-10s-after-scroll, at-25s-after-scroll,
# back-at-the-top, settings-first.
#
# Prints the load average before and after, the events in seconds after the
# stand-in served the listing, the requests for pictures, the CPU share of
# kelpo.exe and its drawing children second by second, when it was last over
# 25 % of a core, the idle CPU in the last 5 s before the list's end (or
# the scroll back), when the Settings page and the side menu's choice were
# drawn after the click, how many drawing children ran at the click and
# after it, the peak memory (kelpo.exe, its children, both, and with the
# prefix's other Wine processes), the time from Alt+F4 to kelpo.exe's end
# and its status; then each figure against its bound. A record, not a test:
# it asserts no time. Exits non-zero when it cannot make the record (no
# window, no listing asked for) or when the record shows a fault: the
# ordinary thumbnails (or the last still) never show, the click on Settings
# is not answered within 20 s, kelpo.exe ends before Alt+F4, it has not
# ended 60 s after Alt+F4, or it ends with a status other than 0.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
source scripts/windows/wine-session.sh
session_name="hostile-window"
program=$repo/build-windows/src/main/kelpo.exe
earlier="" counted=""
while [ $# -gt 0 ]; do
  case $1 in
    -p) program=$2; shift 2 ;;
    --earlier) earlier=1; shift ;;
    --counted) counted=1; shift ;;
    -*) exit 2 ;;
    *) break ;;
  esac
done
still_delay=${KELPO_STILL_DELAY:-3}
cases_folder=""
if [ $# -eq 0 ]; then
  cases_program=${KELPO_CASES_PROGRAM:-$repo/build/bench/picture-cost-cases}
  [ -x "$cases_program" ] || { echo "hostile-window: no files given and no $cases_program to write them" >&2; exit 2; }
  cases_folder=$(mktemp -d /tmp/kelpo-hostile-cases.XXXXXX)
  "$cases_program" "$cases_folder" > /dev/null
  if [ -n "$earlier" ]; then
    set -- "$cases_folder"/gif-1000-frames-x6/*.gif "$cases_folder/svg-dashes-last-4m.svg"
    [ -z "${KELPO_WITH_WEBP:-}" ] || set -- "$@" "$cases_folder"/webp-huffman-groups-x4/*.webp
  elif [ -n "$counted" ]; then
    set -- "$cases_folder"/webp-chunks-x4/*.webp "$cases_folder"/webp-800-frames-5200-groups-x4/*.webp \
      "$cases_folder"/gif-257-frames-x4/*.gif
  else
    set -- "$cases_folder"/webp-frame-chunks-x4/*.webp "$cases_folder"/webp-nested-frame-x4/*.webp
  fi
fi
need_tools Xvfb xdotool xwd xwdtopnm pnmtopng pnmtojpeg ppmmake ppmhist pamcut pnmtoplainpnm python3
[ -f "$program" ] || fail "no program at $program"
program=$(realpath "$program")
files=()
for file in "$@"; do
  [ -f "$file" ] || fail "no file $file"
  files+=("$(realpath "$file")")
done
shots=${KELPO_SCREENSHOTS:-$repo/build-windows/screenshots}
mkdir -p "$shots"
rm -f "$shots"/hostile-*.png
here=$repo/scripts/windows
size=1024x768
echo "hostile-window: load average $(cut -d ' ' -f 1-3 /proc/loadavg) before the run"

wine_session_begin hostile-window
start_xvfb "$size"
wine_prefix
steam=$program_files/Steam
mkdir -p "$steam/userdata/12345678/config/cloudstorage"
echo '[]' > "$steam/userdata/12345678/config/cloudstorage/cloud-storage-namespace-1.json"
{
  printf '\000shortcuts\000'
  steam_shortcut 0 '\001\000\000\200' "Gravity Quest" ""
  printf '\010\010'
} > "$steam/userdata/12345678/config/shortcuts.vdf"
kelpo_config $'enabled = true\nauth_key = "key"'

# The ordinary pictures, listed after the hostile ones: solid colours the
# screenshots can be searched for.
red="230 30 40"
green="40 200 60"
ppmmake rgb:e6/1e/28 200 300 | pnmtopng > "$work/red.png"
ppmmake rgb:28/c8/3c 200 300 | pnmtojpeg > "$work/green.jpg"

# Everything that waits below is bounded: the stand-in and the sampler stop
# by themselves well after the longest run.
ordinary=("$work/red.png" "$work/green.jpg")
[ -n "$earlier" ] || ordinary=("--delay=$still_delay" "$work/red.png")
python3 "$here/steamgriddb-standin.py" 300 "${files[@]}" "${ordinary[@]}" \
  > "$work/port" 2> "$work/server.log" &
session_helpers+=($!)
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
[ -s "$work/port" ] || fail "the stand-in gave no port within 10 s: $(cat "$work/server.log")"
port=$(cat "$work/port")
# The stand-in has read every file before it gave its port.
[ -z "$cases_folder" ] || rm -rf "$cases_folder"
python3 "$here/prefix-usage.py" sample "$WINEPREFIX" "$work/stop" 300 > "$work/samples.txt" &
session_helpers+=($!)

export KELPO_STEAMGRIDDB_URL=http://127.0.0.1:$port KELPO_STEAM_CDN_URL=http://127.0.0.1:$port
start_program "$program"
problems=()
event() { printf '%s %s\n' "$(date +%s.%N)" "$*" >> "$work/events.txt"; }
wait_for_window
event "window mapped"

# keep CAPTURE NAME: a capture kept as $shots/hostile-NAME.png.
keep() {
  pnmtopng < "$work/$1.ppm" > "$shots/hostile-$2.png" 2> /dev/null || fail "pnmtopng could not write hostile-$2.png"
}
# shows CAPTURE "R G B": whether a capture holds at least 1,000 pixels
# within 8 of a colour (a JPEG's solid colour comes back a step or two off).
shows() {
  ppmhist -noheader < "$work/$1.ppm" | awk -v colour="$2" '
    function near(x, y) { return x - y <= 8 && y - x <= 8 }
    BEGIN { split(colour, c, " ") }
    near($1, c[1]) && near($2, c[2]) && near($3, c[3]) { n += $5 }
    END { exit n < 1000 }'
}
# Whether a number of seconds has passed since a Unix time.
past() {
  awk -v since="$1" -v s="$2" -v now="$(date +%s.%N)" 'BEGIN { exit !(now >= since + s) }'
}
# wait_for_pixel X Y COLOUR: waits until a pixel of the window has a
# colour, looking every 0.2 s for at most 30 s.
wait_for_pixel() {
  local since
  since=$(date +%s.%N)
  until past "$since" 30; do
    capture wait
    [ "$(pixel wait "$1" "$2")" = "$3" ] && return 0
    sleep 0.2
  done
  return 1
}
# A click as a user makes it: the pointer moves first, so the toolkit knows
# where it is before the button goes down.
click() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.2
  xdotool click 1
}
# The pointer away from everything, so nothing shows a hover.
away() {
  xdotool mousemove --window "$window" 1010 750
}
requested() {
  grep -q "$1" "$work/server.log"
}

# Window coordinates: the side menu's entries 30 pixels apart from "Import
# Games" at y 151 ("Images" 181, "Settings" 211); the Images page's first
# tile, and on the game's page its first kind, framed in the box colour.
background="13 43 69"
box="32 60 86"
sleep 3
click 60 181
event "click on Images"
sleep 0.3
away
wait_for_pixel 224 94 "$box" || fail "no game tile on the Images page within 30 s"
click 274 94
event "click on the game"
sleep 0.3
away
wait_for_pixel 224 300 "$box" || fail "the game's kinds did not show within 30 s"
requested autocomplete || fail "the game was not searched for"
cp "$work/wait.ppm" "$work/overview.ppm"
keep overview overview
click 374 235
event "click on the first kind (Hero)"
sleep 0.3
away
for _ in $(seq 100); do
  requested 'GET /api/v2/heroes' && break
  sleep 0.1
done
listed=$(awk '/GET \/api\/v2\/heroes/ { print $1; exit }' "$work/server.log")
[ -n "$listed" ] || fail "no listing asked for within 10 s of the click"

# How many pixels of a capture's rectangle (x y width height) have exactly
# a colour.
count_in() {
  pamcut -left "$2" -top "$3" -width "$4" -height "$5" "$work/$1.ppm" | ppmhist -noheader |
    awk -v r="$6" -v g="$7" -v b="$8" '$1 == r && $2 == g && $3 == b { n += $5 } END { print n + 0 }'
}
# The Settings page is drawn: its heading in the text colour at the top of
# the central panel (where the listing has only the small "Back"), and the
# save button at its foot.
settings_drawn() {
  [ "$(count_in "$1" 224 10 100 24 255 212 163)" -ge 50 ] && [ "$(count_in "$1" 226 730 30 26 255 170 94)" -ge 50 ]
}
# A click on Settings, the pointer already resting on it, and two moments
# after it: the first frame with the Settings page, and the first in which
# the side menu no longer shows Images as the chosen entry (the pointer
# rests on Settings, which shows it hovered). Neither is waited for longer
# than 20 s after the click. Sets clicked, answered and menu.
click_settings() {
  xdotool click 1
  clicked=$(date +%s.%N)
  event "click on Settings"
  answered=""
  menu=""
  until past "$clicked" 20; do
    capture settings
    now=$(date +%s.%N)
    if [ -z "$answered" ] && settings_drawn settings; then
      answered=$now
      event "Settings page drawn"
      keep settings settings-first
    fi
    if [ -z "$menu" ] && [ "$(pixel settings 150 181)" = "$background" ]; then
      menu=$now
      event "side menu shows Settings as the chosen entry"
    fi
    [ -n "$answered" ] && [ -n "$menu" ] && break
    # The menu is given 3 s after the page was drawn, with no input meanwhile.
    [ -n "$answered" ] && past "$answered" 3 && break
    sleep 0.05
  done
  [ -n "$answered" ] || { event "Settings page NOT drawn"; problems+=("the click on Settings was not answered within 20 s"); }
  if [ -z "$menu" ]; then
    event "side menu still shows Images as chosen (no frame since, until the pointer moves)"
    keep settings settings-menu-stale
  fi
}
# Waits until a number of seconds after the listing.
wait_until() {
  until past "$listed" "$1"; do sleep 0.2; done
}
# The wheel over the candidates, 15 notches 300 ms apart, in the
# background: 5 scrolls down, 4 up. Then the pointer goes away, so no
# candidate shows a hover.
wheel() {
  xdotool mousemove --window "$window" 600 400
  (
    for _ in $(seq 15); do xdotool click "$1"; sleep 0.3; done
    xdotool mousemove --window "$window" 1010 750
  ) &
  wheel_pid=$!
}

if [ -n "$earlier" ]; then
  # Both ordinary thumbnails, looked for every 0.2 s until KELPO_CLICK_AT
  # seconds after the listing, with the pointer already resting on
  # Settings, so the click follows at once.
  xdotool mousemove --window "$window" 60 211
  shown=""
  looks=0
  click_at=${KELPO_CLICK_AT:-2}
  until past "$listed" "$click_at"; do
    capture candidates
    looks=$((looks + 1))
    [ "$looks" -ne 1 ] || keep candidates early
    if shows candidates "$red" && shows candidates "$green"; then
      shown=1
      break
    fi
    sleep 0.2
  done
  if [ -n "$shown" ]; then
    event "ordinary thumbnails shown"
    keep candidates ordinary-shown
  else
    event "ordinary thumbnails not shown yet, $click_at s after the listing"
  fi
  # Settings, while the hostile drawings run.
  click_settings
  away
  sleep 1
  capture settings
  keep settings settings
  sleep 4
  click 60 181
  event "click on Images again"
  sleep 0.3
  away
  sleep 1
  capture back
  keep back back-on-images

  wait_until 15
  capture at15
  keep at15 at-15s
  event "screenshot at 15 s"
  idle_from=$(awk -v l="$listed" 'BEGIN { printf "%.3f", l + 20 }')
  wait_until 25
  idle_to=$(date +%s.%N)
  capture at25
  keep at25 at-25s
  event "screenshot at 25 s"
  # The end of the list, where the ordinary thumbnails stand when many
  # hostile ones come before them.
  xdotool mousemove --window "$window" 600 400
  for _ in $(seq 15); do xdotool click 5; sleep 0.1; done
  away
  sleep 1
  capture scrolled
  keep scrolled at-25s-scrolled

  # Whether the ordinary thumbnails showed at all, when not before the click.
  if [ -z "$shown" ]; then
    for capture_name in back at15 at25 scrolled; do
      if shows "$capture_name" "$red" && shows "$capture_name" "$green"; then
        shown=$capture_name
        event "ordinary thumbnails seen in the capture $capture_name"
        break
      fi
    done
    [ -n "$shown" ] || problems+=("the ordinary thumbnails did not show")
  fi
else
  # At 2 s the list is scrolled to its end; the last still is looked for
  # every 0.5 s until 25 s after the scroll began, then the list is
  # scrolled back and 3 s later Settings is clicked.
  capture early
  keep early early
  wait_until 2
  scrolled=$(date +%s.%N)
  event "scrolling to the list's end"
  wheel 5
  still=""
  until past "$scrolled" 25; do
    if [ -z "$still" ]; then
      capture candidates
      if shows candidates "$red"; then
        still=$(date +%s.%N)
        event "last still drawn"
        keep candidates last-still-drawn
      fi
    fi
    past "$scrolled" 10 && [ ! -e "$work/at-10s.ppm" ] && { capture at-10s; keep at-10s at-10s-after-scroll; }
    sleep 0.5
  done
  wait "$wheel_pid" 2> /dev/null || true
  idle_from=$(awk -v l="$scrolled" 'BEGIN { printf "%.3f", l + 20 }')
  idle_to=$(date +%s.%N)
  capture end
  keep end at-25s-after-scroll
  [ -n "$still" ] || { event "last still not drawn 25 s after the scroll began"; problems+=("the last still was not drawn"); }
  back=$(date +%s.%N)
  event "scrolling back to the top"
  wheel 4
  wait "$wheel_pid" 2> /dev/null || true
  until past "$back" 3; do sleep 0.1; done
  capture top
  keep top back-at-the-top
  xdotool mousemove --window "$window" 60 211
  sleep 0.2
  click_settings
  away
  sleep 2
fi

# Closing, timed from Alt+F4 until kelpo.exe has ended (bash collects its
# background children, so an ended one fails kill -0).
close_seconds="" close_status=""
if kill -0 "$kelpo_pid" 2> /dev/null; then
  event "kelpo.exe still running"
  timeout 5 xdotool windowfocus --sync "$window" 2> /dev/null || true  # no window manager: may never report
  close_asked=$(date +%s.%N)
  xdotool key --clearmodifiers alt+F4
  event "Alt+F4"
  close_status=running
  until past "$close_asked" 60; do
    if ! kill -0 "$kelpo_pid" 2> /dev/null; then
      close_status=0
      wait "$kelpo_pid" || close_status=$?
      break
    fi
    sleep 0.05
  done
  close_seconds=$(awk -v a="$close_asked" -v now="$(date +%s.%N)" 'BEGIN { printf "%.2f", now - a }')
  if [ "$close_status" = running ]; then
    event "kelpo.exe still running 60 s after Alt+F4 (ended by the clean-up)"
    problems+=("kelpo.exe had not ended 60 s after Alt+F4")
  else
    kelpo_pid=""
    event "kelpo.exe ended ${close_seconds} s after Alt+F4: status $close_status"
    [ "$close_status" = 0 ] || problems+=("kelpo.exe's status after Alt+F4: $close_status")
  fi
else
  event "kelpo.exe HAD ENDED"
  problems+=("kelpo.exe ended before Alt+F4")
fi
touch "$work/stop"
sleep 0.3

echo "hostile-window: load average $(cut -d ' ' -f 1-3 /proc/loadavg) after the run"
echo "events, seconds after the listing was served:"
awk -v l="$listed" '{ printf "  %+7.2f s  ", $1 - l; $1 = ""; print substr($0, 2) }' "$work/events.txt"
echo "requests for pictures, seconds after the listing (answered; \"asked\" when a delayed one was asked for):"
awk -v l="$listed" '/GET \/(thumb|img)\// { printf "  %+7.2f s  %s\n", $1 - l, $3 } / asked / { printf "  %+7.2f s  asked %s\n", $1 - l, $3 }' "$work/server.log"
[ -z "$answered" ] || awk -v c="$clicked" -v a="$answered" 'BEGIN { printf "the Settings page was drawn %.2f s after the click\n", a - c }'
if [ -n "$menu" ]; then
  awk -v c="$clicked" -v m="$menu" 'BEGIN { printf "the side menu showed Settings as chosen %.2f s after the click\n", m - c }'
else
  echo "the side menu still showed Images as chosen 3 s after the page was drawn (no frame until the pointer moved)"
fi
# The CPU is summed up from the listing (the earlier listing) or from the
# scroll to the list's end.
if [ -n "$earlier" ]; then
  busy_from=$listed busy_name="the listing" answer_bound=2
else
  busy_from=$scrolled busy_name="the scroll" answer_bound=3
fi
python3 "$here/prefix-usage.py" summary "$work/samples.txt" "$busy_from" "$clicked" "${answered:--}" "$idle_from" "$idle_to" \
  "$busy_name" | tee "$work/summary.txt"
# The figures against the bounds the window must keep to.
held() { if awk -v v="$1" -v b="$2" 'BEGIN { exit !(v <= b) }'; then echo held; else echo "NOT HELD"; fi; }
peak=$(awk '{ if ($2 > p) p = $2 } END { printf "%.0f", p / 1024 }' "$work/samples.txt")
echo "bound: kelpo.exe's peak ${peak} MB, under 1024 MB: $(held "$peak" 1023)"
if [ -z "$earlier" ]; then
  # The page asks for the still's thumbnail once it is on screen.
  asked=$(awk '/ asked \/thumb\// { print $1; exit }' "$work/server.log")
  if [ -n "$still" ] && [ -n "$asked" ]; then
    drawn=$(awk -v a="$asked" -v d="$still" 'BEGIN { printf "%.2f", d - a }')
    awk -v s="$scrolled" -v d="$still" 'BEGIN { printf "the last still was drawn %.2f s after the scroll began\n", d - s }'
    echo "bound: the last still drawn ${drawn} s after it was asked for (on screen), within 20 s: $(held "$drawn" 20)"
  else
    echo "bound: the last still ${asked:+asked for but }not drawn within 25 s of the scroll: NOT HELD"
  fi
fi
if [ -n "$answered" ]; then
  answer=$(awk -v c="$clicked" -v a="$answered" 'BEGIN { printf "%.2f", a - c }')
  echo "bound: the click on Settings answered after ${answer} s, within $answer_bound s: $(held "$answer" "$answer_bound")"
else
  echo "bound: the click on Settings not answered within 20 s: NOT HELD"
fi
busy=$(sed -n "s/^CPU last over 25% of a core (1 s windows): \([0-9.]*\) s after $busy_name\$/\1/p" "$work/summary.txt")
echo "bound: CPU last over 25 % of a core ${busy:-never} s after $busy_name (up to 25 s), within 20 s: $(held "${busy:-0}" 20)"
if [ "$close_status" = running ]; then
  echo "bound: closing took more than 60 s (ended by force), at most 2 s: NOT HELD"
elif [ -n "$close_seconds" ]; then
  echo "bound: closing took ${close_seconds} s from Alt+F4 to kelpo.exe's end, at most 2 s: $(held "$close_seconds" 2)"
fi
echo "screenshots: $shots/hostile-*.png"
if [ "${#problems[@]}" -gt 0 ]; then
  printf 'hostile-window: %s\n' "${problems[@]}" >&2
  exit 1
fi

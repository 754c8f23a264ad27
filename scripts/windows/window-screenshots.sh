#!/bin/bash
# Opens kelpo.exe's window under Wine on an Xvfb server of its own (Mesa's
# software OpenGL) and saves screenshots of two pages as PNG files:
#   import-games.png  the page the window opens on
#   settings.png      after a click on the "Settings" menu entry
# then closes the window with Alt+F4.
#
# Usage: scripts/windows/window-screenshots.sh [path/to/kelpo.exe]
# (default build-windows/src/main/kelpo.exe). The PNG files go to
# $KELPO_SCREENSHOTS, default build-windows/screenshots/.
#
# The run gets a private WINEPREFIX with a Steam folder (one user), an Epic
# Games Launcher with six installed games named in Latin, Polish, Russian,
# Greek and Japanese, Noto Sans CJK among its fonts, and Kelpo's configuration
# under the prefix's APPDATA. Exits non-zero when no window titled "Kelpo"
# appears, when a screenshot lacks the window's background colour or shows
# a single colour, when the click on "Settings" does not make it the chosen
# page, or when the program does not end with status 0 after Alt+F4. Xvfb,
# Wine and every process they started are ended on every way out.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
program=$(realpath "${1:-$repo/build-windows/src/main/kelpo.exe}")
shots=${KELPO_SCREENSHOTS:-$repo/build-windows/screenshots}
wine=${KELPO_WINE:-/usr/lib/wine/wine64}
wineserver=${KELPO_WINESERVER:-/usr/lib/wine/wineserver}
for tool in Xvfb xdotool xwd xwdtopnm pnmtopng ppmhist pamcut pnmtoplainpnm; do
  command -v "$tool" > /dev/null || { echo "window-screenshots: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -f "$program" ] || { echo "window-screenshots: no program at $program" >&2; exit 1; }
mkdir -p "$shots"
rm -f "$shots/import-games.png" "$shots/settings.png"

work=$(mktemp -d /tmp/kelpo-window.XXXXXX)
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LIBGL_ALWAYS_SOFTWARE=1
unset WAYLAND_DISPLAY
xvfb_pid=""
kelpo_pid=""
cleanup() {
  status=$?
  set +e
  [ -n "$kelpo_pid" ] && kill "$kelpo_pid" 2> /dev/null
  # Ends every Wine process of this prefix, and waits for the server to go.
  [ -d "$WINEPREFIX" ] && "$wineserver" -k 2> /dev/null
  [ -d "$WINEPREFIX" ] && "$wineserver" -w 2> /dev/null
  [ -n "$kelpo_pid" ] && wait "$kelpo_pid" 2> /dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "window-screenshots: $*" >&2
  [ -s "$work/kelpo.log" ] && { echo "window-screenshots: the program's output:" >&2; tr -d '\r' < "$work/kelpo.log" >&2; }
  exit 1
}

# Xvfb picks a free display and writes its number to the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2> /dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display within 10 s"
export DISPLAY=":$(head -n 1 "$work/display")"
echo "window-screenshots: Xvfb on $DISPLAY"

# wineboot exits non-zero for the missing 32-bit rundll32: the prefix is
# judged by its system folder instead.
"$wine" wineboot -i > "$work/wineboot.log" 2>&1 || true
[ -d "$WINEPREFIX/drive_c/windows/system32" ] || fail "no Wine prefix: $(cat "$work/wineboot.log")"
"$wineserver" -p 2> /dev/null || true

# The Windows folder a variable names, as a path on this disk.
wine_folder() {
  local text
  text=$("$wine" cmd /c echo "%$1%" < /dev/null 2> /dev/null | tr -d '\r')
  "$wine" winepath -u "$text" < /dev/null 2> /dev/null | tr -d '\r'
}
appdata=$(wine_folder APPDATA)
programs=$(wine_folder 'PROGRAMFILES(X86)')
[ -d "$appdata" ] && [ -d "$programs" ] || fail "no APPDATA ($appdata) or Program Files ($programs) in the prefix"

# The fixture: Steam with user 12345678, the Epic Games Launcher with one
# game, and a configuration with every other source off and no artwork
# service (the run never goes to the network).
steam=$programs/Steam
mkdir -p "$steam/userdata/12345678/config/cloudstorage"
echo '[]' > "$steam/userdata/12345678/config/cloudstorage/cloud-storage-namespace-1.json"
mkdir -p "$programs/Epic Games/Launcher/Portal/Binaries/Win64"
: > "$programs/Epic Games/Launcher/Portal/Binaries/Win64/EpicGamesLauncher.exe"
manifests=$WINEPREFIX/drive_c/ProgramData/Epic/EpicGamesLauncher/Data/Manifests
mkdir -p "$manifests"
# Games named in several scripts: the page must draw each name as written.
n=0
for name in "Sample Quest" "Ōkami HD" "Wiedźmin 3: Dziki Gon" "Ведьмак 3: Дикая Охота" \
            "Η Οδύσσεια του Ομήρου" "大神 絶景版"; do
  n=$((n + 1))
  cat > "$manifests/Game$n.item" << EOF
{"FormatVersion": 0, "DisplayName": "$name", "AppName": "Game$n",
 "CatalogNamespace": "demo", "CatalogItemId": "000$n",
 "InstallLocation": "C:\\\\Games\\\\Game $n", "LaunchExecutable": "Game$n.exe",
 "ManifestLocation": "C:\\\\ProgramData\\\\Epic\\\\EpicGamesLauncher\\\\Data\\\\Manifests", "bIsManaged": false}
EOF
done
# Wine has no font with Japanese: the test machine's Noto Sans CJK
# (fonts-noto-cjk) goes where a user would install it.
cjk=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
[ -f "$cjk" ] || fail "no $cjk (scripts/install-deps.sh installs fonts-noto-cjk)"
cp "$cjk" "$WINEPREFIX/drive_c/windows/Fonts/"
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Epic Games\EpicGamesLauncher]' \
  '"AppDataPath"="C:\\ProgramData\\Epic\\EpicGamesLauncher\\Data\\"' '' \
  '[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\com.epicgames.launcher\shell\open\command]' \
  '@="\"C:\\Program Files (x86)\\Epic Games\\Launcher\\Portal\\Binaries\\Win64\\EpicGamesLauncher.exe\" %1"' \
  > "$work/epic.reg"
"$wine" regedit /S "Z:$work/epic.reg" < /dev/null > /dev/null 2>&1 || fail "regedit could not import the Epic keys"
mkdir -p "$appdata/kelpo"
{
  printf 'config_version = 1\n\n[steamgrid_db]\nenabled = false\n\n[steam]\n'
  printf 'location = "C:\\\\Program Files (x86)\\\\Steam"\n'
  for code in amazon gog itch origin uplay gamepass; do printf '\n[%s]\nenabled = false\n' "$code"; done
  printf '\n[playnite]\nenabled = false\ninstalled_only = true\nuse_portalbe_version = false\nportable_launcher_path = ""\n'
  printf '\n[standalone]\nenabled = false\nscan_directories = []\nselected_executables = []\n'
  printf '\n[epic_games]\nenabled = true\nsafe_launch = []\n'
} > "$appdata/kelpo/config.toml"

echo "window-screenshots: starting $program"
"$wine" "$program" < /dev/null > "$work/kelpo.log" 2>&1 &
kelpo_pid=$!

# The window, once mapped (a bounded wait: Wine, GL set-up and the first frame).
window=""
for _ in $(seq 120); do
  window=$(xdotool search --onlyvisible --name '^Kelpo$' 2> /dev/null | head -n 1) || true
  [ -n "$window" ] && break
  kill -0 "$kelpo_pid" 2> /dev/null || { kelpo_pid=""; fail "kelpo.exe ended before its window appeared"; }
  sleep 0.5
done
[ -n "$window" ] || fail "no window titled \"Kelpo\" within 60 s"
echo "window-screenshots: window $window is mapped"

# The window's pixels as PNG, checked to show the window's background
# (13 43 69) and more than one colour.
shoot() {
  local name=$1
  xwd -silent -id "$window" > "$work/$name.xwd" || fail "xwd could not read the window for $name"
  xwdtopnm < "$work/$name.xwd" 2> /dev/null > "$work/$name.ppm" || fail "xwdtopnm could not read $name.xwd"
  pnmtopng < "$work/$name.ppm" > "$shots/$name.png" 2> /dev/null || fail "pnmtopng could not write $name.png"
  ppmhist -noheader < "$work/$name.ppm" > "$work/$name.hist"
  [ "$(wc -l < "$work/$name.hist")" -gt 1 ] || fail "$shots/$name.png is a single colour"
  awk '$1 == 13 && $2 == 43 && $3 == 69 { found = 1 } END { exit !found }' "$work/$name.hist" ||
    fail "$shots/$name.png lacks the window's background colour"
  echo "window-screenshots: saved $shots/$name.png"
}

# Frames are drawn on input and while scans run: a few seconds let the Epic
# scan finish and the page settle.
sleep 3
shoot import-games

# One pixel of a screenshot as "R G B".
pixel() {
  pamcut -left "$2" -top "$3" -width 1 -height 1 "$work/$1.ppm" | pnmtoplainpnm | tail -n 1 | xargs
}
# The "Settings" entry of the side menu, in window coordinates: the menu's
# rows are 30 pixels apart, "Import Games" (the chosen page) from y 137 to
# 166 and "Settings" below it. The pointer moves
# first, so the toolkit knows where it is before the button goes down, and
# leaves afterwards, so the entries show their chosen colour, not a hover.
chosen=$(pixel import-games 150 151)
[ "$chosen" != "13 43 69" ] || fail "the Import Games entry is not shown as the chosen page"
xdotool mousemove --window "$window" 60 179
sleep 0.5
xdotool click 1
sleep 0.5
xdotool mousemove --window "$window" 600 500
sleep 2
shoot settings
[ "$(pixel settings 150 179)" = "$chosen" ] && [ "$(pixel settings 150 151)" = "13 43 69" ] ||
  fail "the click on \"Settings\" did not make it the chosen page (see $shots/settings.png)"

# Alt+F4 as a user presses it: Windows turns it into a close of the window.
timeout 5 xdotool windowfocus --sync "$window" 2> /dev/null || true  # no window manager: may never report
xdotool key --clearmodifiers alt+F4
for _ in $(seq 40); do
  kill -0 "$kelpo_pid" 2> /dev/null || break
  sleep 0.25
done
if kill -0 "$kelpo_pid" 2> /dev/null; then
  fail "kelpo.exe still runs 10 s after Alt+F4"
fi
status=0
wait "$kelpo_pid" || status=$?
kelpo_pid=""
[ "$status" -eq 0 ] || fail "kelpo.exe ended with status $status after its window was closed"
echo "window-screenshots: the window closed and kelpo.exe ended with status 0"

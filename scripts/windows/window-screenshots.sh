#!/bin/bash
# Opens kelpo.exe's window under Wine on an Xvfb server of its own (Mesa's
# software OpenGL), once at each window size (640x500, the smallest, and
# 1024x768, the preferred; the screen is sized so the window opens at it),
# and saves screenshots of its pages as PNG files, SIZE being the size:
#   import-games-SIZE.png   the page the window opens on: long game names
#   settings-SIZE.png       after a click on "Settings": the sentence with the
#                           SteamGridDB link
#   backup-SIZE.png         after a click on "Backup"
#   last-restored-SIZE.png  after a click on the backup: "Last restored"
#   disconnect-SIZE.png     after a click on "Disconnect": long names under
#                           each user's path
#   standalone-SIZE.png     "Settings" scrolled to its end: the Standalone
#                           panel with a folder, its "Remove" and "Add folder"
#                           beside their fields
#   images-download-all-SIZE.png  after a click on "Images" and on
#                           "Download images for all games": how the run
#                           ended, and in red each download that failed
#   import-after-images-SIZE.png  Import Games after that run: no word of an
#                           import, since none ran
#   failed-pick-SIZE.png    Images again: the first shortcut, its Hero, and
#                           a click on the first candidate, whose download
#                           fails: the reason in red, in view
#   import-failures-SIZE.png      after a click on "Import" on Import Games:
#                           "Done importing games" and, in red under it, the
#                           import's failures in a user's words (artwork the
#                           stand-in server lost, collections not written)
#   import-failures-end-SIZE.png  the same, the failures scrolled to their end
# then closes the window with Alt+F4. At 640x500 it opens the window once
# more and drives it by keys alone (xdotool; the pointer rests off the window
# and never clicks), each step's screenshot showing the focus's frame:
#   keys-start-SIZE.png        no frame before a key
#   keys-first-game-SIZE.png   Down: the first game (with an emoji) in focus
#   keys-emoji-open-SIZE.png   F2: its name field
#   keys-emoji-kept-SIZE.png   Enter: nothing written; after the import its
#                              shortcut keeps its name and app id
#   keys-unticked-SIZE.png, keys-ticked-SIZE.png  Down, Space, then Enter
#   keys-rename-typed-SIZE.png F2 and a name in four scripts, typed
#   keys-renamed-SIZE.png      Enter: the name kept, the focus back on it
#   keys-settings-SIZE.png     Ctrl+Tab, Down to "Settings", Space
#   keys-back-SIZE.png         Up to "Import Games", Enter
#   keys-import-button-SIZE.png  Down to the import button
#   keys-imported-SIZE.png     Enter: "Done importing games" and the failures
#   keys-page-NAME-SIZE.png    each page opened from the menu by its arrows and
#                              Enter, then Ctrl+Tab and Tab: a control of the
#                              page framed
#   keys-picture-N-SIZE.png    Tab on through the Images page until a game's
#                              picture shows its name
# Look at them after a change of the window's drawing.
#
# Usage: scripts/windows/window-screenshots.sh [path/to/kelpo.exe]
# (default build-windows/src/main/kelpo.exe). The PNG files go to
# $KELPO_SCREENSHOTS, default build-windows/screenshots/.
#
# Each run gets a private WINEPREFIX with a Steam folder (two users with
# shortcuts Kelpo made, some with long names, and a backup of one), an Epic
# Games Launcher with games named in Latin, Polish, Russian, Greek and
# Japanese, some long and one with an emoji, Noto Sans CJK among its fonts,
# and Kelpo's configuration under the prefix's APPDATA. Exits non-zero when
# no window titled "Kelpo" appears, when it is not of the size asked for,
# when a screenshot lacks the window's background colour or shows a single
# colour, when a click on a menu entry does not make it the chosen page, or
# when the program does not end with status 0 after Alt+F4, when the
# import moves the menu or the import button or shows no failure in red,
# when "Download images for all games" or a failed pick shows no failure in
# red on the Images page, or when Import Games tells of an import after it.
# Xvfb, Wine, the stand-in server and every process they started are ended
# on every way out.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
source scripts/windows/wine-session.sh
session_name="window-screenshots"
need_tools Xvfb xdotool xwd xwdtopnm pnmtopng ppmhist pamcut pamfile pnmtoplainpnm ppmmake python3
program=$(realpath "${1:-$repo/build-windows/src/main/kelpo.exe}")
shots=${KELPO_SCREENSHOTS:-$repo/build-windows/screenshots}
[ -f "$program" ] || fail "no program at $program"
mkdir -p "$shots"

# One whole run per size, each with its own prefix and X server.
size=${KELPO_WINDOW_SIZE:-}
if [ -z "$size" ]; then
  for size in 640x500 1024x768; do
    KELPO_WINDOW_SIZE=$size "$0" "$program"
  done
  exit 0
fi
rm -f "$shots"/*-"$size".png

wine_session_begin window-screenshots
start_xvfb "$size"
echo "window-screenshots: Xvfb on $DISPLAY, a window of $size"
wine_prefix

# The fixture: Steam with users 12345678 and 1234567890, the Epic Games
# Launcher with its games, the standalone source with one folder, and a
# configuration with every other source off and image downloads from a
# SteamGridDB stand-in on loopback that lists images it does not have.
steam=$program_files/Steam
mkdir -p "$steam/userdata/12345678/config/cloudstorage" "$steam/userdata/1234567890/config"
echo '[]' > "$steam/userdata/12345678/config/cloudstorage/cloud-storage-namespace-1.json"
long_name="The Elder Scrolls V: Skyrim Special Edition - Anniversary Upgrade with every Creation Club item"
long_cyrillic="Ведьмак 3: Дикая Охота - Издание Игра года с дополнениями Каменные сердца и Кровь и вино"
emoji_name="Party Pack 🎮 Deluxe"
{
  printf '\000shortcuts\000'
  steam_shortcut 0 '\001\000\000\200' "Solitaire" ""
  steam_shortcut 1 '\002\000\000\200' "$long_name" kelpo
  steam_shortcut 2 '\003\000\000\200' "$long_cyrillic" kelpo
  steam_shortcut 3 '\004\000\000\200' "$emoji_name" kelpo
  steam_shortcut 4 '\005\000\000\200' "Sample Quest" kelpo
  printf '\010\010'
} > "$steam/userdata/12345678/config/shortcuts.vdf"
{
  printf '\000shortcuts\000'
  steam_shortcut 0 '\005\000\000\200' "Sample Quest" kelpo
  printf '\010\010'
} > "$steam/userdata/1234567890/config/shortcuts.vdf"
mkdir -p "$program_files/Epic Games/Launcher/Portal/Binaries/Win64"
: > "$program_files/Epic Games/Launcher/Portal/Binaries/Win64/EpicGamesLauncher.exe"
manifests=$WINEPREFIX/drive_c/ProgramData/Epic/EpicGamesLauncher/Data/Manifests
mkdir -p "$manifests"
# Games named in several scripts: the page must draw each name as written.
n=0
for name in "Sample Quest" "Ōkami HD" "Wiedźmin 3: Dziki Gon" "Ведьмак 3: Дикая Охота" \
            "Η Οδύσσεια του Ομήρου" "大神 絶景版" "$long_name" "$long_cyrillic" "$emoji_name"; do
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
"${pinned[@]}" "$wine" regedit /S "Z:$work/epic.reg" < /dev/null > /dev/null 2>&1 || fail "regedit could not import the Epic keys"
mkdir -p "$appdata/kelpo/backup"
cp "$steam/userdata/12345678/config/shortcuts.vdf" "$appdata/kelpo/backup/12345678-2024-03-09-14-05-59-shortcuts.vdf"
kelpo_config 'enabled = true
auth_key = "stand-in-key"' epic_games
# The Standalone panel at its fullest: on, with a folder whose one
# candidate (an executable not named after its folder) has a long path.
# (kelpo_config writes the [standalone] table last.)
standalone=$WINEPREFIX/drive_c/Games/Standalone
mkdir -p "$standalone/A Game With A Rather Long Folder Name That Goes On And On/Binaries/Win64"
echo MZ > "$standalone/A Game With A Rather Long Folder Name That Goes On And On/Binaries/Win64/The Main Program Of The Game Shipping Build.exe"
sed -i '/^\[standalone\]$/,$d' "$appdata/kelpo/config.toml"
# Collections on: user 1234567890 has no cloud file and Steam's browser
# store is missing, so the import cannot write that user's collections.
sed -i '/^location = /a create_collections = true\noptimize_for_big_picture = false\nstop_steam = false\nstart_steam = false' \
  "$appdata/kelpo/config.toml"
printf '[standalone]\nenabled = true\nscan_directories = [%s]\nselected_executables = []\n' \
  "'C:\\Games\\Standalone'" >> "$appdata/kelpo/config.toml"
# Every listing names three images whose thumbnails the stand-in has and
# whose full images it does not: each download fails with a 404, and so does
# each pick on the Images page.
# The thumbnails are as large as the page shows candidates (225 wide): at
# 640x500 they stand in one column, past the bottom.
ppmmake rgb:28/50/e6 300 450 | pnmtopng > "$work/thumb.png" 2> /dev/null || fail "could not make the thumbnail"
thumb=thumb:$work/thumb.png
python3 scripts/windows/steamgriddb-standin.py 600 "$thumb" "$thumb" "$thumb" > "$work/standin.port" 2> "$work/standin.log" &
session_helpers+=($!)
for _ in $(seq 50); do [ -s "$work/standin.port" ] && break; sleep 0.1; done
[ -s "$work/standin.port" ] || fail "the SteamGridDB stand-in did not start: $(cat "$work/standin.log")"
export KELPO_STEAMGRIDDB_URL="http://127.0.0.1:$(head -n 1 "$work/standin.port")"

echo "window-screenshots: starting $program"
start_program "$program"
wait_for_window
echo "window-screenshots: window $window is mapped"

# The window's pixels as PNG, checked to be of the size asked for and to
# show the window's background (13 43 69) and more than one colour.
shoot() {
  local name=$1 file=$shots/$1-$size.png
  capture "$name"
  pnmtopng < "$work/$name.ppm" > "$file" 2> /dev/null || fail "pnmtopng could not write $file"
  pamfile "$work/$name.ppm" | grep -q " ${size%x*} by ${size#*x} " || fail "$file is not $size: $(pamfile "$work/$name.ppm")"
  ppmhist -noheader < "$work/$name.ppm" > "$work/$name.hist"
  [ "$(wc -l < "$work/$name.hist")" -gt 1 ] || fail "$file is a single colour"
  awk '$1 == 13 && $2 == 43 && $3 == 69 { found = 1 } END { exit !found }' "$work/$name.hist" ||
    fail "$file lacks the window's background colour"
  echo "window-screenshots: saved $file"
}

# A click at a point of the window. The pointer moves first, so the toolkit
# knows where it is before the button goes down, and leaves afterwards, so
# nothing shows a hover.
click() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.5
  xdotool click 1
  sleep 0.5
  xdotool mousemove --window "$window" "$((${size%x*} - 10))" "$((${size#*x} - 10))"
  sleep 2
}

# The side menu's entries, in window coordinates: 30 pixels apart, "Import
# Games" (the chosen page) from y 137 to 166, then "Images", "Settings",
# "Backup" and "Disconnect" (to y 286). The import button lies under them,
# its middle at y 344, and "Done importing games" under it.
menu_entry() {
  case $1 in
    import-games) echo 151 ;;
    images) echo 181 ;;
    settings) echo 211 ;;
    backup) echo 241 ;;
    disconnect) echo 271 ;;
  esac
}
import_button_y=344
# A click on a menu entry, and the screenshot of its page; the entry must be
# shown as the chosen page afterwards.
open_page() {
  local y
  y=$(menu_entry "$1")
  click 60 "$y"
  shoot "$1"
  [ "$(pixel "$1" 150 "$y")" = "$chosen" ] && [ "$(pixel "$1" 150 151)" = "13 43 69" ] ||
    fail "the click on \"$1\" did not make it the chosen page (see $shots/$1-$size.png)"
}

# The lowest row of the central panel (right of the 216-pixel side panel)
# with pixels in the text colour (255 212 163, give or take anti-aliasing).
lowest_text_row() {
  pnmtoplainpnm < "$work/$1.ppm" | awk '
    { for (i = 1; i <= NF; i++) {
        n++
        if (n == 2) width = $i
        if (n < 5) continue
        k = n - 5
        if (k % 3 == 0) { r = $i; continue }
        if (k % 3 == 1) { g = $i; continue }
        p = int(k / 3)
        if (p % width >= 220 && r >= 231 && g >= 188 && g <= 236 && $i >= 139 && $i <= 187) low = int(p / width)
    } }
    END { print low + 0 }'
}

# Frames are drawn on input and while scans run: a few seconds let the Epic
# scan finish and the page settle.
sleep 3
shoot import-games
chosen=$(pixel import-games 150 151)
[ "$chosen" != "13 43 69" ] || fail "the Import Games entry is not shown as the chosen page"
open_page settings
# The Settings page scrolled to its end: the Standalone panel.
xdotool mousemove --window "$window" "$((${size%x*} - 60))" 200
sleep 0.5
xdotool click --repeat 80 --delay 10 5
xdotool mousemove --window "$window" "$((${size%x*} - 10))" "$((${size#*x} - 10))"
sleep 2
shoot standalone
open_page backup
# The only backup is the lowest text on the page: a click on it restores it.
row=$(lowest_text_row backup)
[ "$row" -gt 0 ] || fail "no text on the Backup page (see $shots/backup-$size.png)"
click 300 "$((row - 6))"
shoot last-restored
# The restore put "Last restored" above the list and listed the backups it
# made first: the list's end moved down.
[ "$(lowest_text_row last-restored)" -gt "$row" ] ||
  fail "the click on the backup did not restore it (see $shots/last-restored-$size.png)"
open_page disconnect

# count_colour NAME LEFT TOP WIDTH HEIGHT "R G B": the pixels of exactly that
# colour in the rectangle of a capture.
count_colour() {
  pamcut -left "$2" -top "$3" -width "$4" -height "$5" "$work/$1.ppm" | ppmhist -noheader |
    awk -v rgb="$6" 'BEGIN { split(rgb, c, " ") } $1 == c[1] && $2 == c[2] && $3 == c[3] { n = $5 } END { print n + 0 }'
}
# Red (the error colour, give or take anti-aliasing) in a rectangle.
count_red() {
  pamcut -left "$2" -top "$3" -width "$4" -height "$5" "$work/$1.ppm" | ppmhist -noheader |
    awk '$1 >= 200 && $2 <= 60 && $3 <= 60 { n += $5 } END { print n + 0 }'
}
height=${size#*x}
width=${size%x*}
# The text colour in a rectangle, give or take anti-aliasing.
count_text() {
  pamcut -left "$2" -top "$3" -width "$4" -height "$5" "$work/$1.ppm" | ppmhist -noheader |
    awk '$1 >= 231 && $2 >= 188 && $2 <= 236 && $3 >= 139 && $3 <= 187 { n += $5 } END { print n + 0 }'
}
# "Finished getting images in" lines the program has printed so far.
finished_runs() { grep -c 'Finished getting images in' "$work/kelpo.log" 2> /dev/null || true; }
# Waits for one more artwork run to end than `$1`, then for the window to
# show it.
wait_for_run() {
  for _ in $(seq 60); do
    [ "$(finished_runs)" -gt "$1" ] && break
    sleep 1
  done
  sleep 3
}

# The Images page: "Download images for all games", the lowest text under
# the shortcuts, with every download failing.
click 60 "$(menu_entry images)"
capture images-grid
row=$(lowest_text_row images-grid)
[ "$row" -gt 0 ] || fail "no text on the Images page (see the images-grid capture)"
runs=$(finished_runs)
click 300 "$((row - 6))"
wait_for_run "$runs"
shoot images-download-all
# Import Games after it: nothing under the import button, where an import's
# "Done importing games" and its failures would be.
click 60 "$(menu_entry import-games)"
shoot import-after-images
# A failed pick: the first shortcut's overview, its Hero (the first kind),
# and the first of the Hero candidates, whose full image the stand-in lost.
click 60 "$(menu_entry images)"
click 274 130
click 330 200
sleep 2
click 330 300
sleep 2
shoot failed-pick
[ "$(count_red images-download-all 216 0 "$((width - 216))" "$height")" -gt 100 ] ||
  fail "no failure in red on the Images page after \"Download images for all games\" (see $shots/images-download-all-$size.png)"
[ "$(count_text import-after-images 0 400 216 "$((height - 400))")" -lt 20 ] &&
  [ "$(count_red import-after-images 0 290 216 "$((height - 290))")" -eq 0 ] ||
  fail "Import Games tells of an import after \"Download images for all games\" (see $shots/import-after-images-$size.png)"
[ "$(count_red failed-pick 216 0 "$((width - 216))" "$height")" -gt 100 ] ||
  fail "no failure in red in view after a failed pick (see $shots/failed-pick-$size.png)"

# The orange of the import button, in the panel's rows from the menu's end
# down: it must not move when the failures come or scroll.
button_pixels() { count_colour "$1" 0 290 216 "$((height - 290))" "255 170 94"; }
click 60 "$(menu_entry import-games)"
capture import-ready
orange=$(button_pixels import-ready)
[ "$orange" -gt 3000 ] && [ "$(pixel import-ready 150 151)" = "$chosen" ] ||
  fail "Import Games is not shown with its import button under the menu after a click on it"
# The import: Steam's files are written, every image download gets a 404,
# user 1234567890's collections cannot be written (Steam's store is missing).
runs=$(finished_runs)
click 108 "$import_button_y"
wait_for_run "$runs"
shoot import-failures
red=$(count_red import-failures 0 415 216 "$((height - 415))")
[ "$red" -gt 100 ] || fail "no failure in red under the import button (see $shots/import-failures-$size.png)"
[ "$(button_pixels import-failures)" = "$orange" ] ||
  fail "the import button moved when the failures came (see $shots/import-failures-$size.png)"
[ "$(pixel import-failures 150 151)" = "$chosen" ] ||
  fail "the menu moved when the failures came (see $shots/import-failures-$size.png)"
# The failures scroll in their own area: the wheel over it, far down.
xdotool mousemove --window "$window" 100 "$((height - 30))"
sleep 0.5
xdotool click --repeat 400 --delay 20 5
sleep 3
shoot import-failures-end
[ "$(button_pixels import-failures-end)" = "$orange" ] && [ "$(pixel import-failures-end 150 151)" = "$chosen" ] ||
  fail "the menu or the button moved as the failures scrolled (see $shots/import-failures-end-$size.png)"
close_window
[ "$close_status" != running ] || fail "kelpo.exe still runs 10 s after Alt+F4"
[ "$close_status" -eq 0 ] || fail "kelpo.exe ended with status $close_status after its window was closed"
echo "window-screenshots: the window closed and kelpo.exe ended with status 0"

# shortcut_app_id NAME: the app id of user 12345678's shortcut named NAME
# (its bytes exactly), empty when there is none.
shortcut_app_id() {
  python3 - "$steam/userdata/12345678/config/shortcuts.vdf" "$1" << 'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
name = b"\x01AppName\x00" + sys.argv[2].encode() + b"\x00"
at = data.find(name)
if at >= 0:
    field = data.rfind(b"\x02appid\x00", 0, at)
    print(struct.unpack_from("<I", data, field + 7)[0])
PY
}

# The window again, at the smallest size, driven by keys alone: the pointer
# rests off the window from the start and never clicks. xdotool sends the
# keys to the focused window.
[ "$size" = 640x500 ] || exit 0
# Keys as a user presses them, then the window settles.
keys() {
  xdotool key --delay 150 "$@"
  sleep 2
}
# Gives each character of $1 beyond ASCII a key of its own in the X keyboard
# map, as a keyboard layout of its script would (xdotool would lend it a key
# only while it types it, and Wine may read the press after the key is taken
# back): the digit keys 1 to 0, which the name does not use. Wine turns
# only keys of the main block into characters, by their place. Before the
# program starts, so Wine reads the map with them.
give_keys_to() {
  python3 - "$1" << 'PY' || fail "could not give the characters of \"$1\" keys of their own"
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
display = ctypes.c_void_p(x.XOpenDisplay(None))
if not display:
    sys.exit(1)
first, last, per_key = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
x.XDisplayKeycodes(display, ctypes.byref(first), ctypes.byref(last))
keys = x.XGetKeyboardMapping(display, ctypes.c_ubyte(first.value), last.value - first.value + 1, ctypes.byref(per_key))
digits = [code for code in range(first.value, last.value + 1)
          if 0x30 <= keys[(code - first.value) * per_key.value] <= 0x39]
given = set()
for character in sys.argv[1]:
    point = ord(character)
    if point < 0x80 or point in given:
        continue
    given.add(point)
    # Latin-1 keysyms are their code points; every other character's is its
    # code point with bit 24 set. The same with and without Shift.
    symbol = point if point < 0x100 else 0x01000000 | point
    x.XChangeKeyboardMapping(display, digits.pop(), 2, (ctypes.c_ulong * 2)(symbol, symbol), 1)
x.XSync(display, 0)
x.XCloseDisplay(display)
PY
}
# Text as words and spaces: `xdotool type` loses spaces here, so a space
# goes as the key.
type_text() {
  local word first=1
  local IFS=' '
  for word in $1; do
    [ "$first" = 1 ] || xdotool key space
    first=0
    xdotool type --delay 150 "$word"
  done
  sleep 2
}
focus_mark="110 200 255"
# focus_mark_in NAME LEFT TOP WIDTH HEIGHT: pixels of the focus's frame there.
focus_mark_in() { count_colour "$1" "$2" "$3" "$4" "$5" "$focus_mark"; }
# The row of game ROW (0 the first) on the page, rows 36 pixels apart:
# tick_marks NAME ROW, the mark in its tick box (in the text colour while the
# box has the focus, as while it is hovered); game_row_marks NAME ROW, the
# focus's frame around it.
tick_marks() {
  local top=$((118 + 36 * $2))
  echo $(($(count_colour "$1" 222 "$top" 26 26 "255 170 94") + $(count_text "$1" 222 "$top" 26 26)))
}
game_row_marks() { focus_mark_in "$1" 216 $((112 + 36 * $2)) "$((width - 216))" 36; }

echo "window-screenshots: the keyboard walk"
new_name="Šovel Ωmega Жук ナイト"
give_keys_to "$new_name"
xdotool mousemove 0 0
start_program "$program"
wait_for_window
timeout 5 xdotool windowfocus --sync "$window" 2> /dev/null || true  # no window manager: may never report
sleep 5  # the scans
shoot keys-start
[ "$(focus_mark_in keys-start 0 0 "$width" "$height")" -eq 0 ] ||
  fail "a focus frame shows before any key (see $shots/keys-start-$size.png)"
# Down: into the page, on its first game: the one with an emoji in its name
# (the games are listed by name). F2 opens its name field and Enter keeps the
# name as it was, so nothing is written and the import at the end gives its
# shortcut the name and app id the import before gave it.
emoji_app_id=$(shortcut_app_id "$emoji_name")
[ -n "$emoji_app_id" ] || fail "the first import wrote no shortcut named \"$emoji_name\""
keys Down
shoot keys-first-game
[ "$(game_row_marks keys-first-game 0)" -gt 100 ] ||
  fail "Down did not put the focus, framed, on the first game (see $shots/keys-first-game-$size.png)"
keys F2
shoot keys-emoji-open
keys Return
shoot keys-emoji-kept
[ ! -e "$appdata/kelpo/renames.json" ] ||
  fail "Enter on a name left as it was wrote renames.json: $(cat "$appdata/kelpo/renames.json")"
[ "$(game_row_marks keys-emoji-kept 0)" -gt 100 ] ||
  fail "the focus is not back on the game whose name was kept (see $shots/keys-emoji-kept-$size.png)"
# Down to the next game: Space leaves it out, Enter takes it in.
keys Down space
shoot keys-unticked
keys Return
shoot keys-ticked
[ "$(tick_marks keys-unticked 1)" -eq 0 ] && [ "$(tick_marks keys-ticked 1)" -gt 20 ] ||
  fail "Space and Enter did not untick and tick the game (see $shots/keys-unticked-$size.png, keys-ticked)"
# F2 opens its name field with the name chosen; the typing replaces it.
keys F2
type_text "$new_name"
shoot keys-rename-typed
keys Return
shoot keys-renamed
grep -qF "\"$new_name\"" "$appdata/kelpo/renames.json" ||
  fail "the rename typed from the keys is not in renames.json: $(cat "$appdata/kelpo/renames.json")"
[ "$(game_row_marks keys-renamed 1)" -gt 100 ] ||
  fail "the focus is not back on the renamed game (see $shots/keys-renamed-$size.png)"
# Ctrl+Tab to the side panel; Down past Images to Settings, Space opens it.
keys ctrl+Tab Down Down space
shoot keys-settings
# (The entry in focus is drawn as hovered, not in the chosen colour: the
# page shows by its save button, and Import Games is no longer chosen.)
[ "$(pixel keys-settings 150 "$(menu_entry import-games)")" = "13 43 69" ] &&
  [ "$(count_colour keys-settings 216 "$((height - 50))" "$((width - 216))" 50 "255 170 94")" -gt 100 ] ||
  fail "Space on \"Settings\" did not open it (see $shots/keys-settings-$size.png)"
[ "$(focus_mark_in keys-settings 0 190 216 40)" -gt 100 ] ||
  fail "the focus is not framed on \"Settings\" (see $shots/keys-settings-$size.png)"
# Up to Import Games, Enter opens it (the scans run again); Down five times
# to the import button, Enter starts the import.
keys Up Up Return
sleep 3
shoot keys-back
[ "$(pixel keys-back 150 "$(menu_entry settings)")" = "13 43 69" ] &&
  [ "$(count_colour keys-back 0 290 216 90 "255 170 94")" -gt 3000 ] ||
  fail "Enter on \"Import Games\" did not open it (see $shots/keys-back-$size.png)"
keys Down Down Down Down Down
shoot keys-import-button
[ "$(focus_mark_in keys-import-button 0 290 216 80)" -gt 100 ] ||
  fail "the focus is not framed on the import button (see $shots/keys-import-button-$size.png)"
runs=$(finished_runs)
keys Return
wait_for_run "$runs"
shoot keys-imported
[ "$(count_text keys-imported 0 360 216 40)" -gt 20 ] && [ "$(count_red keys-imported 0 415 216 "$((height - 415))")" -gt 100 ] ||
  fail "no \"Done importing games\" and its failures under the button after Enter on it (see $shots/keys-imported-$size.png)"
[ "$(shortcut_app_id "$emoji_name")" = "$emoji_app_id" ] ||
  fail "after the import no shortcut is named \"$emoji_name\" with app id $emoji_app_id"
# Each page opened from the side menu by its arrows and Enter, then Ctrl+Tab
# and Tab into it: the focus's frame shows on a control of the page (right
# of the 216-pixel menu) and none in the menu. The focus starts in the menu,
# on the import button.
walk_page() {  # NAME ENTRY FROM: the entry's place in the menu; menu or page
  local moves=() i
  [ "$3" = page ] && moves+=(ctrl+Tab)
  moves+=(Up Up Up Up Up Up)
  for ((i = 0; i < $2; i++)); do moves+=(Down); done
  keys "${moves[@]}" Return ctrl+Tab Tab
  shoot "keys-page-$1"
  [ "$(focus_mark_in "keys-page-$1" 218 0 "$((width - 218))" "$height")" -gt 100 ] &&
    [ "$(focus_mark_in "keys-page-$1" 0 0 214 "$height")" -eq 0 ] ||
    fail "Ctrl+Tab and Tab after opening \"$1\" from the menu's keys framed no control of the page (see $shots/keys-page-$1-$size.png)"
}
walk_page settings 2 menu
walk_page backup 3 page
walk_page disconnect 4 page
walk_page import-games 0 page
walk_page images 1 page
# Tab on through the Images page to a game's picture: with no artwork it is
# a crossed box, and its name shows in a tooltip (text where there was none).
before=$(count_text keys-page-images 218 0 "$((width - 218))" "$height")
named=0
for i in 1 2 3 4 5 6; do
  keys Tab
  shoot "keys-picture-$i"
  if [ "$(focus_mark_in "keys-picture-$i" 218 0 "$((width - 218))" "$height")" -gt 100 ] &&
     [ "$(($(count_text "keys-picture-$i" 218 0 "$((width - 218))" "$height") - before))" -gt 150 ]; then
    named=$i
    break
  fi
done
[ "$named" -gt 0 ] || fail "Tab reached no game's picture that showed its name (see $shots/keys-picture-*-$size.png)"
close_window
[ "$close_status" = 0 ] || fail "kelpo.exe ended with status $close_status after the keyboard walk"
echo "window-screenshots: the keyboard walk ended with status 0"

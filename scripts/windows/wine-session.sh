# shellcheck shell=bash
# Sourced by the scripts that open kelpo.exe's window under Wine
# (window-screenshots.sh, idle-cpu.sh, hostile-window.sh): an Xvfb server of
# their own with Mesa's software OpenGL, a private WINEPREFIX with Kelpo's
# files in it, the wait for the window and its close, and a clean-up that
# ends Xvfb, Wine and every process they started on every way out.
# Sourcing defines functions and nothing else; wine_session_begin starts.
#
# Variables the functions set for the caller:
#   work              the run's temporary folder, removed at the end
#   wine, wineserver  the Wine programs (KELPO_WINE, KELPO_WINESERVER)
#   pinned            the prefix that runs a command on the session's cores
#                     ("${pinned[@]}" command...; empty when none were given)
#   appdata, program_files  the prefix's APPDATA and Program Files (x86)
#                     as paths on this disk (after wine_prefix)
#   window            the X id of the window titled "Kelpo" (after
#                     wait_for_window)
#   kelpo_pid         the running kelpo.exe (after start_program)
#   close_status      kelpo.exe's exit status after close_window, or
#                     "running" when it had not ended 10 s after Alt+F4
#   session_helpers   an array of the caller's own background processes
#                     (servers, samplers) that the clean-up ends too

# wine_session_begin NAME [CORES]: the work folder (/tmp/kelpo-NAME.*),
# Wine's environment, and the clean-up on exit. NAME starts every error
# line; CORES, when given, is where Xvfb and Wine run (taskset -c).
wine_session_begin() {
  session_name=$1
  # The prefix of a command that runs on the session's cores: a word list,
  # not a function, so a command started in the background is the process
  # whose id $! gives (a function would run in a subshell of its own).
  pinned=()
  [ -z "${2:-}" ] || pinned=(taskset -c "$2")
  wine=${KELPO_WINE:-/usr/lib/wine/wine64}
  wineserver=${KELPO_WINESERVER:-/usr/lib/wine/wineserver}
  work=$(mktemp -d "/tmp/kelpo-$session_name.XXXXXX")
  export WINEPREFIX=$work/prefix
  export WINEDEBUG=${WINEDEBUG:--all}
  # No Mono or Gecko installer prompts for a prefix that needs neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export LIBGL_ALWAYS_SOFTWARE=1
  unset WAYLAND_DISPLAY
  xvfb_pid=""
  kelpo_pid=""
  session_helpers=()
  trap wine_session_end EXIT
  trap 'exit 130' INT TERM
}

wine_session_end() {
  local status=$? helper
  set +e
  stop_program
  stop_wine
  # shellcheck disable=SC2034  # end_process reads it by its name
  for helper in "${session_helpers[@]}"; do
    end_process helper
  done
  stop_xvfb
  rm -rf "$work"
  exit "$status"
}

# end_process NAME: ends the background process whose id the variable NAME
# holds, if any, waits for it and empties the variable.
end_process() {
  local pid=${!1}
  [ -n "$pid" ] || return 0
  kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  printf -v "$1" '%s' ""
}

# An error line, the program's output when it wrote any, and exit 1.
fail() {
  echo "$session_name: $*" >&2
  if [ -n "${work:-}" ] && [ -s "$work/kelpo.log" ]; then
    echo "$session_name: the program's output:" >&2
    tr -d '\r' < "$work/kelpo.log" >&2
  fi
  exit 1
}

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || fail "$tool is missing (scripts/install-deps.sh)"
  done
}

# The screen on which the window opens at the given size with its frame and
# title bar on the screen too (xwd reads only pixels that are): the program
# keeps 16 x 48 pixels of the work area for them, so a smaller screen gets
# the smallest window.
screen_for_window() {
  case $1 in
    640x500) echo 656x548x24 ;;
    1024x768) echo 1366x868x24 ;;
    *) fail "no screen known for a window of $1" ;;
  esac
}

# start_xvfb SIZE: an X server on a free display (it writes the number to
# the given descriptor) whose screen makes the window open at SIZE;
# exports DISPLAY.
start_xvfb() {
  local screen
  screen=$(screen_for_window "$1")
  rm -f "$work/display"
  "${pinned[@]}" Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2> /dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display within 10 s"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

stop_xvfb() {
  end_process xvfb_pid
}

# The prefix, with its wineserver kept running (each Wine start is then
# quick); sets appdata and program_files.
wine_prefix() {
  # wineboot exits non-zero for the missing 32-bit rundll32: the prefix is
  # judged by its system folder instead.
  "${pinned[@]}" "$wine" wineboot -i > "$work/wineboot.log" 2>&1 || true
  [ -d "$WINEPREFIX/drive_c/windows/system32" ] || fail "no Wine prefix: $(cat "$work/wineboot.log")"
  "${pinned[@]}" "$wineserver" -p 2> /dev/null || true  # already running after wineboot: it stays
  # Under errexit a failing command substitution would end the script
  # without a word: say which step failed and what Wine printed.
  appdata=$(wine_folder APPDATA) || fail "Wine could not name the APPDATA folder: $(cat "$work/wine-folder.log")"
  program_files=$(wine_folder 'PROGRAMFILES(X86)') ||
    fail "Wine could not name the Program Files folder: $(cat "$work/wine-folder.log")"
  [ -d "$appdata" ] && [ -d "$program_files" ] ||
    fail "no APPDATA ($appdata) or Program Files ($program_files) in the prefix"
}

# The Windows folder a variable names, as a path on this disk.
# Fails when a Wine program fails; what Wine printed is left in
# $work/wine-folder.log.
wine_folder() {
  local text
  text=$("${pinned[@]}" "$wine" cmd /c echo "%$1%" < /dev/null 2> "$work/wine-folder.log" | tr -d '\r') || return 1
  "${pinned[@]}" "$wine" winepath -u "$text" < /dev/null 2>> "$work/wine-folder.log" | tr -d '\r'
}

# Ends every Wine process of the prefix, and waits for its server to go.
stop_wine() {
  [ -d "${WINEPREFIX:-}" ] || return 0
  "$wineserver" -k 2> /dev/null || true
  "$wineserver" -w 2> /dev/null || true
}

# A shortcut of a shortcuts.vdf: its index, app id (four bytes as printf
# escapes), name and tag ("kelpo" marks one Kelpo made). printf's "\0nnn"
# would read a digit after "\0" as octal: "0" is written as \060.
steam_shortcut() {
  printf '\000%s\000\002appid\000' "$1"
  printf "$2"
  printf '\001AppName\000%s\000\001Exe\000"C:\\Games\\Game%s\\Game.exe"\000' "$3" "$1"
  printf '\000tags\000'
  [ -z "$4" ] || printf '\001\060\000%s\000' "$4"
  printf '\010\010'
}

# kelpo_config GRID_LINES [SOURCE...]: Kelpo's configuration in the
# prefix's APPDATA: Steam in Program Files (x86), the lines of the
# [steamgrid_db] table as given, and every source off but those named.
kelpo_config() {
  local grid=$1 code
  shift
  mkdir -p "$appdata/kelpo"
  {
    printf 'config_version = 1\n\n[steamgrid_db]\n%s\n\n[steam]\n' "$grid"
    printf 'location = "C:\\\\Program Files (x86)\\\\Steam"\n'
    for code in epic_games amazon gog itch origin uplay gamepass; do
      case " $* " in
        *" $code "*) printf '\n[%s]\nenabled = true\n' "$code" ;;
        *) printf '\n[%s]\nenabled = false\n' "$code" ;;
      esac
      # A table without its required keys is read as the source's defaults
      # (the Epic scan on).
      [ "$code" != epic_games ] || printf 'safe_launch = []\n'
    done
    printf '\n[playnite]\nenabled = false\ninstalled_only = true\nuse_portalbe_version = false\nportable_launcher_path = ""\n'
    printf '\n[standalone]\nenabled = false\nscan_directories = []\nselected_executables = []\n'
  } > "$appdata/kelpo/config.toml"
}

# start_program PROGRAM: kelpo.exe under Wine, its output in
# $work/kelpo.log; sets kelpo_pid.
start_program() {
  "${pinned[@]}" "$wine" "$1" < /dev/null > "$work/kelpo.log" 2>&1 &
  kelpo_pid=$!
}

# Ends kelpo.exe by a signal (not as a user closes it).
stop_program() {
  end_process kelpo_pid
}

# The window, once mapped (a bounded wait: Wine, GL set-up and the first
# frame); sets window.
wait_for_window() {
  window=""
  for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --name '^Kelpo$' 2> /dev/null | head -n 1) || true
    [ -n "$window" ] && return 0
    kill -0 "$kelpo_pid" 2> /dev/null || { kelpo_pid=""; fail "kelpo.exe ended before its window appeared"; }
    sleep 0.5
  done
  fail "no window titled \"Kelpo\" within 60 s"
}

# The window's pixels as $work/NAME.ppm.
capture() {
  xwd -silent -id "$window" > "$work/$1.xwd" || fail "xwd could not read the window for $1"
  xwdtopnm < "$work/$1.xwd" 2> /dev/null > "$work/$1.ppm" || fail "xwdtopnm could not read $1.xwd"
  rm -f "$work/$1.xwd"
}

# pixel NAME X Y: one pixel of a capture as "R G B".
pixel() {
  pamcut -left "$2" -top "$3" -width 1 -height 1 "$work/$1.ppm" | pnmtoplainpnm | tail -n 1 | xargs
}

# Alt+F4 as a user presses it: Windows turns it into a close of the window.
# Sets close_status.
close_window() {
  timeout 5 xdotool windowfocus --sync "$window" 2> /dev/null || true  # no window manager: may never report
  xdotool key --clearmodifiers alt+F4
  for _ in $(seq 40); do
    kill -0 "$kelpo_pid" 2> /dev/null || break
    sleep 0.25
  done
  if kill -0 "$kelpo_pid" 2> /dev/null; then
    close_status=running
    return 0
  fi
  close_status=0
  wait "$kelpo_pid" || close_status=$?
  kelpo_pid=""
}

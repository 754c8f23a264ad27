#!/bin/bash
# Runs every Windows test executable of build-windows/ under Wine, then the
# end-to-end run of kelpo.exe --no-ui under Wine, checked from Linux by the
# Linux build's main_tests (build/), and last the window of kelpo.exe on an
# Xvfb server, at its smallest and its preferred size, with screenshots of
# its pages in build-windows/screenshots/ (scripts/windows/window-screenshots.sh). Run scripts/build-windows.sh and
# the Linux build first.
#
# Each run gets a private WINEPREFIX (removed afterwards), WINEDEBUG=-all and
# no display. Tests listed in tests/windows-skips.txt are left out, each with
# its reason printed. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$repo/build-windows
wine=${KELPO_WINE:-/usr/lib/wine/wine64}
wineserver=${KELPO_WINESERVER:-/usr/lib/wine/wineserver}
results=$build/test-results
rm -rf "$results"
mkdir -p "$results"

export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/kelpo-wine.XXXXXX)
export WINEDEBUG=-all
# No Mono or Gecko installer prompts for a prefix that needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  "$wineserver" -k 2> /dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

start=$SECONDS
echo "test-windows: making the Wine prefix $WINEPREFIX"
# wineboot reports a missing syswow64 rundll32 (no 32-bit Wine): harmless.
# It exits non-zero for that; the prefix is judged by its system folder instead.
"$wine" wineboot -i > "$results/wineboot.log" 2>&1 || true
[ -d "$WINEPREFIX/drive_c/windows/system32" ] || { cat "$results/wineboot.log"; exit 1; }
# One wineserver for the whole run, so each program starts quickly and no
# Wine helper outlives a test holding its output.
"$wineserver" -p 2> /dev/null || true  # already running after wineboot: it stays
"$wine" cmd /c exit > /dev/null 2>&1 || true

skips=""
while IFS= read -r line; do
  case $line in ''|'#'*) continue ;; esac
  pattern=${line%% -- *}
  pattern=${pattern%% }
  echo "test-windows: skipped on Windows: $pattern (${line#* -- })"
  skips="$skips${skips:+:}$pattern"
done < tests/windows-skips.txt

failed=()
while IFS= read -r exe; do
  [ -n "$exe" ] || continue
  name=$(basename "$exe" .exe)
  echo "test-windows: $name"
  for attempt in 1 2; do
    # The output goes to a file, not a pipe: a Wine helper that a program
    # starts (the wineserver itself, when it had to be started again)
    # inherits the program's output and outlives it, and a pipe would wait
    # for it for ever. Wine's console writes CR LF; the log keeps plain lines.
    timeout 900 "$wine" "$exe" ${skips:+--gtest_filter=-$skips} \
      --gtest_output="xml:Z:$results/$name.xml" < /dev/null > "$results/$name.raw" 2>&1 || true
    tr -d '\r' < "$results/$name.raw" > "$results/$name.log"
    grep -E '^\[ *(FAILED|PASSED|SKIPPED) *\]|^\[==========\]|Failure$' "$results/$name.log" || true
    # Twice in a few dozen runs a program never started: Wine's client lost
    # its connection to the wineserver before the first test, with nothing
    # of the program run ("wine client error:0: recvmsg: Connection reset by
    # peer"). That is Wine's, not a test's outcome, so such a program is
    # started once more; a program that ran any test is judged as it ran.
    if [ "$attempt" -eq 1 ] && ! grep -q '^\[==========\] Running' "$results/$name.log" &&
       grep -q '^wine client error' "$results/$name.log"; then
      echo "test-windows: $name did not start under Wine ($(grep -m1 '^wine client error' "$results/$name.log")); starting it once more"
      continue
    fi
    break
  done
  if ! grep -q '^\[  PASSED  \]' "$results/$name.log" || grep -q '^\[  FAILED  \]' "$results/$name.log"; then
    failed+=("$name")
    echo "test-windows: $name FAILED; its output:"
    grep -v '^\[ \(RUN\|      OK\) ' "$results/$name.log" | tail -n 200
  fi
done < "$build/test-executables.txt"

echo "test-windows: kelpo.exe --no-ui under Wine, checked from Linux"
if ! KELPO_WINE="$wine" KELPO_WINDOWS_PROGRAM="$build/src/main/kelpo.exe" \
     KELPO_WINDOWS_FAKE_PROGRAM="$build/tests/support/kelpo-fake-program.exe" \
     "$repo/build/tests/main/main_tests" --gtest_filter='NoUiRunUnderWine.*' < /dev/null > "$results/end-to-end.log" 2>&1; then :; fi
grep -E '^\[ *(FAILED|PASSED|SKIPPED|  OK) *\]|Failure$' "$results/end-to-end.log" || true
if ! grep -q '^\[  PASSED  \] 1 test' "$results/end-to-end.log"; then
  failed+=("end-to-end")
  cat "$results/end-to-end.log"
fi

echo "test-windows: the window of kelpo.exe under Wine on Xvfb"
# Its own prefix, wineserver and display: this run's prefix has none.
if ! KELPO_WINE="$wine" KELPO_WINESERVER="$wineserver" KELPO_SCREENSHOTS="$build/screenshots" \
     "$repo/scripts/windows/window-screenshots.sh" "$build/src/main/kelpo.exe" < /dev/null 2>&1 |
     tee "$results/window.log"; then
  failed+=("window")
fi

echo "test-windows: done in $((SECONDS - start)) s"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "test-windows: failed: ${failed[*]}" >&2
  exit 1
fi
echo "test-windows: every Windows test passed"

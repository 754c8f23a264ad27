#!/bin/bash
# CI's last step: scripts/test-windows.sh, with scripts/fuzz.sh (the fuzz
# targets' build and their fixed runs) beside it at the lowest priority.
#
# The Wine runs leave the processor mostly idle: the test programs run one at
# a time, and the window runs wait for the window to settle between their
# screenshots. The fuzz runs count inputs, not time, so their lines are the
# same at any speed. The fuzz output is kept in a file and shown whole after
# the Wine runs' own. Exits non-zero when either fails.
#
# The fuzz job gets a process group of its own, so that an early exit ends its
# compilers and fuzzers too, but stays in this script's session: the kernel's
# autogroups share the processor evenly between sessions whatever their nice
# values, so a session of its own would take half of it from the Wine runs.
set -u
cd "$(dirname "$0")/.."
log=$(mktemp /tmp/kelpo-fuzz.XXXXXX)
fuzz_pid=""
stop_fuzz() {
  [ -z "$fuzz_pid" ] || kill -- "-$fuzz_pid" 2> /dev/null || true
  rm -f "$log"
}
trap stop_fuzz EXIT
trap 'exit 130' INT TERM

echo "wine-and-fuzz: scripts/fuzz.sh runs beside the Wine runs (nice 19); its output follows theirs"
nice -n 19 perl -e 'setpgrp; exec @ARGV or die "$ARGV[0]: $!\n"' ./scripts/fuzz.sh > "$log" 2>&1 < /dev/null &
fuzz_pid=$!
windows_status=0
./scripts/test-windows.sh || windows_status=$?
echo "wine-and-fuzz: waiting for scripts/fuzz.sh"
fuzz_status=0
wait "$fuzz_pid" || fuzz_status=$?
fuzz_pid=""
cat "$log"
echo "wine-and-fuzz: scripts/test-windows.sh exited with $windows_status, scripts/fuzz.sh with $fuzz_status"
[ "$windows_status" -eq 0 ] && [ "$fuzz_status" -eq 0 ]

#!/bin/bash
# Times CI as it runs on a machine of its own: a fresh clone of COMMIT (from
# this checkout) in <runs>/NAME, its .ci/run pinned to CPUS with taskset,
# and every line of its output stamped with the seconds since the start,
# with a mark where each script it names begins and ends, into
# <runs>/NAME.log. scripts/ci-stages.py reads the
# stages off such logs.
#
#   scripts/time-ci.sh NAME COMMIT CPUS [VAR=value ...]
#
# <runs> is $KELPO_CI_RUNS (default /tmp/kelpo-ci-runs). The run gets an
# empty Windows library cache and an empty compiler cache of its own
# (cold); VAR=value settings override them, e.g. for a warm run
#   CCACHE_DIR=$HOME/.cache/ccache KELPO_WINDOWS_CACHE=/var/cache/kelpo-windows
# or CCACHE_DISABLE=1 for a commit from before the compiler cache.
set -u
[ $# -ge 3 ] || { sed -n '2,16p' "$0"; exit 2; }
name=$1 commit=$2 cpus=$3
shift 3
repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${KELPO_CI_RUNS:-/tmp/kelpo-ci-runs}
dir=$runs/$name
mkdir -p "$runs"
rm -rf "$dir" "$dir-windows" "$dir-ccache"
git clone -q "$repo" "$dir" && git -C "$dir" checkout -q "$commit" || exit 1
mkdir -p "$dir-windows" "$dir-ccache"
start=$(date +%s)
{
  echo "== run $name commit $(git -C "$dir" rev-parse --short HEAD) cpus $cpus start $(date -u)"
  # .ci/run whole, pinned (its children inherit the cores) and traced: each
  # command it runs prints "== ci: COMMAND" first, which the stamp below
  # turns into the steps' marks.
  (cd "$dir" && env KELPO_WINDOWS_CACHE="$dir-windows" CCACHE_DIR="$dir-ccache" "$@" \
     PS4='== ci: ' taskset -c "$cpus" sh -x ./.ci/run) 2>&1 < /dev/null
  status=$?
  echo "== total seconds=$(($(date +%s) - start)) rc=$status end $(date -u)"
} 2>&1 | python3 -u -c '
import re, sys, time
# A step is a script .ci/run names, "[VAR=value ...] ./scripts/NAME.sh"; it
# ends where .ci/run goes on to its next command (it stops at a failure).
# What .ci/run starts in the background (with setsid) is traced by its own
# process, at any moment, and ends nothing.
step_line = re.compile(r"== ci: (?:[A-Z_]+=\S* )*\./scripts/([a-z-]+\.sh)$")
start = time.time()
step = None
def out(text):
    sys.stdout.write("%7.1f %s\n" % (time.time() - start, text))
    sys.stdout.flush()
for line in sys.stdin:
    line = line.rstrip("\n")
    if (line.startswith("== ci: ") and not line.startswith("== ci: setsid ")) or line.startswith("== total"):
        if step:
            out("== step %s end" % step)
            step = None
        m = step_line.match(line)
        if m:
            step = m.group(1)
            out("== step %s begin" % step)
            continue
    out(line)
' > "$runs/$name.log"

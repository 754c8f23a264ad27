#!/bin/bash
# Times CI as it runs on a machine of its own: a fresh clone of COMMIT (from
# this checkout) in <runs>/NAME, .ci/run's scripts each pinned to CPUS
# with taskset, and every line of their output stamped with the seconds
# since the start, into <runs>/NAME.log. scripts/ci-stages.py reads the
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
  # The steps as the clone's .ci/run gives them: "[VAR=value ...] ./scripts/NAME.sh".
  grep -E '^([A-Z_]+=[^ ]* )*\./scripts/[a-z-]+\.sh$' "$dir/.ci/run" |
  while read -r line; do
    step=${line##*/} settings=${line%./scripts/*}
    step_start=$(date +%s)
    echo "== step $step begin"
    # shellcheck disable=SC2086
    (cd "$dir" && env KELPO_WINDOWS_CACHE="$dir-windows" CCACHE_DIR="$dir-ccache" $settings "$@" \
       taskset -c "$cpus" "./scripts/$step") 2>&1 < /dev/null
    status=$?
    echo "== step $step end rc=$status seconds=$(($(date +%s) - step_start))"
    [ "$status" -eq 0 ] || break
  done
  echo "== total seconds=$(($(date +%s) - start)) end $(date -u)"
} 2>&1 | python3 -u -c '
import sys, time
start = time.time()
for line in sys.stdin:
    sys.stdout.write("%7.1f %s" % (time.time() - start, line))
    sys.stdout.flush()
' > "$runs/$name.log"

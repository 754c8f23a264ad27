#!/bin/sh
# Times the demo's import: lays the demo data out once (scripts/demo-layout.sh)
# in a temporary folder, then runs `kelpo --no-ui` on it RUNS times (default
# 20) with hyperfine, which prints the mean, min and max wall time. Each run
# starts from the same untouched folder: the import writes the shortcuts
# files, backups and its scan record, so they are put back before every run
# (outside the timed part).
#   scripts/time-demo.sh [RUNS] [-- extra hyperfine options]
# KELPO=path/to/kelpo times that program instead of building build/'s; the
# temporary folder is on the same file system as /tmp (TMPDIR), whose fsync
# cost is part of what is timed.
set -eu
# A relative KELPO names a program from where the script was started; the
# timed runs start elsewhere.
if [ -n "${KELPO:-}" ]; then
  KELPO=$(cd "$(dirname "$KELPO")" && pwd)/$(basename "$KELPO")
fi
cd "$(dirname "$0")/.."
repo=$(pwd)
runs=${1:-20}
[ "$#" -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift

if ! command -v hyperfine >/dev/null 2>&1; then
  echo "time-demo: hyperfine not found (Debian package hyperfine, scripts/install-deps.sh)" >&2
  exit 1
fi
if [ -z "${KELPO:-}" ]; then
  ./scripts/build.sh kelpo >/dev/null
  KELPO="$repo/build/src/main/kelpo"
fi

demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
# The run folder keeps its path (the configuration names it); only its
# contents are restored from the pristine copy.
mkdir "$demo/run"
./scripts/demo-layout.sh "$demo/run"
cp -a "$demo/run" "$demo/pristine"
restore="find '$demo/run' -mindepth 1 -delete && cp -a '$demo/pristine/.' '$demo/run/'"

cd "$demo/run"
# Without a shell between hyperfine and Kelpo (-N), so nothing but Kelpo's
# own start-up is timed; one untimed warm-up run fills the page cache.
hyperfine -N --warmup 1 --runs "$runs" --prepare "sh -c \"$restore\"" \
  --command-name "kelpo --no-ui (demo)" \
  "env -i PATH=$PATH APPDATA=$demo/run/AppData SYSTEMDRIVE=$demo/run/C $KELPO --no-ui" "$@"

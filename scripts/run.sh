#!/bin/sh
# Installs what is needed, builds Kelpo (the program and the shortcuts dump
# tool, no test or benchmark) and runs one import without a window
# (`kelpo --no-ui`); extra arguments are passed on. Kelpo keeps its files in
# the folder "kelpo" under APPDATA, or in the working directory when APPDATA
# is not set.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/build.sh" kelpo kelpo-shortcuts-dump
exec "$repo/build/src/main/kelpo" --no-ui "$@"

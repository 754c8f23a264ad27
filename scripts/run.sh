#!/bin/sh
# Installs what is needed, builds Kelpo and runs one import without a window
# (`kelpo --no-ui`); extra arguments are passed on. Kelpo keeps its files in
# the folder "kelpo" under APPDATA, or in the working directory when APPDATA
# is not set.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/build.sh"
exec "$repo/build/src/main/kelpo" --no-ui "$@"

#!/bin/sh
# A whole import on any machine: builds Kelpo and the shortcuts dump tool
# (only those: no test or benchmark), makes a sample Steam folder
# (one user with a hand-made shortcut and play data, one without a shortcuts
# file) and a sample Epic Games Launcher installation in a temporary folder,
# runs `kelpo --no-ui` against them and prints the resulting shortcuts.
# Apart from the build, nothing outside the temporary folder is written: Kelpo
# runs with a clean environment, so no variable of the caller's (RUN_MODE,
# PROGRAMDATA, a registry export file) changes what it reads.
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd)
./scripts/build.sh kelpo kelpo-shortcuts-dump >/dev/null

demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
steam="$demo/Steam"
drive="$demo/C"
config="$demo/AppData/kelpo"
./scripts/demo-layout.sh "$demo"

echo "== kelpo --no-ui"
(cd "$demo" && env -i PATH="$PATH" APPDATA="$demo/AppData" SYSTEMDRIVE="$drive" \
  "$repo/build/src/main/kelpo" --no-ui)
for user in 12345678 87654321; do
  echo
  echo "== shortcuts of user $user"
  ./build/tools/kelpo-shortcuts-dump "$steam/userdata/$user/config/shortcuts.vdf"
done
echo
echo "== backups"
ls "$config/backup"

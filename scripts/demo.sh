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

# Steam: user 12345678 has one shortcut made by hand (played at 2023-11-14),
# user 87654321 has none yet.
mkdir -p "$steam/userdata/12345678/config" "$steam/userdata/87654321"
printf '\000shortcuts\000\0000\000\002appid\000\357\315\253\211\001AppName\000My Emulator\000\001Exe\000"/usr/bin/emulator"\000\001StartDir\000"/usr/bin/"\000\001icon\000\000\001ShortcutPath\000\000\001LaunchOptions\000\000\002IsHidden\000\000\000\000\000\002AllowDesktopConfig\000\001\000\000\000\002AllowOverlay\000\001\000\000\000\002openvr\000\000\000\000\000\002Devkit\000\000\000\000\000\001DevkitGameID\000\000\002DevkitOverrideAppID\000\000\000\000\000\002LastPlayTime\000\000\361\123\145\000tags\000\001\060\000Emulators\000\010\010\010\010' \
  > "$steam/userdata/12345678/config/shortcuts.vdf"

# Epic Games Launcher in its default folders under the "system drive".
launcher="$drive/Program Files (x86)/Epic Games/Launcher/Portal/Binaries/Win64"
manifests="$drive/ProgramData/Epic/EpicGamesLauncher/Data/Manifests"
mkdir -p "$launcher" "$manifests" "$drive/Games/Sample Quest"
: > "$launcher/EpicGamesLauncher.exe"
cat > "$manifests/SampleQuest.item" <<JSON
{
  "FormatVersion": 0,
  "DisplayName": "Sample Quest",
  "AppName": "SampleQuest",
  "CatalogNamespace": "demo",
  "CatalogItemId": "0001",
  "InstallLocation": "C:\\\\Games\\\\Sample Quest",
  "LaunchExecutable": "SampleQuest.exe",
  "ManifestLocation": "$manifests",
  "bIsManaged": false
}
JSON

# Kelpo's own configuration: only the Epic scan, no artwork download.
config="$demo/AppData/kelpo"
mkdir -p "$config"
cat > "$config/config.toml" <<TOML
config_version = 1

[steamgrid_db]
enabled = false

[steam]
location = "$steam"

[amazon]
enabled = false

[epic_games]
enabled = true
safe_launch = []

[gog]
enabled = false

[itch]
enabled = false

[origin]
enabled = false

[uplay]
enabled = false

[playnite]
enabled = false
installed_only = true
use_portalbe_version = false
portable_launcher_path = ""

[gamepass]
enabled = false

[standalone]
enabled = false
scan_directories = []
selected_executables = []
TOML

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

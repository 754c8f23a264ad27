#!/bin/sh
# Lays the demo's sample data into the folder given as the only argument
# (which must exist and should be empty):
#   Steam/      a Steam folder: user 12345678 with one hand-made shortcut and
#               play data, user 87654321 without a shortcuts file;
#   C/          the "system drive", with an Epic Games Launcher installation
#               and one installed game;
#   AppData/    Kelpo's configuration: only the Epic scan, no artwork.
# Run Kelpo on it with a clean environment, from inside the folder:
#   env -i PATH="$PATH" APPDATA="$dir/AppData" SYSTEMDRIVE="$dir/C" kelpo --no-ui
# Shared by demo.sh and time-demo.sh, so the timed run is the demo's run.
set -eu
demo=${1:?usage: demo-layout.sh FOLDER}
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

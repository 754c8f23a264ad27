// ManifestItem: one game installed by the Epic Games Launcher, as the
// launcher's manifest file (a JSON ".item" file in its Manifests folder)
// describes it, and its conversion into a Steam shortcut.
//
// A shortcut either starts the game's program directly or starts the
// launcher with a launch URL for the game. The launcher route is needed for
// games the launcher manages (their program may change under it), games that
// wait for downloadable content, and games the user forced through the
// launcher in the `safe_launch` settings list (anti-cheat and online checks
// that refuse a direct start).
//
// Texts taken from manifests (install folders, program paths) are Windows
// texts that Kelpo hands to Steam and never opens; they follow Windows path
// rules on every system, so a test on Linux gives the same results.
//
// Everything here is a pure function of its arguments and thread-safe.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/report.h"
#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

struct ManifestItem {
  // The game's program, relative to install_location, "\" or "/" between its
  // parts. Empty for some managed games.
  std::string launch_executable;
  // The game is listed only while something exists at this path.
  std::string manifest_location;
  std::string display_name;
  std::string install_location;
  // The launcher's identifiers of the game.
  std::string app_name;
  std::string catalog_namespace;
  std::string catalog_item_id;
  bool is_managed = false;
  // Downloadable content the launcher expects; only whether it holds any
  // member matters.
  std::optional<std::map<std::string, bool>> expected_dlc;
  // Forced through the launcher (from the settings, or true in the file).
  bool safe_launch = false;
  // The located launcher program; whatever a manifest says is replaced.
  std::optional<std::filesystem::path> launcher_path;
  // Always replaced by the locator's value (which is always absent).
  std::optional<std::filesystem::path> compat_folder;

  bool operator==(const ManifestItem&) const = default;

  // The shortcut for this game: direct, or through the launcher (see above).
  // Order "0", tags "EGS", "Ready TO Play", "Installed". Never fails.
  ShortcutRecord to_shortcut() &&;
};

// Reads one manifest's JSON text. Each field accepts its own name and (but
// for the last three) the launcher's name ("DisplayName", "bIsManaged",
// "ExpectingDLCInstalled", ...), case included; other members are skipped; a
// field given twice, a missing required field, a value of the wrong type or
// anything but white space after the value fails. A JSON array of exactly the
// twelve values in field order is accepted too. The report holds the JSON
// reader's message.
Result<ManifestItem> parse_manifest_item(std::string_view json);

// parse_manifest_item through the strict record reader alone, for every
// text. parse_manifest_item reads the plain form faster (manifest_json.h)
// and gives exactly what this gives.
Result<ManifestItem> parse_manifest_item_strictly(std::string_view json);

// "{install_location}-{launch_executable}-{true|false}" (is_managed): two
// manifests with equal keys describe the same installed game.
std::string manifest_dedup_key(const ManifestItem& item);

// "{catalog_namespace}-{catalog_item_id}-{app_name}": how the settings name a
// game forced through the launcher (its display name names it too).
std::string safe_launch_key(const ManifestItem& item);

// The full Windows path of the game's program: install_location with the
// pieces of launch_executable joined on by Windows rules ("." and empty
// pieces dropped, ".." kept, a piece with a drive designator replacing the
// path, and keeping its separator when one follows it, so an absolute
// program path stays absolute), every "/" then turned into "\". Double
// quotes around either text
// are dropped first. Example: "C:/Games/Foo" with "Binaries\Win64/./Foo.exe"
// gives "C:\Games\Foo\Binaries\Win64\Foo.exe".
std::string epic_exe_path(const ManifestItem& item);

// "com.epicgames.launcher://apps/{namespace}%3A{item id}%3A{app name}?action=launch&silent=true",
// the three values inserted exactly as they are.
std::string epic_launch_url(const ManifestItem& item);

}  // namespace kelpo

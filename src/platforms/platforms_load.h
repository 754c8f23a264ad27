// The platform list: building it from config.toml, turning it back into the
// platforms' section texts, running one platform's scan with its result
// sorted by name, and keeping a copy of a config.toml whose text a write
// would lose.
//
// load_platforms, the settings texts and backup_config_before_write belong
// to the thread that owns the list (the main thread, or start-up's
// migration). collect_platform_games runs on a background worker on its own
// copy of a platform and shares nothing.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/report.h"
#include "platforms/game_source.h"
#include "settings/settings_file.h"

namespace kelpo {

// Every code name the platform list walks, in order. Six of them (bottles,
// flatpak, heroic, legendary, lutris, minigalaxy) have no platform in this
// program; loading names each of them as unknown and skips it.
inline constexpr std::array<std::string_view, 15> PLATFORM_CODE_NAMES = {
    "amazon",  "bottles", "epic_games", "flatpak",    "gog",      "heroic",   "itch",      "legendary",
    "lutris",  "origin",  "uplay",      "minigalaxy", "playnite", "gamepass", "standalone",
};

using PlatformList = std::vector<std::unique_ptr<GameSource>>;
// (code name, settings text): one config.toml section as write_settings takes it.
using PlatformSettingsText = std::pair<std::string, std::string>;

// The nine platforms in their fixed order (amazon, epic_games, gog, itch,
// origin, uplay, playnite, gamepass, standalone), each with its settings read
// from the section of config.toml named exactly by its code name. Never
// fails: when config.toml cannot be read it prints
//   Could not load platform settings, using defaults: Error: {report}
// and every platform gets its defaults; a section that does not load prints
// its line (load_platform_settings) and that platform gets its defaults; each
// code name without a platform prints
//   Could not load platform {name}, gave error: Unknown platform named {name}
// All lines go to standard error.
PlatformList load_platforms();

// load_platforms on sections already read (or the read's error); `file`
// names the config.toml they came from in the messages.
PlatformList load_platforms_from(const Result<SettingsSections>& sections,
                                 const std::filesystem::path& file);

// Appends (code name, settings_toml) of every platform, in order, to `out`.
void push_platform_settings_text(std::span<const std::unique_ptr<GameSource>> platforms,
                                 std::vector<PlatformSettingsText>& out);

// One pair per platform, in list order, for write_settings.
std::vector<PlatformSettingsText> platform_settings_texts(const PlatformList& platforms);

// Runs one platform's scan: the empty list for a disabled platform (its scan
// is not run), the scan's report unchanged when it fails, otherwise its games
// sorted by the full Unicode lower-case of their app names compared as UTF-8
// bytes; games whose keys are equal keep the scan's order. Consumes the
// platform.
Result<std::vector<ShortcutToImport>> collect_platform_games(std::unique_ptr<GameSource> platform);

// The sections of a config.toml whose text a write of the platform list
// would not carry over: platform sections that do not load (not empty and
// not a whole record), and sections that neither a platform nor the settings
// record reads (unknown or wrongly cased names) unless they hold only
// blanks. Sorted by name.
std::vector<std::string> sections_lost_on_write(const SettingsSections& sections);

// To be called before every write_settings that replaces config.toml (the
// Save settings button, the import button, start-up's migration). A section
// that failed to load falls back to defaults, and the write would then erase
// the user's text for good; so when the config.toml on disk has sections
// that sections_lost_on_write names, or cannot be read as text at all, this
// prints which sections are affected and copies the file to config.toml.bak
// (backup_config_file prints where the copy went). Once written, the file
// holds only sections that load, so later writes copy nothing.
// Succeeds when there is no config.toml, nothing to keep, or the copy was
// made. Fails when the copy cannot be made: the caller must then not write,
// and should print the report.
Status backup_config_before_write();

}  // namespace kelpo

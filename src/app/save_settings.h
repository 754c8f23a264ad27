// Writing the settings record and every platform's section to config.toml,
// as "Save settings", the import button and a disconnect do. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/report.h"
#include "platforms/platforms_load.h"
#include "settings/settings.h"

namespace kelpo {

struct UiApp;

// config.toml as this run last wrote it, or read it at start: the settings
// record and each platform's section text.
struct SavedSettings {
  Settings settings;
  std::vector<PlatformSettingsText> platform_texts;
};

SavedSettings saved_settings_of(const Settings& settings, const PlatformList& platforms);

// Keeps a copy of a config.toml whose unreadable sections the write would
// lose (backup_config_before_write), then writes the settings followed by
// each platform's section in list order. Fails, writing nothing, when the
// copy cannot be made; fails with write_settings' report when the write does.
Status save_settings(const SavedSettings& saved);
Status save_settings(const Settings& settings, const PlatformList& platforms);

// True while the settings or a platform's section as edited differ from what
// config.toml holds: a field typed back to its saved value leaves nothing
// unsaved.
bool differs_from_saved(const UiApp& app);

// save_settings with the settings and platform sections as edited ("Save
// settings", the import button). Once written they are the saved settings,
// and nothing is left unsaved.
Status save_edited_settings(UiApp& app);

// A disconnected game joins `blacklisted_games` both as edited and as saved,
// and only the saved settings are written: edits the user has not saved stay
// unsaved (the save bar still says so), and their later save keeps the game.
Status save_left_out_game(UiApp& app, std::uint32_t app_id);

}  // namespace kelpo

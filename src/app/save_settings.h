// Writing the settings record and every platform's section to config.toml,
// as "Save settings", the import button and a disconnect do. Main thread.
#pragma once

#include "core/report.h"
#include "platforms/platforms_load.h"
#include "settings/settings.h"

namespace kelpo {

// Keeps a copy of a config.toml whose unreadable sections the write would
// lose (backup_config_before_write), then writes the settings followed by
// each platform's section in list order. Fails, writing nothing, when the
// copy cannot be made; fails with write_settings' report when the write does.
Status save_settings(const Settings& settings, const PlatformList& platforms);

struct UiApp;

// save_settings with the window's settings and platforms. Every write of
// config.toml from the window goes through it: a successful one clears
// `settings_unsaved`, so the save bar shows only what is really unsaved.
Status save_app_settings(UiApp& app);

}  // namespace kelpo

// Reading the Epic Games Launcher's installation manifests: every ".item"
// file directly in its Manifests folder describes one installed game.
//
// Manifests of uninstalled games can linger, and the launcher sometimes
// writes two manifests for one installation; get_epic_manifests keeps only
// games whose manifest location still exists and one record per
// installation. A manifest that cannot be read or parsed is passed over
// without a message, so one broken file never hides the other games.
//
// Reads the file system afresh on every call, keeps nothing, prints nothing,
// and never writes; safe from any thread.
#pragma once

#include <vector>

#include "core/report.h"
#include "platforms/egs/manifest_item.h"
#include "platforms/platform_settings.h"

namespace kelpo {

// The installed games in ascending manifest_dedup_key order (bytes compared),
// one per key (the first listed), each with the located launcher as
// launcher_path, the locator's compatibility folder, and safe_launch set when
// the settings' safe_launch list names the game (display name or
// safe_launch_key, exactly). Fails with "Manifests not found" when the
// launcher or its Manifests folder is missing, and with
// "Could not read dir at: {folder, quoted} error: {os error, detailed}" when
// the folder cannot be listed.
Result<std::vector<ManifestItem>> get_epic_manifests(const EpicGamesLauncherSettings& settings);

}  // namespace kelpo

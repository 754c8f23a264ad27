// The itch scan: the installs recorded in the itch app's database files, each
// made into a game through its receipt.
//
// Reads files only. Runs on a scan worker; shares nothing.
#pragma once

#include <filesystem>
#include <vector>

#include "core/report.h"
#include "platforms/itch/itch_game.h"
#include "platforms/platform_settings.h"

namespace kelpo {

// The itch app's data folder: `location` when set (even when empty), else
// "itch" under APPDATA, else (APPDATA unset) the empty path, so that the
// files below are looked for from the working directory.
std::filesystem::path itch_data_folder(const ItchSettings& settings);

// The games of the installs in "db/butler.db" and "db/butler.db-wal" under
// the data folder, the main file's records first, every repeat removed. Both
// files are read when present: the itch app folds the log into the main file
// and deletes it whenever it closes cleanly. Fails with
// `Path not found: Some("{log path}")` when neither file exists, and with
// "Could not read {path}: {system message}" when one that exists cannot be
// read.
Result<std::vector<ItchGame>> scan_itch_games(const ItchSettings& settings);

}  // namespace kelpo

// The GOG Galaxy scan: from Galaxy's data folder to one GogInstall per
// installed game that Galaxy knows how to start.
//
// Galaxy's config.json names the folders games are installed into; every
// sub-folder of those is a game folder, holding the game's info file
// ("goggame-{id}.info") either directly or in its "game" sub-folder. Only
// the data folder and its config.json are essential: a missing or unreadable
// install folder, game folder or info file is passed over without a message,
// and so is a game without a usable play task.
//
// The scan only reads. It may take a while on slow disks; run it on a
// background worker. Nothing is shared between calls.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/report.h"
#include "platforms/gog/gog_install.h"
#include "platforms/gog/gog_records.h"
#include "platforms/platform_settings.h"

namespace kelpo {

// The settings' `location` taken as it is (an empty text gives an empty
// path), or, when absent, the folder "GOG.com\Galaxy" under the folder that
// PROGRAMDATA names (under the working folder when it is unset).
std::filesystem::path gog_galaxy_folder(const GogSettings& settings);

// The folders to look for games in: `installation_paths` when present and
// not empty, else `library_path` alone when present, else none.
std::vector<std::filesystem::path> gog_install_folders(const GogConfig& config);

// The install record of one game found in `game_folder`: the chosen play
// task (choose_play_task) must have a path, and the folder must have a
// Unicode form; otherwise nothing. The program and the working folder are
// `game_folder` joined with the task's texts (an absolute text stands alone).
std::optional<GogInstall> make_gog_install(const GogGame& game,
                                           const std::filesystem::path& game_folder);

// The games under `galaxy_folder`, in the order the install folders are
// named and their listings give them. Fails when the folder does not exist
// ("Could not find path: {folder}"), when its config.json does not exist
// ("Config file not found: {file}"), with the system's message when
// config.json cannot be read, and with the JSON reader's message when it is
// not a valid configuration.
Result<std::vector<GogInstall>> scan_gog_installs(const std::filesystem::path& galaxy_folder);

}  // namespace kelpo

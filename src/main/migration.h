// Moving a version-0 configuration (config.toml, .thumbnails and cache.json
// in the working directory) into the configuration folder, and writing a
// version-1 config.toml.
//
// Runs once at start-up on the main thread, before any other part reads the
// settings. Every file step is careful: a file is deleted only after it was
// copied, and a version-1 configuration already in the folder is kept as
// config.toml.bak before it is replaced (as config.toml.v1.bak when the
// rewrite of the old configuration needs config.toml.bak for a copy of that).
#pragma once

#include <filesystem>

namespace kelpo {

// True when load_settings fails or finds no config_version: the settings
// still have the old layout.
bool needs_migration();

// The migration, with every relative path taken from the working directory.
// Prints what it moves; failures of single file steps are ignored.
void migrate_from_version_0();

}  // namespace kelpo

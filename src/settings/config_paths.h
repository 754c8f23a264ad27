// Where Kelpo keeps its own files: the configuration folder `kelpo` under the
// folder that APPDATA names, and the files and folders inside it.
//
// When APPDATA is unset or not valid Unicode the configuration folder is the
// empty path, so every path below is a bare relative name and the files lie
// in the working directory. The *_file_path functions and
// config_folder_path never touch the disk and never fail; the two *_folder_path
// functions create their folder (with parents) first and ignore a failure of
// that, leaving the later use of the path to report it.
//
// Safe to call from any thread (they read the environment).
#pragma once

#include <filesystem>

namespace kelpo {

// APPDATA joined with "kelpo", or the empty path.
std::filesystem::path config_folder_path();
// The configuration folder joined with "config.toml".
std::filesystem::path config_file_path();
// The configuration folder joined with "cache.json" (the artwork search cache).
std::filesystem::path cache_file_path();
// The configuration folder joined with "renames.json".
std::filesystem::path renames_file_path();
// The configuration folder joined with "backup", created first.
std::filesystem::path backups_folder_path();
// The configuration folder joined with "thumbnails", created first.
std::filesystem::path thumbnails_folder_path();

}  // namespace kelpo

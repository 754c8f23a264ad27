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
#include <string_view>

#include "core/report.h"
#include "os/safe_write.h"

namespace kelpo {

// APPDATA joined with "kelpo", or the empty path.
std::filesystem::path config_folder_path();
// The configuration folder joined with "config.toml".
std::filesystem::path config_file_path();
// The configuration folder joined with "cache.json" (the artwork search cache).
std::filesystem::path cache_file_path();
// The configuration folder joined with "renames.json".
std::filesystem::path renames_file_path();
// The configuration folder joined with "last_scan.json" (the app ids each
// platform gave at its last scan that succeeded).
std::filesystem::path last_scan_file_path();
// The configuration folder joined with "backup", created first.
std::filesystem::path backups_folder_path();
// The configuration folder joined with "thumbnails", created first.
std::filesystem::path thumbnails_folder_path();

// Writes one of the configuration folder's files whole (through the safe
// write), creating the folder with its parents first. Fails with
// "Could not create the configuration folder {}: {}" or
// "Could not write {}: {}" (quoted path, the system's error text).
Status write_config_folder_file(const std::filesystem::path& path, std::string_view bytes,
                                os::WriteOptions options = {});

}  // namespace kelpo

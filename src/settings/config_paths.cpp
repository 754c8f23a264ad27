/*
 * Builds the paths of Kelpo's own files from the APPDATA variable and writes files into that
 * folder. The path functions only join names, except the backup and thumbnail folder functions,
 * which create their folder through created_folder and ignore any failure.
 * write_config_folder_file creates the parent folders and then hands the bytes to the atomic
 * writer, turning either failure into a report.
 */
#include "settings/config_paths.h"

#include <fmt/format.h>

#include <system_error>

#include "core/text.h"
#include "os/environment.h"

namespace kelpo {
namespace fs = std::filesystem;

namespace {

fs::path created_folder(fs::path folder) {
  // The error is dropped on purpose: a folder that could not be made surfaces when the caller
  // first uses the path.
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return folder;
}

}  // namespace

fs::path config_folder_path() {
  std::optional<std::string> appdata = os::env_var("APPDATA");
  // With APPDATA unset the empty path is returned, so every joined name below stays a bare
  // relative name.
  if (!appdata) return fs::path();
  return path_from_text(*appdata) / "kelpo";
}

fs::path config_file_path() { return config_folder_path() / "config.toml"; }
fs::path cache_file_path() { return config_folder_path() / "cache.json"; }
fs::path renames_file_path() { return config_folder_path() / "renames.json"; }
fs::path last_scan_file_path() { return config_folder_path() / "last_scan.json"; }
fs::path backups_folder_path() { return created_folder(config_folder_path() / "backup"); }
fs::path thumbnails_folder_path() { return created_folder(config_folder_path() / "thumbnails"); }

Status write_config_folder_file(const std::filesystem::path& path, std::string_view bytes,
                                os::WriteOptions options) {
  // A bare file name has no parent, so it is written into the working directory without a folder
  // step.
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
      return fail(fmt::format("Could not create the configuration folder {}: {}",
                              quote_path(path.parent_path()), os_error_text(error)));
    }
  }
  // The path and bytes go to the atomic writer; only its error code is used in the report.
  auto written = os::write_file_atomically(path, bytes, options);
  if (!written) {
    return fail(fmt::format("Could not write {}: {}", quote_path(path),
                            os_error_text(written.error().error)));
  }
  return {};
}

}  // namespace kelpo

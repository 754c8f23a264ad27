/*
 * Scans the itch app's database files for installed games. scan_itch_games finds the data folder
 * and appends the install records of butler.db, then those of its log, through append_installs. It
 * then removes repeats and reads each remaining install's receipt. An absent file is skipped, but
 * a file that exists and cannot be read fails the whole scan.
 */
#include "platforms/itch/itch_scan.h"

#include <fmt/format.h>

#include <iterator>

#include "core/text.h"
#include "os/environment.h"
#include "os/file_status.h"
#include "os/read_file.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

// Appends the records of `file` when it exists.
Status append_installs(const fs::path& file, std::vector<ItchInstall>& installs) {
  if (!os::path_exists(file)) return {};
  // A large library's log runs to tens of megabytes.
  const auto bytes = os::read_large_file(file);
  if (!bytes) {
    return fail(fmt::format("Could not read {}: {}", quote_path(file), os_error_text(bytes.error())));
  }
  std::vector<ItchInstall> found = parse_itch_database(*bytes);
  // Into an empty vector the found records are moved in one step rather than element by element.
  if (installs.empty()) {
    installs = std::move(found);
    return {};
  }
  installs.reserve(installs.size() + found.size());
  std::move(found.begin(), found.end(), std::back_inserter(installs));
  return {};
}

}  // namespace

fs::path itch_data_folder(const ItchSettings& settings) {
  if (settings.location) return path_from_text(*settings.location);
  const std::optional<std::string> app_data = os::env_var("APPDATA");
  // An unset APPDATA gives an empty path, so the scan then looks for a relative "db" folder.
  if (!app_data) return {};
  return path_from_text(*app_data) / "itch";
}

Result<std::vector<ItchGame>> scan_itch_games(const ItchSettings& settings) {
  const fs::path db_folder = itch_data_folder(settings) / "db";
  const fs::path database = db_folder / "butler.db";
  const fs::path log = db_folder / "butler.db-wal";
  // The scan fails only when both files are missing, and the message names the log.
  if (!os::path_exists(database) && !os::path_exists(log)) {
    return fail(fmt::format("Path not found: Some({})", quote_path(log)));
  }
  std::vector<ItchInstall> installs;
  if (auto read = append_installs(database, installs); !read) return std::unexpected(read.error());
  if (auto read = append_installs(log, installs); !read) return std::unexpected(read.error());
  return collect_itch_games(distinct_itch_installs(std::move(installs)));
}

}  // namespace kelpo

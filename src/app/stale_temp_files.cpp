#include "app/stale_temp_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "os/path_identity.h"
#include "os/safe_write.h"
#include "settings/config_paths.h"
#include "steam/utils.h"
#include "steamgriddb_client/image_kind.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The copies kept of a config.toml before it is rewritten or replaced
// (".bak", ".bak.N", ".v1.bak") and of a damaged renames.json (".bak").
bool is_kept_copy_name(std::string_view name) {
  const std::string config = path_text(config_file_path().filename());
  const std::string renames = path_text(renames_file_path().filename());
  if (name == renames + ".bak" || name == config + ".bak" || name == config + ".v1.bak") return true;
  const std::string numbered = config + ".bak.";
  return name.starts_with(numbered) && all_digits(name.substr(numbered.size()));
}

// "{user id}-{time}-shortcuts.vdf" and "{user id}-{time}-shortcuts_NN.vdf".
bool is_backup_name(std::string_view name) {
  return name.ends_with(".vdf") && name.find("-shortcuts") != std::string_view::npos;
}

}  // namespace

void remove_stale_temp_files(const SteamSettings& steam) {
  for (const fs::path& file : {config_file_path(), cache_file_path(), renames_file_path(), last_scan_file_path()}) {
    os::remove_stale_temp_files_of(file);
  }
  os::remove_stale_temp_files_in(config_folder_path(), is_kept_copy_name);
  os::remove_stale_temp_files_in(config_folder_path() / "backup", is_backup_name);

  const Result<fs::path> steam_folder = steam_folder_path(steam);
  if (!steam_folder) return;
  // The users find_steam_users takes, found the same way but without its
  // line about a folder it skips: the import prints that once.
  std::error_code error;
  fs::directory_iterator it(*steam_folder / "userdata", error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code link_error;
    std::error_code folder_error;
    if (os::is_link_entry(*it, link_error) || link_error || !it->is_directory(folder_error)) continue;
    const std::optional<std::string> name = unicode_path_text(it->path().filename());
    if (!name || *name == "0") continue;
    const fs::path config = it->path() / "config";
    os::remove_stale_temp_files_of(config / "shortcuts.vdf");
    os::remove_stale_temp_files_of(config / "cloudstorage" / "cloud-storage-namespace-1.json");
    os::remove_stale_temp_files_in(config / "grid", is_artwork_file_name);
  }
}

}  // namespace kelpo

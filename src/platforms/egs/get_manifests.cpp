#include "platforms/egs/get_manifests.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/text.h"
#include "os/file_status.h"
#include "os/read_file.h"
#include "platforms/egs/locate_launcher.h"
#include "platforms/egs/safe_launch.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

bool has_item_extension(const fs::path& file_name) {
  const std::string name = path_text(file_name);
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && std::string_view(name).substr(dot + 1) == "item";
}

// A manifest outlives an uninstall when the launcher is interrupted; the
// manifest location tells whether the game is still there. A game without
// a program is listed only when the launcher starts it.
bool is_installed(const ManifestItem& item) {
  return os::path_exists(path_from_text(item.manifest_location)) &&
         (!item.launch_executable.empty() || item.is_managed);
}

// One listing entry as a manifest: nothing unless its name's extension is
// exactly "item" (case included; ".item" alone has none) and the file can be
// read and parsed.
std::optional<ManifestItem> read_manifest_file(const fs::directory_entry& entry) {
  if (!has_item_extension(entry.path().filename())) return std::nullopt;
  const auto bytes = os::read_file(entry.path());
  if (!bytes) return std::nullopt;
  auto item = parse_manifest_item(*bytes);
  if (!item) return std::nullopt;
  return std::move(*item);
}

}  // namespace

Result<std::vector<ManifestItem>> get_epic_manifests(const EpicGamesLauncherSettings& settings) {
  const auto location = locate_epic_launcher();
  if (!location) return fail("Manifests not found");

  std::error_code error;
  fs::directory_iterator it(location->manifests_folder, error);
  if (error) {
    return fail(fmt::format("Could not read dir at: {} error: {}",
                            quote_path(location->manifests_folder), os_error_debug(error)));
  }
  std::vector<std::pair<std::string, ManifestItem>> keyed;
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    auto item = read_manifest_file(*it);
    if (!item || !is_installed(*item)) continue;
    keyed.emplace_back(manifest_dedup_key(*item), std::move(*item));
  }

  // The listing order is the file system's; the key order makes the result
  // the same on every machine, and among equal keys the first listed stays.
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, ManifestItem>::first);
  const auto duplicates = std::ranges::unique(keyed, {}, &std::pair<std::string, ManifestItem>::first);
  keyed.erase(duplicates.begin(), duplicates.end());

  std::vector<ManifestItem> items;
  items.reserve(keyed.size());
  for (auto& [key, item] : keyed) {
    item.launcher_path = location->launcher_path;
    item.compat_folder = location->compat_folder;
    if (is_safe_launch_listed(settings.safe_launch, item)) item.safe_launch = true;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace kelpo

#include "platforms/egs/get_manifests.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/runtime.h"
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
std::optional<ManifestItem> read_manifest_file(const fs::path& path) {
  const auto bytes = os::read_file(path);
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
  std::vector<fs::path> files;
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    if (has_item_extension(it->path().filename())) files.push_back(it->path());
  }

  // Thousands of manifests are thousands of small reads, each waiting on the
  // disk: they are read on several threads, each into its listing place, so
  // the result does not depend on which thread finished first.
  std::vector<std::optional<ManifestItem>> read(files.size());
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::size_t kFilesPerThread = 64;  // fewer files are read on one thread
  const std::size_t parts = std::min(threads, (files.size() + kFilesPerThread - 1) / kFilesPerThread);
  for_each_bounded(parts, parts, [&](std::size_t part) {
    for (std::size_t i = part; i < files.size(); i += parts) {
      std::optional<ManifestItem> item = read_manifest_file(files[i]);
      if (item && is_installed(*item)) read[i] = std::move(item);
    }
  });
  std::vector<std::pair<std::string, ManifestItem>> keyed;
  for (std::optional<ManifestItem>& item : read) {
    if (item) keyed.emplace_back(manifest_dedup_key(*item), std::move(*item));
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

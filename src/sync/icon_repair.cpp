#include "sync/icon_repair.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/text.h"
#include "os/file_status.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "steam/utils.h"
#include "sync/synchronization.h"

namespace kelpo {
namespace fs = std::filesystem;

namespace {

// Steam shows .ico best, so it wins over the pictures the artwork download
// may also have left there.
constexpr std::array<std::string_view, 4> kIconExtensions = {"ico", "png", "jpg", "webp"};

// An icon the user chose stays even when its file is missing right now (a
// drive unplugged during one import); only Kelpo's own shortcuts get their
// missing icon file replaced.
bool icon_wanted(const ShortcutRecord& shortcut) {
  if (shortcut.icon.empty()) return true;
  return is_own_shortcut(shortcut) && !os::path_exists(path_from_text(shortcut.icon));
}

// The file names of a user's grid folder, listed once: looking each
// shortcut's four candidates up on disk would cost a file-system call each,
// tens of thousands for a large library. Windows matches names without
// regard to ASCII case, so there the names are kept folded.
class GridFolder {
 public:
  explicit GridFolder(fs::path folder) : folder_(std::move(folder)) {
    std::error_code error;
    fs::directory_iterator it(folder_, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      std::string name = path_text(it->path().filename());
      names_.emplace(key(name), std::move(name));
    }
  }

  // The path of the file `name` in the folder, when it is there.
  std::optional<fs::path> find(const std::string& name) const {
    const auto found = names_.find(key(name));
    if (found == names_.end()) return std::nullopt;
    return folder_ / found->second;
  }

 private:
  static std::string key(std::string name) {
#ifdef _WIN32
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
#endif
    return name;
  }

  fs::path folder_;
  std::unordered_map<std::string, std::string> names_;  // key -> the name on disk
};

}  // namespace

Status fix_shortcut_icons(const Settings& settings, std::span<const std::string> skipped_users) {
  auto users = find_steam_users(settings.steam);
  if (!users) return fail(fmt::format("Could not find steam shortcuts; {}", users.error().message()));
  fix_user_shortcut_icons(settings, *users, skipped_users);
  return {};
}

void fix_user_shortcut_icons(const Settings& settings, std::span<const SteamUser> users,
                             std::span<const std::string> skipped_users) {
  for (const SteamUser& user : users) {
    if (std::find(skipped_users.begin(), skipped_users.end(), user.user_id) != skipped_users.end()) continue;
    auto read = read_user_shortcuts(user);
    if (!read) continue;
    const GridFolder grid(user.user_folder / "config" / "grid");
    bool changed = false;
    for (ShortcutRecord& shortcut : read->shortcuts) {
      if (!shortcut.icon.empty() && !is_own_shortcut(shortcut)) continue;
      const std::string stem = settings.steam.optimize_for_big_picture
                                   ? fmt::format("{}_bigpicture", shortcut.app_id)
                                   : fmt::format("{}-icon", shortcut.app_id);
      std::optional<fs::path> found;
      for (std::string_view extension : kIconExtensions) {
        if ((found = grid.find(fmt::format("{}.{}", stem, extension)))) break;
      }
      // The grid folder is asked first, from memory: the disk is asked whether
      // the current icon is missing only when there is one to put instead
      // (tens of thousands of shortcuts have none in a large library).
      if (!found || !icon_wanted(shortcut)) continue;
      shortcut.icon = path_text(*found);
      changed = true;
    }
    if (!changed) continue;
    if (auto written = write_shortcuts_file(read->shortcuts, read->path); !written) {
      fmt::print(stderr, "Failed to save shortcut icons for user {}: {}\n", user.user_id, written.error());
    }
  }
}

}  // namespace kelpo

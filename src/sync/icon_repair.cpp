#include "sync/icon_repair.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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
template <typename Shortcut>
bool icon_wanted(const Shortcut& shortcut) {
  if (shortcut.icon.empty()) return true;
  return is_own_shortcut(shortcut) && !os::path_exists(path_from_text(shortcut.icon));
}

// The icon images of a user's grid folder, listed once and indexed by app
// id: looking each shortcut's four candidates up on disk would cost a
// file-system call each, and even making their names costs more than the
// rest of the repair, for a large library. An image is "<app id><suffix>.<ext>"
// with the app id written as Kelpo writes it (no leading zeros). Windows
// matches names without regard to ASCII case, so there they are compared
// folded.
class GridIcons {
 public:
  GridIcons(fs::path folder, std::string_view suffix) : folder_(std::move(folder)) {
    std::error_code error;
    fs::directory_iterator it(folder_, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      std::string name = path_text(it->path().filename());
      const std::string key = folded(name);
      add(key, suffix, std::move(name));
    }
  }

  // The best icon image of the app id (by kIconExtensions' order), if any.
  std::optional<fs::path> find(std::uint32_t app_id) const {
    const auto found = best_.find(app_id);
    if (found == best_.end()) return std::nullopt;
    return folder_ / found->second.name;
  }

 private:
  struct Image {
    std::size_t rank;
    std::string name;  // as on disk
  };

  static std::string folded(std::string name) {
#ifdef _WIN32
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
#endif
    return name;
  }

  void add(std::string_view key, std::string_view suffix, std::string name) {
    const std::size_t dot = key.rfind('.');
    if (dot == std::string_view::npos) return;
    const auto extension = std::find(kIconExtensions.begin(), kIconExtensions.end(), key.substr(dot + 1));
    if (extension == kIconExtensions.end()) return;
    const std::string_view stem = key.substr(0, dot);
    if (!stem.ends_with(suffix)) return;
    const std::string_view digits = stem.substr(0, stem.size() - suffix.size());
    std::uint32_t app_id = 0;
    const auto [end, parsed] = std::from_chars(digits.data(), digits.data() + digits.size(), app_id);
    if (parsed != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
        (digits.size() > 1 && digits[0] == '0')) {
      return;
    }
    const std::size_t rank = static_cast<std::size_t>(extension - kIconExtensions.begin());
    auto [entry, inserted] = best_.try_emplace(app_id, Image{rank, name});
    if (!inserted && rank < entry->second.rank) entry->second = Image{rank, std::move(name)};
  }

  fs::path folder_;
  std::unordered_map<std::uint32_t, Image> best_;
};

// Gives each shortcut of the list that wants one its icon from the grid
// folder, through `set_icon(shortcut, path)`; true when any changed.
template <typename Shortcut, typename SetIcon>
bool fill_icons(std::span<Shortcut> shortcuts, const GridIcons& grid, SetIcon set_icon) {
  bool changed = false;
  for (Shortcut& shortcut : shortcuts) {
    if (!shortcut.icon.empty() && !is_own_shortcut(shortcut)) continue;
    // The grid folder is asked first, from memory: the disk is asked whether
    // the current icon is missing only when there is one to put instead
    // (tens of thousands of shortcuts have none in a large library).
    const std::optional<fs::path> found = grid.find(shortcut.app_id);
    if (!found || !icon_wanted(shortcut)) continue;
    set_icon(shortcut, path_text(*found));
    changed = true;
  }
  return changed;
}

GridIcons grid_icons(const SteamUser& user, const Settings& settings) {
  return GridIcons(user.user_folder / "config" / "grid",
                   settings.steam.optimize_for_big_picture ? "_bigpicture" : "-icon");
}

bool skipped(const SteamUser& user, std::span<const std::string> skipped_users) {
  return std::find(skipped_users.begin(), skipped_users.end(), user.user_id) != skipped_users.end();
}

void print_failed_write(const SteamUser& user, const std::string& error, ErrorLines* errors) {
  print_error_line(errors, fmt::format("Failed to save shortcut icons for user {}: {}", user.user_id, error));
}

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
    if (skipped(user, skipped_users)) continue;
    auto read = read_user_shortcuts(user);
    if (!read) continue;
    const bool changed = fill_icons(std::span<ShortcutRecord>(read->shortcuts), grid_icons(user, settings),
                                    [](ShortcutRecord& shortcut, std::string path) { shortcut.icon = std::move(path); });
    if (!changed) continue;
    if (auto written = write_shortcuts_file(read->shortcuts, read->path); !written) {
      print_failed_write(user, written.error(), nullptr);
    }
  }
}

void fix_synced_shortcut_icons(const Settings& settings, SyncResult& synced, ErrorLines* errors) {
  for (std::size_t i = 0; i < synced.users.size() && i < synced.files.size(); ++i) {
    const SteamUser& user = synced.users[i];
    SyncedFile& file = synced.files[i];
    if (!file.written) continue;
    const bool changed = fill_icons(std::span<ShortcutView>(file.shortcuts), grid_icons(user, settings),
                                    [&](ShortcutView& shortcut, std::string path) {
                                      shortcut.icon = synced.storage->texts.emplace_back(std::move(path));
                                    });
    if (!changed) continue;
    if (auto written = write_shortcuts_file(std::span<const ShortcutView>(file.shortcuts), file.path); !written) {
      print_failed_write(user, written.error(), errors);
    }
  }
}

}  // namespace kelpo

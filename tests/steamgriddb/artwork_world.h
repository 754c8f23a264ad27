// A Steam folder with users and their shortcuts in a temp folder, settings
// pointing at it and at a fake SteamGridDB on loopback, and a way to run the
// artwork download while capturing what it prints.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/import_progress.h"
#include "fake_artwork_server.h"
#include "settings/settings.h"
#include "shortcuts_file_bytes.h"
#include "steam/utils.h"
#include "steamgriddb/downloader.h"
#include "test_support.h"

namespace kelpo::testing {

namespace fs = std::filesystem;

// A shortcut with a fixed app id; `own` ones carry Kelpo's tag.
inline ShortcutRecord artwork_shortcut(std::uint32_t app_id, std::string name, bool own = true) {
  ShortcutRecord shortcut;
  shortcut.order = "0";
  shortcut.app_id = app_id;
  shortcut.app_name = std::move(name);
  shortcut.exe = "\"C:\\Games\\game.exe\"";
  if (own) shortcut.tags = {"kelpo"};
  return shortcut;
}

struct Captured {
  std::string out, err;
  ImageCounts counts;  // what the run returned
};

struct ArtworkWorld {
  TempDir dir;
  FakeArtworkServer api;
  ScopedEnv appdata{"APPDATA", (dir / "AppData").string()};
  Settings settings = make_settings();
  ArtworkServers servers = make_servers();

  Settings make_settings() const {
    Settings s;
    s.steamgrid_db.enabled = true;
    s.steamgrid_db.auth_key = "test-key";
    s.steam.location = (dir / "Steam").string();
    return s;
  }
  ArtworkServers make_servers() const {
    ArtworkServers s;
    s.steamgriddb = api.base();
    s.steam_cdn = api.base();
    s.limits.connect_timeout = std::chrono::seconds(5);
    s.limits.stall_timeout = std::chrono::seconds(1);
    return s;
  }

  fs::path user_folder(const std::string& id) const { return dir / "Steam" / "userdata" / id; }
  fs::path grid(const std::string& id) const { return user_folder(id) / "config" / "grid"; }
  fs::path cache_file() const { return dir / "AppData" / "kelpo" / "cache.json"; }

  void add_user(const std::string& id, const std::vector<ShortcutRecord>& shortcuts) {
    write_file(user_folder(id) / "config" / "shortcuts.vdf", shortcuts_file_bytes(shortcuts));
  }
  // Puts a picture file of each given name into the user's grid folder.
  void add_grid_files(const std::string& id, const std::vector<std::string>& names) {
    for (const auto& name : names) write_file(grid(id) / name, png_bytes("existing " + name));
  }

  std::vector<SteamUser> users() const {
    auto found = find_steam_users(settings.steam);
    EXPECT_TRUE(found);
    return found ? *found : std::vector<SteamUser>{};
  }

  // `errors` (may be null) keeps the failure lines for the window.
  Captured run(ImportProgressSender* progress = nullptr, ErrorLines* errors = nullptr) {
    std::vector<ArtworkUser> all;
    for (const SteamUser& user : users()) all.push_back(ArtworkUser{user, nullptr});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Captured captured;
    captured.counts = download_images(settings, all, progress, servers, errors);
    captured.out = ::testing::internal::GetCapturedStdout();
    captured.err = ::testing::internal::GetCapturedStderr();
    return captured;
  }

  // Every file name in the user's grid folder, sorted.
  std::vector<std::string> grid_names(const std::string& id) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(grid(id), error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::size_t count_starting(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

}  // namespace kelpo::testing

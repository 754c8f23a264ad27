// A small world for the page tests: a configuration folder under APPDATA, a
// Steam folder with users and real shortcuts.vdf files, and an application
// state pointing at them, with scans whose channels the test feeds.
#pragma once

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ui_app.h"
#include "shortcuts_file_bytes.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "test_support.h"

namespace kelpo::testing {

inline ShortcutRecord hand_made(std::string_view name) {
  return to_shortcut_record(make_shortcut("0", name, fmt::format("\"C:\\Games\\{}.exe\"", name), "", "", "", ""));
}

inline ShortcutRecord kelpo_made(std::string_view name) {
  ShortcutRecord record = hand_made(name);
  record.tags = {"Epic", "kelpo"};
  return record;
}

// A scan channel the test holds the sending end of.
struct FedScan {
  WatchSender<ScanState> sender;
  void send(ScanState state) { (void)sender.send(std::move(state)); }
};

struct UiWorld {
  TempDir dir;
  ScopedEnv appdata{"APPDATA", (dir / "AppData").string()};
  std::filesystem::path steam = dir / "Steam";
  std::filesystem::path config = dir / "AppData" / "kelpo";
  UiApp app;

  UiWorld() {
    app.runtime = std::make_unique<Runtime>();
    app.settings.steam.location = steam.string();
    app.settings.steamgrid_db.enabled = false;
  }

  std::filesystem::path user_file(std::string_view id) const {
    return steam / "userdata" / std::string(id) / "config" / "shortcuts.vdf";
  }
  void add_user(std::string_view id, const std::vector<ShortcutRecord>& shortcuts) {
    write_file(user_file(id), shortcuts_file_bytes(shortcuts));
  }
  std::vector<ShortcutRecord> shortcuts_of(std::string_view id) const {
    const std::string bytes = read_file(user_file(id));
    std::vector<ShortcutRecord> records;
    auto views = parse_shortcuts_file(bytes);
    EXPECT_TRUE(views) << id;
    if (views) {
      for (const ShortcutView& view : *views) records.push_back(to_shortcut_record(view));
    }
    return records;
  }

  // A scan named `name` whose state the test sends.
  FedScan add_scan(std::string name, ScanState state = LoadIdle{}) {
    auto [sender, receiver] = make_watch_channel<ScanState>(std::move(state));
    app.platform_scans.push_back(PlatformScan{std::move(name), std::move(receiver)});
    return FedScan{std::move(sender)};
  }
  void add_finished_scan(std::string name, ScanResult result) {
    add_scan(std::move(name), Loaded<ScanResult>{std::move(result)});
  }
};

inline std::vector<ShortcutToImport> games(std::initializer_list<std::string_view> names) {
  std::vector<ShortcutToImport> list;
  for (std::string_view name : names) list.push_back({hand_made(name)});
  return list;
}

}  // namespace kelpo::testing

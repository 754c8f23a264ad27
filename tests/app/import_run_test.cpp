// The import started from the application state: what it writes, and the
// progress values it leaves on the state's channel.
#include "app/import_run.h"
#include "steam/restarter.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <future>

#include "settings/config_paths.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "shortcuts_file_bytes.h"
#include "test_support.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::read_file;
using kelpo::testing::ScopedEnv;
using kelpo::testing::shortcuts_file_bytes;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

ShortcutRecord game(std::string_view name) {
  return to_shortcut_record(make_shortcut("0", name, fmt::format("\"{}.exe\"", name), "", "", "", ""));
}

std::string file_with(std::string_view name) { return shortcuts_file_bytes({game(name)}); }

// A finished scan whose channel holds `result`.
PlatformScan finished_scan(std::string name, ScanResult result) {
  auto [sender, receiver] = make_watch_channel<ScanState>(LoadIdle{});
  (void)sender.send(Loaded<ScanResult>{std::move(result)});
  return PlatformScan{std::move(name), std::move(receiver)};
}

// Steam with user 111 (one hand-made shortcut) and user 222 (no file yet),
// the configuration folder under APPDATA, and two finished scans: Epic found
// one game, GOG failed.
struct ImportWorld {
  TempDir dir;
  ScopedEnv appdata{"APPDATA", (dir / "AppData").string()};
  fs::path steam = dir / "Steam";
  fs::path backups = dir / "AppData" / "kelpo" / "backup";
  std::string original_111 = file_with("Hand Made");
  UiApp app;

  ImportWorld() {
    write_file(user_file("111"), original_111);
    fs::create_directories(steam / "userdata" / "222");
    app.runtime = std::make_unique<Runtime>();
    app.settings.steam.location = steam.string();
    app.platform_scans.push_back(finished_scan("Epic", std::vector<ShortcutToImport>{{game("Sample Quest")}}));
    app.platform_scans.push_back(finished_scan("GOG", fail("Galaxy not found")));
  }
  fs::path user_file(std::string_view id) const { return steam / "userdata" / id / "config" / "shortcuts.vdf"; }
  std::vector<std::string> names_of(std::string_view id) const {
    std::vector<std::string> names;
    if (!fs::exists(user_file(id))) return names;
    const std::string bytes = read_file(user_file(id));
    auto views = parse_shortcuts_file(bytes);
    EXPECT_TRUE(views) << id;
    if (views) {
      for (const ShortcutView& view : *views) names.push_back(to_shortcut_record(view).app_name);
    }
    return names;
  }
};

TEST(RunImport, EndsWithItsOutcomeOnTheChannel) {
  struct Case {
    const char* name;
    std::function<void(ImportWorld&)> setup;
    bool succeeds;
    std::vector<std::string> names_111, names_222;
    // The last value's text must contain this (Error only).
    const char* error_part;
  };
  const Case cases[] = {
      {"clean import", [](ImportWorld&) {}, true, {"Hand Made", "Sample Quest"}, {"Sample Quest"}, nullptr},
      {"unreadable file: nothing written",
       [](ImportWorld& w) { write_file(w.user_file("111"), "\x01junk"); },
       false, {}, {}, ""},
      {"backup fails: that user is left alone",
       [](ImportWorld& w) { write_file(w.backups, "a file where the backup folder belongs"); },
       false, {"Hand Made"}, {"Sample Quest"}, "111"},
  };
  for (const Case& c : cases) {
    ImportWorld w;
    c.setup(w);
    // Steam comes back however the import ended; the folder has no
    // steam.exe, so the start only prints.
    w.app.settings.steam.start_steam = true;
    const std::string before_111 = read_file(w.user_file("111"));
    // "Starting steam" is printed only when no Steam runs on this machine
    // (other tests start fake ones).
    const bool steam_was_running = !list_steam_processes().empty();

    ::testing::internal::CaptureStdout();
    Status result = run_import(w.app, /*wait=*/true);
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result.has_value(), c.succeeds) << c.name << (result ? "" : ": " + result.error().detailed());
    EXPECT_FALSE(w.app.import_running->load()) << c.name;
    const ImportProgress last = w.app.import_progress.read();
    if (c.succeeds) {
      EXPECT_EQ(last, ImportProgress(progress::Done{})) << c.name;
      // Starting, FoundGames and Done, nothing more.
      EXPECT_EQ(w.app.import_progress.version(), 3u) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      ASSERT_TRUE(std::holds_alternative<progress::Error>(last)) << c.name;
      const std::string& text = std::get<progress::Error>(last).text;
      EXPECT_EQ(text, result.error().plain()) << c.name << ": the message, without its causes";
      EXPECT_NE(text.find(c.error_part), std::string::npos) << c.name << ": " << text;
    }
    if (c.names_111.empty()) {
      EXPECT_EQ(read_file(w.user_file("111")), before_111) << c.name;
      EXPECT_FALSE(fs::exists(w.user_file("222"))) << c.name;
    } else {
      EXPECT_EQ(w.names_of("111"), c.names_111) << c.name;
      EXPECT_EQ(w.names_of("222"), c.names_222) << c.name;
    }
    if (!steam_was_running && list_steam_processes().empty()) {
      EXPECT_NE(out.find("Starting steam\n"), std::string::npos) << c.name << ": Steam was not started again";
    }
  }
}

// A part of the import that fails without failing it (here the collections:
// the cloud file cannot be read) is printed on standard error as before, and
// the same lines ride on Done for the window; a clean import's Done has none.
TEST(RunImport, DoneCarriesTheLinesTheImportWroteOnStandardError) {
  ImportWorld w;
  w.app.settings.steam.create_collections = true;
  for (const char* user : {"111", "222"}) {
    write_file(w.steam / "userdata" / user / "config" / "cloudstorage" / "cloud-storage-namespace-1.json", "{");
  }
  ::testing::internal::CaptureStderr();
  Status result = run_import(w.app, /*wait=*/true);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result) << result.error().detailed();
  const std::string line = "Could not write collections, make sure steam is shut down";
  EXPECT_NE(printed.find(line + "\n"), std::string::npos) << printed;
  const ImportProgress last = w.app.import_progress.read();
  ASSERT_TRUE(std::holds_alternative<progress::Done>(last));
  EXPECT_EQ(std::get<progress::Done>(last).error_lines, (std::vector<std::string>{line, line})) << "one per user";
  EXPECT_EQ(w.names_of("222"), std::vector<std::string>{"Sample Quest"}) << "the rest was imported";
}

TEST(RunImport, SecondImportTakesTheSameScanResults) {
  ImportWorld w;
  ASSERT_TRUE(run_import(w.app, true));
  const std::uint64_t first_version = w.app.import_progress.version();
  ASSERT_TRUE(run_import(w.app, true));
  EXPECT_EQ(w.names_of("222"), std::vector<std::string>{"Sample Quest"});
  EXPECT_EQ(w.app.import_progress.read(), ImportProgress(progress::Done{}));
  EXPECT_EQ(w.app.import_progress.version(), first_version) << "each import gets a fresh channel";
}

// The window-less run reads, backs up and parses the users' files while the
// scans run. The import goes on from that work only while every file is as
// it was read; a file Steam wrote in between is read again, so its change is
// kept. Either way the backup lines come from the import, not before it.
TEST(RunImport, FileWorkMadeEarlyIsUsedUnlessAFileChangedSince) {
  struct Case {
    const char* name;
    std::function<void(ImportWorld&)> change;  // after the early work
    std::vector<std::string> names_111, names_222;
  };
  const Case cases[] = {
      {"unchanged", [](ImportWorld&) {}, {"Hand Made", "Sample Quest"}, {"Sample Quest"}},
      {"a shortcut added in Steam",
       [](ImportWorld& w) {
         write_file(w.user_file("111"), shortcuts_file_bytes({game("Hand Made"), game("Added In Steam")}));
       },
       {"Hand Made", "Added In Steam", "Sample Quest"}, {"Sample Quest"}},
      {"a file made for a user who had none",
       [](ImportWorld& w) { write_file(w.user_file("222"), file_with("New In Steam")); },
       {"Hand Made", "Sample Quest"}, {"New In Steam", "Sample Quest"}},
  };
  for (const Case& c : cases) {
    ImportWorld w;
    ::testing::internal::CaptureStdout();
    std::promise<Result<PreparedUsers>> early;
    early.set_value(prepare_users(w.app.settings.steam, backups_folder_path(), std::chrono::system_clock::now()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.name;
    c.change(w);
    const std::string current_111 = read_file(w.user_file("111"));

    ::testing::internal::CaptureStdout();
    const Status result = run_import(w.app, /*wait=*/true, early.get_future());
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result) << c.name << ": " << result.error().detailed();
    EXPECT_NE(out.find("Backed up shortcut at: "), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(w.names_of("111"), c.names_111) << c.name;
    EXPECT_EQ(w.names_of("222"), c.names_222) << c.name;
    // The file as the import read it has a backup.
    bool backed_up = false;
    for (const auto& entry : fs::directory_iterator(w.backups)) {
      backed_up = backed_up || (entry.path().filename().string().starts_with("111-") &&
                                read_file(entry.path()) == current_111);
    }
    EXPECT_TRUE(backed_up) << c.name;
  }
}

}  // namespace
}  // namespace kelpo

// `kelpo --no-ui` over several runs with three launchers (Epic, GOG, Ubisoft
// Connect) when one of them cannot be scanned: the failed launcher's
// shortcuts, play data and collection stay as they were, while the stale
// shortcuts of the launchers that scanned go and their collections are
// written.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>

#include "os/process.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "steam/collections.h"
#include "sync/synchronization.h"
#include "registry_file.h"
#include "shortcuts_file_bytes.h"
#include "test_support.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::read_file;
using kelpo::testing::RegistryFile;
using kelpo::testing::ScopedCwd;
using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;
using nlohmann::json;

constexpr std::uint32_t kPlayedAt = 1700000100;

// A Steam folder with two users, three launchers with games, and a
// configuration that enables exactly those launchers and collections.
struct Launchers {
  TempDir dir;
  fs::path steam = dir / "Steam";
  fs::path config = dir / "AppData" / "kelpo";
  fs::path manifests = dir / "C" / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
  fs::path galaxy = dir / "Galaxy";
  testing::ScopedRegistry registry{dir / "registry.reg"};
  ShortcutRecord hand_made = to_shortcut_record(make_shortcut("0", "My Emulator", "\"/usr/bin/emulator\"", "/opt",
                                                              "/opt/emulator.png", "", "--fullscreen"));

  Launchers() {
    hand_made.last_play_time = 1690000000;
    hand_made.tags = {"Emulators"};
    write_file(user_file("111"), testing::shortcuts_file_bytes({hand_made}));
    fs::create_directories(user_file("222").parent_path());
    for (const char* id : {"111", "222"}) write_file(cloud_file(id), "[]");

    write_file(dir / "C" / "Program Files (x86)" / "Epic Games" / "Launcher" / "Portal" / "Binaries" / "Win64" /
                   "EpicGamesLauncher.exe",
               "");
    add_epic_game("Epic Alpha");
    add_epic_game("Epic Beta");

    write_file(galaxy / "config.json", json{{"installationPaths", {(dir / "GOG Games").string()}}}.dump());
    add_gog_game("Gog Alpha", "1");
    add_gog_game("Gog Beta", "2");

    write_file(dir / "Ubisoft" / "upc.exe", "");
    RegistryFile reg;
    reg.key("SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher").value("InstallDir", (dir / "Ubisoft").string() + "/");
    reg.key("SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\55")
        .value("InstallDir", (dir / "Ubisoft Games" / "Ubi Game").string());
    fs::create_directories(dir / "Ubisoft Games" / "Ubi Game");
    reg.key("SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Uplay Install 55")
        .value("DisplayName", "Ubi Game");
    // Epic through its registry keys: Wine gives every program the real
    // SYSTEMDRIVE, so the default folders under a test drive are not an option there.
    const fs::path epic_program = dir / "C" / "Program Files (x86)" / "Epic Games" / "Launcher" / "Portal" /
                                  "Binaries" / "Win64" / "EpicGamesLauncher.exe";
    reg.key("SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher")
        .value("AppDataPath", manifests.parent_path().string());
    reg.key("SOFTWARE\\Classes\\com.epicgames.launcher\\shell\\open\\command")
        .value("", "\"" + epic_program.string() + "\" %1");
    registry.set(reg);

    std::string text = "config_version = 1\n\n[steamgrid_db]\nenabled = false\n\n[steam]\nlocation = " +
                       json(steam.string()).dump() + "\ncreate_collections = true\n";
    for (const char* code : {"amazon", "itch", "origin", "gamepass"}) {
      text += std::string("\n[") + code + "]\nenabled = false\n";
    }
    text += "\n[playnite]\nenabled = false\ninstalled_only = true\nuse_portalbe_version = false\n"
            "portable_launcher_path = \"\"\n";
    text += "\n[standalone]\nenabled = false\nscan_directories = []\nselected_executables = []\n";
    text += "\n[epic_games]\nenabled = true\nsafe_launch = []\n";
    text += "\n[gog]\nenabled = true\nlocation = " + json(galaxy.string()).dump() + "\n";
    text += "\n[uplay]\nenabled = true\n";
    write_file(config / "config.toml", text);
    fs::create_directories(dir / "work");
  }

  void add_epic_game(const std::string& name) {
    std::string app = name;
    std::erase(app, ' ');
    write_file(manifests / (app + ".item"),
               json{{"FormatVersion", 0}, {"DisplayName", name}, {"AppName", app}, {"CatalogNamespace", "demo"},
                    {"CatalogItemId", app}, {"InstallLocation", "C:\\Games\\" + name},
                    {"LaunchExecutable", app + ".exe"}, {"ManifestLocation", manifests.string()},
                    {"bIsManaged", false}}
                   .dump());
  }
  void add_gog_game(const std::string& name, const std::string& id) {
    write_file(dir / "GOG Games" / name / fmt::format("goggame-{}.info", id),
               json{{"gameId", id},
                    {"name", name},
                    {"playTasks",
                     {{{"category", "game"}, {"isPrimary", true}, {"type", "FileTask"}, {"path", "game.exe"}}}}}
                   .dump());
  }

  fs::path user_file(std::string_view id) const { return steam / "userdata" / id / "config" / "shortcuts.vdf"; }
  fs::path cloud_file(std::string_view id) const {
    return steam / "userdata" / id / "config" / "cloudstorage" / "cloud-storage-namespace-1.json";
  }
  fs::path last_scan() const { return config / "last_scan.json"; }

  std::vector<ShortcutRecord> shortcuts_of(std::string_view id) const {
    const std::string bytes = read_file(user_file(id));
    auto views = parse_shortcuts_file(bytes);
    EXPECT_TRUE(views) << id;
    std::vector<ShortcutRecord> records;
    if (views) {
      for (const ShortcutView& view : *views) records.push_back(to_shortcut_record(view));
    }
    return records;
  }
  std::vector<std::string> names_of(std::string_view id) const {
    std::vector<std::string> names;
    for (const ShortcutRecord& record : shortcuts_of(id)) names.push_back(record.app_name);
    return names;
  }
  std::optional<ShortcutRecord> shortcut(std::string_view id, std::string_view name) const {
    for (ShortcutRecord& record : shortcuts_of(id)) {
      if (record.app_name == name) return record;
    }
    return std::nullopt;
  }

  // Steam records a play of the game in the user's file.
  void play(std::string_view id, std::string_view name) {
    std::vector<ShortcutRecord> records = shortcuts_of(id);
    for (ShortcutRecord& record : records) {
      if (record.app_name == name) record.last_play_time = kPlayedAt;
    }
    ASSERT_TRUE(write_shortcuts_file(records, user_file(id)));
  }

  // The user's collection records by name, each as its whole JSON record.
  std::map<std::string, json> collections_of(std::string_view id) const {
    std::map<std::string, json> found;
    for (const json& entry : json::parse(read_file(cloud_file(id)))) {
      const json value = json::parse(entry.at(1).at("value").get<std::string>());
      found[value.at("name").get<std::string>()] = entry;
    }
    return found;
  }
  std::vector<std::uint64_t> collection_ids(std::string_view id, const std::string& name) const {
    const auto collections = collections_of(id);
    const auto found = collections.find(name);
    if (found == collections.end()) return {};
    return json::parse(found->second.at(1).at("value").get<std::string>()).at("added").get<std::vector<std::uint64_t>>();
  }
  // An older stamp on the GOG collection, so that a rewrite would show.
  void age_gog_collection(std::string_view id) {
    json list = json::parse(read_file(cloud_file(id)));
    for (json& entry : list) {
      if (entry.at(0) == "user-collections." + collection_id("GOG")) entry.at(1)["timestamp"] = 1500000000;
    }
    write_file(cloud_file(id), list.dump());
  }

  // The app id a shortcut of the user's file has under `name`.
  std::uint64_t app_id_in(std::string_view id, std::string_view name) const {
    const auto record = shortcut(id, name);
    return record ? record->app_id : 0;
  }
};

struct KelpoRun {
  int status = -1;
  std::string out, err;
};

KelpoRun run_kelpo(const Launchers& world) {
  ScopedEnv appdata("APPDATA", (world.dir / "AppData").string());
  ScopedEnv drive("SYSTEMDRIVE", (world.dir / "C").string());
  ScopedEnv local_app_data("LOCALAPPDATA", std::nullopt);
  ScopedEnv run_mode("RUN_MODE", std::nullopt);
  ScopedCwd cwd(world.dir / "work");
  auto captured = os::run_captured(testing::kelpo_program(), {"--no-ui"});
  EXPECT_TRUE(captured);
  if (!captured) return {};
  KelpoRun run{captured->status.code ? static_cast<int>(*captured->status.code) : -1, captured->standard_output,
               captured->standard_error};
  // Windows' console ends lines with CR LF.
  std::erase(run.out, '\r');
  std::erase(run.err, '\r');
  return run;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The same shortcut, its position key aside.
bool same_record(ShortcutRecord a, const ShortcutRecord& b) {
  a.order = b.order;
  return a == b;
}

// The first run: every launcher scans. Then Steam records a play of a GOG
// game, GOG's configuration goes missing (its scan fails) and Epic Beta is
// uninstalled.
struct AfterFirstRun {
  std::map<std::string, std::map<std::string, ShortcutRecord>> gog_shortcuts;  // user -> name -> record
  std::map<std::string, json> gog_collection;                                  // user -> its record
};

AfterFirstRun first_run_then_gog_fails(Launchers& world) {
  const KelpoRun first = run_kelpo(world);
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_FALSE(contains(first.out, "Could not scan")) << first.out;
  EXPECT_EQ(world.names_of("111"), (std::vector<std::string>{"My Emulator", "Epic Alpha", "Epic Beta", "Gog Alpha",
                                                             "Gog Beta", "Ubi Game"}));
  EXPECT_EQ(world.names_of("222"),
            (std::vector<std::string>{"Epic Alpha", "Epic Beta", "Gog Alpha", "Gog Beta", "Ubi Game"}));
  EXPECT_EQ(world.collection_ids("111", "GOG"),
            (std::vector<std::uint64_t>{world.app_id_in("111", "Gog Alpha"), world.app_id_in("111", "Gog Beta")}));
  EXPECT_TRUE(fs::exists(world.last_scan()));

  world.play("111", "Gog Alpha");
  fs::remove(world.galaxy / "config.json");
  fs::remove(world.manifests / "EpicBeta.item");
  AfterFirstRun state;
  for (const char* id : {"111", "222"}) {
    world.age_gog_collection(id);
    state.gog_collection[id] = world.collections_of(id).at("GOG");
    for (const char* name : {"Gog Alpha", "Gog Beta"}) state.gog_shortcuts[id][name] = *world.shortcut(id, name);
  }
  EXPECT_EQ(state.gog_shortcuts["111"]["Gog Alpha"].last_play_time, kPlayedAt);
  return state;
}

// What both second runs share: GOG's shortcuts come through as they were
// (play data included) and its collection is not touched; the hand-made
// shortcut stays; the collections of Epic and Ubisoft Connect are written.
void expect_gog_kept(const Launchers& world, const AfterFirstRun& before) {
  for (const char* id : {"111", "222"}) {
    SCOPED_TRACE(id);
    for (const auto& [name, record] : before.gog_shortcuts.at(id)) {
      const auto now = world.shortcut(id, name);
      ASSERT_TRUE(now) << name;
      EXPECT_TRUE(same_record(record, *now)) << name << " must stay exactly as it was";
    }
    const auto collections = world.collections_of(id);
    ASSERT_TRUE(collections.contains("GOG"));
    EXPECT_EQ(collections.at("GOG"), before.gog_collection.at(id)) << "the failed platform's collection is left alone";
    EXPECT_EQ(world.collection_ids(id, "Epic"), std::vector<std::uint64_t>{world.app_id_in(id, "Epic Alpha")});
    EXPECT_EQ(world.collection_ids(id, "Ubisoft Connect"),
              std::vector<std::uint64_t>{world.app_id_in(id, "Ubi Game")});
  }
  const auto users_own = world.shortcut("111", "My Emulator");
  ASSERT_TRUE(users_own);
  EXPECT_TRUE(same_record(world.hand_made, *users_own));
}

json last_scan_of(const Launchers& world) { return json::parse(read_file(world.last_scan())); }

TEST(FailedScanRun, KeepsTheFailedPlatformsShortcutsAndCollectionAndDropsTheOthersStaleOnes) {
  Launchers world;
  const AfterFirstRun before = first_run_then_gog_fails(world);
  const json gog_record = last_scan_of(world).at("GOG");
  ASSERT_EQ(gog_record.size(), 2u);

  const KelpoRun second = run_kelpo(world);
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_TRUE(contains(second.out, "Could not scan GOG: keeping its 2 shortcuts from the last import\n")) << second.out;
  EXPECT_FALSE(contains(second.out, "Keeping ")) << second.out;
  EXPECT_FALSE(contains(second.out, "Could not scan Epic")) << second.out;
  expect_gog_kept(world, before);
  EXPECT_EQ(world.names_of("111"),
            (std::vector<std::string>{"My Emulator", "Gog Alpha", "Gog Beta", "Epic Alpha", "Ubi Game"}));
  EXPECT_EQ(world.names_of("222"), (std::vector<std::string>{"Gog Alpha", "Gog Beta", "Epic Alpha", "Ubi Game"}));
  // GOG's entry stays as its last good scan left it; Epic's follows the scan.
  const json record = last_scan_of(world);
  EXPECT_EQ(record.at("GOG"), gog_record);
  EXPECT_EQ(record.at("Epic"), json::array({world.app_id_in("111", "Epic Alpha")}));
}

// The first run after an update has no record: every earlier shortcut of
// Kelpo's that nothing replaces is kept while a scan fails, since nothing
// tells which launcher it came from; once every launcher scans, the stale
// ones go and the play data stays.
TEST(FailedScanRun, WithoutARecordKeepsEveryEarlierShortcutUntilEveryPlatformScans) {
  Launchers world;
  const AfterFirstRun before = first_run_then_gog_fails(world);
  fs::remove(world.last_scan());

  const KelpoRun second = run_kelpo(world);
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_TRUE(contains(second.out,
                       "Keeping 3 shortcuts of earlier imports from unknown platforms until every platform scans\n"))
      << second.out;
  EXPECT_FALSE(contains(second.out, "Could not scan GOG: keeping")) << second.out;
  expect_gog_kept(world, before);
  EXPECT_EQ(world.names_of("111"), (std::vector<std::string>{"My Emulator", "Epic Beta", "Gog Alpha", "Gog Beta",
                                                             "Epic Alpha", "Ubi Game"}));
  const json record = last_scan_of(world);
  EXPECT_FALSE(record.contains("GOG")) << record.dump();
  EXPECT_TRUE(record.contains("Epic")) << record.dump();

  write_file(world.galaxy / "config.json", json{{"installationPaths", {(world.dir / "GOG Games").string()}}}.dump());
  const KelpoRun third = run_kelpo(world);
  ASSERT_EQ(third.status, 0) << third.out << third.err;
  EXPECT_FALSE(contains(third.out, "Keeping ")) << third.out;
  EXPECT_EQ(world.names_of("111"),
            (std::vector<std::string>{"My Emulator", "Epic Alpha", "Gog Alpha", "Gog Beta", "Ubi Game"}));
  EXPECT_EQ(world.shortcut("111", "Gog Alpha")->last_play_time, kPlayedAt) << "the play data stays";
  EXPECT_EQ(world.collection_ids("111", "GOG"),
            (std::vector<std::uint64_t>{world.app_id_in("111", "Gog Alpha"), world.app_id_in("111", "Gog Beta")}));
  EXPECT_TRUE(last_scan_of(world).contains("GOG"));
}

// A user whose file could not be backed up is left as it was and still holds
// the shortcuts the older record explains, so the record is not replaced.
TEST(FailedScanRun, TheRecordIsWrittenOnlyWhenEveryUserWasWritten) {
  Launchers world;
  write_file(world.config / "backup", "a file where the backup folder belongs");
  const KelpoRun blocked = run_kelpo(world);
  EXPECT_EQ(blocked.status, 1) << blocked.out << blocked.err;
  EXPECT_FALSE(fs::exists(world.last_scan()));

  fs::remove(world.config / "backup");
  const KelpoRun run = run_kelpo(world);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const json record = last_scan_of(world);
  EXPECT_EQ(record.size(), 3u) << record.dump();
  EXPECT_EQ(record.at("Ubisoft Connect"), json::array({world.app_id_in("111", "Ubi Game")}));
}

// Without a window, one line on standard error is the only word of a
// launcher that could not be scanned: it names the launcher and the error.
// The import goes on for the others and the exit status is the import's.
TEST(FailedScanRun, SaysWhichScanFailedAndWhy) {
  Launchers world;
  const KelpoRun first = run_kelpo(world);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_FALSE(contains(first.err, "Could not scan")) << first.err;

  fs::remove_all(world.manifests);
  fs::remove(world.galaxy / "config.json");
  const KelpoRun run = run_kelpo(world);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = run.err.substr(start, end - start);
    if (line.starts_with("Could not scan ")) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_TRUE(lines[0].starts_with("Could not scan Epic: ")) << lines[0];
  EXPECT_TRUE(contains(lines[0], "Manifests")) << "the error names the folder: " << lines[0];
  EXPECT_TRUE(lines[1].starts_with("Could not scan GOG: ")) << lines[1];
  EXPECT_EQ(world.names_of("222"), (std::vector<std::string>{"Epic Alpha", "Epic Beta", "Gog Alpha", "Gog Beta",
                                                             "Ubi Game"}))
      << "the failed launchers keep their shortcuts";
}

}  // namespace
}  // namespace kelpo

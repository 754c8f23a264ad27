// The whole program, run as users run it: `kelpo --no-ui` against a fixture
// Steam folder, a fixture Epic Games Launcher and a version-1 config.toml.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/text.h"
#include "os/file_lock.h"
#include "os/process.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "sync/synchronization.h"
#include "keyvalues_tree.h"
#include "shortcuts_file_bytes.h"
#include "test_support.h"
#include "vdf_bytes.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::read_file;
using kelpo::testing::ScopedCwd;
using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// User 111's shortcut made by hand, played at 1700000000.
std::string hand_made_file() {
  ShortcutRecord emulator =
      to_shortcut_record(make_shortcut("0", "My Emulator", "\"/usr/bin/emulator\"", "", "", "", ""));
  emulator.last_play_time = 1700000000;
  emulator.tags = {"Emulators"};
  return testing::shortcuts_file_bytes({emulator});
}

struct World {
  TempDir dir;
  fs::path steam = dir / "Steam";
  fs::path config = dir / "AppData" / "kelpo";
  fs::path manifests = dir / "C" / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
  std::string original_111 = hand_made_file();

  explicit World(bool epic_enabled = true) {
    write_file(user_file("111"), original_111);
    fs::create_directories(steam / "userdata" / "222");
    write_file(dir / "C" / "Program Files (x86)" / "Epic Games" / "Launcher" / "Portal" / "Binaries" /
                   "Win64" / "EpicGamesLauncher.exe",
               "");
    write_file(manifests / "SampleQuest.item",
               R"({"FormatVersion": 0, "DisplayName": "Sample Quest", "AppName": "SampleQuest",
                   "CatalogNamespace": "demo", "CatalogItemId": "0001",
                   "InstallLocation": "C:\\Games\\Sample Quest", "LaunchExecutable": "SampleQuest.exe",
                   "ManifestLocation": ")" + manifests.string() + R"(", "bIsManaged": false})");
    std::string text = "config_version = 1\n\n[steamgrid_db]\nenabled = false\n\n[steam]\nlocation = \"" +
                       steam.string() + "\"\n";
    for (const char* code : {"amazon", "gog", "itch", "origin", "uplay", "gamepass"}) {
      text += std::string("\n[") + code + "]\nenabled = false\n";
    }
    text += "\n[playnite]\nenabled = false\ninstalled_only = true\nuse_portalbe_version = false\n"
            "portable_launcher_path = \"\"\n";
    text += "\n[standalone]\nenabled = false\nscan_directories = []\nselected_executables = []\n";
    text += std::string("\n[epic_games]\nenabled = ") + (epic_enabled ? "true" : "false") + "\nsafe_launch = []\n";
    write_file(config / "config.toml", text);
    fs::create_directories(dir / "work");
  }
  fs::path user_file(std::string_view id) const { return steam / "userdata" / id / "config" / "shortcuts.vdf"; }

  std::vector<ShortcutRecord> shortcuts_of(std::string_view id) const {
    std::string bytes = read_file(user_file(id));
    auto views = parse_shortcuts_file(bytes);
    EXPECT_TRUE(views) << id;
    std::vector<ShortcutRecord> records;
    if (views) {
      for (const ShortcutView& view : *views) records.push_back(to_shortcut_record(view));
    }
    return records;
  }
  std::vector<std::string> backups() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(config / "backup", error)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs kelpo in the world's working folder with its environment; `shell_prefix`
// may put the program under a shell command (for resource limits).
RunResult run_kelpo_no_ui(const World& world, const std::string& shell_prefix = "",
                          const std::vector<std::string>& arguments = {"--no-ui"}) {
  ScopedEnv appdata("APPDATA", (world.dir / "AppData").string());
  ScopedEnv drive("SYSTEMDRIVE", (world.dir / "C").string());
  ScopedEnv registry("KELPO_WINDOWS_REGISTRY", std::nullopt);
  ScopedEnv run_mode("RUN_MODE", std::nullopt);
  ScopedCwd cwd(world.dir / "work");
  auto captured = shell_prefix.empty()
                      ? os::run_captured(testing::kelpo_program(), arguments)
                      : os::run_captured("/bin/sh", {"-c", shell_prefix + " \"$0\" --no-ui", testing::kelpo_program().string()});
  EXPECT_TRUE(captured);
  if (!captured) return {};
  return RunResult{captured->status.code ? static_cast<int>(*captured->status.code) : -1,
             captured->standard_output, captured->standard_error};
}

bool has_part(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(NoUiRun, ImportsEpicGameForEveryUserKeepingTheHandMadeShortcut) {
  World world;
  RunResult run = run_kelpo_no_ui(world);
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  auto first = world.shortcuts_of("111");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].app_name, "My Emulator");
  EXPECT_EQ(first[0].last_play_time, 1700000000u);
  EXPECT_EQ(first[0].tags, std::vector<std::string>{"Emulators"});
  EXPECT_FALSE(is_own_shortcut(first[0]));
  EXPECT_EQ(first[1].app_name, "Sample Quest");
  EXPECT_TRUE(is_own_shortcut(first[1]));
  auto second = world.shortcuts_of("222");
  ASSERT_EQ(second.size(), 1u);
  second[0].order = first[1].order;  // the position in each file
  EXPECT_EQ(second[0], first[1]) << "both users get the same imported shortcut";

  auto backups = world.backups();
  ASSERT_EQ(backups.size(), 1u) << "user 222 had no file to back up";
  EXPECT_TRUE(backups[0].starts_with("111-") && backups[0].ends_with("-shortcuts.vdf")) << backups[0];
  EXPECT_EQ(read_file(world.config / "backup" / backups[0]), world.original_111);

  for (std::string_view line : {"Backed up shortcut at: ", "Did not find a shortcut file for user ",
                                "Saved 2 shortcuts\n", "Saved 1 shortcuts\n"}) {
    EXPECT_TRUE(has_part(run.out, line)) << line << "\n" << run.out;
  }
  // The steps in order: waiting for the scan (any number of lines), the
  // backup, then the synchronisation. A version-1 configuration is not
  // migrated.
  std::string_view rest = run.out;
  constexpr std::string_view kWaiting = "Finding games, trying again in 500ms\n";
  while (rest.starts_with(kWaiting)) rest.remove_prefix(kWaiting.size());
  const std::string backup_line =
      fmt::format("Backed up shortcut at: {}\n", quote_path(world.config / "backup" / backups[0]));
  EXPECT_TRUE(rest.starts_with(backup_line)) << backup_line << "first, then the rest:\n" << run.out;
  EXPECT_LT(run.out.find(backup_line), run.out.find("Saved 2 shortcuts\n")) << run.out;
  EXPECT_FALSE(has_part(run.out, "Migrating")) << run.out;
  EXPECT_FALSE(has_part(run.err, "Error")) << run.err;
  EXPECT_FALSE(has_part(run.out, "Could not scan")) << run.out;
}

// A fake steam.exe in the Steam folder: run without arguments it records its
// start and keeps running; "-shutdown" ends the running one. Steam gets
// Kelpo's console streams; the fake lets go of them, or the test's capture of
// Kelpo's output would wait for it.
constexpr std::string_view kFakeSteam = R"SH(#!/bin/sh
here=$(dirname "$0")
if [ "$1" = "-shutdown" ]; then kill -9 "$(cat "$here/pid")"; exit 0; fi
exec >/dev/null 2>&1 </dev/null
echo $$ > "$here/pid"
echo started >> "$here/starts"
while :; do sleep 0.05; done
)SH";

// Steam was stopped for the import; the import fails as a whole (a user's
// file does not read), and Steam comes back all the same.
// A run killed during a write leaves its temporary file behind, in Steam's
// folders too. The next run removes every such leftover of the files Kelpo
// writes, and nothing that only looks like one.
TEST(NoUiRun, RemovesTheTemporaryFilesOfWritesAKilledRunLeft) {
  World world;
  const fs::path user = world.steam / "userdata" / "111" / "config";
  const std::vector<fs::path> leftovers = {
      world.config / ".config.toml.8412390123-0.tmp",
      world.config / ".cache.json.77-1.tmp",
      world.config / ".renames.json.5-0.tmp",
      world.config / ".last_scan.json.5-0.tmp",
      world.config / ".config.toml.bak.2.5-0.tmp",
      world.config / "backup" / ".111-2024-03-09-14-05-59-shortcuts.vdf.5-0.tmp",
      user / ".shortcuts.vdf.8412390123-0.tmp",
      user / "cloudstorage" / ".cloud-storage-namespace-1.json.5-0.tmp",
      user / "grid" / ".57p.png.5-0.tmp",
      user / "grid" / ".57-icon.ico.5-2.tmp",
  };
  const std::vector<fs::path> look_alikes = {
      world.config / ".notes.toml.5-0.tmp",
      world.config / ".config.toml.tmp",
      user / ".localconfig.vdf.8412390123-0.tmp",  // Steam's own file
      user / ".shortcuts.vdf.tmp",
      user / ".shortcuts.vdf.5.tmp",
      user / "shortcuts.vdf.5-0.tmp",
      user / "cloudstorage" / ".cloud-storage-namespace-2.json.5-0.tmp",
      user / "grid" / ".notes.txt.5-0.tmp",
      user / "grid" / ".57p.png.5-0.tmp.part",
      // Steam's folder for no account, which Kelpo never writes.
      world.steam / "userdata" / "0" / "config" / ".shortcuts.vdf.5-0.tmp",
  };
  for (const fs::path& file : leftovers) write_file(file, "partial");
  for (const fs::path& file : look_alikes) write_file(file, "someone else's");

  RunResult run = run_kelpo_no_ui(world);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : look_alikes) {
    EXPECT_TRUE(fs::exists(file) && read_file(file) == "someone else's") << file;
  }
  EXPECT_EQ(world.shortcuts_of("111").size(), 2u) << "the import ran as before";
}

TEST(NoUiRun, SteamStoppedForAFailedImportIsStartedAgain) {
  World world;
  const std::string corrupt = "\x01junk";
  write_file(world.user_file("111"), corrupt);
  std::string config = read_file(world.config / "config.toml");
  config.replace(config.find("[steam]\n"), 8, "[steam]\nstop_steam = true\nstart_steam = true\n");
  write_file(world.config / "config.toml", config);
  write_file(world.steam / "steam.exe", kFakeSteam);
  fs::permissions(world.steam / "steam.exe", fs::perms::owner_all);
  auto count_starts = [&] {
    const std::string starts = fs::exists(world.steam / "starts") ? read_file(world.steam / "starts") : "";
    return std::count(starts.begin(), starts.end(), '\n');
  };
  auto wait_for_starts = [&](long count) {
    for (int i = 0; i < 250 && !(count_starts() == count && fs::exists(world.steam / "pid")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  ASSERT_TRUE(os::spawn_detached(world.steam / "steam.exe", {}));
  wait_for_starts(1);
  ASSERT_EQ(count_starts(), 1);

  RunResult run = run_kelpo_no_ui(world);
  wait_for_starts(2);
  const long starts = count_starts();
  // The Steam that came back is ours to end.
  if (fs::exists(world.steam / "pid")) (void)os::kill_process(std::stoul(read_file(world.steam / "pid")));

  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(has_part(run.err, "Error: ")) << run.err;
  EXPECT_EQ(read_file(world.user_file("111")), corrupt);
  EXPECT_TRUE(has_part(run.out, "Steam is stopped\n")) << run.out;
  EXPECT_TRUE(has_part(run.out, "Starting steam\n")) << run.out;
  EXPECT_EQ(starts, 2) << "Steam was not started again\n" << run.out;
}

TEST(NoUiRun, CorruptShortcutsFileFailsAndTouchesNothing) {
  World world;
  const std::string corrupt = world.original_111.substr(0, world.original_111.size() - 20) + "\x01junk";
  write_file(world.user_file("111"), corrupt);
  RunResult run = run_kelpo_no_ui(world);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(has_part(run.err, "Error: ")) << run.err;
  EXPECT_EQ(read_file(world.user_file("111")), corrupt);
  EXPECT_FALSE(fs::exists(world.user_file("222")));
}

// Files that any binary KeyValues reader reads whole, with values Kelpo
// reads nothing of. An import either writes back every entry as such a
// reader read it, the imported shortcut after them, or refuses the file as
// damaged and leaves it as it was: it never writes an entry cut short (a
// number whose bytes are 0x08 in the tag map) or one whose end lands inside
// another (a map in the tag map).
TEST(NoUiRun, FileWithValuesKelpoDoesNotReadKeepsEveryEntryOrIsRefusedUntouched) {
  using namespace vdf_bytes;
  const std::string hand_made = text("AppName", "My Emulator") +
                                text("Exe", "\"/usr/bin/emulator\"") +
                                number("LastPlayTime", 1700000000u);
  const std::string tag_map = std::string("\0tags\0", 6) + text("0", "Emulators");
  const std::string number_in_tags = tag_map + number("x", 0x08080808u) + "\x08";
  const std::string map_in_tags = tag_map + nested("sub", text("k", "v")) + "\x08";
  const std::string carried =
      nested("Custom", text("k", "v") + nested("deeper", number("n", 0x08080808u))) +
      tags({"Emulators"}) + u64("Stamp", 0x0808080808080808u);
  const std::string other = entry("1", text("AppName", "Other") + tags({}));
  const std::string end = "\x08\x08";
  struct Case {
    std::string name;
    std::string file;
    bool kept;
  };
  const Case cases[] = {
      {"a number of 0x08 bytes in the tag map, the only entry",
       root() + entry("0", hand_made + number_in_tags) + end, false},
      {"a number of 0x08 bytes in the tag map, the first entry",
       root() + entry("0", hand_made + number_in_tags) + other + end, false},
      {"a map in the tag map, the only entry",
       root() + entry("0", hand_made + map_in_tags) + end, false},
      {"a map in the tag map, the first entry",
       root() + entry("0", hand_made + map_in_tags) + other + end, false},
      {"a nested map and a 64-bit number in the entry",
       root() + entry("0", hand_made + carried) + other + end, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    write_file(world.user_file("111"), c.file);
    RunResult run = run_kelpo_no_ui(world);
    const std::string written = read_file(world.user_file("111"));
    if (!c.kept) {
      EXPECT_EQ(run.status, 1) << run.out << run.err;
      EXPECT_TRUE(has_part(run.err, "Error: ")) << run.err;
      EXPECT_EQ(written, c.file);
      EXPECT_FALSE(fs::exists(world.user_file("222")));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(has_part(run.out, "Saved 3 shortcuts\n")) << run.out;
    std::size_t first_entry = root().size();
    const auto before = testing::read_map_items(c.file, first_entry);
    ASSERT_TRUE(before.has_value());
    const auto after = testing::read_keyvalues_file(written);
    ASSERT_TRUE(after.has_value()) << "a strict reader cannot read the written file";
    ASSERT_EQ(after->size(), 1u);
    const testing::KeyValue& shortcuts = after->front();
    EXPECT_EQ(shortcuts.name, "shortcuts");
    ASSERT_EQ(shortcuts.items.size(), before->size() + 1);
    for (std::size_t i = 0; i < before->size(); ++i) {
      EXPECT_EQ(shortcuts.items[i], (*before)[i]) << "entry " << i;
    }
    const testing::KeyValue& imported = shortcuts.items.back();
    EXPECT_EQ(imported.name, std::to_string(before->size()));
    EXPECT_TRUE(std::any_of(imported.items.begin(), imported.items.end(), [](const auto& item) {
      return item.name == "AppName" && item.value == "Sample Quest";
    }));
  }
}

TEST(NoUiRun, NoEnabledPlatformKeepsHandMadeShortcuts) {
  World world(/*epic_enabled=*/false);
  RunResult run = run_kelpo_no_ui(world);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  auto first = world.shortcuts_of("111");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].app_name, "My Emulator");
  EXPECT_TRUE(world.shortcuts_of("222").empty());
}

TEST(NoUiRun, UserWhoseWriteFailsEndsWithStatusOneOthersWritten) {
  World world;
  // A hand-made shortcut big enough that user 111's new file outgrows the
  // file-size limit while its backup (the old size) and user 222's file fit.
  ShortcutRecord big = to_shortcut_record(make_shortcut("0", "Big", "\"/big\"", "", "", "", ""));
  big.launch_options = std::string(6000, 'x');
  world.original_111 = testing::shortcuts_file_bytes({big});
  write_file(world.user_file("111"), world.original_111);
  const size_t limit = world.original_111.size() + 100;  // the import adds far more than 100 bytes
  RunResult run = run_kelpo_no_ui(world, "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit));
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(has_part(run.err, "Failed to save shortcuts for user")) << run.err;
  EXPECT_EQ(read_file(world.user_file("111")), world.original_111);
  ASSERT_EQ(world.shortcuts_of("222").size(), 1u);
}

TEST(NoUiRun, UserWhoseBackupFailsIsNotChanged) {
  World world;
  write_file(world.config / "backup", "a file where the backup folder belongs");
  RunResult run = run_kelpo_no_ui(world);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(has_part(run.err, "Failed to backup shortcut at: ")) << run.err;
  EXPECT_EQ(read_file(world.user_file("111")), world.original_111);
  // User 222 had nothing to back up, so nothing can be lost: it is imported.
  ASSERT_EQ(world.shortcuts_of("222").size(), 1u);
}

TEST(NoUiRun, OnlyTheExactArgumentSelectsTheWindowLessRun) {
  struct Case {
    std::vector<std::string> arguments;
    bool imports;
  };
  const Case cases[] = {
      {{"first", "--no-ui", "last"}, true},
      {{"--NO-UI"}, false},
      {{"--no-ui=1"}, false},
      {{"--no-uix"}, false},
      {{" --no-ui"}, false},
  };
  for (const Case& c : cases) {
    World world;
    RunResult run = run_kelpo_no_ui(world, "", c.arguments);
    const std::string name = fmt::format("{}", fmt::join(c.arguments, " "));
    EXPECT_EQ(run.status, c.imports ? 0 : 1) << name << "\n" << run.err;
    EXPECT_EQ(fs::exists(world.user_file("222")), c.imports) << name;
    // Without the window-less run no scan starts and nothing is backed up.
    EXPECT_EQ(fs::exists(world.config / "backup"), c.imports) << name;
  }
}

TEST(NoUiRun, SecondInstanceSaysSoAndTouchesNothing) {
  World world;
  auto lock = os::LockFile::open(world.config / "kelpo.lock");
  ASSERT_TRUE(lock);
  ASSERT_TRUE(lock->try_lock());
  const std::string config_before = read_file(world.config / "config.toml");
  // The instance holding the lock may be writing it right now.
  const fs::path temporary = world.steam / "userdata" / "111" / "config" / ".shortcuts.vdf.5-0.tmp";
  write_file(temporary, "being written");
  RunResult run = run_kelpo_no_ui(world);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::exists(temporary));
  EXPECT_EQ(run.err,
            "Error: Another instance of Kelpo is already running\n"
            "Please close the other instance of Kelpo first.\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(world.user_file("111")), world.original_111);
  EXPECT_FALSE(fs::exists(world.user_file("222")));
  EXPECT_FALSE(fs::exists(world.config / "backup"));
  EXPECT_EQ(read_file(world.config / "config.toml"), config_before);
}

TEST(NoUiRun, LockFileThatCannotBeOpenedEndsWithStatusOne) {
  World world;
  fs::create_directories(world.config / "kelpo.lock");  // a folder: cannot be opened as a file
  RunResult run = run_kelpo_no_ui(world);
  EXPECT_EQ(run.status, 1) << "nothing was done";
  EXPECT_TRUE(run.err.starts_with("Error: Failed to open lock file: Is a directory (os error 21)\n")) << run.err;
  EXPECT_EQ(read_file(world.user_file("111")), world.original_111);
  EXPECT_FALSE(fs::exists(world.config / "backup"));
}

}  // namespace
}  // namespace kelpo

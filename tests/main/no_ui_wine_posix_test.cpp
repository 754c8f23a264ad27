// The Windows program, run as a Windows user runs it: `kelpo.exe --no-ui`
// under Wine against a Steam folder with two users and an Epic Games Launcher
// laid into the Wine prefix (its registry keys and its Manifests folder under
// C:\ProgramData), checked from here with the same reader as every other
// test, and compared with what the Linux program makes of the same fixture.
//
// scripts/test-windows.sh runs it with WINEPREFIX (a prefix made for the
// run), KELPO_WINE (the wine64 loader) and KELPO_WINDOWS_PROGRAM (kelpo.exe);
// without them it is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/text.h"
#include "os/process.h"
#include "shortcuts_file_bytes.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "sync/synchronization.h"
#include "test_support.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::read_file;
using kelpo::testing::ScopedCwd;
using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// How one system names the fixture's folders: `c_drive` is where drive C's
// files go on disk and `c_text` how the program spells that folder ("C:" on
// Windows); `separator` joins the parts of the texts the program reads.
struct Naming {
  fs::path c_drive;
  std::string c_text;
  char separator;

  std::string text(const std::vector<std::string_view>& parts) const {
    std::string out = c_text;
    for (std::string_view part : parts) {
      out += separator;
      out += part;
    }
    return out;
  }
  fs::path disk(const std::vector<std::string_view>& parts) const {
    fs::path out = c_drive;
    for (std::string_view part : parts) out /= fs::path(std::string(part));
    return out;
  }
};

std::string toml_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// User 111's shortcut made by hand, played at 1700000000.
std::string hand_made_file() {
  ShortcutRecord emulator =
      to_shortcut_record(make_shortcut("0", "My Emulator", "\"/usr/bin/emulator\"", "", "", "", ""));
  emulator.last_play_time = 1700000000;
  emulator.tags = {"Emulators"};
  return testing::shortcuts_file_bytes({emulator});
}

const std::vector<std::string_view> kSteam = {"Program Files (x86)", "Steam"};
const std::vector<std::string_view> kManifests = {"ProgramData", "Epic", "EpicGamesLauncher",
                                                                "Data", "Manifests"};
const std::vector<std::string_view> kLauncher = {
    "Program Files (x86)", "Epic Games", "Launcher", "Portal", "Binaries", "Win64", "EpicGamesLauncher.exe"};

// Lays the fixture: the Steam folder with users 111 (a hand-made shortcut and
// an empty collections file) and 222 (no shortcuts file yet), the launcher
// program, one installed game's manifest, and config.toml in `config`.
void lay_fixture(const Naming& naming, const fs::path& config) {
  const fs::path steam = naming.disk(kSteam);
  write_file(steam / "userdata" / "111" / "config" / "shortcuts.vdf", hand_made_file());
  for (const char* user : {"111", "222"}) {
    write_file(steam / "userdata" / user / "config" / "cloudstorage" / "cloud-storage-namespace-1.json", "[]");
  }
  write_file(naming.disk(kLauncher), "");
  write_file(naming.disk(kManifests) / "SampleQuest.item",
             R"({"FormatVersion": 0, "DisplayName": "Sample Quest", "AppName": "SampleQuest",
                 "CatalogNamespace": "demo", "CatalogItemId": "0001",
                 "InstallLocation": "C:\\Games\\Sample Quest", "LaunchExecutable": "SampleQuest.exe",
                 "ManifestLocation": )" + toml_text(naming.text(kManifests)) + R"(, "bIsManaged": false})");
  std::string text = "config_version = 1\n\n[steamgrid_db]\nenabled = false\n\n[steam]\nlocation = " +
                     toml_text(naming.text(kSteam)) + "\n";
  for (const char* code : {"amazon", "gog", "itch", "origin", "uplay", "gamepass"}) {
    text += std::string("\n[") + code + "]\nenabled = false\n";
  }
  text += "\n[playnite]\nenabled = false\ninstalled_only = true\nuse_portalbe_version = false\n"
          "portable_launcher_path = \"\"\n";
  text += "\n[standalone]\nenabled = false\nscan_directories = []\nselected_executables = []\n";
  text += "\n[epic_games]\nenabled = true\nsafe_launch = []\n";
  write_file(config / "config.toml", text);
}

struct Outcome {
  int status = -1;
  std::string out, err;
  std::vector<ShortcutRecord> first, second;  // users 111 and 222
  std::vector<std::string> backups;           // file names
  std::string backup_111;                     // the bytes of user 111's backup
  std::string collections_111, collections_222;
};

std::vector<ShortcutRecord> shortcuts_in(const fs::path& file) {
  std::vector<ShortcutRecord> records;
  std::error_code error;
  if (!fs::exists(file, error)) return records;
  const std::string bytes = read_file(file);
  auto views = parse_shortcuts_file(bytes);
  EXPECT_TRUE(views) << file;
  if (views) {
    for (const ShortcutView& view : *views) records.push_back(to_shortcut_record(view));
  }
  return records;
}

Outcome outcome_of(const os::CapturedOutput& run, const Naming& naming, const fs::path& config) {
  Outcome outcome;
  outcome.status = run.status.code ? static_cast<int>(*run.status.code) : -1;
  outcome.out = run.standard_output;
  outcome.err = run.standard_error;
  // Windows' console ends lines with CR LF.
  for (std::string* text : {&outcome.out, &outcome.err}) std::erase(*text, '\r');
  const fs::path users = naming.disk(kSteam) / "userdata";
  outcome.first = shortcuts_in(users / "111" / "config" / "shortcuts.vdf");
  outcome.second = shortcuts_in(users / "222" / "config" / "shortcuts.vdf");
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(config / "backup", error)) {
    outcome.backups.push_back(entry.path().filename().string());
  }
  if (outcome.backups.size() == 1) outcome.backup_111 = read_file(config / "backup" / outcome.backups[0]);
  const fs::path cloud = fs::path("config") / "cloudstorage" / "cloud-storage-namespace-1.json";
  outcome.collections_111 = read_file(users / "111" / cloud);
  outcome.collections_222 = read_file(users / "222" / cloud);
  return outcome;
}

// What the Linux end-to-end test demands of a run of the fixture.
void expect_imported(const Outcome& run, std::string_view system) {
  SCOPED_TRACE(system);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_EQ(run.first.size(), 2u) << run.out << run.err;
  EXPECT_EQ(run.first[0].app_name, "My Emulator");
  EXPECT_EQ(run.first[0].last_play_time, 1700000000u);
  EXPECT_EQ(run.first[0].tags, std::vector<std::string>{"Emulators"});
  EXPECT_FALSE(is_own_shortcut(run.first[0]));
  EXPECT_EQ(run.first[1].app_name, "Sample Quest");
  EXPECT_TRUE(is_own_shortcut(run.first[1]));
  ASSERT_EQ(run.second.size(), 1u);
  ShortcutRecord second = run.second[0];
  second.order = run.first[1].order;  // the position in each file
  EXPECT_EQ(second, run.first[1]) << "both users get the same imported shortcut";

  ASSERT_EQ(run.backups.size(), 1u) << "user 222 had no file to back up";
  EXPECT_TRUE(run.backups[0].starts_with("111-") && run.backups[0].ends_with("-shortcuts.vdf"))
      << run.backups[0];
  EXPECT_EQ(run.backup_111, hand_made_file());
  for (std::string_view line : {"Did not find a shortcut file for user ", "Saved 2 shortcuts\n",
                                "Saved 1 shortcuts\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
}

// The registry keys the Epic Games Launcher writes, as regedit imports them.
std::string epic_registry_keys() {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher]\r\n";
  text += "\"AppDataPath\"=\"C:\\\\ProgramData\\\\Epic\\\\EpicGamesLauncher\\\\Data\\\\\"\r\n\r\n";
  text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\com.epicgames.launcher\\shell\\open\\command]\r\n";
  text += "@=\"\\\"C:\\\\Program Files (x86)\\\\Epic Games\\\\Launcher\\\\Portal\\\\Binaries\\\\Win64\\\\"
          "EpicGamesLauncher.exe\\\" %1\"\r\n";
  return text;
}

// The Windows folder a variable names inside Wine, as a path on this disk.
fs::path wine_folder(const fs::path& wine, const fs::path& prefix, std::string_view name) {
  auto run = os::run_captured(wine, {"cmd", "/c", "echo", "%" + std::string(name) + "%"});
  EXPECT_TRUE(run);
  if (!run) return {};
  std::string text = run->standard_output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  EXPECT_TRUE(text.size() > 3 && (text.starts_with("C:\\") || text.starts_with("c:\\"))) << text;
  if (text.size() <= 3) return {};
  std::replace(text.begin(), text.end(), '\\', '/');
  return prefix / "drive_c" / text.substr(3);
}

TEST(NoUiRunUnderWine, ImportsLikeTheLinuxProgramDoes) {
  const auto wine = variable("KELPO_WINE");
  const auto program = variable("KELPO_WINDOWS_PROGRAM");
  const auto prefix = variable("WINEPREFIX");
  if (!wine || !program || !prefix) {
    GTEST_SKIP() << "run by scripts/test-windows.sh (needs KELPO_WINE, KELPO_WINDOWS_PROGRAM, WINEPREFIX)";
  }

  // Windows, under Wine.
  const Naming windows{fs::path(*prefix) / "drive_c", "C:", '\\'};
  const fs::path appdata = wine_folder(*wine, *prefix, "APPDATA");
  ASSERT_FALSE(appdata.empty());
  const fs::path windows_config = appdata / "kelpo";
  fs::remove_all(windows_config);
  lay_fixture(windows, windows_config);
  TempDir work;
  write_file(work / "epic.reg", epic_registry_keys());
  auto imported = os::run_and_wait(*wine, {"regedit", "/S", (work / "epic.reg").string()});
  ASSERT_TRUE(imported && imported->success());
  auto windows_run = os::run_captured(*wine, {*program, "--no-ui"});
  ASSERT_TRUE(windows_run) << windows_run.error().message();
  const Outcome on_windows = outcome_of(*windows_run, windows, windows_config);
  expect_imported(on_windows, "kelpo.exe under Wine");

  // Linux, on the same fixture.
  TempDir dir;
  const Naming linux_naming{dir / "C", (dir / "C").string(), '/'};
  const fs::path linux_config = dir / "AppData" / "kelpo";
  lay_fixture(linux_naming, linux_config);
  ScopedEnv appdata_variable("APPDATA", (dir / "AppData").string());
  ScopedEnv drive("SYSTEMDRIVE", (dir / "C").string());
  ScopedEnv registry("KELPO_WINDOWS_REGISTRY", std::nullopt);
  ScopedCwd cwd(work.path());
  auto linux_run = os::run_captured(KELPO_BINARY, {"--no-ui"});
  ASSERT_TRUE(linux_run);
  const Outcome on_linux = outcome_of(*linux_run, linux_naming, linux_config);
  expect_imported(on_linux, "kelpo on Linux");

  EXPECT_EQ(on_windows.first, on_linux.first);
  EXPECT_EQ(on_windows.second, on_linux.second);
  EXPECT_EQ(on_windows.collections_111, on_linux.collections_111);
  EXPECT_EQ(on_windows.collections_222, on_linux.collections_222);
}

}  // namespace
}  // namespace kelpo

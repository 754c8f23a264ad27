// The Windows program, run as a Windows user runs it: `kelpo.exe --no-ui`
// under Wine imports one game of every source, laid out the Windows way in
// the Wine prefix: Epic, Ubisoft Connect and EA Desktop through their
// registry keys (imported with regedit), GOG Galaxy under ProgramData, Amazon
// Games' and itch's SQLite databases (itch's with its write-ahead log),
// Playnite's library, the Xbox app through a stand-in powershell.exe where
// Windows keeps PowerShell, and a standalone folder; into a Steam folder with
// two users, one with a shortcut of their own. Every shortcut is checked
// field by field against what the Linux program makes of the same fixture
// (its paths spelled the Windows way), and a second run changes no byte.
//
// scripts/test-windows.sh runs it with WINEPREFIX (a prefix made for the
// run), KELPO_WINE (the wine64 loader), KELPO_WINDOWS_PROGRAM (kelpo.exe) and
// KELPO_WINDOWS_FAKE_PROGRAM (the test programs' stand-in); without them it
// is skipped.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>

#include "core/text.h"
#include "os/process.h"
#include "platforms/xbox/xbox_scan.h"
#include "playnite_bson.h"
#include "registry_file.h"
#include "shortcuts_file_bytes.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "sqlite_file.h"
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

using Parts = std::vector<std::string>;

Parts operator+(Parts parts, const Parts& more) {
  parts.insert(parts.end(), more.begin(), more.end());
  return parts;
}

// How one system names the fixture's folders: `c_drive` is where drive C's
// files go on disk and `c_text` how the program spells that folder ("C:" on
// Windows); `separator` joins the parts of the texts the program reads.
struct Naming {
  fs::path c_drive;
  std::string c_text;
  char separator;

  std::string text(const Parts& parts) const {
    std::string out = c_text;
    for (const std::string& part : parts) {
      out += separator;
      out += part;
    }
    return out;
  }
  fs::path disk(const Parts& parts) const {
    fs::path out = c_drive;
    for (const std::string& part : parts) out /= fs::path(part);
    return out;
  }
};

// The folders Windows names by variables, as parts below drive C (what Wine
// gives its user), and PATHEXT.
struct Folders {
  Parts app_data, local_app_data, program_data, program_files, program_files_x86, windows;
  std::string pathext;
};

std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}
// TOML's basic strings escape like JSON's.
std::string toml_text(std::string_view text) { return json_text(text); }

std::string gzip(std::string_view text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// User 111's shortcut made by hand, played at 1700000000.
std::string wine_hand_made_file() {
  ShortcutRecord emulator =
      to_shortcut_record(make_shortcut("0", "My Emulator", "\"/usr/bin/emulator\"", "", "", "", ""));
  emulator.last_play_time = 1700000000;
  emulator.tags = {"Emulators"};
  return testing::shortcuts_file_bytes({emulator});
}

const Parts kSteam = {"Program Files (x86)", "Steam"};
const Parts kGames = {"Games"};

// One game of every source, by the name its shortcut gets.
const std::set<std::string> kImportedNames = {
    "Sample Quest",   // Epic Games Launcher
    "The Witcher 3",  // GOG Galaxy
    "Anno 1800",      // Ubisoft Connect
    "Battlefield 1",  // EA Desktop
    "Tomb Raider",    // Amazon Games
    "Blue Game",      // itch, from butler.db
    "Red Game",       // itch, from butler.db's write-ahead log
    "Playnite Quest", // Playnite
    "Halo Infinite",  // Xbox app
    "Cave Story",     // standalone folder
};

// The registry keys of Epic, Ubisoft Connect and EA Desktop.
testing::RegistryFile registry_keys(const Naming& naming, const Folders& folders) {
  testing::RegistryFile keys;
  keys.key("SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher")
      .value("AppDataPath", naming.text(folders.program_data + Parts{"Epic", "EpicGamesLauncher", "Data"}) +
                                naming.separator);
  keys.key("SOFTWARE\\Classes\\com.epicgames.launcher\\shell\\open\\command")
      .value("", "\"" + naming.text(folders.program_files_x86 +
                                    Parts{"Epic Games", "Launcher", "Portal", "Binaries", "Win64",
                                          "EpicGamesLauncher.exe"}) +
                     "\" %1");
  keys.key("SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher")
      .value("InstallDir", naming.text(folders.program_files_x86 + Parts{"Ubisoft", "Ubisoft Game Launcher"}) +
                               naming.separator);
  keys.key("SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\635")
      .value("InstallDir", naming.text(kGames + Parts{"Anno 1800"}));
  keys.key("SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Uplay Install 635")
      .value("DisplayName", "Anno 1800")
      .value("DisplayIcon", naming.text(kGames + Parts{"Anno 1800", "Anno1800.exe"}));
  keys.key("eadm\\shell\\open\\command", "HKEY_CLASSES_ROOT")
      .value("", "\"" + naming.text(folders.program_files +
                                    Parts{"Electronic Arts", "EA Desktop", "EA Desktop", "EADesktop.exe"}) +
                     "\" \"%1\"");
  return keys;
}

// The butler.db the itch app keeps: one install in the database file, one
// only in its write-ahead log, as the files are while the app runs.
void lay_itch_database(const Naming& naming, const fs::path& db_folder, const fs::path& scratch) {
  auto verdict = [&](const std::string& folder, const std::string& exe) {
    return "{\"basePath\":" + json_text(naming.text(kGames + Parts{"itch", folder})) +
           ",\"totalSize\":4096,\"candidates\":[{\"path\":" + json_text(exe) + "}]}";
  };
  for (const auto& [folder, title, exe] : {std::tuple{"Blue", "Blue Game", "blue.exe"},
                                           std::tuple{"Red", "Red Game", "red.exe"}}) {
    write_file(naming.disk(kGames + Parts{"itch", folder, exe}), "MZ");
    write_file(naming.disk(kGames + Parts{"itch", folder, ".itch", "receipt.json.gz"}),
               gzip("{\"game\":{\"id\":1,\"title\":" + json_text(title) +
                    ",\"classification\":\"game\"},\"files\":[]}\n"));
  }
  fs::create_directories(scratch);
  fs::create_directories(db_folder);
  testing::SqliteFile db(scratch / "butler.db");
  db.run("PRAGMA journal_mode=WAL; CREATE TABLE caves (id TEXT PRIMARY KEY, game_id INTEGER, verdict TEXT)");
  db.insert_text("INSERT INTO caves VALUES ('blue', 1, ?)", verdict("Blue", "blue.exe"));
  db.run("PRAGMA wal_checkpoint(TRUNCATE)");
  db.insert_text("INSERT INTO caves VALUES ('red', 2, ?)", verdict("Red", "red.exe"));
  // Copied while the connection is open: closing it folds the log back.
  fs::copy_file(scratch / "butler.db", db_folder / "butler.db");
  fs::copy_file(scratch / "butler.db-wal", db_folder / "butler.db-wal");
}

// Lays the fixture: the Steam folder with users 111 (a hand-made shortcut and
// an empty collections file) and 222 (no shortcuts file yet), every source's
// files, and config.toml in `config`. The registry keys and the stand-in
// PowerShell are each system's own.
void lay_fixture(const Naming& naming, const Folders& folders, const fs::path& config,
                 const fs::path& scratch) {
  const fs::path steam = naming.disk(kSteam);
  write_file(steam / "userdata" / "111" / "config" / "shortcuts.vdf", wine_hand_made_file());
  for (const char* user : {"111", "222"}) {
    write_file(steam / "userdata" / user / "config" / "cloudstorage" / "cloud-storage-namespace-1.json", "[]");
  }

  // Epic Games Launcher.
  const Parts epic_data = folders.program_data + Parts{"Epic", "EpicGamesLauncher", "Data"};
  write_file(naming.disk(folders.program_files_x86 + Parts{"Epic Games", "Launcher", "Portal", "Binaries",
                                                           "Win64", "EpicGamesLauncher.exe"}),
             "MZ");
  write_file(naming.disk(epic_data + Parts{"Manifests", "SampleQuest.item"}),
             R"({"FormatVersion": 0, "DisplayName": "Sample Quest", "AppName": "SampleQuest",
                 "CatalogNamespace": "demo", "CatalogItemId": "0001",
                 "InstallLocation": "C:\\Games\\Sample Quest", "LaunchExecutable": "SampleQuest.exe",
                 "ManifestLocation": )" + json_text(naming.text(epic_data + Parts{"Manifests"})) +
                 R"(, "bIsManaged": false})");

  // GOG Galaxy: its configuration under ProgramData names the install folder.
  write_file(naming.disk(folders.program_data + Parts{"GOG.com", "Galaxy", "config.json"}),
             "{\"installationPaths\": [" + json_text(naming.text(kGames + Parts{"GOG"})) + "]}");
  write_file(naming.disk(kGames + Parts{"GOG", "Witcher", "goggame-1207664643.info"}),
             "{\"gameId\": \"1207664643\", \"name\": \"The Witcher 3\", \"playTasks\": [{\"category\": "
             "\"game\", \"isPrimary\": true, \"type\": \"FileTask\", \"path\": " +
                 json_text(std::string("bin") + naming.separator + "witcher3.exe") +
                 ", \"workingDir\": \"bin\", \"arguments\": \"-skipIntro\"}]}");
  write_file(naming.disk(kGames + Parts{"GOG", "Witcher", "bin", "witcher3.exe"}), "MZ");
  write_file(naming.disk(kGames + Parts{"GOG", "Witcher", "goggame-1207664643.ico"}), "icon");

  // Ubisoft Connect (its keys name the launcher and the install).
  write_file(naming.disk(folders.program_files_x86 + Parts{"Ubisoft", "Ubisoft Game Launcher", "upc.exe"}), "MZ");
  write_file(naming.disk(kGames + Parts{"Anno 1800", "Anno1800.exe"}), "MZ");

  // EA Desktop (its key names the program; the games are under ProgramData).
  write_file(naming.disk(folders.program_files +
                         Parts{"Electronic Arts", "EA Desktop", "EA Desktop", "EADesktop.exe"}),
             "MZ");
  write_file(naming.disk(folders.program_data + Parts{"Origin", "LocalContent", "Battlefield 1", "1234.mfst"}),
             "?currentstate=kReadyToStart&id=Origin.OFR.50.0001&");

  // Amazon Games: its launcher and installed-games database.
  write_file(naming.disk(folders.local_app_data + Parts{"Amazon Games", "App", "Amazon Games.exe"}), "MZ");
  const fs::path amazon_sql = naming.disk(folders.local_app_data + Parts{"Amazon Games", "Data", "Games", "Sql"});
  fs::create_directories(amazon_sql);
  {
    testing::SqliteFile db(amazon_sql / "GameInstallInfo.sqlite");
    db.run("CREATE TABLE DbSet (Id TEXT PRIMARY KEY, InstallDirectory TEXT, Installed INTEGER, "
           "ProductTitle TEXT, ProductAsin TEXT)");
    db.insert_text("INSERT INTO DbSet VALUES ('amzn1.adg.product.7', ?, 1, 'Tomb Raider', 'B07')",
                   naming.text(kGames + Parts{"Amazon", "Tomb Raider"}));
    db.insert_text("INSERT INTO DbSet VALUES ('amzn1.adg.product.8', ?, 0, 'Not Installed', 'B08')",
                   naming.text(kGames + Parts{"Amazon", "Gone"}));
  }

  // itch.
  lay_itch_database(naming, naming.disk(folders.app_data + Parts{"itch", "db"}), scratch);

  // Playnite, installed: its program and its library.
  write_file(naming.disk(folders.local_app_data + Parts{"Playnite", "Playnite.DesktopApp.exe"}), "MZ");
  write_file(naming.disk(folders.app_data + Parts{"Playnite", "library", "games.db"}),
             std::string("\x01LiteDB\0\0", 9) + testing::playnite_game("5b0f", "Playnite Quest", true, 0x10) +
                 testing::playnite_game("77aa", "Playnite Wishlist", false, 0x30));

  // Xbox app: the game's folder (its packages come from the stand-in PowerShell).
  write_file(naming.disk(kGames + Parts{"XboxGames", "Halo", "MicrosoftGame.config"}), "<Game/>");

  // A standalone folder.
  write_file(naming.disk(kGames + Parts{"Standalone", "Cave Story", "Cave Story.exe"}), "MZ");
  write_file(naming.disk(kGames + Parts{"Standalone", "Cave Story", "unins000.exe"}), "MZ");

  std::string text = "config_version = 1\n\n[steamgrid_db]\nenabled = false\n\n[steam]\nlocation = " +
                     toml_text(naming.text(kSteam)) + "\n";
  for (const char* code : {"amazon", "gog", "itch", "origin", "uplay", "gamepass"}) {
    text += std::string("\n[") + code + "]\nenabled = true\n";
  }
  text += "\n[playnite]\nenabled = true\ninstalled_only = true\nuse_portalbe_version = false\n"
          "portable_launcher_path = \"\"\n";
  text += "\n[standalone]\nenabled = true\nscan_directories = [" +
          toml_text(naming.text(kGames + Parts{"Standalone"})) + "]\nselected_executables = []\n";
  text += "\n[epic_games]\nenabled = true\nsafe_launch = []\n";
  write_file(config / "config.toml", text);
}

// What the stand-in PowerShell prints: one game package.
std::string xbox_packages(const Naming& naming) {
  return "[\r\n{\r\n  \"kind\": \"Game\",\r\n  \"display_name\": \"Halo Infinite\",\r\n"
         "  \"install_location\": " +
         json_text(naming.text(kGames + Parts{"XboxGames", "Halo"})) +
         ",\r\n  \"family_name\": \"Microsoft.254428597CFE2_8wekyb3d8bbwe\"\r\n}\r\n]\r\n";
}

// The stand-in's files beside it (see fake_program_win32.cpp).
void lay_powershell_replies(const fs::path& folder, const Naming& naming) {
  write_file(folder / "expected-script", std::string(kXboxPackageQuery));
  write_file(folder / "stdout", xbox_packages(naming));
  write_file(folder / "stderr", "");
  write_file(folder / "status", "0");
}

struct Outcome {
  int status = -1;
  std::string out, err;
  std::vector<ShortcutRecord> first, second;  // users 111 and 222
  std::vector<std::string> backups;           // file names
  std::string backup_111;                     // the bytes of user 111's backup
  std::string file_111, file_222;             // the shortcuts files' bytes
  std::string collections_111, collections_222;
};

std::vector<ShortcutRecord> shortcuts_in(const std::string& bytes) {
  std::vector<ShortcutRecord> records;
  if (bytes.empty()) return records;
  auto views = parse_shortcuts_file(bytes);
  EXPECT_TRUE(views);
  if (views) {
    for (const ShortcutView& view : *views) records.push_back(to_shortcut_record(view));
  }
  return records;
}

std::string bytes_if_there(const fs::path& file) {
  std::error_code error;
  return fs::exists(file, error) ? read_file(file) : std::string();
}

Outcome outcome_of(const os::CapturedOutput& run, const Naming& naming, const fs::path& config) {
  Outcome outcome;
  outcome.status = run.status.code ? static_cast<int>(*run.status.code) : -1;
  outcome.out = run.standard_output;
  outcome.err = run.standard_error;
  // Windows' console ends lines with CR LF.
  for (std::string* text : {&outcome.out, &outcome.err}) std::erase(*text, '\r');
  const fs::path users = naming.disk(kSteam) / "userdata";
  outcome.file_111 = bytes_if_there(users / "111" / "config" / "shortcuts.vdf");
  outcome.file_222 = bytes_if_there(users / "222" / "config" / "shortcuts.vdf");
  outcome.first = shortcuts_in(outcome.file_111);
  outcome.second = shortcuts_in(outcome.file_222);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(config / "backup", error)) {
    outcome.backups.push_back(entry.path().filename().string());
  }
  std::ranges::sort(outcome.backups);
  if (!outcome.backups.empty()) outcome.backup_111 = read_file(config / "backup" / outcome.backups[0]);
  const fs::path cloud = fs::path("config") / "cloudstorage" / "cloud-storage-namespace-1.json";
  outcome.collections_111 = read_file(users / "111" / cloud);
  outcome.collections_222 = read_file(users / "222" / cloud);
  return outcome;
}

std::set<std::string> names_of(const std::vector<ShortcutRecord>& records) {
  std::set<std::string> names;
  for (const ShortcutRecord& record : records) names.insert(record.app_name);
  return names;
}

// What the Linux end-to-end test demands of a run of the fixture.
void expect_imported(const Outcome& run, std::string_view system) {
  SCOPED_TRACE(system);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_EQ(run.first.size(), kImportedNames.size() + 1) << run.out << run.err;
  EXPECT_EQ(run.first[0].app_name, "My Emulator");
  EXPECT_EQ(run.first[0].last_play_time, 1700000000u);
  EXPECT_EQ(run.first[0].tags, std::vector<std::string>{"Emulators"});
  EXPECT_FALSE(is_own_shortcut(run.first[0]));
  const std::vector<ShortcutRecord> imported(run.first.begin() + 1, run.first.end());
  EXPECT_EQ(names_of(imported), kImportedNames);
  for (const ShortcutRecord& record : imported) EXPECT_TRUE(is_own_shortcut(record)) << record.app_name;
  ASSERT_EQ(run.second.size(), imported.size());
  for (size_t i = 0; i < imported.size(); ++i) {
    ShortcutRecord second = run.second[i];
    second.order = imported[i].order;  // the position in each file
    EXPECT_EQ(second, imported[i]) << "both users get the same imported shortcut";
  }

  ASSERT_EQ(run.backups.size(), 1u) << "user 222 had no file to back up";
  EXPECT_TRUE(run.backups[0].starts_with("111-") && run.backups[0].ends_with("-shortcuts.vdf"))
      << run.backups[0];
  EXPECT_EQ(run.backup_111, wine_hand_made_file());
  for (const std::string& line : {std::string("Did not find a shortcut file for user "),
                                 fmt::format("Saved {} shortcuts\n", kImportedNames.size() + 1),
                                 fmt::format("Saved {} shortcuts\n", kImportedNames.size())}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
}

// A Linux record with the fixture's paths spelled as on Windows: the Linux
// drive folder becomes "C:" and separators backslashes, in the texts that
// start with a path (quoted or not); the app id follows its texts.
ShortcutRecord in_windows_spelling(ShortcutRecord record, const std::string& linux_drive) {
  for (std::string* text : {&record.exe, &record.start_dir, &record.icon}) {
    const size_t at = text->find(linux_drive);
    if (at == std::string::npos || at > 1) continue;
    std::string path = "C:" + text->substr(at + linux_drive.size());
    std::ranges::replace(path, '/', '\\');
    *text = text->substr(0, at) + path;
  }
  if (is_own_shortcut(record)) record.app_id = calculate_app_id(record.exe, record.app_name);
  return record;
}

// The shortcuts per source, for the log of the run.
void print_shortcuts(const std::vector<ShortcutRecord>& records) {
  for (const ShortcutRecord& record : records) {
    std::string tags;
    for (const std::string& tag : record.tags) tags += (tags.empty() ? "" : ", ") + tag;
    std::cout << fmt::format("  {:<16} exe {}  start in {}  launch {}  tags [{}]\n", record.app_name,
                             record.exe, record.start_dir, record.launch_options, tags);
  }
}

// The Windows text a variable holds inside Wine, as parts below drive C.
Parts wine_folder(const fs::path& wine, std::string_view name) {
  auto run = os::run_captured(wine, {"cmd", "/c", "echo", "%" + std::string(name) + "%"});
  EXPECT_TRUE(run);
  if (!run) return {};
  std::string text = run->standard_output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  EXPECT_TRUE(text.size() > 3 && (text.starts_with("C:\\") || text.starts_with("c:\\"))) << text;
  if (text.size() <= 3) return {};
  Parts parts;
  for (size_t at = 3; at <= text.size();) {
    const size_t next = std::min(text.find('\\', at), text.size());
    if (next > at) parts.push_back(text.substr(at, next - at));
    at = next + 1;
  }
  return parts;
}

std::string wine_text(const fs::path& wine, std::string_view name) {
  auto run = os::run_captured(wine, {"cmd", "/c", "echo", "%" + std::string(name) + "%"});
  if (!run) return {};
  std::string text = run->standard_output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(NoUiRunUnderWine, ImportsEverySourceLikeTheLinuxProgramDoes) {
  const auto wine = variable("KELPO_WINE");
  const auto program = variable("KELPO_WINDOWS_PROGRAM");
  const auto fake_program = variable("KELPO_WINDOWS_FAKE_PROGRAM");
  const auto prefix = variable("WINEPREFIX");
  if (!wine || !program || !fake_program || !prefix) {
    GTEST_SKIP() << "run by scripts/test-windows.sh (needs KELPO_WINE, KELPO_WINDOWS_PROGRAM, "
                    "KELPO_WINDOWS_FAKE_PROGRAM, WINEPREFIX)";
  }
  const Folders folders{wine_folder(*wine, "APPDATA"),      wine_folder(*wine, "LOCALAPPDATA"),
                        wine_folder(*wine, "PROGRAMDATA"),  wine_folder(*wine, "PROGRAMFILES"),
                        wine_folder(*wine, "PROGRAMFILES(X86)"), wine_folder(*wine, "WinDir"),
                        wine_text(*wine, "PATHEXT")};
  ASSERT_FALSE(folders.app_data.empty() || folders.local_app_data.empty() || folders.program_data.empty() ||
               folders.program_files.empty() || folders.program_files_x86.empty() || folders.windows.empty());
  TempDir work;

  // Windows, under Wine.
  const Naming windows{fs::path(*prefix) / "drive_c", "C:", '\\'};
  const fs::path windows_config = windows.disk(folders.app_data + Parts{"kelpo"});
  fs::remove_all(windows_config);
  lay_fixture(windows, folders, windows_config, work / "windows-scratch");
  std::string keys = registry_keys(windows, folders).text();
  for (size_t at = 0; (at = keys.find('\n', at)) != std::string::npos; at += 2) keys.insert(at, "\r");
  write_file(work / "keys.reg", keys);
  auto imported = os::run_and_wait(*wine, {"regedit", "/S", (work / "keys.reg").string()});
  ASSERT_TRUE(imported && imported->success());
  const fs::path powershell =
      windows.disk(folders.windows + Parts{"system32", "WindowsPowerShell", "v1.0"});
  fs::create_directories(powershell);
  fs::copy_file(*fake_program, powershell / "powershell.exe", fs::copy_options::overwrite_existing);
  lay_powershell_replies(powershell, windows);
  auto windows_run = os::run_captured(*wine, {*program, "--no-ui"});
  ASSERT_TRUE(windows_run) << windows_run.error().message();
  const Outcome on_windows = outcome_of(*windows_run, windows, windows_config);
  expect_imported(on_windows, "kelpo.exe under Wine");
  std::cout << "kelpo.exe under Wine gave user 111:\n";
  print_shortcuts(on_windows.first);
  EXPECT_EQ(read_file(powershell / "arguments"), "/c" + std::string(1, '\0') + std::string(kXboxPackageQuery) + '\0');

  // A second run finds the same games and changes no byte.
  auto again = os::run_captured(*wine, {*program, "--no-ui"});
  ASSERT_TRUE(again) << again.error().message();
  const Outcome second_run = outcome_of(*again, windows, windows_config);
  EXPECT_EQ(second_run.status, 0) << second_run.out << second_run.err;
  EXPECT_EQ(second_run.file_111, on_windows.file_111) << "a second run changed user 111's file";
  EXPECT_EQ(second_run.file_222, on_windows.file_222) << "a second run changed user 222's file";
  EXPECT_EQ(second_run.collections_111, on_windows.collections_111);
  EXPECT_EQ(second_run.collections_222, on_windows.collections_222);

  // Linux, on the same fixture.
  TempDir dir;
  const Naming linux_naming{dir / "C", (dir / "C").string(), '/'};
  const fs::path linux_config = linux_naming.disk(folders.app_data + Parts{"kelpo"});
  lay_fixture(linux_naming, folders, linux_config, work / "linux-scratch");
  registry_keys(linux_naming, folders).write(work / "keys-linux.reg");
  const fs::path bin = work / "bin";
  write_file(bin / "powershell",
             "#!/bin/sh\n"
             "here=$(dirname \"$0\")\n"
             "printf '%s' \"$2\" | cmp -s - \"$here/expected-script\" || { echo \"script differs\" >&2; exit 91; }\n"
             "cat \"$here/stdout\"\n");
  fs::permissions(bin / "powershell", fs::perms::owner_all);
  lay_powershell_replies(bin, linux_naming);
  const char* path = std::getenv("PATH");
  std::vector<std::unique_ptr<ScopedEnv>> environment;
  const std::pair<const char*, std::string> variables[] = {
      {"APPDATA", linux_naming.text(folders.app_data)},
      {"LOCALAPPDATA", linux_naming.text(folders.local_app_data)},
      {"PROGRAMDATA", linux_naming.text(folders.program_data)},
      {"PROGRAMFILES", linux_naming.text(folders.program_files)},
      {"PROGRAMFILES(X86)", linux_naming.text(folders.program_files_x86)},
      {"WinDir", linux_naming.text(folders.windows)},
      {"SYSTEMDRIVE", linux_naming.c_text},
      {"PATHEXT", folders.pathext},
      {"KELPO_WINDOWS_REGISTRY", (work / "keys-linux.reg").string()},
      {"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
  };
  for (const auto& [name, value] : variables) environment.push_back(std::make_unique<ScopedEnv>(name, value));
  ScopedCwd cwd(work.path());
  auto linux_run = os::run_captured(testing::kelpo_program(), {"--no-ui"});
  ASSERT_TRUE(linux_run);
  const Outcome on_linux = outcome_of(*linux_run, linux_naming, linux_config);
  expect_imported(on_linux, "kelpo on Linux");

  ASSERT_EQ(on_windows.first.size(), on_linux.first.size());
  ASSERT_EQ(on_windows.second.size(), on_linux.second.size());
  for (size_t i = 0; i < on_linux.first.size(); ++i) {
    EXPECT_EQ(on_windows.first[i], in_windows_spelling(on_linux.first[i], linux_naming.c_text))
        << "user 111, " << on_linux.first[i].app_name;
  }
  for (size_t i = 0; i < on_linux.second.size(); ++i) {
    EXPECT_EQ(on_windows.second[i], in_windows_spelling(on_linux.second[i], linux_naming.c_text))
        << "user 222, " << on_linux.second[i].app_name;
  }
  EXPECT_EQ(on_windows.collections_111, on_linux.collections_111);
  EXPECT_EQ(on_windows.collections_222, on_linux.collections_222);
}

}  // namespace
}  // namespace kelpo

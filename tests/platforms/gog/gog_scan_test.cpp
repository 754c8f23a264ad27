// The GOG Galaxy scan from a fake Galaxy data folder and game folders: the
// exact shortcuts, the play-task choice, which folders and info files are
// read, the whole-scan failures, and that the scan only reads.
#include "platforms/gog/gog_scan.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "core/text.h"
#include "platforms/gog/platform.h"
#include "test_support.h"
#include "tree_snapshot.h"
#include "imported_shortcut.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Lays out a temp tree with "Galaxy" (the data folder holding config.json) and "Games" (an install
// folder whose sub-folders hold game info files). Each instance owns its own TempDir, so cases
// never share files.
class GalaxyFixture {
 public:
  // Only the Galaxy folder is made here; Games appears once something is written below it.
  GalaxyFixture() { fs::create_directories(galaxy()); }

  fs::path galaxy() const { return temp_ / "Galaxy"; }
  fs::path games() const { return temp_ / "Games"; }
  const fs::path& root() const { return temp_.path(); }
  // Joins onto the temp root, for paths beside Galaxy and Games such as "Elsewhere", "missing" or
  // "file".
  fs::path operator/(const fs::path& child) const { return temp_ / child; }

  void write_config(std::string_view text) const { write_file(galaxy() / "config.json", text); }
  // A config.json whose only install folder is "Games".
  void write_default_config() const {
    // Produces {"installationPaths": ["<Games path>"]}; the path goes through json so Windows
    // backslashes are doubled.
    write_config(R"({"installationPaths": [)" + json(path_text(games())) + "]}");
  }
  // The path is relative to Games, e.g. "Witcher/goggame-1.info".
  void write_info(const fs::path& relative, std::string_view text) const {
    write_file(games() / relative, text);
  }

  // Points the settings' location at the fixture's Galaxy folder.
  GogSettings settings() const { return GogSettings{true, path_text(galaxy()), std::nullopt}; }

  // Escapes only '"' and '\', which is enough for the path texts used here: C:\a becomes "C:\\a".
  static std::string json(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }

 private:
  TempDir temp_;
};

// Galaxy writes the relative paths of a play task in the system's own form
// (here as a JSON text).
#ifdef _WIN32
constexpr std::string_view kSep = "\\\\";
#else
// On Windows kSep is two backslash characters, one escaped backslash inside the JSON text; on
// POSIX it is a plain "/".
constexpr std::string_view kSep = "/";
#endif

// The native separator as a one-character text, for building expected error messages.
const std::string kPathSep(1, static_cast<char>(fs::path::preferred_separator));

std::string text(const fs::path& path) { return path_text(path); }
// Wraps a path text in double quotes, the form the conversion gives a path that holds a blank.
std::string quoted(const fs::path& path) { return "\"" + path_text(path) + "\""; }

// An info file of a game with one primary game task.
std::string info(std::string_view name, std::string_view id, std::string_view task_members) {
  // The doubled braces are literal braces for fmt. The task members are spliced into the single
  // primary game task, e.g. R"("path": "run.exe")", and the id fills both gameId and rootGameId.
  return fmt::format(
      R"({{"gameId": "{}", "rootGameId": "{}", "name": "{}", "language": "English",
  "playTasks": [{{"category": "game", "isPrimary": true, "type": "FileTask", {}}}], "version": 1}})",
      id, id, name, task_members);
}

// The app id is computed independently over the expected program text, quotes included.
ShortcutRecord scanned_gog_record(std::string name, std::string exe, std::string start_dir,
                                  std::string icon, std::string launch_options) {
  const std::uint32_t app_id = testing::independent_app_id(exe, name);
  return testing::imported_shortcut(app_id, std::move(name), std::move(exe), std::move(start_dir),
                                    std::move(icon), std::move(launch_options),
                                    {"Gog", "Ready TO Play", "Installed"});
}

// Sorts by name because these tests check the set of shortcuts, not the scan order.
std::vector<ShortcutRecord> sorted_by_name(const std::vector<ShortcutToImport>& shortcuts) {
  std::vector<ShortcutRecord> records;
  for (const ShortcutToImport& s : shortcuts) records.push_back(s.shortcut);
  std::ranges::sort(records, {}, &ShortcutRecord::app_name);
  return records;
}

// Keeps scan order, which the install-folder test compares directly.
std::vector<std::string> names_of(const std::vector<GogInstall>& installs) {
  std::vector<std::string> names;
  for (const GogInstall& install : installs) names.push_back(install.name);
  return names;
}

TEST(GogScan, GivesTheExactShortcutOfEachGame) {
  GalaxyFixture galaxy;
  galaxy.write_default_config();
  // The document task comes first but is not primary; the primary game task after it gives the
  // program "bin/witcher3.exe", the start folder "bin" and the arguments.
  galaxy.write_info("Witcher/goggame-1207664643.info", R"({
  "gameId": "1207664643", "name": "The Witcher 3: Wild Hunt",
  "playTasks": [
    {"category": "document", "isPrimary": false, "name": "Manual", "path": "manual.pdf", "type": "FileTask"},
    {"arguments": "-net -skipIntro", "category": "game", "isPrimary": true, "languages": ["en-US"],
     "name": "The Witcher 3", "path": "bin)" + std::string(kSep) + R"(witcher3.exe", "type": "FileTask", "workingDir": "bin"}
  ]})");
  // An icon beside the info file named after the game id, so only the Witcher shortcut gets an
  // icon.
  write_file(galaxy.games() / "Witcher" / "goggame-1207664643.ico", "icon");
  // Games installed with a "game" sub-folder keep their info file there; an
  // info file beside that sub-folder is not read.
  galaxy.write_info("My Game/game/goggame-2.info", info("My Game", "2", R"("path": "My Game.exe")"));
  // This info file lies beside the "game" sub-folder, so "Outer Info" must not show up.
  galaxy.write_info("My Game/goggame-99.info", info("Outer Info", "99", R"("path": "outer.exe")"));
  // A primary launcher task also counts; with no workingDir its start folder is the game folder
  // itself.
  galaxy.write_info("Tool/goggame-3.info", R"({"gameId": "3", "name": "Tool", "playTasks": [
    {"category": "launcher", "isPrimary": true, "type": "FileTask", "path": "launch.exe"}]})");
  // An info file with no play tasks yields no shortcut.
  galaxy.write_info("No Tasks/goggame-4.info", R"({"gameId": "4", "name": "No Tasks"})");
  // A plain file in the install folder is not a game folder and is passed over.
  write_file(galaxy.games() / "readme.txt", "not a game folder");

  const auto shortcuts = GogPlatform(galaxy.settings()).get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();

  const fs::path games = galaxy.games();
  // "My Game" has a blank, so its program and start folder are quoted and lie under its "game"
  // sub-folder. The other two have no blanks and stay bare.
  const std::vector<ShortcutRecord> expected = {
      scanned_gog_record("My Game", quoted(games / "My Game" / "game" / "My Game.exe"),
                 quoted(games / "My Game" / "game"), "", ""),
      scanned_gog_record("The Witcher 3: Wild Hunt", text(games / "Witcher" / "bin" / "witcher3.exe"),
                 text(games / "Witcher" / "bin"), text(games / "Witcher" / "goggame-1207664643.ico"),
                 "-net -skipIntro"),
      scanned_gog_record("Tool", text(games / "Tool" / "launch.exe"), text(games / "Tool"), "", ""),
  };
  EXPECT_EQ(sorted_by_name(*shortcuts), expected);
}

TEST(GogScan, ConversionKeepsQuotesInTheAppIdAndAppliesNoOtherChange) {
  // The app id is taken over the quoted program text, as Steam stores it.
  GalaxyFixture galaxy;
  galaxy.write_default_config();
  galaxy.write_info("Space Game/goggame-7.info", info("Space Game", "7", R"("path": "run.exe")"));
  const auto shortcuts = GogPlatform(galaxy.settings()).get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();
  ASSERT_EQ(shortcuts->size(), 1u);
  // "Space Game" holds a blank, so the program text is quoted and the app id is checked over that
  // quoted text.
  const std::string exe = quoted(galaxy.games() / "Space Game" / "run.exe");
  EXPECT_EQ(shortcuts->front().shortcut.exe, exe);
  EXPECT_EQ(shortcuts->front().shortcut.app_id, testing::independent_app_id(exe, "Space Game"));
}

TEST(GogPlayTask, FirstPrimaryGameOrLauncherFileTaskDecides) {
  struct Case {
    const char* name;
    const char* tasks;  // the value of "playTasks"
    std::optional<GogInstall> expected;
  };
  // This folder never exists; make_gog_install only joins texts, so nothing touches the disk.
  const fs::path folder = "/g/Game";
  auto install = [&](const fs::path& exe, const fs::path& working_dir, std::string arguments) {
    return GogInstall{"Game", text(folder), text(exe), text(working_dir), "1", std::move(arguments)};
  };
  // The first task whose category is exactly "game" or "launcher", whose isPrimary is exactly true
  // and whose type is exactly "FileTask" decides. A missing workingDir means the game folder, and
  // missing arguments mean "". An absolute path is not joined. If the deciding task has no path,
  // no install results, even when a later task has one.
  const Case cases[] = {
      {"primary game task",
       R"([{"category": "game", "isPrimary": true, "type": "FileTask", "path": "a.exe",
            "workingDir": "bin", "arguments": "-x y"}])",
       install(folder / "a.exe", folder / "bin", "-x y")},
      {"primary launcher task",
       R"([{"category": "launcher", "isPrimary": true, "type": "FileTask", "path": "l.exe"}])",
       install(folder / "l.exe", folder, "")},
      {"absolute program path stands alone",
       R"([{"category": "game", "isPrimary": true, "type": "FileTask", "path": "/opt/a.exe",
            "workingDir": "/opt"}])",
       install("/opt/a.exe", "/opt", "")},
      {"snake-case keys",
       R"([{"category": "game", "is_primary": true, "task_type": "FileTask", "path": "s.exe",
            "working_dir": "w", "arguments": "-s"}])",
       install(folder / "s.exe", folder / "w", "-s")},
      {"task as an array of its values",
       R"([["game", true, "Play", "arr.exe", "FileTask", null, null]])",
       install(folder / "arr.exe", folder, "")},
      {"first qualifying task wins",
       R"([{"category": "document", "isPrimary": true, "type": "FileTask", "path": "doc.pdf"},
           {"category": "game", "isPrimary": false, "type": "FileTask", "path": "other.exe"},
           {"category": "game", "isPrimary": true, "type": "FileTask", "path": "b.exe"},
           {"category": "game", "isPrimary": true, "type": "FileTask", "path": "c.exe"}])",
       install(folder / "b.exe", folder, "")},
      {"no tasks", "[]", std::nullopt},
      {"no play tasks member", "null", std::nullopt},
      {"isPrimary null",
       R"([{"category": "game", "isPrimary": null, "type": "FileTask", "path": "a.exe"}])",
       std::nullopt},
      {"isPrimary absent", R"([{"category": "game", "type": "FileTask", "path": "a.exe"}])",
       std::nullopt},
      {"isPrimary false",
       R"([{"category": "game", "isPrimary": false, "type": "FileTask", "path": "a.exe"}])",
       std::nullopt},
      {"type in other case",
       R"([{"category": "game", "isPrimary": true, "type": "filetask", "path": "a.exe"}])",
       std::nullopt},
      {"URL task", R"([{"category": "game", "isPrimary": true, "type": "URLTask", "link": "x"}])",
       std::nullopt},
      {"category in other case",
       R"([{"category": "Game", "isPrimary": true, "type": "FileTask", "path": "a.exe"}])",
       std::nullopt},
      {"category absent", R"([{"isPrimary": true, "type": "FileTask", "path": "a.exe"}])",
       std::nullopt},
      {"document category",
       R"([{"category": "document", "isPrimary": true, "type": "FileTask", "path": "a.pdf"}])",
       std::nullopt},
      {"first qualifying task has no path: later ones are not tried",
       R"([{"category": "game", "isPrimary": true, "type": "FileTask"},
           {"category": "game", "isPrimary": true, "type": "FileTask", "path": "b.exe"}])",
       std::nullopt},
  };
  // Every case must parse, so each empty result comes from make_gog_install and not from the
  // parser.
  for (const Case& c : cases) {
    const auto game = parse_gog_game(
        fmt::format(R"({{"name": "Game", "gameId": "1", "playTasks": {}}})", c.tasks));
    ASSERT_TRUE(game) << c.name << ": " << game.error().plain();
    EXPECT_EQ(make_gog_install(*game, folder), c.expected) << c.name;
  }
}

// A game given as an array needs exactly three values (name, id, tasks), and a task given as an
// array needs all its values. A numeric gameId is rejected as well.
TEST(GogRecords, ArrayFormNeedsEveryValue) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {R"(["Game", "1", null])", true},
      {R"(["Game", "1"])", false},
      {R"(["Game", "1", null, 4])", false},
      {R"({"name": "Game", "gameId": "1", "playTasks": [["game", true, null, "a.exe"]]})", false},
      {R"({"name": "Game", "gameId": 1})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_gog_game(c.text).has_value(), c.ok) << c.text;
  // Column 13 is the closing bracket of ["Game", "1"], the point where the third value is missing.
  EXPECT_EQ(parse_gog_game(R"(["Game", "1"])").error().plain(),
            "invalid length 2, expected struct GogGame with 3 elements at line 1 column 13");
}

TEST(GogScan, ReadsOnlyGalaxyInfoFilesAndSkipsTheOnesItCannotUse) {
  GalaxyFixture galaxy;
  galaxy.write_default_config();
  const auto task = R"("path": "run.exe")";
  // Read.
  galaxy.write_info("A/goggame-1.info", info("Base Game", "1", task));
  galaxy.write_info("A/goggame-2.info", info("Its Add-on", "2", task));
  // The whole info file may use snake-case keys (game_id, play_tasks).
  galaxy.write_info("B/goggame-3.info",
                    R"({"name": "Snake Keys", "game_id": "3", "play_tasks": [{"category": "game",
                        "is_primary": true, "task_type": "FileTask", "path": "s.exe"}]})");
  // The whole info file may be an array of name, id and tasks.
  galaxy.write_info("C/goggame-4.info", R"(["Array Game", "4", [["game", true, null, "a.exe",
                        "FileTask", null, null]]])");
  // Not read: the name does not match exactly.
  galaxy.write_info("D/goggame-5.INFO", info("Upper Extension", "5", task));
  // Only names of the exact form goggame-<id>.info are read; case, extra suffixes and other
  // prefixes all exclude a file.
  galaxy.write_info("D/goggame-6.info.bak", info("Backup", "6", task));
  galaxy.write_info("D/GOGGAME-7.info", info("Upper Prefix", "7", task));
  galaxy.write_info("D/other-8.info", info("Other Prefix", "8", task));
#ifndef _WIN32  // Windows file names are always Unicode
  galaxy.write_info("D/goggame-\xFF.info", info("Non-Unicode Name", "16", task));
#endif
  // Read but unusable.
  galaxy.write_info("E/goggame-9.info", R"({"name": "No Id", "playTasks": []})");
  galaxy.write_info("E/goggame-10.info", "this is not JSON");
  // A task without "type" makes the whole file unusable, so the qualifying b.exe task after it is
  // never reached.
  galaxy.write_info("E/goggame-11.info",
                    R"({"name": "Untyped Task", "gameId": "11", "playTasks": [
                        {"category": "game", "isPrimary": true, "path": "a.exe"},
                        {"category": "game", "isPrimary": true, "type": "FileTask", "path": "b.exe"}]})");
  galaxy.write_info("E/goggame-12.info", info("Not UTF-8 \xFF", "12", task));
  // The same field under both key forms is a duplicate, so the file is rejected.
  galaxy.write_info("E/goggame-13.info",
                    R"({"name": "Twice", "gameId": "13", "game_id": "13", "playTasks": []})");
  // A folder with an info file's name is skipped.
  fs::create_directories(galaxy.games() / "E" / "goggame-14.info");
#ifndef _WIN32
  // A folder whose name has no Unicode form cannot become a shortcut's text.
  galaxy.write_info("Bad \xFF Folder/goggame-15.info", info("Non-Unicode Folder", "15", task));
#endif

  // None of the bad files fails the whole scan; only the four usable games come back.
  const auto installs = scan_gog_installs(galaxy.galaxy());
  ASSERT_TRUE(installs) << installs.error().detailed();
  std::vector<std::string> names = names_of(*installs);
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Array Game", "Base Game", "Its Add-on", "Snake Keys"}));
}

TEST(GogScan, InstallFoldersComeFromTheConfiguration) {
  struct Case {
    const char* name;
    const char* config;  // {A} and {B} stand for two install folders holding one game each
    std::vector<std::string> games;  // in scan order
  };
  // Non-empty installationPaths are used in their given order and replace libraryPath. An empty or
  // null list falls back to libraryPath, neither key gives no games without an error, and missing
  // or non-folder entries are skipped.
  const Case cases[] = {
      {"installation paths in their order", R"({"installationPaths": [{B}, {A}]})", {"Game B", "Game A"}},
      {"installation paths win over the library path",
       R"({"installationPaths": [{A}], "libraryPath": {B}})", {"Game A"}},
      {"empty installation paths: library path", R"({"installationPaths": [], "libraryPath": {B}})",
       {"Game B"}},
      {"snake-case keys, null paths", R"({"installation_paths": null, "library_path": {B}})",
       {"Game B"}},
      {"neither: no games", R"({"someOtherSetting": true})", {}},
      {"missing and non-folder install folders are passed over",
       R"({"installationPaths": [{missing}, {file}, {A}]})", {"Game A"}},
  };
  for (const Case& c : cases) {
    GalaxyFixture galaxy;
    // Each game sits one level below its install folder (A/A1), the layout the scan expects.
    galaxy.write_info("A/A1/goggame-1.info", info("Game A", "1", R"("path": "a.exe")"));
    galaxy.write_info("B/B1/goggame-2.info", info("Game B", "2", R"("path": "b.exe")"));
    write_file(galaxy / "file", "");
    std::string config = c.config;
    const std::pair<std::string, fs::path> folders[] = {
        {"{A}", galaxy.games() / "A"},
        {"{B}", galaxy.games() / "B"},
        {"{missing}", galaxy / "missing"},
        {"{file}", galaxy / "file"},
    };
    for (const auto& [placeholder, folder] : folders) {
      // Replaces every occurrence of the placeholder, not just the first, with the JSON-quoted
      // folder path.
      for (size_t at; (at = config.find(placeholder)) != std::string::npos;) {
        config.replace(at, placeholder.size(), GalaxyFixture::json(path_text(folder)));
      }
    }
    galaxy.write_config(config);
    const auto installs = scan_gog_installs(galaxy.galaxy());
    ASSERT_TRUE(installs) << c.name << ": " << installs.error().detailed();
    // The names are compared unsorted, so the order of the configured folders is checked too.
    EXPECT_EQ(names_of(*installs), c.games) << c.name;
  }
}

TEST(GogScan, LinksToFoldersInAnInstallFolderAreNotFollowed) {
  GalaxyFixture galaxy;
  galaxy.write_default_config();
  galaxy.write_info("Real/goggame-1.info", info("Real", "1", R"("path": "r.exe")"));
  write_file(galaxy / "Elsewhere" / "goggame-2.info", info("Linked", "2", R"("path": "l.exe")"));
  // A folder link inside Games that points at a folder with a valid info file; the scan must not
  // enter it.
  fs::create_directory_symlink(galaxy / "Elsewhere", galaxy.games() / "Linked");
  const auto installs = scan_gog_installs(galaxy.galaxy());
  ASSERT_TRUE(installs) << installs.error().detailed();
  EXPECT_EQ(names_of(*installs), (std::vector<std::string>{"Real"}));
}

TEST(GogScan, WholeScanFailures) {
  struct Case {
    const char* name;
    // Prepares the fixture and returns the settings' location.
    std::optional<std::string> (*arrange)(const GalaxyFixture&);
    std::string expected;  // "{root}" stands for the fixture's folder
  };
  // These failures stop the whole scan, and the texts are compared exactly. An empty location
  // yields "Could not find path: " with nothing after it.
  const Case cases[] = {
      {"Galaxy folder missing",
       [](const GalaxyFixture& g) -> std::optional<std::string> { return path_text(g / "Nope"); },
       "Could not find path: {root}" + kPathSep + "Nope"},
      {"location set but empty",
       [](const GalaxyFixture&) -> std::optional<std::string> { return ""; },
       "Could not find path: "},
      {"config.json missing",
       [](const GalaxyFixture& g) -> std::optional<std::string> { return path_text(g.galaxy()); },
       "Config file not found: {root}" + kPathSep + "Galaxy" + kPathSep + "config.json"},
      {"config.json is a folder",
       [](const GalaxyFixture& g) -> std::optional<std::string> {
         fs::create_directories(g.galaxy() / "config.json");
         return path_text(g.galaxy());
       },
       "Is a directory (os error 21)"},
      {"config.json is not JSON",
       [](const GalaxyFixture& g) -> std::optional<std::string> {
         // The text stops after the colon; column 16 is the end of {"libraryPath": , which is 16
         // characters.
         g.write_config("{\"libraryPath\": ");
         return path_text(g.galaxy());
       },
       "EOF while parsing a value at line 1 column 16"},
      {"install paths not a list",
       [](const GalaxyFixture& g) -> std::optional<std::string> {
         // The JSON value is the text D:\Games, which the error shows re-escaped; column 33 is the
         // end of that string.
         g.write_config(R"({"installationPaths": "D:\\Games"})");
         return path_text(g.galaxy());
       },
       "invalid type: string \"D:\\\\Games\", expected a sequence at line 1 column 33"},
      {"library path given twice",
       [](const GalaxyFixture& g) -> std::optional<std::string> {
         // Column 35 is the end of the second key, "library_path", where the duplicate is noticed.
         g.write_config(R"({"libraryPath": "a", "library_path": "b"})");
         return path_text(g.galaxy());
       },
       "duplicate field `library_path` at line 1 column 35"},
      {"text after the value",
       [](const GalaxyFixture& g) -> std::optional<std::string> {
         // A second value after the first; column 4 is where the second "{" starts.
         g.write_config("{} {}");
         return path_text(g.galaxy());
       },
       "trailing characters at line 1 column 4"},
      {"config.json is not UTF-8",
       [](const GalaxyFixture& g) -> std::optional<std::string> {
         g.write_config("{\"libraryPath\": \"\xFF\"}");
         return path_text(g.galaxy());
       },
       "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    GalaxyFixture galaxy;
    const auto location = c.arrange(galaxy);
    const auto shortcuts = GogPlatform(GogSettings{true, location, std::nullopt}).get_shortcuts();
    ASSERT_FALSE(shortcuts) << c.name;
    std::string expected = c.expected;
    // Only the first "{root}" is replaced; 6 is the length of "{root}".
    if (const size_t at = expected.find("{root}"); at != std::string::npos) {
      expected.replace(at, 6, path_text(galaxy.root()));
    }
    EXPECT_EQ(shortcuts.error().plain(), expected) << c.name;
  }
}

TEST(GogScan, DefaultGalaxyFolderIsUnderProgramData) {
  TempDir temp;
  {
    ScopedEnv program_data("PROGRAMDATA", path_text(temp.path()));
    fs::create_directories(temp / "GOG.com" / "Galaxy");
    // With no location set, the Galaxy folder is PROGRAMDATA/GOG.com/Galaxy. It exists here but
    // has no config.json, so the scan fails on the config.
    EXPECT_EQ(gog_galaxy_folder(GogSettings{}), temp / "GOG.com" / "Galaxy");
    const auto shortcuts = GogPlatform(GogSettings{}).get_shortcuts();
    ASSERT_FALSE(shortcuts);
    EXPECT_EQ(shortcuts.error().plain(),
              "Config file not found: " + path_text(temp / "GOG.com" / "Galaxy" / "config.json"));
  }
  {
    // With PROGRAMDATA unset, the folder becomes the relative path GOG.com/Galaxy. The working
    // directory is the fixture's GOG.com, which holds Galaxy but no GOG.com, so that relative path
    // is not found.
    ScopedEnv program_data("PROGRAMDATA", std::nullopt);
    testing::ScopedCwd cwd(temp.path() / "GOG.com");  // no GOG.com folder below it
    const auto shortcuts = GogPlatform(GogSettings{}).get_shortcuts();
    ASSERT_FALSE(shortcuts);
    EXPECT_EQ(shortcuts.error().plain(), "Could not find path: " + text(fs::path("GOG.com") / "Galaxy"));
  }
}

TEST(GogScan, OnlyReadsTheGalaxyAndGameFolders) {
  GalaxyFixture galaxy;
  galaxy.write_default_config();
  galaxy.write_info("Witcher/goggame-1.info", info("Witcher", "1", R"("path": "w.exe")"));
  write_file(galaxy.games() / "Witcher" / "goggame-1.ico", "icon");
  galaxy.write_info("Other/game/goggame-2.info", info("Other", "2", R"("path": "o.exe")"));
  galaxy.write_info("Broken/goggame-3.info", "{");
  // The snapshot covers the Galaxy and Games folders, including the icon and the broken info file,
  // so any write, creation or removal would show up.
  const auto before = testing::tree_snapshot(galaxy.root());
  const auto shortcuts = GogPlatform(galaxy.settings()).get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();
  // Witcher and Other give shortcuts; the broken info file is skipped.
  EXPECT_EQ(shortcuts->size(), 2u);
  EXPECT_EQ(testing::tree_snapshot(galaxy.root()), before);
}

}  // namespace
}  // namespace kelpo

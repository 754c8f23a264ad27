// The itch scan over a real SQLite-written butler.db (with and without its
// write-ahead log) and gzip receipts built by the test: the exact shortcuts,
// the executable test, the whole-scan failures, and that the scan only reads.
#include "platforms/itch/itch_scan.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "core/text.h"
#include "imported_shortcut.h"
#include "platforms/itch/platform.h"
#include "sqlite_file.h"
#include "test_support.h"
#include "tree_snapshot.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::dos_program;
using testing::ScopedEnv;
using testing::SqliteFile;
using testing::TempDir;
using testing::write_file;

std::string gzip(std::string_view text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The verdict JSON the itch app stores for an install.
std::string verdict(const fs::path& folder, std::string_view candidates) {
  return "{\"basePath\":" + json_string(path_text(folder)) +
         ",\"totalSize\":4096,\"candidates\":[" + std::string(candidates) + "]}";
}

// APPDATA in a temp folder with the itch app's data under it, and an apps
// folder for the installs.
struct ItchFixture {
  TempDir dir;
  ScopedEnv app_data{"APPDATA", dir.path().string()};
  ScopedEnv pathext{"PATHEXT", std::nullopt};
  fs::path db_folder = dir / "itch" / "db";
  fs::path apps = dir / "apps";

  // An installed game: its files and its receipt.
  fs::path install(const std::string& folder, const std::string& title,
                   const std::vector<std::pair<std::string, std::string>>& files) const {
    const fs::path base = apps / folder;
    for (const auto& [name, bytes] : files) write_file(base / name, bytes);
    write_file(base / ".itch" / "receipt.json.gz",
               gzip("{\"game\":{\"id\":1,\"title\":" + json_string(title) +
                    ",\"classification\":\"game\"},\"files\":[]}\n"));
    return base;
  }

  static void create_caves(SqliteFile& db) {
    db.run("CREATE TABLE caves (id TEXT PRIMARY KEY, game_id INTEGER, verdict TEXT)");
  }
  static void add_cave(SqliteFile& db, const std::string& id, const std::string& json) {
    db.insert_text("INSERT OR REPLACE INTO caves VALUES ('" + id + "', 1, ?)", json);
  }
};

ShortcutRecord itch_shortcut(const std::string& title, const std::string& exe,
                             const std::string& start_dir) {
  return testing::imported_shortcut(testing::independent_app_id(exe, title), title, exe, start_dir,
                                    "", "", {"Itch", "Ready TO Play", "Installed"});
}

std::vector<ShortcutRecord> sorted_records(const std::vector<ShortcutToImport>& shortcuts) {
  std::vector<ShortcutRecord> records;
  for (const ShortcutToImport& s : shortcuts) records.push_back(s.shortcut);
  std::ranges::sort(records, {}, &ShortcutRecord::app_name);
  return records;
}

TEST(ItchScan, ReadsTheDatabaseAndItsLogAndGivesTheExactShortcuts) {
  ItchFixture fixture;
  const fs::path blue = fixture.install("Blue", "Blue Game", {{"blue.exe", dos_program()}});
  const fs::path spaced =
      fixture.install("Space Game", "Space \xC3\xA9 Game", {{"bin/run.exe", dos_program()}});
  // A folder whose name holds a backslash is stored JSON-escaped. (On
  // Windows the backslash parts two folders, whose path is stored so too.)
  const fs::path slashed = fixture.install("Back\\slash", "Back Slash", {{"go.exe", dos_program()}});
  const fs::path second = fixture.install("Second", "Second Try",
                                          {{"readme.txt", "text"}, {"second.exe", dos_program()}});
  const fs::path no_receipt = fixture.apps / "Bare";
  write_file(no_receipt / "bare.exe", dos_program());
  const fs::path scratch = fixture.dir / "scratch";
  fs::create_directories(scratch);
  {
    // Rows written before the app switched to its log are in the main file;
    // later ones, and a newer copy of the first, only in the log.
    SqliteFile db(scratch / "butler.db");
    ItchFixture::create_caves(db);
    ItchFixture::add_cave(db, "1", verdict(blue, R"({"path":"blue.exe","depth":0})"));
    ItchFixture::add_cave(db, "2", verdict(no_receipt, R"({"path":"bare.exe"})"));
    db.run("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    ItchFixture::add_cave(db, "1", verdict(blue, R"({"path":"blue.exe","depth":0})"));
    ItchFixture::add_cave(db, "3", verdict(spaced, R"({"path":"bin/run.exe","arch":"amd64"})"));
    ItchFixture::add_cave(db, "4", verdict(slashed, R"({"path":"go.exe"})"));
    ItchFixture::add_cave(db, "5", verdict(second, R"({"path":"missing.exe"},{"path":"readme.txt"},{"path":"second.exe"})"));
    ItchFixture::add_cave(db, "6", verdict(blue, R"({"path":"gone.exe"})"));
    fs::create_directories(fixture.db_folder);
    fs::copy_file(scratch / "butler.db", fixture.db_folder / "butler.db");
    fs::copy_file(scratch / "butler.db-wal", fixture.db_folder / "butler.db-wal");
  }
  const auto before = testing::tree_snapshot(fixture.dir.path());

  const auto shortcuts = ItchPlatform(ItchSettings{}).get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();
  // The executable is the install folder joined with the candidate's path
  // as the record has it ("bin/run.exe" keeps its "/" on Windows).
  const std::vector<ShortcutRecord> expected = {
      itch_shortcut("Back Slash", path_text(slashed / "go.exe"), path_text(slashed)),
      itch_shortcut("Blue Game", path_text(blue / "blue.exe"), path_text(blue)),
      itch_shortcut("Second Try", path_text(second / "second.exe"), path_text(second)),
      itch_shortcut("Space \xC3\xA9 Game", "\"" + path_text(spaced / "bin/run.exe") + "\"",
                    "\"" + path_text(spaced) + "\""),
  };
  EXPECT_EQ(sorted_records(*shortcuts), expected);
  EXPECT_EQ(testing::tree_snapshot(fixture.dir.path()), before);

  // Once the app closes cleanly, the log is folded in and deleted: the main
  // file alone gives the same games.
  { SqliteFile db(scratch / "butler.db"); }
  ASSERT_FALSE(fs::exists(scratch / "butler.db-wal"));
  fs::remove(fixture.db_folder / "butler.db-wal");
  fs::remove(fixture.db_folder / "butler.db");  // MinGW's copy_file does not overwrite
  fs::copy_file(scratch / "butler.db", fixture.db_folder / "butler.db");
  const auto main_only = ItchPlatform(ItchSettings{}).get_shortcuts();
  ASSERT_TRUE(main_only) << main_only.error().detailed();
  EXPECT_EQ(sorted_records(*main_only), expected);

  // The log alone is read too.
  fs::remove(fixture.db_folder / "butler.db");
  write_file(fixture.db_folder / "butler.db-wal",
             "WAL" + verdict(blue, R"({"path":"blue.exe"})"));
  const auto log_only = ItchPlatform(ItchSettings{}).get_shortcuts();
  ASSERT_TRUE(log_only) << log_only.error().detailed();
  EXPECT_EQ(sorted_records(*log_only), (std::vector<ShortcutRecord>{expected[1]}));
}

TEST(ItchScan, UsesTheLocationSettingOrTheDefaultFolder) {
  ItchFixture fixture;
  const fs::path blue = fixture.install("Blue", "Blue Game", {{"blue.exe", dos_program()}});
  const fs::path custom = fixture.dir / "custom";
  write_file(custom / "db" / "butler.db-wal", verdict(blue, R"({"path":"blue.exe"})"));

  struct Case {
    const char* name;
    std::optional<std::string> location;
    std::optional<std::string> app_data;
    fs::path cwd;
    std::string error;  // empty: one game
  };
  const Case cases[] = {
      {"location set", path_text(custom), path_text(fixture.dir / "nowhere"), "/", ""},
      {"location empty: db under the working directory", "", std::nullopt, custom, ""},
      {"APPDATA unset: db under the working directory", std::nullopt, std::nullopt, custom / "x",
       "Path not found: Some(" + quote_path(fs::path("db") / "butler.db-wal") + ")"},
      {"default folder without itch", std::nullopt, path_text(fixture.dir / "nowhere"), "/",
       "Path not found: Some(" + quote_path(fixture.dir / "nowhere" / "itch" / "db" / "butler.db-wal") + ")"},
  };
  for (const Case& c : cases) {
    ScopedEnv app_data("APPDATA", c.app_data);
    fs::create_directories(c.cwd);
    testing::ScopedCwd cwd(c.cwd);
    const auto shortcuts = ItchPlatform(ItchSettings{true, c.location}).get_shortcuts();
    if (c.error.empty()) {
      ASSERT_TRUE(shortcuts) << c.name << ": " << shortcuts.error().message();
      EXPECT_EQ(shortcuts->size(), 1u) << c.name;
    } else {
      ASSERT_FALSE(shortcuts) << c.name;
      EXPECT_EQ(shortcuts.error().message(), c.error) << c.name;
    }
  }
}

TEST(ItchScan, AFileThatCannotBeReadFailsTheScanNamingIt) {
  for (const char* name : {"butler.db", "butler.db-wal"}) {
    TempDir dir;
    ScopedEnv app_data("APPDATA", dir.path().string());
    const fs::path folder = dir / "itch" / "db" / name;
    fs::create_directories(folder);  // a folder where the file should be
    const auto shortcuts = ItchPlatform(ItchSettings{}).get_shortcuts();
    ASSERT_FALSE(shortcuts) << name;
    EXPECT_EQ(shortcuts.error().message(),
              "Could not read " + quote_path(folder) + ": Is a directory (os error 21)")
        << name;
  }
}

TEST(ItchExecutable, PathextDecidesByExtensionElseTheFileContent) {
  TempDir dir;
  for (const char* name : {"game.EXE", "game.exe", "game.sh", "game", "script", "data.bat"}) {
    write_file(dir / name, name == std::string("script") ? "#!/bin/sh\n" : dos_program());
  }
  write_file(dir / "text", "plain text");
  fs::create_directories(dir / "folder.exe");
  struct Case {
    const char* name;
    std::optional<std::string> pathext;
    bool expected;
  };
  const std::string usual = ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC";
#ifdef _WIN32
  const bool script_is_a_program = false;  // Windows starts no "#!" script by its content
#else
  const bool script_is_a_program = true;
#endif
  const Case cases[] = {
      {"game.EXE", usual, true},
      {"game.exe", usual, true},
      {"game.sh", usual, false},   // exists and is a program, but the extension decides
      {"data.bat", ".exe;bat", false},  // an entry is a dot and the extension
      {"data.bat", ".exe;xbat", true},  // ... whatever its first character
      {"game", usual, true},       // no extension: the content decides
      {"text", usual, false},
      {"script", std::nullopt, script_is_a_program},
      {"game.sh", std::nullopt, true},
      {"missing.exe", usual, false},
      {"folder.exe", usual, true},  // exists, and the extension decides
      {"game.exe", "", false},
  };
  for (const Case& c : cases) {
    ScopedEnv pathext("PATHEXT", c.pathext);
    EXPECT_EQ(is_itch_executable(dir / c.name), c.expected)
        << c.name << " with PATHEXT " << c.pathext.value_or("(unset)");
  }
}

TEST(ItchReceipt, DamagedReceiptsGiveNoGame) {
  TempDir dir;
  ScopedEnv pathext("PATHEXT", std::nullopt);
  write_file(dir / "game.exe", dos_program());
  const std::string good = gzip(R"({"game":{"title":"T"}})");
  struct Case {
    const char* name;
    std::string bytes;
    bool game;
  };
  const Case cases[] = {
      {"good", good, true},
      {"not gzip", R"({"game":{"title":"T"}})", false},
      {"cut short", good.substr(0, good.size() - 6), false},
      {"not UTF-8", gzip("{\"game\":{\"title\":\"\xFF\"}}"), false},
      {"no title", gzip(R"({"game":{"name":"T"}})"), false},
      // Valid JSON whose blanks unpack past the limit from a small file.
      {"unpacks past the limit", gzip(R"({"game":{"title":"T"}})" + std::string(kMaxReceiptBytes, ' ')), false},
  };
  for (const Case& c : cases) {
    write_file(dir / ".itch" / "receipt.json.gz", c.bytes);
    const auto game = read_itch_receipt(ItchInstall{path_text(dir.path()), {{"game.exe"}}});
    EXPECT_EQ(game.has_value(), c.game) << c.name;
  }
}

}  // namespace
}  // namespace kelpo

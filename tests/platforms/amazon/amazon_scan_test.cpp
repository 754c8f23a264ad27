// The Amazon Games scan over a real SQLite database written by the test: the
// exact shortcuts, the rows left out, every whole-scan failure, and that the
// launcher's folder is left exactly as it was.
#include "platforms/amazon/amazon_scan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "imported_shortcut.h"
#include "platforms/amazon/platform.h"
#include "sqlite_file.h"
#include "test_support.h"
#include "tree_snapshot.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::SqliteFile;
using testing::TempDir;
using testing::write_file;

// LOCALAPPDATA in a temp folder, with the launcher's folders under it.
struct AmazonFixture {
  // All fixture paths live under this temp folder, so each fixture starts empty and a snapshot of
  // it covers every file the scan could create or change.
  TempDir dir;
  // Declared after dir, so the folder exists when LOCALAPPDATA is pointed at it; the scan finds
  // the launcher's folders from this variable.
  ScopedEnv local_app_data{"LOCALAPPDATA", dir.path().string()};
  fs::path sql_folder = dir / "Amazon Games" / "Data" / "Games" / "Sql";
  fs::path database = sql_folder / "GameInstallInfo.sqlite";
  // Expected shortcuts use this file as their exe and its parent folder as their start folder.
  fs::path launcher = dir / "Amazon Games" / "App" / "Amazon Games.exe";

  // Cases that skip this expect the scan to fail with a message ending in this path.
  void install_launcher() const { write_file(launcher, "MZ"); }
  // The launcher's table with the columns the scan reads and a few it does not.
  SqliteFile& create_table(SqliteFile& db) const {
    // Id is a TEXT primary key, which SQLite lets hold NULL, so a row inserted without an Id is
    // accepted and the scan must leave it out.
    db.run(
        "CREATE TABLE DbSet (Id TEXT PRIMARY KEY, InstallDirectory TEXT, Installed INTEGER, "
        "ProductTitle TEXT, ProductAsin TEXT)");
    return db;
  }
};

// The shortcut expected for one installed row has the launcher as exe and its folder as start
// folder, with no icon; its launch options are the play URL ending in the row's Id, and its app id
// comes from the exe text and the title.
ShortcutRecord amazon_shortcut(const fs::path& launcher, const std::string& title,
                               const std::string& id) {
  const std::string exe = path_text(launcher);
  return testing::imported_shortcut(testing::independent_app_id(exe, title), title, exe,
                                    path_text(launcher.parent_path()), "",
                                    "amazon-games://play/" + id, {});
}

std::vector<ShortcutRecord> records_of(const std::vector<ShortcutToImport>& shortcuts) {
  std::vector<ShortcutRecord> records;
  for (const ShortcutToImport& s : shortcuts) records.push_back(s.shortcut);
  return records;
}

// Rows with Installed other than 1, a NULL title or a NULL Id give nothing, while 'ABC' shows that
// any Id text is accepted.
TEST(AmazonScan, GivesOneShortcutPerInstalledRowInRowOrderAndOnlyReads) {
  AmazonFixture fixture;
  fixture.install_launcher();
  {
    // The block closes this connection before the snapshot and the scan, so the rows are written
    // and no writer holds the file.
    fs::create_directories(fixture.sql_folder);
    SqliteFile db(fixture.database);
    fixture.create_table(db).run(
        "INSERT INTO DbSet VALUES ('amzn1.adg.product.b', 'C:\\Games\\B', 1, 'Blue Fire', 'B0');"
        "INSERT INTO DbSet VALUES ('amzn1.adg.product.u', 'C:\\Games\\U', 0, 'Uninstalled', 'U0');"
        "INSERT INTO DbSet VALUES ('amzn1.adg.product.n', 'C:\\Games\\N', 1, NULL, 'N0');"
        "INSERT INTO DbSet VALUES (NULL, 'C:\\Games\\M', 1, 'No Id', 'M0');"
        "INSERT INTO DbSet VALUES ('ABC', 'C:\\Games\\Foo', 1, 'Foo', 'A0');"
        "INSERT INTO DbSet VALUES ('amzn1.adg.product.t', 'C:\\Games\\T', 1, 'Tomb Raider: GOTY \xC3\xA9', 'T0');"
        "INSERT INTO DbSet VALUES ('amzn1.adg.product.m', 'C:\\Games\\M2', 2, 'Maybe', 'M2');");
    // Bound as a parameter, so the stored title keeps the byte 0xFF, which is not valid UTF-8; the
    // scan turns it into the replacement character, bytes EF BF BD.
    db.insert_text("INSERT INTO DbSet VALUES ('amzn1.adg.product.x', '', 1, ?, '')",
                   "Bad \xFF Bytes");
  }
  const auto before = testing::tree_snapshot(fixture.dir.path());

  const auto shortcuts = AmazonPlatform(AmazonSettings{}).get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();
  const std::vector<ShortcutRecord> expected = {
      amazon_shortcut(fixture.launcher, "Blue Fire", "amzn1.adg.product.b"),
      amazon_shortcut(fixture.launcher, "Foo", "ABC"),
      amazon_shortcut(fixture.launcher, "Tomb Raider: GOTY \xC3\xA9", "amzn1.adg.product.t"),
      amazon_shortcut(fixture.launcher, "Bad \xEF\xBF\xBD Bytes", "amzn1.adg.product.x"),
  };
  EXPECT_EQ(records_of(*shortcuts), expected);
  // The exe keeps its blank unquoted: that is the launcher path as it is.
  EXPECT_EQ(expected[1].exe, path_text(fixture.launcher));
  EXPECT_EQ(testing::tree_snapshot(fixture.dir.path()), before);
}

TEST(AmazonScan, ALaunchersWriteAheadLogIsReadAndNothingIsAddedBesideIt) {
  // While the launcher runs its database may be in WAL mode with the newest
  // rows only in the log; the scan reads them and leaves both files as they are.
  AmazonFixture fixture;
  fixture.install_launcher();
  fs::create_directories(fixture.sql_folder);
  // Kept open for the whole test like a running launcher, because closing the last connection
  // would let SQLite merge the log into the main file.
  SqliteFile launcher_connection(fixture.database);
  // With automatic checkpoints off, the inserted row stays only in the -wal file instead of being
  // copied into the database.
  fixture.create_table(launcher_connection)
      .run("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
           "INSERT INTO DbSet VALUES ('id-1', '', 1, 'In The Log', '');");
  // Without the log file, the test would pass without ever reading a row from it.
  ASSERT_TRUE(fs::exists(fixture.database.string() + "-wal"));
  // The "-shm" file is SQLite's shared index of the log, which every reader,
  // the launcher's own included, updates; everything else stays as it is.
  auto without_index = [&] {
    auto tree = testing::tree_snapshot(fixture.dir.path());
    EXPECT_EQ(tree.erase("Amazon Games/Data/Games/Sql/GameInstallInfo.sqlite-shm"), 1u);
    return tree;
  };
  const auto before = without_index();

  const auto games = scan_amazon_games();
  ASSERT_TRUE(games) << games.error().detailed();
  EXPECT_EQ(*games, (std::vector<AmazonGame>{{"In The Log", "id-1", fixture.launcher}}));
  const auto after = without_index();
  EXPECT_TRUE(after == before) << "the scan changed a file beside the log";
}

TEST(AmazonScan, WholeScanFailures) {
  struct Case {
    const char* name;
    bool database;      // a database file with the launcher's table
    const char* bytes;  // instead: these bytes as the database file
    bool launcher;
    const char* sql;    // instead of the table: these statements
    std::string expected_start;
  };
  // When both files are missing, the database is the one reported; the SQLite cases show SQLite's
  // message and result code passed through unchanged.
  const Case cases[] = {
      {"no database, no launcher", false, nullptr, false, nullptr,
       "Amazon GameInstallInfo.sqlite not found at "},
      {"no database", false, nullptr, true, nullptr, "Amazon GameInstallInfo.sqlite not found at "},
      {"no launcher", true, nullptr, false, nullptr, "Could not find Amazon Games.exe at "},
      {"not a database", false, "this is not SQLite, just text long enough to be read as a header",
       true, nullptr, "file is not a database (SQLite result code 26)"},
      {"no DbSet table", true, nullptr, true, "CREATE TABLE Other (Id TEXT)",
       "no such table: DbSet (SQLite result code 1)"},
      {"no Installed column", true, nullptr, true, "CREATE TABLE DbSet (Id TEXT, ProductTitle TEXT)",
       "no such column: Installed (SQLite result code 1)"},
  };
  for (const Case& c : cases) {
    AmazonFixture fixture;
    if (c.launcher) fixture.install_launcher();
    if (c.bytes != nullptr) write_file(fixture.database, c.bytes);
    if (c.database) {
      fs::create_directories(fixture.sql_folder);
      SqliteFile db(fixture.database);
      if (c.sql != nullptr) {
        db.run(c.sql);
      } else {
        fixture.create_table(db);
      }
    }
    const auto before = testing::tree_snapshot(fixture.dir.path());
    const auto shortcuts = AmazonPlatform(AmazonSettings{}).get_shortcuts();
    ASSERT_FALSE(shortcuts) << c.name;
    std::string expected = c.expected_start;
    // Messages ending in 'at ' get a path appended: the launcher's for the 'Could ...' message,
    // and the database's for the others.
    if (expected.ends_with("at ")) {
      expected += path_text(expected.starts_with("Could") ? fixture.launcher : fixture.database);
    }
    EXPECT_EQ(shortcuts.error().message(), expected) << c.name;
    // Even a failed scan leaves the folder as it was, so a missing database is not created by
    // trying to open it.
    EXPECT_EQ(testing::tree_snapshot(fixture.dir.path()), before) << c.name;
  }

  AmazonFixture fixture;
  {
    ScopedEnv unset("LOCALAPPDATA", std::nullopt);
    const auto shortcuts = AmazonPlatform(AmazonSettings{}).get_shortcuts();
    ASSERT_FALSE(shortcuts);
    EXPECT_EQ(shortcuts.error().message(), "environment variable not found");
  }
  {
    // A value that is not valid UTF-8 gets the same message as a missing variable.
    ScopedEnv not_unicode("LOCALAPPDATA", "/tmp/\xFF");
    const auto shortcuts = AmazonPlatform(AmazonSettings{}).get_shortcuts();
    ASSERT_FALSE(shortcuts);
    EXPECT_EQ(shortcuts.error().message(), "environment variable not found");
  }
}

TEST(AmazonScan, APathWithoutAUnicodeFormOrWithANulIsRefused) {
#ifdef _WIN32
  // A Windows path is UTF-16: an unpaired surrogate has no Unicode form.
  const fs::path not_unicode = fs::path(L"C:\\tmp") / std::wstring(1, wchar_t{0xDCFF}) / "GameInstallInfo.sqlite";
#else
  // Elsewhere a path is raw bytes, and a lone 0xFF has no Unicode form.
  const fs::path not_unicode("/tmp/\xFF/GameInstallInfo.sqlite");
#endif
  // The explicit length 8 keeps the NUL and the 'b' after it, which building from the literal as a
  // C string would cut off.
  for (const fs::path& database : {not_unicode, fs::path(std::string("/tmp/a\0b", 8))}) {
    const auto games = read_amazon_games(database, "/x/Amazon Games.exe");
    ASSERT_FALSE(games);
    EXPECT_EQ(games.error().message(), "failed to process a path");
  }
}

TEST(AmazonScan, AnErrorInTheMiddleOfTheRowsFailsTheScanInsteadOfShorteningTheList) {
  AmazonFixture fixture;
  fixture.install_launcher();
  fs::create_directories(fixture.sql_folder);
  {
    SqliteFile db(fixture.database);
    // A fixed page size lets the seek below land exactly on the database's last page.
    db.run("PRAGMA page_size=4096;");
    // One transaction holds 400 rows of over 200 bytes each, which spreads the table over many
    // leaf pages.
    fixture.create_table(db).run("BEGIN");
    for (int i = 0; i < 400; ++i) {
      db.run("INSERT INTO DbSet VALUES ('id-" + std::to_string(1000 + i) + "', '" +
             std::string(200, 'x') + "', 1, 'Game " + std::to_string(i) + "', '')");
    }
    db.run("COMMIT");
  }
  // Damage the last page, a leaf of the table: the first rows still read.
  const auto size = fs::file_size(fixture.database);
  // At least eight pages, so earlier leaves still hold readable rows when the last page is
  // overwritten.
  ASSERT_GT(size, 4096u * 8);
  {
    std::fstream file(fixture.database, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(size - 4096));
    const std::string garbage(4096, '\xA5');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  const auto games = scan_amazon_games();
  // The message is built only when the scan succeeded, so games-> is read only when it holds a
  // value.
  ASSERT_FALSE(games) << games->size() << " games returned as if complete";
  // Result code 11 is SQLite's corruption code; the scan reports it instead of returning the rows
  // read before the damage.
  EXPECT_EQ(games.error().message(), "database disk image is malformed (SQLite result code 11)");
}

TEST(AmazonGame, ConvertsToALauncherShortcut) {
  struct Case {
    AmazonGame game;
    ShortcutRecord expected;
  };
  // In the second case an empty title and id still convert: the URL ends at 'play/' and a bare
  // file name gives an empty start folder.
  const Case cases[] = {
      {{"Foo", "ABC", "/apps/Amazon Games/App/Amazon Games.exe"},
       testing::imported_shortcut(
           testing::independent_app_id("/apps/Amazon Games/App/Amazon Games.exe", "Foo"), "Foo",
           "/apps/Amazon Games/App/Amazon Games.exe", "/apps/Amazon Games/App", "",
           "amazon-games://play/ABC", {})},
      {{"", "", "Amazon Games.exe"},
       testing::imported_shortcut(testing::independent_app_id("Amazon Games.exe", ""), "",
                                  "Amazon Games.exe", "", "", "amazon-games://play/", {})},
  };
  for (const Case& c : cases) {
    // to_shortcut consumes an rvalue, so it works on a copy and c.game stays intact for the
    // failure message.
    AmazonGame game = c.game;
    EXPECT_EQ(std::move(game).to_shortcut(), c.expected) << c.game.title;
  }
}

}  // namespace
}  // namespace kelpo

/*
 * Tests the backups of Steam users' shortcuts.vdf files against a Steam folder tree built in a
 * temporary directory. backup_shortcuts copies each user's file into a backup folder, with the
 * user id and backup_time_text in the name, and list_backups reads that folder back.
 * restore_backup takes the user id from a backup's name, first backs up that user's current file
 * into the backup folder, and then writes the backup over it. Every refusal must leave the user's
 * file exactly as it was.
 */
#include "app/backups.h"

#include <gtest/gtest.h>

#include <functional>

#include "shortcuts_file_bytes.h"
#include "test_support.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::read_file;
using kelpo::testing::shortcuts_file_bytes;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;
using std::chrono::system_clock;

// 2024-03-09 14:05:59 UTC
const system_clock::time_point kWhen = system_clock::from_time_t(1709993159);

// Builds the bytes of a shortcuts.vdf holding one shortcut named `name`, so tests can tell copies
// apart by comparing whole files.
std::string shortcuts_bytes(std::string_view name) {
  return shortcuts_file_bytes({to_shortcut_record(make_shortcut("0", name, "\"game.exe\"", "", "", "", ""))});
}

// Members initialise in declaration order, so `dir` exists before `steam` and `backups` are built
// from it. `settings.location` points the code under test at this Steam folder, and the backup
// folder already exists.
struct SteamFixture {
  TempDir dir;
  fs::path steam = dir / "Steam";
  fs::path backups = dir / "backup";
  SteamSettings settings;

  SteamFixture() {
    settings.location = steam.string();
    fs::create_directories(backups);
  }
  // The per-user layout the code under test reads: userdata/<id>/config/shortcuts.vdf.
  fs::path user_file(std::string_view id) { return steam / "userdata" / id / "config" / "shortcuts.vdf"; }
  // Calling this again for the same id replaces the file, which is how the same-second test
  // changes a user's bytes.
  void add_user(std::string_view id, std::string_view bytes) { write_file(user_file(id), bytes); }
};

// The text is in UTC with fixed-width, zero-padded fields. The epoch case checks that single-digit
// and zero fields still take two digits.
TEST(Backups, TimeTextIsUtcZeroPadded) {
  EXPECT_EQ(backup_time_text(kWhen), "2024-03-09-14-05-59");
  EXPECT_EQ(backup_time_text(system_clock::from_time_t(0)), "1970-01-01-00-00-00");
}

// Only a user folder that holds a shortcuts file gets a backup: folder 777 has none, so exactly
// one file appears, named <id>-<time text>-shortcuts.vdf.
TEST(Backups, CopiesEveryUserWithAFileAndNamesByIdAndTime) {
  SteamFixture f;
  f.add_user("12345678", shortcuts_bytes("A"));
  fs::create_directories(f.steam / "userdata" / "777");  // no shortcuts file: no backup
  BackupOutcome outcome = backup_shortcuts(f.settings, f.backups, kWhen);
  EXPECT_TRUE(outcome.failed_users.empty());
  EXPECT_EQ(read_file(f.backups / "12345678-2024-03-09-14-05-59-shortcuts.vdf"), shortcuts_bytes("A"));
  EXPECT_EQ(list_backups(f.backups).size(), 1u);
}

// Two runs at the same time with identical bytes leave one file. New bytes at that same time get a
// second file instead of overwriting the first, and the listing puts the newer one at index 0.
TEST(Backups, SameSecondNeverOverwritesDifferentBytesAndKeepsNewestFirst) {
  SteamFixture f;
  f.add_user("5", shortcuts_bytes("first"));
  backup_shortcuts(f.settings, f.backups, kWhen);
  backup_shortcuts(f.settings, f.backups, kWhen);  // same bytes: reuses the name
  EXPECT_EQ(list_backups(f.backups).size(), 1u);
  f.add_user("5", shortcuts_bytes("second"));
  backup_shortcuts(f.settings, f.backups, kWhen);
  auto listed = list_backups(f.backups);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(read_file(listed[0]), shortcuts_bytes("second"));
  EXPECT_EQ(read_file(listed[1]), shortcuts_bytes("first"));
}

// Only the exact lower-case ".vdf" extension is kept, so "b.VDF" and "noext" drop out. The order
// is descending by file name as text: "9-..." comes before "10-..." because '9' is greater than
// '1'. A folder that does not exist gives an empty list.
TEST(Backups, ListKeepsVdfOnlyInDescendingOrder) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.VDF", "noext", "9-2024-01-01-00-00-00-shortcuts.vdf",
                           "10-2024-05-01-00-00-00-shortcuts.vdf",
                           "10-2023-05-01-00-00-00-shortcuts.vdf"}) {
    write_file(dir / name, "x");
  }
  std::vector<std::string> names;
  for (const fs::path& path : list_backups(dir.path())) names.push_back(path.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"9-2024-01-01-00-00-00-shortcuts.vdf",
                                             "10-2024-05-01-00-00-00-shortcuts.vdf",
                                             "10-2023-05-01-00-00-00-shortcuts.vdf"}));
  EXPECT_TRUE(list_backups(dir / "missing").empty());
}

// The id is matched as whole text, so "123-..." restores user 123 and leaves user 12 alone even
// though "12" is a prefix of "123". User 123's current file is backed up under the kWhen stamp
// before it is replaced.
TEST(Backups, RestoreMatchesWholeUserIdAndBacksUpCurrentFileFirst) {
  SteamFixture f;
  f.add_user("12", shortcuts_bytes("twelve now"));
  f.add_user("123", shortcuts_bytes("one-two-three now"));
  const fs::path backup = f.dir / "123-2024-01-01-00-00-00-shortcuts.vdf";
  write_file(backup, shortcuts_bytes("one-two-three then"));

  EXPECT_TRUE(restore_backup(f.settings, backup, f.backups, kWhen));
  EXPECT_EQ(read_file(f.user_file("123")), shortcuts_bytes("one-two-three then"));
  EXPECT_EQ(read_file(f.user_file("12")), shortcuts_bytes("twelve now"));
  EXPECT_EQ(read_file(f.backups / "123-2024-03-09-14-05-59-shortcuts.vdf"),
            shortcuts_bytes("one-two-three now"));
}

TEST(Backups, RestoreRefusesWhatItCannotDoSafely) {
  struct Case {
    const char* name;
    const char* backup_name;
    std::string backup_bytes;
  };
  const Case cases[] = {
      {"no such user", "99-2024-01-01-00-00-00-shortcuts.vdf", shortcuts_bytes("x")},
      {"id without time stamp", "12-shortcuts.vdf", shortcuts_bytes("x")},
      {"not a shortcuts file", "12-2024-01-01-00-00-00-shortcuts.vdf", "garbage"},
  };
  // Each case gets a fresh fixture, so no case sees another case's writes.
  for (const Case& c : cases) {
    SteamFixture f;
    f.add_user("12", shortcuts_bytes("now"));
    const fs::path backup = f.dir / c.backup_name;
    write_file(backup, c.backup_bytes);
    EXPECT_FALSE(restore_backup(f.settings, backup, f.backups, kWhen)) << c.name;
    EXPECT_EQ(read_file(f.user_file("12")), shortcuts_bytes("now")) << c.name;
  }
}

// The user's shortcuts.vdf was deleted (Steam keeps the user's folder): the
// backup is the only copy left, and restoring it must work.
TEST(Backups, RestoreIntoAUserFolderWithoutShortcutsFile) {
  struct Case {
    const char* name;
    std::function<void(SteamFixture&)> make_user;  // user 12, without shortcuts.vdf
    bool restores;
  };
  // In the third case a regular file sits where the config folder belongs, so the folder cannot be
  // created and the restore must fail.
  const Case cases[] = {
      {"config folder there", [](SteamFixture& f) { fs::create_directories(f.user_file("12").parent_path()); }, true},
      {"config folder missing too", [](SteamFixture& f) { fs::create_directories(f.steam / "userdata" / "12"); },
       true},
      {"config cannot be made (a file stands there)",
       [](SteamFixture& f) { write_file(f.steam / "userdata" / "12" / "config", "not a folder"); }, false},
  };
  for (const Case& c : cases) {
    SteamFixture f;
    c.make_user(f);
    const fs::path backup = f.dir / "12-2024-01-01-00-00-00-shortcuts.vdf";
    write_file(backup, shortcuts_bytes("then"));

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Standard output and standard error are captured because a restore reports success and
    // failure there, and the exact texts are compared.
    const bool restored = restore_backup(f.settings, backup, f.backups, kWhen);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(restored, c.restores) << c.name << "\n" << err;
    // None of the cases has a current file, so none may create a backup.
    EXPECT_TRUE(list_backups(f.backups).empty()) << c.name << ": there was no current file to back up";
    if (c.restores) {
      EXPECT_EQ(read_file(f.user_file("12")), shortcuts_bytes("then")) << c.name;
      EXPECT_EQ(out, "Restored shortcut to path : " + f.user_file("12").string() + "\n") << c.name;
      EXPECT_EQ(err, "") << c.name;
    } else {
      // Only the prefix is compared, since the error text that follows comes from the file system.
      EXPECT_TRUE(err.starts_with("Failed to restored shortcut to path : " + f.user_file("12").string() +
                                  " gave error: "))
          << c.name << ": " << err;
      EXPECT_EQ(out, "") << c.name;
      // Nothing half-written is left in the user's folder.
      std::vector<std::string> left;
      // Walks user 12's folder: only the blocking "config" file may be left, meaning no temporary
      // or partly written file remains.
      for (const auto& entry : fs::recursive_directory_iterator(f.steam / "userdata" / "12")) {
        left.push_back(entry.path().filename().string());
      }
      EXPECT_EQ(left, std::vector<std::string>{"config"}) << c.name;
    }
  }
}

// The backup folder does not exist, so the current file cannot be backed up first, and the restore
// is refused with user 12's file unchanged.
TEST(Backups, RestoreWithoutWorkingBackupFolderChangesNothing) {
  SteamFixture f;
  f.add_user("12", shortcuts_bytes("now"));
  const fs::path backup = f.dir / "12-2024-01-01-00-00-00-shortcuts.vdf";
  write_file(backup, shortcuts_bytes("then"));
  EXPECT_FALSE(restore_backup(f.settings, backup, f.dir / "missing-folder", kWhen));
  EXPECT_EQ(read_file(f.user_file("12")), shortcuts_bytes("now"));
}

}  // namespace
}  // namespace kelpo

/*
 * Tests three Steam user-folder helpers against folders built in a TempDir. find_steam_users picks
 * user folders under userdata, either at settings.location or under PROGRAMFILES(X86).
 * read_user_shortcuts reads a user's shortcuts.vdf into records, or plans a new file when none
 * exists. list_grid_files lists the stems of the entries in a user's config/grid folder. Shortcut
 * files are written with shortcuts_file_bytes, and each error is compared as exact text.
 */
#include "steam/utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "shortcuts_file_bytes.h"
#include "test_support.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using kelpo::testing::ScopedEnv;
using kelpo::testing::shortcuts_file_bytes;
using kelpo::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Builds settings that carry only a Steam location, so every other field keeps its default.
SteamSettings at(const fs::path& steam_folder) {
  SteamSettings settings;
  settings.location = path_text(steam_folder);
  return settings;
}

// Builds a shortcut record whose name is `name` and whose executable is the quoted path
// "C:\<name>.exe", with order "0".
ShortcutRecord game(const char* name) {
  return to_shortcut_record(make_shortcut("0", name, std::string("\"C:\\") + name + ".exe\"", "C:\\", "", "", ""));
}

std::vector<std::string> user_ids(const std::vector<SteamUser>& users) {
  std::vector<std::string> ids;
  for (const auto& user : users) ids.push_back(user.user_id);
  return ids;
}

// The expected users follow from the entries made here. "12345" has a shortcuts file. "0" is left
// out, but "00" is kept, so only the exact name "0" is excluded. "ssfn123" is a file, not a
// folder. "999" is a symlink to a folder outside userdata and is not taken. The folder whose name
// is not UTF-8 is skipped with one stderr line.
TEST(FindSteamUsers, TakesRealFoldersExceptZero) {
  TempDir temp;
  const fs::path userdata = temp / "Steam" / "userdata";
  kelpo::testing::write_file(userdata / "12345" / "config" / "shortcuts.vdf", shortcuts_file_bytes({}));
  fs::create_directories(userdata / "0" / "config");
  fs::create_directories(userdata / "00");
  kelpo::testing::write_file(userdata / "ssfn123", "not a user");
  fs::create_directories(temp / "elsewhere" / "config");
  fs::create_directory_symlink(temp / "elsewhere", userdata / "999");
  // A folder Steam never makes: its name is not UTF-8.
  fs::create_directories(userdata / std::string("\xFF\xFE"));

  ::testing::internal::CaptureStderr();
  auto users = find_steam_users(at(temp / "Steam"));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(users.has_value()) << users.error().detailed();

  EXPECT_THAT(user_ids(*users), UnorderedElementsAre("12345", "00"));
  // Exactly one newline in stderr means only the non-UTF-8 folder caused a message.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_THAT(errors, ::testing::HasSubstr("is not valid Unicode"));
  for (const SteamUser& user : *users) {
    // Every user's folder is userdata/<id>, and the shortcuts file is set only when
    // config/shortcuts.vdf exists.
    EXPECT_EQ(user.user_folder, userdata / user.user_id);
    if (user.user_id == "12345") {
      ASSERT_TRUE(user.shortcuts_file.has_value());
      EXPECT_EQ(*user.shortcuts_file, userdata / "12345" / "config" / "shortcuts.vdf");
    } else {
      EXPECT_FALSE(user.shortcuts_file.has_value()) << "00 has no shortcuts file";
    }
  }
}

// The cases show the search order. A set location is used even when it holds no users. With no
// location, the folder under PROGRAMFILES(X86) is used. With neither, the lookup fails.
TEST(FindSteamUsers, ErrorTexts) {
  TempDir temp;
  fs::create_directories(temp / "NoUserdata");
  fs::create_directories(temp / "Empty" / "userdata");
  fs::create_directories(temp / "Programs" / "Steam" / "userdata" / "777");

  struct Case {
    const char* name;
    std::optional<std::string> location;
    std::optional<std::string> program_files;
    // An empty error text marks a case that must succeed with exactly `users`, in the listed
    // order.
    std::string error;  // empty: success
    std::vector<std::string> users;
  };
  const std::vector<Case> cases = {
      {"missing Steam folder", "D:\\Games\\Steam", std::nullopt,
       R"(Steam folder not found at: "D:\\Games\\Steam")", {}},
      {"no userdata", path_text(temp / "NoUserdata"), std::nullopt,
       "Steam user data folder not found at: " + quote_path(temp / "NoUserdata" / "userdata"), {}},
      {"no location and no variable", std::nullopt, std::nullopt, "environment variable not found", {}},
      {"default folder under the variable", std::nullopt, path_text(temp / "Programs"), "", {"777"}},
      {"location wins over the variable", path_text(temp / "Empty"), path_text(temp / "Programs"), "", {}},
  };
  for (const Case& c : cases) {
    // ScopedEnv sets PROGRAMFILES(X86) to the case's value for this iteration only.
    ScopedEnv program_files("PROGRAMFILES(X86)", c.program_files);
    SteamSettings settings;
    settings.location = c.location;
    auto users = find_steam_users(settings);
    if (c.error.empty()) {
      ASSERT_TRUE(users.has_value()) << c.name << ": " << users.error().detailed();
      EXPECT_EQ(user_ids(*users), c.users) << c.name;
    } else {
      ASSERT_FALSE(users.has_value()) << c.name;
      EXPECT_EQ(users.error().plain(), c.error) << c.name;
    }
  }
}

// A user with no shortcuts file gets a printed notice, a created config folder, the planned file
// path and an empty list, but no file on disk.
TEST(ReadUserShortcuts, NewFileIsPlannedInACreatedConfigFolder) {
  TempDir temp;
  const SteamUser user{temp / "userdata" / "42", "42", std::nullopt};
  fs::create_directories(user.user_folder);

  ::testing::internal::CaptureStdout();
  auto read = read_user_shortcuts(user);
  // stdout is flushed before capture ends, so buffered output is included in `printed`.
  std::fflush(stdout);
  const std::string printed = ::testing::internal::GetCapturedStdout();

  ASSERT_TRUE(read.has_value()) << read.error().detailed();
  EXPECT_EQ(printed, "Did not find a shortcut file for user " + path_text(user.user_folder) + ", creating a new\n");
  EXPECT_TRUE(fs::is_directory(user.user_folder / "config"));
  EXPECT_FALSE(fs::exists(user.user_folder / "config" / "shortcuts.vdf")) << "no file is written";
  EXPECT_EQ(read->path, user.user_folder / "config" / "shortcuts.vdf");
  EXPECT_TRUE(read->shortcuts.empty());
}

// Reading gives each record its position in the file as `order`. The hidden record was written
// with "0" from game() but is read back as "1", so `order` is set to match before the records are
// compared.
TEST(ReadUserShortcuts, ReadsRecordsOrReportsWhyNot) {
  TempDir temp;
  const fs::path good = temp / "good" / "config" / "shortcuts.vdf";
  ShortcutRecord hidden = game("Beta");
  hidden.is_hidden = true;
  hidden.last_play_time = 1700000000;
  hidden.tags = {"favorite"};
  kelpo::testing::write_file(good, shortcuts_file_bytes({game("Alpha"), hidden}));

  auto read = read_user_shortcuts({temp / "good", "good", good});
  ASSERT_TRUE(read.has_value()) << read.error().detailed();
  EXPECT_EQ(read->path, good);
  ASSERT_EQ(read->shortcuts.size(), 2u);
  EXPECT_EQ(read->shortcuts[0].app_name, "Alpha");
  hidden.order = "1";
  EXPECT_EQ(read->shortcuts[1], hidden);

  const fs::path corrupt = temp / "corrupt" / "config" / "shortcuts.vdf";
  // A 12-byte file that stops partway through a record. The error reports the failed record as
  // starting 1 byte before the end.
  kelpo::testing::write_file(corrupt, std::string("\0shortcuts\0\x07", 12));
  const fs::path folder = temp / "folder" / "config" / "shortcuts.vdf";
  fs::create_directories(folder);

  struct Case {
    fs::path file;
    std::string error;
  };
  // Each error is "Could not read <path>: <reason>". The reason is a parse message, an
  // is-a-directory error, or a path-not-found error.
  const std::vector<Case> cases = {
      {corrupt, "Could not read " + path_text(corrupt) +
                    ": Could not parse the shortcut starting 1 bytes before the end of the file, the file "
                    "may be corrupted"},
      {folder, "Could not read " + path_text(folder) + ": " +
                   os_error_text(std::make_error_code(std::errc::is_a_directory))},
      {temp / "gone" / "shortcuts.vdf",
       "Could not read " + path_text(temp / "gone" / "shortcuts.vdf") + ": " + kelpo::testing::path_not_found_text()},
  };
  for (const Case& c : cases) {
    // The user folder is taken as two levels above the file, which matches the
    // userdata/<id>/config/shortcuts.vdf layout.
    auto failed = read_user_shortcuts({c.file.parent_path().parent_path(), "x", c.file});
    ASSERT_FALSE(failed.has_value()) << c.error;
    EXPECT_EQ(failed.error().plain(), c.error);
  }
}

// Only the last extension is dropped: "12345.tar.gz" gives "12345.tar" and "trailing." gives
// "trailing". ".hidden" is kept whole, and the subfolder "old" is listed too.
TEST(ListGridFiles, StemsOfEveryEntry) {
  TempDir temp;
  const fs::path grid = temp / "user" / "config" / "grid";
  for (const char* name : {"12345p.png", "12345_hero.jpg", "12345.tar.gz", ".hidden", "trailing."}) {
    kelpo::testing::write_file(grid / name, "x");
  }
  fs::create_directories(grid / "old");

  auto stems = list_grid_files(temp / "user");
  ASSERT_TRUE(stems.has_value()) << stems.error().detailed();
  EXPECT_THAT(*stems, UnorderedElementsAre("12345p", "12345_hero", "12345.tar", ".hidden", "trailing", "old"));

  // When the grid folder is missing it is created, and the result is an empty list.
  auto created = list_grid_files(temp / "fresh");
  ASSERT_TRUE(created.has_value()) << created.error().detailed();
  EXPECT_TRUE(created->empty());
  EXPECT_TRUE(fs::is_directory(temp / "fresh" / "config" / "grid"));

  // A file where the config folder should be stops the grid folder from being created, so the call
  // fails.
  kelpo::testing::write_file(temp / "blocked" / "config", "a file where the folder should be");
  EXPECT_FALSE(list_grid_files(temp / "blocked").has_value());
}

}  // namespace
}  // namespace kelpo

// A folder's listing: each entry once, with its own name and its type as
// listed, links never taken for what they name; errors of the listing itself.
#include "os/folder_listing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/text.h"
#include "test_support.h"

namespace kelpo::os {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

std::map<std::string, EntryType> list_all(const fs::path& folder) {
  FolderListing listing;
  EXPECT_FALSE(listing.open(folder));
  std::map<std::string, EntryType> entries;
  std::error_code error;
  while (std::optional<ListedEntry> entry = listing.next(error)) {
    EXPECT_FALSE(error) << error.message();
    const std::string name = path_text(fs::path(entry->name));
    EXPECT_TRUE(entries.emplace(name, entry->type).second) << name << " listed twice";
  }
  EXPECT_FALSE(error) << error.message();
  // An ended listing stays ended.
  EXPECT_FALSE(listing.next(error));
  return entries;
}

TEST(FolderListing, GivesEachEntryOnceWithItsOwnNameAndType) {
  TempDir dir;
  write_file(dir / "Game.EXE", "MZ");
  write_file(dir / path_from_text("Spiel \u00fcber \u65e5\u672c") / "inner.exe", "MZ");
  write_file(dir / ".hidden" / "x", "x");
  fs::create_directory(dir / "empty");
  std::map<std::string, EntryType> expected = {
      {"Game.EXE", EntryType::other},
      {"Spiel \u00fcber \u65e5\u672c", EntryType::folder},
      {".hidden", EntryType::folder},
      {"empty", EntryType::folder},
  };
  std::error_code folder_link, file_link, dangling;
  fs::create_directory_symlink(dir / "empty", dir / "folder link", folder_link);
  fs::create_symlink(dir / "Game.EXE", dir / "file link.exe", file_link);
  fs::create_symlink(dir / "gone", dir / "dangling", dangling);
  if (!folder_link) expected.emplace("folder link", EntryType::link);
  if (!file_link) expected.emplace("file link.exe", EntryType::link);
  if (!dangling) expected.emplace("dangling", EntryType::link);

  EXPECT_EQ(list_all(dir.path()), expected);
  EXPECT_TRUE(list_all(dir / "empty").empty());
  // A path written with a trailing separator lists the same folder.
  EXPECT_EQ(list_all(dir.path() / ""), expected);
}

TEST(FolderListing, AFolderThatCannotBeListedGivesTheSystemsErrorAndNothing) {
  TempDir dir;
  write_file(dir / "file.exe", "MZ");
  for (const fs::path& folder : {dir / "missing", dir / "file.exe"}) {
    FolderListing listing;
    EXPECT_TRUE(listing.open(folder)) << folder;
    std::error_code error;
    EXPECT_FALSE(listing.next(error)) << folder;
    EXPECT_FALSE(error) << folder;
  }
  // A listing moved from lists nothing; the one it moved to lists all.
  FolderListing first;
  ASSERT_FALSE(first.open(dir.path()));
  FolderListing second = std::move(first);
  std::error_code error;
  EXPECT_FALSE(first.next(error));
  const std::optional<ListedEntry> entry = second.next(error);
  ASSERT_TRUE(entry);
  EXPECT_EQ(path_text(fs::path(entry->name)), "file.exe");
  EXPECT_FALSE(second.next(error));
}

}  // namespace
}  // namespace kelpo::os

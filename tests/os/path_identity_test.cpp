/*
 * Checks canonical_path and is_link_entry. canonical_path turns every spelling of an existing path
 * (a trailing separator, ".", "..", a folder link) into one absolute path, and returns an empty
 * path with an error when the path cannot be resolved. is_link_entry tells symbolic links from
 * what they name, using the directory entry as it was listed.
 */
#include "os/path_identity.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace kelpo::os {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

TEST(CanonicalPath, ResolvesEveryWayOfWritingAFolderToOnePath) {
  TempDir dir;
  write_file(dir / "Games" / "Alpha" / "Alpha.exe", "MZ");
  std::error_code error;
  const fs::path games = canonical_path(dir / "Games", error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_TRUE(games.is_absolute());
  // The last spelling climbs out of the temporary folder and back in again by its own name.
  std::vector<fs::path> spellings = {dir / "Games" / "", dir / "Games" / ".",
                                     dir / "Games" / "Alpha" / "..", dir / ".." / dir.path().filename() / "Games"};
  // The link spelling is tried only where this account may create links, and the other spellings
  // run either way.
  std::error_code link_error;
  fs::create_directory_symlink(dir / "Games", dir / "link", link_error);
  if (!link_error) spellings.push_back(dir / "link");
  for (const fs::path& spelling : spellings) {
    EXPECT_EQ(canonical_path(spelling, error), games) << spelling;
    EXPECT_FALSE(error) << spelling;
  }
  EXPECT_EQ(canonical_path(dir / "Games" / "Alpha" / "Alpha.exe", error), games / "Alpha" / "Alpha.exe");

  EXPECT_EQ(canonical_path(dir / "Missing", error), fs::path());
  EXPECT_TRUE(error);
  // Everything before the NUL exists; the path as a whole does not.
  const fs::path with_nul((dir / "Games").native() + fs::path::value_type{} + fs::path("x").native());
  EXPECT_EQ(canonical_path(with_nul, error), fs::path());
  EXPECT_EQ(error, std::errc::invalid_argument);
  // A path continuing below a file is an error even though its parent exists.
  EXPECT_EQ(canonical_path(dir / "Games" / "Alpha" / "Alpha.exe" / "below", error), fs::path());
  EXPECT_TRUE(error);
}

TEST(LinkEntry, TellsLinksFromTheFilesAndFoldersTheyName) {
  TempDir dir;
  write_file(dir / "folder" / "file", "x");
  std::error_code folder_link, file_link;
  fs::create_directory_symlink(dir / "folder", dir / "folder link", folder_link);
  fs::create_symlink(dir / "folder" / "file", dir / "file link", file_link);
  // The dangling link reuses file_link, so a failure to create it also skips the test.
  fs::create_symlink(dir / "gone", dir / "dangling", file_link);
  if (folder_link || file_link) GTEST_SKIP() << "this account cannot make links";
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    std::error_code error;
    const bool link = is_link_entry(entry, error);
    EXPECT_FALSE(error) << entry.path();
    // In the top folder every entry except the real folder is a link, and that includes the
    // dangling one.
    EXPECT_EQ(link, entry.path().filename() != "folder") << entry.path();
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir / "folder")) {
    std::error_code error;
    EXPECT_FALSE(is_link_entry(entry, error)) << entry.path();
  }
}

#ifndef _WIN32
// A walk over a large library asks this of every entry: the answer must come
// from the listing itself. Each name is swapped for the other kind after it was
// listed, so an answer read from the disk again would be the wrong one.
TEST(LinkEntry, AnswersFromTheListingWithoutAskingTheDiskAgain) {
  TempDir dir;
  write_file(dir / "plain", "x");
  std::error_code link_error;
  fs::create_symlink(dir / "plain", dir / "link", link_error);
  if (link_error) GTEST_SKIP() << "this account cannot make links";
  // The entries are collected before the swap, so each one still carries the type seen when it was
  // listed.
  std::vector<fs::directory_entry> listed(fs::directory_iterator(dir.path()), fs::directory_iterator());
  ASSERT_EQ(listed.size(), 2u);
  // After these three steps "link" is a plain file and "plain" is a link to it, the reverse of
  // what was listed.
  fs::remove(dir / "link");
  fs::rename(dir / "plain", dir / "link");
  fs::create_symlink(dir / "link", dir / "plain");
  for (const fs::directory_entry& entry : listed) {
    std::error_code error;
    EXPECT_EQ(is_link_entry(entry, error), entry.path().filename() == "link") << entry.path();
    EXPECT_FALSE(error) << entry.path();
  }
}
#endif

}  // namespace
}  // namespace kelpo::os

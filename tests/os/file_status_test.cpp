/*
 * Checks path_exists and the two whole-file readers. path_exists follows symbolic links and
 * reports false on any failure, including a dangling link, a path below a file and an embedded
 * NUL. read_file and read_large_file must return identical bytes, embedded NULs included, and the
 * same errc for a missing path or a folder.
 */
#include "os/file_status.h"

#include <gtest/gtest.h>

#include "os/read_file.h"
#include "test_support.h"

namespace kelpo::os {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

TEST(PathExists, FollowsLinksAndTreatsEveryFailureAsAbsent) {
  TempDir dir;
  write_file(dir / "file", "x");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink(dir / "gone", dir / "dangling");
  struct Case {
    fs::path path;
    bool exists;
  };
  const Case cases[] = {
      {dir / "file", true},
      {dir / "folder", true},
      {dir / "link", true},
      {dir / "dangling", false},
      {dir / "missing", false},
      {dir / "file" / "below a file", false},
      // Everything before the NUL exists; the path as a whole does not.
      {fs::path((dir / "file").string() + std::string(1, '\0') + "rest"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(path_exists(c.path), c.exists) << c.path;
}

// Both readers give the same bytes or error; a file above the large-memory
// threshold goes to large memory in read_large_file.
TEST(ReadFile, WholeBytesOrTheSystemsError) {
  TempDir dir;
  // The NUL near the start checks that the bytes are read by length and that reading is not
  // stopped at a terminator.
  const std::string bytes = std::string("a\0b", 3) + std::string(200000, 'z');
  // Five bytes past three times the threshold puts this file well into large memory, and the NUL
  // in its middle checks that the large path also keeps every byte.
  std::string large(kLargeMemoryThreshold * 3 + 5, 'q');
  large[large.size() / 2] = '\0';
  write_file(dir / "file", bytes);
  write_file(dir / "large", large);
  write_file(dir / "empty", "");
  fs::create_directory(dir / "folder");
  for (const auto& [name, expected] :
       {std::pair{"file", &bytes}, std::pair{"large", static_cast<const std::string*>(&large)}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(dir / name), *expected);
    const auto read = read_large_file(dir / name);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::string_view(*read), *expected);
  }
  EXPECT_EQ(read_file(dir / "empty"), "");
  EXPECT_EQ(read_large_file(dir / "empty").value(), "");
  EXPECT_EQ(read_file(dir / "missing").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(read_file(dir / "folder").error(), std::errc::is_a_directory);
  EXPECT_EQ(read_large_file(dir / "missing").error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(read_large_file(dir / "folder").error(), std::errc::is_a_directory);
}

}  // namespace
}  // namespace kelpo::os

/*
 * Tests of the POSIX write_file_atomically. A successful write replaces the whole file and leaves
 * only the target in its folder. Each failure reports its stage and error and leaves the old file,
 * and the rest of the folder, as they were. One case forks a child under a file size limit, so the
 * write fails partway through without affecting the test process.
 */
#include "os/safe_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace kelpo::os {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::read_file;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// Counts every entry, hidden names included, so a leftover temporary file raises the count above
// one.
size_t entries_in(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(SafeWrite, ReplacesWholeFileAndLeavesNoTempFile) {
  TempDir dir;
  write_file(dir / "a.txt", "old contents that are longer");
  ASSERT_TRUE(write_file_atomically(dir / "a.txt", "new"));
  EXPECT_EQ(read_file(dir / "a.txt"), "new");
  // Only a.txt may remain; a leftover temporary file would make this 2.
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(SafeWrite, MissingFolderIsCreateFailureAndNotCreated) {
  TempDir dir;
  auto result = write_file_atomically(dir / "missing" / "a.txt", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, WriteStage::Create);
  EXPECT_EQ(result.error().error, std::errc::no_such_file_or_directory);
  // Parent folders are never created for the target.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(SafeWrite, FolderInPlaceOfFileFailsAndKeepsFolder) {
  TempDir dir;
  fs::create_directory(dir / "a.txt");
  auto result = write_file_atomically(dir / "a.txt", "x");
  ASSERT_FALSE(result);
  // Unlike a missing folder, a folder standing in the target's place is expected to fail at the
  // Write stage rather than Create.
  EXPECT_EQ(result.error().stage, WriteStage::Write);
  EXPECT_TRUE(fs::is_directory(dir / "a.txt"));
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(SafeWrite, FileSizeLimitInChildLeavesOriginalByteIdentical) {
  TempDir dir;
  const std::string original(100, 'o');
  write_file(dir / "a.txt", original);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, going past the limit makes the write return an error instead of
    // killing the child.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10, 10};
    // The limit is 10 bytes against a 1000-byte write and is set only in the child.
    setrlimit(RLIMIT_FSIZE, &limit);
    auto result = write_file_atomically(dir / "a.txt", std::string(1000, 'n'));
    // Exits 0 only for a failure at the Write stage; any other outcome exits 1.
    _exit(!result && result.error().stage == WriteStage::Write ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // All 100 original bytes must survive the write that failed in the child.
  EXPECT_EQ(read_file(dir / "a.txt"), original);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(SafeWrite, OwnerOnlyCreatesMode0600) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomically(dir / "secret.toml", "k", WriteOptions{.owner_only = true}));
  struct stat info {};
  ASSERT_EQ(stat((dir / "secret.toml").c_str(), &info), 0);
  // Only the permission bits are compared, so the file type bits do not matter.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace kelpo::os

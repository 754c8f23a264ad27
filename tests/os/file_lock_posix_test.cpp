/*
 * Exercises LockFile on POSIX. open creates a missing file or reuses an existing one without
 * truncating it, and reports the system error when the path cannot be opened. try_lock is
 * exclusive between separately opened files and reports AlreadyLocked with EWOULDBLOCK.
 * is_held_elsewhere probes for another holder without leaving a lock behind or creating a file.
 */
#include "os/file_lock.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "test_support.h"

namespace kelpo::os {
namespace {

using kelpo::testing::TempDir;
using kelpo::testing::write_file;

TEST(FileLock, SecondLockOnAnotherOpenFileFailsUntilTheFirstCloses) {
  TempDir dir;
  const auto path = dir / "kelpo.lock";
  auto first = LockFile::open(path);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first->try_lock());

  // The second open of the same path gets its own file, and its lock must still be refused within
  // this one process, so the locks must be held per open file rather than per process.
  auto second = LockFile::open(path);
  ASSERT_TRUE(second);
  auto refused = second->try_lock();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, LockFailure::AlreadyLocked);
  EXPECT_EQ(refused.error().error, std::error_code(EWOULDBLOCK, std::system_category()));

  // Moving the lock keeps it; closing releases it.
  LockFile moved = std::move(*first);
  EXPECT_FALSE(second->try_lock());
  moved.close();
  // A second close must be harmless, because the first close has already released the lock.
  moved.close();
  EXPECT_TRUE(second->try_lock());
}

TEST(FileLock, OpensWithoutTruncatingAndCreatesMissingFiles) {
  TempDir dir;
  write_file(dir / "kept.lock", "left by someone");
  {
    auto lock = LockFile::open(dir / "kept.lock");
    // The lock is dropped at the end of this block, and the content is then checked to show that
    // neither open nor locking truncated the file.
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->try_lock());
  }
  EXPECT_EQ(testing::read_file(dir / "kept.lock"), "left by someone");

  auto created = LockFile::open(dir / "new.lock");
  ASSERT_TRUE(created);
  EXPECT_TRUE(std::filesystem::exists(dir / "new.lock"));
}

TEST(FileLock, ReportsWhyTheFileCannotBeOpened) {
  TempDir dir;
  auto in_missing_folder = LockFile::open(dir / "missing" / "kelpo.lock");
  ASSERT_FALSE(in_missing_folder);
  EXPECT_EQ(in_missing_folder.error(), std::error_code(ENOENT, std::system_category()));
  auto folder = LockFile::open(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), std::error_code(EISDIR, std::system_category()));
}

// A lock file in use: locked by another open file. A free file, a missing
// one (which stays missing) and a folder are not held.
TEST(FileLock, HeldElsewhereOnlyWhileAnotherOpenFileHoldsTheLock) {
  TempDir dir;
  const auto path = dir / "LOCK";
  write_file(path, "");
  EXPECT_FALSE(LockFile::is_held_elsewhere(path));
  {
    auto other = LockFile::open(path);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->try_lock());
    EXPECT_TRUE(LockFile::is_held_elsewhere(path));
  }
  EXPECT_FALSE(LockFile::is_held_elsewhere(path)) << "the probe leaves no lock behind";
  auto after = LockFile::open(path);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->try_lock());
  // Probing a missing path must answer false without creating the file.
  EXPECT_FALSE(LockFile::is_held_elsewhere(dir / "missing"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_FALSE(LockFile::is_held_elsewhere(dir.path()));
}

}  // namespace
}  // namespace kelpo::os

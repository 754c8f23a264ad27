// The single-instance lock on Windows: LockFileEx, seen from this process
// and from a second program.
#include <windows.h>

#include <gtest/gtest.h>

#include "os/file_lock.h"
#include "os/process.h"
#include "test_support.h"

namespace kelpo::os {
namespace {
using kelpo::testing::fake_program;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// The fake program's exit code for "lock": 0 took it, 1 held elsewhere.
std::optional<std::int64_t> second_instance_locks(const std::filesystem::path& path) {
  auto run = run_and_wait(fake_program(), {"lock", path.string()});
  if (!run) return std::nullopt;
  return run->code;
}

TEST(FileLockWindows, SecondLockFailsInThisProcessAndAnotherUntilTheFirstCloses) {
  TempDir dir;
  const auto path = dir / "kelpo.lock";
  auto first = LockFile::open(path);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first->try_lock());

  auto second = LockFile::open(path);
  ASSERT_TRUE(second);
  auto refused = second->try_lock();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, LockFailure::AlreadyLocked);
  EXPECT_EQ(refused.error().error, std::error_code(ERROR_LOCK_VIOLATION, std::system_category()));
  EXPECT_EQ(second_instance_locks(path), 1);

  LockFile moved = std::move(*first);
  EXPECT_FALSE(second->try_lock());
  moved.close();
  moved.close();
  EXPECT_EQ(second_instance_locks(path), 0);
  EXPECT_TRUE(second->try_lock());
  EXPECT_EQ(second_instance_locks(path), 1);
}

TEST(FileLockWindows, OpensWithoutTruncatingAndReportsWhyItCannotOpen) {
  TempDir dir;
  write_file(dir / "kept.lock", "left by someone");
  {
    auto lock = LockFile::open(dir / "kept.lock");
    ASSERT_TRUE(lock);
    ASSERT_TRUE(lock->try_lock());
  }
  EXPECT_EQ(testing::read_file(dir / "kept.lock"), "left by someone");
  auto missing = LockFile::open(dir / "missing" / "kelpo.lock");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::error_code(ERROR_PATH_NOT_FOUND, std::system_category()));
}

// A store's LOCK file in use: locked by another open file, or held open
// without write sharing as LevelDB's Windows build holds it. A free file, a
// missing one (which stays missing) and a folder are not held.
TEST(FileLockWindows, HeldElsewhereByALockOrByAHandleWithoutWriteSharing) {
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
  struct Case {
    const char* name;
    DWORD sharing;
    bool held;
  };
  const Case cases[] = {
      {"shared for reading only", FILE_SHARE_READ, true},
      {"shared for reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
  };
  for (const Case& c : cases) {
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, c.sharing, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << c.name;
    EXPECT_EQ(LockFile::is_held_elsewhere(path), c.held) << c.name;
    CloseHandle(other);
  }
  EXPECT_FALSE(LockFile::is_held_elsewhere(path)) << "the probe leaves no lock behind";
  EXPECT_FALSE(LockFile::is_held_elsewhere(dir / "missing"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_FALSE(LockFile::is_held_elsewhere(dir.path()));
}

}  // namespace
}  // namespace kelpo::os

#include "os/safe_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace kelpo::os {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

size_t entries_in(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(SafeWrite, ReplacesWholeFileAndLeavesNoTempFile) {
  TempDir dir;
  write_file(dir / "a.txt", "old contents that are longer");
  ASSERT_TRUE(write_file_atomically(dir / "a.txt", "new"));
  EXPECT_EQ(testing::read_file(dir / "a.txt"), "new");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(SafeWrite, MissingFolderIsCreateFailureAndNotCreated) {
  TempDir dir;
  auto result = write_file_atomically(dir / "missing" / "a.txt", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, WriteStage::Create);
  EXPECT_EQ(result.error().error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Opening a folder for writing fails, so replacing one is a failure to create
// the file at its place.
TEST(SafeWrite, FolderInPlaceOfFileFailsAndKeepsFolder) {
  TempDir dir;
  fs::create_directory(dir / "a.txt");
  auto result = write_file_atomically(dir / "a.txt", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, WriteStage::Create);
  EXPECT_EQ(result.error().error, std::errc::is_a_directory);
  EXPECT_TRUE(fs::is_directory(dir / "a.txt"));
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// Writes 1000 bytes to `target` in a child limited to files of 10 bytes,
// and gives the child's wait status. With `killed`, the limit's signal ends
// the child during the write; otherwise the write fails and the child exits
// with 0 when it failed at the Write stage.
int write_beyond_file_size_limit(const fs::path& target, bool killed) {
  pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
    rlimit limit{10, 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto result = write_file_atomically(target, std::string(1000, 'n'));
    _exit(!result && result.error().stage == WriteStage::Write ? 0 : 1);
  }
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  return status;
}

TEST(SafeWrite, FileSizeLimitInChildLeavesOriginalByteIdentical) {
  TempDir dir;
  const std::string original(100, 'o');
  write_file(dir / "a.txt", original);
  const int status = write_beyond_file_size_limit(dir / "a.txt", false);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testing::read_file(dir / "a.txt"), original);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// A program killed during a write (here by the file size limit's signal)
// leaves its temporary file beside the final file; the next run's clean-up
// removes it and leaves the file as it was, also through a link the user made.
TEST(SafeWrite, TheTemporaryFileOfAKilledWriteIsRemovedByTheNextRun) {
  TempDir dir;
  const std::string original(100, 'o');
  write_file(dir / "real" / "kept.vdf", original);
  fs::create_directory(dir / "config");
  fs::create_symlink("../real/kept.vdf", dir / "config" / "shortcuts.vdf");
  for (const fs::path& target : {dir / "real" / "kept.vdf", dir / "config" / "shortcuts.vdf"}) {
    const int status = write_beyond_file_size_limit(target, true);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write was not killed";
    ASSERT_EQ(entries_in(dir / "real"), 2u) << "the killed write left its temporary file";
    for (const auto& entry : fs::directory_iterator(dir / "real")) {
      if (entry.path().filename() == "kept.vdf") continue;
      EXPECT_EQ(temp_file_target(entry.path().filename().string()), "kept.vdf");
    }
    remove_stale_temp_files_of(target);
    EXPECT_EQ(entries_in(dir / "real"), 1u) << target;
    EXPECT_EQ(entries_in(dir / "config"), 1u) << "the link stays";
    EXPECT_EQ(testing::read_file(dir / "real" / "kept.vdf"), original);
  }
}

// A link the user made stays a link: the bytes land in its final target,
// which is created when missing, and no temporary file is left anywhere.
TEST(SafeWrite, WritesThroughSymbolicLinks) {
  struct Case {
    const char* name;
    // Links to make in the folder, as (link, target text); then the path
    // written and the file that must hold the bytes afterwards.
    std::vector<std::pair<std::string, std::string>> links;
    std::string written;
    std::string holder;
  };
  const std::vector<Case> cases = {
      {"relative link", {{"a.txt", "real/a.txt"}}, "a.txt", "real/a.txt"},
      {"absolute link", {{"a.txt", "<dir>/real/a.txt"}}, "a.txt", "real/a.txt"},
      {"chain of links", {{"a.txt", "b.txt"}, {"b.txt", "real/a.txt"}}, "a.txt", "real/a.txt"},
      {"link in a sub folder, relative to it",
       {{"real/b.txt", "a.txt"}}, "real/b.txt", "real/a.txt"},
      {"dangling link", {{"a.txt", "real/new.txt"}}, "a.txt", "real/new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "real" / "a.txt", "old");
    for (const auto& [link, target] : c.links) {
      std::string text = target;
      if (text.starts_with("<dir>")) text = dir.path().string() + text.substr(5);
      fs::create_symlink(text, dir / link);
    }
    ASSERT_TRUE(write_file_atomically(dir / c.written, "new"));
    EXPECT_EQ(testing::read_file(dir / c.holder), "new");
    for (const auto& [link, target] : c.links) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
      EXPECT_NE(item.path().extension(), ".tmp") << item.path();
    }
  }
}

TEST(SafeWrite, LoopOfLinksIsCreateFailure) {
  TempDir dir;
  fs::create_symlink("b.txt", dir / "a.txt");
  fs::create_symlink("a.txt", dir / "b.txt");
  auto result = write_file_atomically(dir / "a.txt", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, WriteStage::Create);
  EXPECT_EQ(result.error().error, std::errc::too_many_symbolic_link_levels);
  EXPECT_TRUE(fs::is_symlink(dir / "a.txt"));
  EXPECT_EQ(entries_in(dir.path()), 2u);
}

TEST(SafeWrite, ReplacedFileKeepsItsPermissionBits) {
  TempDir dir;
  for (fs::perms mode : {fs::perms(0640), fs::perms(0604), fs::perms(0700)}) {
    write_file(dir / "a.txt", "old");
    fs::permissions(dir / "a.txt", mode);
    ASSERT_TRUE(write_file_atomically(dir / "a.txt", "new"));
    EXPECT_EQ(fs::status(dir / "a.txt").permissions(), mode);
    EXPECT_EQ(testing::read_file(dir / "a.txt"), "new");
  }
  // Files holding secrets stay private whatever the old file allowed.
  fs::permissions(dir / "a.txt", fs::perms(0644));
  ASSERT_TRUE(write_file_atomically(dir / "a.txt", "k", WriteOptions{.owner_only = true}));
  EXPECT_EQ(fs::status(dir / "a.txt").permissions(), fs::perms(0600));
}

// Root rewriting a user's file (as `sudo kelpo` would) must leave it the
// user's, or the user's Steam could no longer save it.
TEST(SafeWrite, ReplacedFileKeepsItsOwnerWhenRootWrites) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  TempDir dir;
  write_file(dir / "a.txt", "old");
  ASSERT_EQ(chown((dir / "a.txt").c_str(), 65534, 65534), 0);
  ASSERT_TRUE(write_file_atomically(dir / "a.txt", "new"));
  struct stat info {};
  ASSERT_EQ(stat((dir / "a.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(testing::read_file(dir / "a.txt"), "new");
}

// A file the writer may not write is refused, as opening it would be, even
// though the folder would let a new file be renamed over it. The writer is a
// child that gives up root; the folder is made its own, the file stays root's.
TEST(SafeWrite, FileTheCallerMayNotWriteIsRefusedAndKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the writer as another user";
  TempDir dir;
  write_file(dir / "a.txt", "old");
  ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    auto result = write_file_atomically(dir / "a.txt", "new");
    _exit(!result && result.error().stage == WriteStage::Create &&
                  result.error().error == std::errc::permission_denied
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(testing::read_file(dir / "a.txt"), "old");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(SafeWrite, OwnerOnlyCreatesMode0600) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomically(dir / "secret.toml", "k", WriteOptions{.owner_only = true}));
  struct stat info {};
  ASSERT_EQ(stat((dir / "secret.toml").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace kelpo::os

// Processes on Windows, with a small test program standing in for Steam and
// the other programs Kelpo starts.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "os/file_lock.h"
#include "os/process.h"
#include "test_support.h"

namespace kelpo::os {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::fake_program;
using kelpo::testing::ScopedCwd;
using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;

const std::error_code kNotFound(ERROR_FILE_NOT_FOUND, std::system_category());

// The fake program copied into `dir` under `name`.
fs::path copy_of_fake_program(const fs::path& dir, const std::string& name) {
  fs::copy_file(fake_program(), dir / name);
  return dir / name;
}

// Waits up to ten seconds for a file that another process writes.
std::string wait_for_file(const fs::path& path) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!content.empty() && content.back() == '\n') return content;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

TEST(ProcessWindows, DrainsAMegabyteOnEachStreamAndKeepsTheExitCode) {
  auto run = run_captured(fake_program(), {"noisy"});
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->standard_output, std::string(1 << 20, 'o'));
  EXPECT_EQ(run->standard_error, std::string(1 << 20, 'e'));
  EXPECT_EQ(run->status.code, 3);
  EXPECT_EQ(run->status.text(), "exit code: 3");
}

// Arguments reach the program exactly, through Windows' command-line
// quoting, and its standard input is empty.
TEST(ProcessWindows, PassesArgumentsUnchangedAndNoInput) {
  auto run = run_captured(fake_program(), {"print", "-shutdown", "two words", "", "quote\"d",
                                           "back\\slash\\", "tail\\\"", "\xC3\xA9", "%PATH%"});
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->standard_output,
            "[-shutdown][two words][][quote\"d][back\\slash\\][tail\\\"][\xC3\xA9][%PATH%]");
  EXPECT_TRUE(run->status.success());
  auto waited = run_and_wait(fake_program(), {"exit", "7"});
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->code, 7);
}

TEST(ProcessWindows, FailsAtOnceForAProgramThatCannotStart) {
  TempDir dir;
  for (const fs::path& program : {dir / "missing.exe", fs::path("kelpo-no-such-program")}) {
    auto captured = run_captured(program, {});
    ASSERT_FALSE(captured) << program;
    EXPECT_EQ(captured.error(), kNotFound) << captured.error().message();
    auto waited = run_and_wait(program, {});
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), kNotFound);
    auto detached = spawn_detached(program, {});
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error(), kNotFound);
  }
}

TEST(ProcessWindows, FindsBareNamesOnPathButNeverInTheWorkingDirectory) {
  TempDir tools;
  TempDir work;
  copy_of_fake_program(tools.path(), "kelpo-tool.exe");
  copy_of_fake_program(work.path(), "kelpo-local-tool.exe");
  ScopedEnv path("PATH", (tools / "missing").string() + ";;" + tools.path().string());
  ScopedCwd cwd(work.path());

  EXPECT_EQ(find_program("kelpo-tool"), tools / "kelpo-tool.exe");
  auto run = run_captured("kelpo-tool", {"print", "found"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->standard_output, "[found]");
  EXPECT_EQ(find_program("kelpo-local-tool"), std::nullopt);
  auto local = run_captured("kelpo-local-tool", {});
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error(), kNotFound);
}

TEST(ProcessWindows, EndsAProgramWhoseWaitRunsOut) {
  TempDir dir;
  StartOptions options;
  options.timeout = std::chrono::milliseconds(500);
  auto captured = run_captured(fake_program(), {"run", (dir / "captured.pid").string()}, options);
  ASSERT_TRUE(captured);
  EXPECT_TRUE(captured->status.timed_out);
  auto waited = run_and_wait(fake_program(), {"run", (dir / "waited.pid").string()}, options);
  ASSERT_TRUE(waited);
  EXPECT_TRUE(waited->timed_out);
  EXPECT_EQ(waited->text(), "timed out");
}

// A detached program is listed under its exact file name while it runs and
// is gone once ended by force.
TEST(ProcessWindows, ListsDetachedProgramsByNameAndEndsThemByForce) {
  TempDir dir;
  for (const std::string name : {"steam.exe", "kelpo-long-running-name.exe"}) {
    SCOPED_TRACE(name);
    const fs::path program = copy_of_fake_program(dir.path(), name);
    const fs::path pid_file = dir / (name + ".pid");
    // steam.exe records its id in "pid" beside it; the other is told where.
    ASSERT_TRUE(spawn_detached(program, {"run", pid_file.string()}));
    const std::string pid_text = wait_for_file(name == "steam.exe" ? dir / "pid" : pid_file);
    ASSERT_FALSE(pid_text.empty());
    const auto pid = static_cast<ProcessId>(std::stoul(pid_text));
    const auto processes = list_processes();
    const auto listed = std::find_if(processes.begin(), processes.end(),
                                     [&](const ProcessInfo& p) { return p.pid == pid; });
    ASSERT_NE(listed, processes.end());
    EXPECT_EQ(listed->name, name);
    EXPECT_TRUE(process_is_running(pid));

    ASSERT_TRUE(kill_process(pid));
    for (int i = 0; i < 500 && process_is_running(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(process_is_running(pid));
  }
}

// A child that inherited our lock file's handle would keep the lock alive
// after we close it; the lock must end with our handle.
TEST(ProcessWindows, ChildrenNeverInheritTheLockFile) {
  TempDir dir;
  const fs::path lock_path = dir / "kelpo.lock";
  auto lock = LockFile::open(lock_path);
  ASSERT_TRUE(lock);
  ASSERT_TRUE(lock->try_lock());
  ASSERT_TRUE(spawn_detached(fake_program(), {"run", (dir / "child.pid").string()}));
  const std::string pid_text = wait_for_file(dir / "child.pid");
  ASSERT_FALSE(pid_text.empty());

  // While we hold it, another program cannot take it.
  auto second = run_and_wait(fake_program(), {"lock", lock_path.string()});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code, 1);
  lock->close();
  auto after = run_and_wait(fake_program(), {"lock", lock_path.string()});
  EXPECT_TRUE(kill_process(static_cast<ProcessId>(std::stoul(pid_text))));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->code, 0) << "the running child still holds the lock";
}

}  // namespace
}  // namespace kelpo::os

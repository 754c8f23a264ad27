/*
 * Exercises the POSIX process layer. run_captured, run_and_wait and spawn_detached pass arguments
 * unchanged, look up bare names on PATH only, and return the system error when a start fails.
 * run_captured drains both output streams, a timeout ends the child, and no child inherits a
 * descriptor. list_processes, find_process, process_is_running and the kill functions identify
 * processes by pid, name and start time, and ExitStatus::text formats the outcome.
 */
#include "os/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "os/file_lock.h"
#include "test_support.h"

namespace kelpo::os {
namespace {

namespace fs = std::filesystem;
using kelpo::testing::ScopedCwd;
using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// This is ENOENT in the system category, the error every "not found" start failure below must
// produce.
const std::error_code kNotFound(ENOENT, std::system_category());

fs::path write_script(const fs::path& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body));
  // Owner execute permission lets these scripts start; the not-executable file below lacks it and
  // fails.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  return path;
}

// Waits up to five seconds for a file that another process writes.
std::string wait_for_file(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only content ending in a newline counts as written, so a file caught mid-write is read
    // again; after 500 tries of 10 ms the empty string means it never appeared.
    if (!content.empty() && content.back() == '\n') return content;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

TEST(Process, DrainsAMegabyteOnEachStreamAndKeepsTheExitCode) {
  TempDir dir;
  // Standard error is filled first: a reader that waited for standard
  // output to end before reading standard error would hang here.
  const auto program = write_script(dir / "noisy",
                                    "head -c 1048576 /dev/zero | tr '\\0' e >&2\n"
                                    "head -c 1048576 /dev/zero | tr '\\0' o\n"
                                    "exit 3\n");
  auto run = run_captured(program, {});
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->standard_output.size(), 1048576u);
  // Each stream must hold exactly one MiB of its own letter, so nothing was lost or mixed between
  // the two.
  EXPECT_EQ(run->standard_error.size(), 1048576u);
  EXPECT_EQ(std::count(run->standard_output.begin(), run->standard_output.end(), 'o'), 1048576);
  EXPECT_EQ(std::count(run->standard_error.begin(), run->standard_error.end(), 'e'), 1048576);
  EXPECT_EQ(run->status.code, 3);
  EXPECT_FALSE(run->status.success());
  EXPECT_EQ(run->status.text(), "exit code: 3");
}

TEST(Process, PassesArgumentsUnchangedAndNoInput) {
  TempDir dir;
  const auto program = write_script(dir / "echo args", "printf '[%s]' \"$@\"\ncat\n");
  // Each argument must arrive as exactly one: spaces, the empty string, the quote and $HOME all
  // come through unchanged, which shows that no shell re-reads the list.
  auto run = run_captured(program, {"-shutdown", "two words", "", "quote\"d", "\xC3\xA9", "$HOME"});
  ASSERT_TRUE(run);
  // Nothing follows the brackets because cat found standard input already at its end, so the child
  // got no input to wait for.
  EXPECT_EQ(run->standard_output, "[-shutdown][two words][][quote\"d][\xC3\xA9][$HOME]");
  EXPECT_TRUE(run->status.success());
}

TEST(Process, FailsAtOnceForAProgramThatCannotStart) {
  TempDir dir;
  write_file(dir / "not-executable", "#!/bin/sh\necho hi\n");
  fs::create_directory(dir / "folder");
  write_file(dir / "bad-interpreter", "#!/no/such/shell\n");
  fs::permissions(dir / "bad-interpreter", fs::perms::owner_all);
  struct Case {
    std::string name;
    fs::path program;
    std::error_code expected;
  };
  // A missing #! interpreter is reported as ENOENT, like a missing program, and a folder gets
  // EACCES, like a file without execute permission.
  const Case cases[] = {
      {"missing absolute path", dir / "missing.exe", kNotFound},
      {"bare name not on PATH", "kelpo-no-such-program", kNotFound},
      {"missing interpreter", dir / "bad-interpreter", kNotFound},
      {"file without execute permission", dir / "not-executable",
       std::error_code(EACCES, std::system_category())},
      {"folder", dir / "folder", std::error_code(EACCES, std::system_category())},
  };
  // Each case is run through all three ways of starting, and all three must report the same code.
  for (const auto& c : cases) {
    auto captured = run_captured(c.program, {"x"});
    ASSERT_FALSE(captured) << c.name;
    EXPECT_EQ(captured.error(), c.expected) << c.name << ": " << captured.error().message();
    auto waited = run_and_wait(c.program, {});
    ASSERT_FALSE(waited) << c.name;
    EXPECT_EQ(waited.error(), c.expected) << c.name;
    auto detached = spawn_detached(c.program, {});
    ASSERT_FALSE(detached) << c.name;
    EXPECT_EQ(detached.error(), c.expected) << c.name;
  }
}

TEST(Process, FindsBareNamesOnPathButNeverInTheWorkingDirectory) {
  TempDir tools;
  TempDir work;
  write_script(tools / "kelpo-tool", "echo found\n");
  write_script(work / "kelpo-local-tool", "echo local\n");
  // PATH holds a missing folder and an empty element before the real one; the lookup must skip
  // both, and the empty element must not lead it into the working directory.
  ScopedEnv path("PATH", (tools / "missing").string() + "::" + tools.path().string());
  ScopedCwd cwd(work.path());

  EXPECT_EQ(find_program("kelpo-tool"), tools / "kelpo-tool");
  auto run = run_captured("kelpo-tool", {});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->standard_output, "found\n");

  // The working directory holds this script, yet the bare name is not found there.
  EXPECT_EQ(find_program("kelpo-local-tool"), std::nullopt);
  auto local = run_captured("kelpo-local-tool", {});
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error(), kNotFound);
  // A path with a folder part is taken as it is.
  EXPECT_EQ(find_program("./kelpo-local-tool"), work.path() / "." / "kelpo-local-tool");
  EXPECT_TRUE(run_captured("./kelpo-local-tool", {}));
}

TEST(Process, EndsAProgramWhoseWaitRunsOut) {
  TempDir dir;
  // exec replaces the shell with sleep, so the process the timeout ends is the sleep itself.
  const auto program = write_script(dir / "slow", "echo started\nexec sleep 30\n");
  StartOptions options;
  options.timeout = std::chrono::milliseconds(300);
  auto captured = run_captured(program, {}, options);
  ASSERT_TRUE(captured);
  EXPECT_TRUE(captured->status.timed_out);
  EXPECT_EQ(captured->standard_output, "started\n");
  const auto quiet = write_script(dir / "quiet", "exec sleep 30\n");
  auto waited = run_and_wait(quiet, {}, options);
  ASSERT_TRUE(waited);
  EXPECT_TRUE(waited->timed_out);
  EXPECT_EQ(waited->text(), "timed out");
}

TEST(Process, ListsRunningProgramsByNameAndEndsThemByForce) {
  TempDir dir;
  struct Case {
    std::string file_name;
  };
  // The kernel keeps 15 bytes of a command name; the long one is completed.
  for (const Case& c : {Case{"steam.exe"}, Case{"kelpo-long-running-name.exe"}}) {
    const auto pid_file = dir / (c.file_name + ".pid");
    const auto program =
        write_script(dir / c.file_name, "echo $$ > \"$1\"\nwhile :; do sleep 0.05; done\n");
    std::expected<CapturedOutput, std::error_code> result;
    // run_captured blocks until the child ends, so it runs on another thread while this one finds
    // the child and kills it.
    std::thread runner([&] { result = run_captured(program, {pid_file.string()}); });

    const std::string pid_text = wait_for_file(pid_file);
    ASSERT_FALSE(pid_text.empty()) << c.file_name;
    const auto pid = static_cast<ProcessId>(std::stoul(pid_text));
    const auto processes = list_processes();
    const auto listed = std::find_if(processes.begin(), processes.end(),
                                     [&](const ProcessInfo& p) { return p.pid == pid; });
    ASSERT_NE(listed, processes.end()) << c.file_name;
    EXPECT_EQ(listed->name, c.file_name);
    EXPECT_TRUE(process_is_running(pid));

    ASSERT_TRUE(kill_process(pid));
    runner.join();
    ASSERT_TRUE(result) << c.file_name;
    EXPECT_EQ(result->status.signal, 9);
    EXPECT_EQ(result->status.text(), "signal: 9 (SIGKILL)");
    EXPECT_FALSE(process_is_running(pid)) << c.file_name;
  }
  EXPECT_FALSE(kill_process(0)) << "pid 0 would be our own process group";
}

// A forced end that acts on an earlier listing must not hit a process that
// got the pid since: it checks name and start time on the process itself.
TEST(Process, EndsAProcessOnlyWhileItsPidStillNamesIt) {
  TempDir dir;
  const auto pid_file = dir / "victim.exe.pid";
  const auto program = write_script(dir / "victim.exe", "echo $$ > \"$1\"\nwhile :; do sleep 0.05; done\n");
  ASSERT_TRUE(spawn_detached(program, {pid_file.string()}));
  const std::string pid_text = wait_for_file(pid_file);
  ASSERT_FALSE(pid_text.empty());
  const auto pid = static_cast<ProcessId>(std::stoul(pid_text));
  const std::optional<ProcessInfo> seen = find_process(pid);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->name, "victim.exe");
  EXPECT_NE(seen->start_time, 0u);
  const auto listing = list_processes();
  EXPECT_NE(std::find(listing.begin(), listing.end(), *seen), listing.end()) << "the listing sees the same";

  // Each entry copies the real pid but changes either the name or the start time, as a listing of
  // an earlier process with this pid would.
  const ProcessInfo others[] = {
      {pid, "steam.exe", seen->start_time},      // another program had this pid
      {pid, "victim.exe", seen->start_time + 1},  // an earlier victim.exe had it
  };
  for (const ProcessInfo& other : others) {
    auto ended = kill_process_if_same(other);
    ASSERT_FALSE(ended) << other.name;
    EXPECT_EQ(ended.error(), std::errc::no_such_process) << other.name;
    // A refused end must leave the process as it was found, with the same name and start time.
    EXPECT_EQ(find_process(pid), seen) << other.name << ": the process at the pid was touched";
  }
  ASSERT_TRUE(kill_process_if_same(*seen));
  // The process may still be seen briefly after the call returns, so this polls up to 250 times at
  // 20 ms, five seconds in all, for the pid to vanish.
  for (int i = 0; i < 250 && find_process(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(find_process(pid));
  EXPECT_FALSE(kill_process_if_same(*seen)) << "it has ended";
}

TEST(Process, CountsZombiesAsEnded) {
  // The child leaves at once through _exit, which skips the exit handlers and buffered output of
  // the forked copy.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  // Not collected yet: the kernel keeps it as a zombie.
  for (int i = 0; i < 500 && process_is_running(static_cast<ProcessId>(child)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(process_is_running(static_cast<ProcessId>(child)));
  const auto processes = list_processes();
  EXPECT_TRUE(std::none_of(processes.begin(), processes.end(), [&](const ProcessInfo& p) {
    return p.pid == static_cast<ProcessId>(child);
  }));
  // Collecting the child afterwards proves it was still a zombie when checked, and it keeps the
  // child from outlasting the test.
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), child) << "it was a zombie, waiting to be collected";
}

TEST(Process, ChildrenNeverInheritTheLockFile) {
  TempDir dir;
  const auto lock_path = dir / "kelpo.lock";
  auto lock = LockFile::open(lock_path);
  ASSERT_TRUE(lock);
  ASSERT_TRUE(lock->try_lock());
  // A descriptor that some library opened without O_CLOEXEC must not leak either.
  write_file(dir / "leaky.txt", "x");
  // This descriptor is opened without O_CLOEXEC, so only the start functions themselves can keep
  // it away from children.
  const int leaky = ::open((dir / "leaky.txt").c_str(), O_RDONLY);
  ASSERT_GE(leaky, 0);
  // The script lists its open descriptors, then outlives the test by a little.
  const auto program = write_script(dir / "list-fds",
                                    "ls -l /proc/$$/fd > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n"
                                    "sleep 1\n");
  // All three ways of starting are checked; the script writes its listing under a temporary name
  // and then renames it, so wait_for_file never reads half of it.
  ASSERT_TRUE(run_captured(program, {(dir / "captured.txt").string()}));
  ASSERT_TRUE(run_and_wait(program, {(dir / "waited.txt").string()}));
  ASSERT_TRUE(spawn_detached(program, {(dir / "detached.txt").string()}));
  for (const char* listing : {"captured.txt", "waited.txt", "detached.txt"}) {
    const std::string fds = wait_for_file(dir / listing);
    ASSERT_FALSE(fds.empty()) << listing;
    // ls -l shows each descriptor's target, so these file names would appear if the child had
    // inherited them.
    EXPECT_EQ(fds.find("kelpo.lock"), std::string::npos) << listing << ":\n" << fds;
    EXPECT_EQ(fds.find("leaky.txt"), std::string::npos) << listing << ":\n" << fds;
  }
  ::close(leaky);
  // With the detached child still running, closing our file frees the lock.
  lock->close();
  auto again = LockFile::open(lock_path);
  ASSERT_TRUE(again);
  // This lock succeeds only if the detached child, still running, holds no copy of the locked
  // file.
  EXPECT_TRUE(again->try_lock());
}

TEST(Process, DetachedProgramsAreNotOurChildren) {
  TempDir dir;
  const auto program = write_script(dir / "note", "echo done > \"$1\"\n");
  ASSERT_TRUE(spawn_detached(program, {(dir / "note.txt").string()}));
  EXPECT_EQ(wait_for_file(dir / "note.txt"), "done\n");
  // Nothing is left for us to collect: no zombie of ours remains.
  errno = 0;
  // With WNOHANG, waitpid(-1) returns -1 with ECHILD only when this process has no children at
  // all, running or zombie.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Process, DescribesExitStatuses) {
  struct Case {
    ExitStatus status;
    std::string expected;
  };
  ExitStatus timed_out;
  timed_out.timed_out = true;
  // The largest positive 32-bit code prints in decimal while 0xC0000005 prints in lowercase hex,
  // and a signal gets a name only when it has one, which 40 does not.
  const Case cases[] = {
      {ExitStatus{0, std::nullopt, false}, "exit code: 0"},
      {ExitStatus{1, std::nullopt, false}, "exit code: 1"},
      {ExitStatus{0x7FFFFFFF, std::nullopt, false}, "exit code: 2147483647"},
      {ExitStatus{0xC0000005, std::nullopt, false}, "exit code: 0xc0000005"},
      {ExitStatus{std::nullopt, 15, false}, "signal: 15 (SIGTERM)"},
      {ExitStatus{std::nullopt, 40, false}, "signal: 40"},
      {timed_out, "timed out"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status.text(), c.expected);
}

}  // namespace
}  // namespace kelpo::os

// A bounded child never outlives the process that started it, even when
// that process is killed and can clean nothing up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "os/process.h"
#include "test_support.h"

namespace kelpo::os {
namespace {

using namespace std::chrono_literals;
using kelpo::testing::TempDir;

// Waits up to `limit` for `done`, looking every 10 ms.
template <typename Done>
bool wait_until(Done done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(RunBoundedPosix, TheChildDiesWithItsParent) {
  TempDir dir;
  const auto pid_file = dir / "child.pid";
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ProcessBounds bounds;
    bounds.deadline = 3600s;
    run_bounded(kelpo::testing::bounded_child(), {"pid-hang", pid_file.string()}, {}, bounds);
    ::_exit(0);
  }
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(pid_file); }, 60s));
  pid_t child = 0;
  std::ifstream(pid_file) >> child;
  ASSERT_GT(child, 0);
  ASSERT_TRUE(process_is_running(static_cast<ProcessId>(child)));
  ::kill(parent, SIGKILL);
  int ignored = 0;
  ::waitpid(parent, &ignored, 0);
  EXPECT_TRUE(wait_until([&] { return !process_is_running(static_cast<ProcessId>(child)); }, 60s))
      << "the child outlived its parent";
}

}  // namespace
}  // namespace kelpo::os

// run_bounded with a real child that misbehaves on request
// (tests/support/bounded_child.cpp): each bound ends it, and we go on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "os/cancel_signal.h"
#include "os/process.h"
#include "test_support.h"

namespace kelpo::os {
namespace {

using namespace std::chrono_literals;
using kelpo::testing::bounded_child;

// The sanitizers reserve terabytes of address space at start: a program
// built with them cannot start under an address space ceiling.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCeilingsWork = false;
#else
constexpr bool kCeilingsWork = true;
#endif

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view end_name(BoundedEnd end) {
  switch (end) {
    case BoundedEnd::Exited: return "exited";
    case BoundedEnd::TimedOut: return "timed out";
    case BoundedEnd::OutputTooLong: return "output too long";
    case BoundedEnd::Cancelled: return "cancelled";
    case BoundedEnd::MemoryCeiling: return "memory ceiling";
  }
  return "?";
}

TEST(RunBounded, PassesInputAndOutputLargerThanAnyPipeBothWays) {
  std::string input(3 << 20, '\0');
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 + i / 4096);
  ProcessBounds bounds;
  bounds.deadline = 60s;
  bounds.output_bytes = input.size();
  auto run = run_bounded(bounded_child(), {"echo"}, as_bytes(input), bounds);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(end_name(run->end), "exited");
  EXPECT_TRUE(run->status.success()) << run->status.text();
  EXPECT_TRUE(run->standard_output == input) << "the echoed bytes differ";
}

TEST(RunBounded, EachBoundEndsAChildThatPassesIt) {
  const std::string megabytes(3 << 20, 'a');
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    const std::string* input;
    std::chrono::milliseconds deadline;
    std::uint64_t memory_bytes;
    std::size_t output_bytes;
    BoundedEnd end;
    std::string output;
  };
  const std::string none;
  const std::vector<Case> cases = {
      {"runs past its deadline", {"hang"}, &none, 300ms, 0, 1 << 20, BoundedEnd::TimedOut, ""},
      {"writes past its output limit", {"flood", "10000000"}, &none, 60s, 0, 1 << 20, BoundedEnd::OutputTooLong, ""},
      {"leaves its input unread", {"ignore-input"}, &megabytes, 60s, 0, 1 << 20, BoundedEnd::Exited, "done"},
      {"takes what its ceiling allows", {"allocate", "32"}, &none, 60s, 256u << 20, 1 << 20, BoundedEnd::Exited,
       "allocated"},
  };
  for (const Case& c : cases) {
    if (c.memory_bytes != 0 && !kCeilingsWork) continue;
    ProcessBounds bounds;
    bounds.deadline = c.deadline;
    bounds.memory_bytes = c.memory_bytes;
    bounds.output_bytes = c.output_bytes;
    auto run = run_bounded(bounded_child(), c.arguments, as_bytes(*c.input), bounds);
    ASSERT_TRUE(run) << c.name << ": " << run.error().message();
    EXPECT_EQ(end_name(run->end), end_name(c.end)) << c.name;
    if (c.end == BoundedEnd::Exited) {
      EXPECT_TRUE(run->status.success()) << c.name << ": " << run->status.text();
      EXPECT_EQ(run->standard_output, c.output) << c.name;
    }
  }
}

TEST(RunBounded, AChildPastItsMemoryCeilingFailsToAllocate) {
  if (!kCeilingsWork) GTEST_SKIP() << "a sanitizer build cannot start under an address space ceiling";
  ProcessBounds bounds;
  bounds.deadline = 60s;
  bounds.memory_bytes = 128u << 20;
  auto run = run_bounded(bounded_child(), {"allocate", "1024"}, {}, bounds);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->standard_output, "");
  // Its allocations fail, or (Windows, where the job's limit may not be
  // enforced) it is ended by force once past the ceiling.
  if (run->end == BoundedEnd::MemoryCeiling) return;
  EXPECT_EQ(end_name(run->end), "exited");
  EXPECT_EQ(run->status.code, 3) << run->status.text();
}

TEST(RunBounded, AChildThatCrashesIsAFailedExitAndWeGoOn) {
  ProcessBounds bounds;
  bounds.deadline = 60s;
  auto run = run_bounded(bounded_child(), {"crash"}, as_bytes("some input"), bounds);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(end_name(run->end), "exited");
  EXPECT_FALSE(run->status.success()) << run->status.text();
}

TEST(RunBounded, ACancelFromAnotherThreadEndsTheChildLongBeforeItsDeadline) {
  CancelSignal cancel;
  ASSERT_TRUE(cancel.valid());
  ProcessBounds bounds;
  // Far beyond any test's time-out: only the cancel can end this run.
  bounds.deadline = 3600s;
  bounds.cancel = &cancel;
  std::thread canceller([&] {
    // Whether the cancel comes before the start or during the run, the
    // outcome is the same.
    std::this_thread::sleep_for(100ms);
    cancel.cancel();
  });
  auto run = run_bounded(bounded_child(), {"hang"}, {}, bounds);
  canceller.join();
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(end_name(run->end), "cancelled");

  // A signal flipped before the start ends the run as well.
  auto again = run_bounded(bounded_child(), {"hang"}, {}, bounds);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(end_name(again->end), "cancelled");
}

TEST(RunBounded, AProgramThatDoesNotExistFailsAtOnce) {
  auto run = run_bounded(bounded_child().parent_path() / "no-such-program", {}, {}, ProcessBounds{});
  EXPECT_FALSE(run);
}

}  // namespace
}  // namespace kelpo::os

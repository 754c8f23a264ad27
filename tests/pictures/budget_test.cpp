#include "pictures/budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "test_support.h"

namespace kelpo {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMB = std::size_t{1} << 20;

using testing::eventually;

TEST(PictureBudget, ReservationsPastTheWholeBudgetFailAtOnceAndTheRestAreGivenBack) {
  PictureBudget budget(100 * kMB, 60s);
  auto too_large = budget.reserve(100 * kMB + 1);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "the picture is too large: decoding it needs 101 MB, more than the 100 MB allowed");
  {
    auto whole = budget.reserve(100 * kMB);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(budget.in_use(), 100 * kMB);
    whole->shrink_to(30 * kMB);
    EXPECT_EQ(budget.in_use(), 30 * kMB);
    PictureBudget::Lease moved = std::move(*whole);
    EXPECT_EQ(budget.in_use(), 30 * kMB);
  }
  EXPECT_EQ(budget.in_use(), 0u);
  EXPECT_EQ(budget.peak(), 100 * kMB);
}

// A reservation that does not fit waits for room instead of adding to the
// peak; the ones after it wait their turn even when they would fit, so a
// large picture is not passed over by small ones.
TEST(PictureBudget, LargeReservationWaitsForRoomAndSmallerOnesWaitBehindIt) {
  PictureBudget budget(100 * kMB, 60s);
  auto first = budget.reserve(60 * kMB);
  ASSERT_TRUE(first);
  auto large = std::async(std::launch::async, [&] { return budget.reserve(100 * kMB); });
  ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
  auto small = std::async(std::launch::async, [&] { return budget.reserve(10 * kMB); });
  ASSERT_TRUE(eventually([&] { return budget.waiting() == 2; }));
  EXPECT_EQ(budget.in_use(), 60 * kMB) << "the small one fits but is behind the large one";

  first = std::unexpected("given back");
  auto large_lease = large.get();
  ASSERT_TRUE(large_lease) << large_lease.error();
  EXPECT_EQ(budget.waiting(), 1u) << "the small one waits for the large one to end";
  large_lease = std::unexpected("given back");
  auto small_lease = small.get();
  ASSERT_TRUE(small_lease) << small_lease.error();
  EXPECT_EQ(budget.peak(), 100 * kMB);
}

TEST(PictureBudget, WaitingEndsAtTheDeadlineOrWhenTheOwnerCloses) {
  PictureBudget short_wait(10 * kMB, 50ms);
  auto held = short_wait.reserve(10 * kMB);
  ASSERT_TRUE(held);
  auto timed_out = short_wait.reserve(kMB);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error(), "too many pictures are being decoded at once");
  held = std::unexpected("given back");
  EXPECT_TRUE(short_wait.reserve(10 * kMB)) << "a waiter that gave up leaves no turn behind";

  PictureBudget closing(10 * kMB, std::chrono::hours(1));
  auto kept = closing.reserve(10 * kMB);
  ASSERT_TRUE(kept);
  auto waiter = std::async(std::launch::async, [&] { return closing.reserve(kMB); });
  ASSERT_TRUE(eventually([&] { return closing.waiting() == 1; }));
  closing.close();
  auto stopped = waiter.get();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "picture decoding has stopped");
  EXPECT_EQ(closing.in_use(), 10 * kMB) << "a lease taken before stays valid";
}

// Many threads each reserving and giving back sizes up to the whole budget:
// every reservation is granted (none waits for ever), the budget is never
// passed, and all of it comes back.
// A load the window no longer asks for leaves the queue when its signal is
// flipped, and the reservation behind it is served as if it had never come.
TEST(PictureBudget, AnEndedLoadLeavesTheQueueAndTheOneBehindItIsServed) {
  PictureBudget budget(100 * kMB, 60s);
  auto first = budget.reserve(60 * kMB);
  ASSERT_TRUE(first);
  os::CancelSignal ended_before;
  ended_before.cancel();
  auto refused = budget.reserve(10 * kMB, &ended_before);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kLoadEndedReason) << "ended before it asked: no wait at all";

  os::CancelSignal signal;
  auto abandoned = std::async(std::launch::async, [&] { return budget.reserve(100 * kMB, &signal); });
  ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
  auto behind = std::async(std::launch::async, [&] { return budget.reserve(30 * kMB); });
  ASSERT_TRUE(eventually([&] { return budget.waiting() == 2; }));
  signal.cancel();
  auto ended = abandoned.get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), kLoadEndedReason);
  auto served = behind.get();
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(budget.in_use(), 90 * kMB);
  EXPECT_EQ(budget.waiting(), 0u);
}

TEST(PictureBudget, ManyThreadsShareItWithoutPassingIt) {
  PictureBudget budget(64 * kMB, 60s);
  std::atomic<int> granted = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < 200; ++i) {
        auto lease = budget.reserve((random() % 64 + 1) * kMB);
        if (lease) ++granted;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(granted, 8 * 200);
  EXPECT_LE(budget.peak(), 64 * kMB);
  EXPECT_EQ(budget.in_use(), 0u);
  EXPECT_EQ(budget.waiting(), 0u);
}

}  // namespace
}  // namespace kelpo

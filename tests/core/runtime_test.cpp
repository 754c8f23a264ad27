/*
 * Tests Runtime, whose spawn_blocking runs a callable in the background and returns a handle whose
 * get() yields either the value or an error whose plain text is "Background task failed: "
 * followed by the exception's message. A task may start and wait on further tasks. Destroying the
 * Runtime waits for running tasks, including ones they start. for_each_bounded calls its function
 * once per index with no more than the limit running at once, and a limit of 0 allows one.
 */
#include "core/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kelpo {
namespace {
using namespace std::chrono_literals;

TEST(Runtime, TaskValueAndThrowingTaskBecomeResults) {
  Runtime runtime;
  auto ok = runtime.spawn_blocking([] { return 42; });
  auto thrown = runtime.spawn_blocking([]() -> int { throw std::runtime_error("scan exploded"); });
  auto ok_value = ok.get();
  ASSERT_TRUE(ok_value);
  EXPECT_EQ(*ok_value, 42);
  auto thrown_value = thrown.get();
  ASSERT_FALSE(thrown_value);
  EXPECT_EQ(thrown_value.error().plain(), "Background task failed: scan exploded");
}

TEST(Runtime, DestructionJoinsRunningTaskAndTasksItStarted) {
  std::atomic<bool> finished{false};
  std::atomic<bool> nested_finished{false};
  {
    Runtime runtime;
    runtime.spawn_blocking([&] {
      // The sleeps make the outer task start its nested one while the scope is already closing, so
      // both flags are set only if destruction also waits for tasks started during it.
      std::this_thread::sleep_for(50ms);
      runtime.spawn_blocking([&] {
        std::this_thread::sleep_for(20ms);
        nested_finished = true;
      });
      finished = true;
    });
  }
  EXPECT_TRUE(finished);
  EXPECT_TRUE(nested_finished);
}

TEST(Runtime, NestedWaitDoesNotDeadlock) {
  Runtime runtime;
  auto outer = runtime.spawn_blocking([&] {
    auto inner = runtime.spawn_blocking([] { return 7; });
    return *inner.get() + 1;
  });
  EXPECT_EQ(*outer.get(), 8);
}

TEST(ForEachBounded, VisitsEveryIndexOnceWithinLimit) {
  struct Case { std::size_t count, limit; };
  for (const Case& c : {Case{0, 3}, Case{1, 10}, Case{25, 3}, Case{5, 0}}) {
    std::mutex mutex;
    std::vector<int> seen(c.count, 0);
    std::atomic<std::size_t> active{0}, peak{0};
    for_each_bounded(c.count, c.limit, [&](std::size_t i) {
      std::size_t now = ++active;
      std::size_t old = peak.load();
      // Compare-and-swap loop that raises peak to the highest number of calls seen running
      // together.
      while (now > old && !peak.compare_exchange_weak(old, now)) {}
      std::this_thread::sleep_for(1ms);
      {
        std::lock_guard lock(mutex);
        ++seen[i];
      }
      --active;
    });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(seen[i], 1) << "index " << i;
    EXPECT_LE(peak.load(), std::max<std::size_t>(c.limit, 1)) << c.count << "/" << c.limit;
  }
}

}  // namespace
}  // namespace kelpo

#include "core/watch_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/import_progress.h"

namespace kelpo {
namespace {

TEST(WatchChannel, ReadsTheLatestValueWithoutConsumingIt) {
  auto [sender, receiver] = make_watch_channel<std::string>("idle");
  EXPECT_EQ(receiver.read(), "idle");
  EXPECT_EQ(receiver.version(), 0u);

  ASSERT_TRUE(sender.send("first").has_value());
  ASSERT_TRUE(sender.send("second").has_value());
  // Values are not queued: the reader never sees "first".
  EXPECT_EQ(receiver.read(), "second");
  EXPECT_EQ(receiver.read(), "second");
  EXPECT_EQ(receiver.version(), 2u);
  EXPECT_EQ(receiver.inspect([](const std::string& value) { return value.size(); }), 6u);
}

TEST(WatchChannel, WaitEndsAtTheFirstReadyValueOrAtTheDeadline) {
  auto [sender, receiver] = make_watch_channel<std::string>("idle");
  const auto is_done = [](const std::string& value) { return value == "done"; };
  EXPECT_FALSE(receiver.wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20), is_done));

  std::thread task([sender = std::move(sender)]() mutable {
    for (const char* value : {"loading", "still loading", "done"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      (void)sender.send(value);
    }
  });
  // Far away: only the send of "done" can end this wait.
  EXPECT_TRUE(receiver.wait_until(std::chrono::steady_clock::now() + std::chrono::hours(1), is_done));
  task.join();
  EXPECT_EQ(receiver.read(), "done");
  EXPECT_TRUE(receiver.wait_until(std::chrono::steady_clock::now(), is_done)) << "ready already";
}

TEST(WatchChannel, SendWithoutReceiverFailsAndHandsTheValueBack) {
  auto [sender, receiver] = make_watch_channel<std::unique_ptr<int>>(nullptr);
  auto kept = receiver;  // a copy is a second receiver
  { auto dropped = std::move(receiver); }
  EXPECT_FALSE(sender.is_closed()) << "the copy still listens";
  ASSERT_TRUE(sender.send(std::make_unique<int>(1)).has_value());
  EXPECT_EQ(*kept.inspect([](const std::unique_ptr<int>& value) { return value.get(); }), 1);

  { auto last = std::move(kept); }
  EXPECT_TRUE(sender.is_closed());
  auto returned = sender.send(std::make_unique<int>(42));
  ASSERT_FALSE(returned.has_value());
  ASSERT_NE(returned.error(), nullptr);
  EXPECT_EQ(*returned.error(), 42) << "the very value sent comes back";
}

TEST(WatchChannel, ReplacedReceiverLosesTheOldTasksValues) {
  // The window replaces a channel by assigning a fresh receiver; the old
  // task's sender then sends into a channel nobody reads.
  auto [old_sender, receiver] = make_watch_channel<ImportProgress>(progress::Idle{});
  auto [new_sender, new_receiver] = make_watch_channel<ImportProgress>(progress::Idle{});
  receiver = new_receiver;
  EXPECT_FALSE(old_sender.send(progress::Done{}).has_value());
  ASSERT_TRUE(new_sender.send(progress::FoundGames{3}).has_value());
  EXPECT_EQ(receiver.read(), ImportProgress(progress::FoundGames{3}));
}

TEST(WatchChannel, LastValueStaysAfterTheSenderIsDropped) {
  auto channel = make_watch_channel<ImportProgress>(progress::Idle{});
  auto receiver = channel.second;
  {
    auto sender = std::move(channel.first);
    ASSERT_TRUE(sender.send(progress::Error{"disk full"}).has_value());
  }
  EXPECT_EQ(receiver.read(), ImportProgress(progress::Error{"disk full"}));
  EXPECT_FALSE(is_running(receiver.read()));

  auto [unused_sender, never_sent] = make_watch_channel<ImportProgress>(progress::Idle{});
  { auto dropped = std::move(unused_sender); }
  EXPECT_EQ(never_sent.read(), ImportProgress(progress::Idle{}));
}

TEST(WatchChannel, ConcurrentSendsAndReadsSeeWholeValuesInOrder) {
  // Each value is a vector whose every element equals its length; a torn
  // read would show a mix. Versions and lengths only ever grow.
  constexpr int kSends = 20000;
  auto [sender, receiver] = make_watch_channel<std::vector<int>>({});
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  std::atomic<int> faults{0};
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, reader = receiver] {
      std::size_t last_size = 0;
      std::uint64_t last_version = 0;
      while (!done.load()) {
        const std::uint64_t version = reader.version();
        const std::vector<int> value = reader.read();
        for (int element : value) {
          if (element != static_cast<int>(value.size())) ++faults;
        }
        if (value.size() < last_size || version < last_version) ++faults;
        last_size = value.size();
        last_version = version;
        // Four readers spinning on two cores (and slower still under
        // ThreadSanitizer) would otherwise starve the one sender for minutes.
        std::this_thread::yield();
      }
    });
  }
  for (int i = 1; i <= kSends; ++i) {
    // Sizes grow slowly so copies stay cheap while the order stays checkable.
    const int size = 1 + i / 400;
    ASSERT_TRUE(sender.send(std::vector<int>(size, size)).has_value());
  }
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(receiver.read().size(), static_cast<std::size_t>(1 + kSends / 400));
}

TEST(ImportProgress, RunningAndRestingValues) {
  struct Case {
    ImportProgress value;
    bool running;
  };
  const std::vector<Case> cases = {
      {progress::Idle{}, false},          {progress::Starting{}, true},
      {progress::FoundGames{2}, true},    {progress::SearchingImages{}, true},
      {progress::DownloadingImages{7}, true}, {progress::Done{}, false},
      {progress::Error{"x"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_running(c.value), c.running) << "alternative " << c.value.index();
  }
}

}  // namespace
}  // namespace kelpo

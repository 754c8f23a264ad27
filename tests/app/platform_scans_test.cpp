/*
 * Tests the platform scans. spawn_platform_scans starts one task per enabled platform on the
 * Runtime, and each task sends its ScanState on its own watch channel. all_finished and
 * wait_for_scans report when every channel holds a Loaded value. collect_fetched_games gathers the
 * successful lists and failed_scan_names gathers the failures, both reading channels that keep
 * their values. to_platform_shortcuts converts the results, and run_import is checked to refuse
 * while scans or another import are running.
 */
#include "app/platform_scans.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/import_run.h"

namespace kelpo {
namespace {
using namespace std::chrono_literals;

// Chooses what FakePlatform::get_shortcuts does: return games, return an error, throw, or be
// disabled so that no scan starts.
enum class Behaviour { Games, Fails, Throws, Disabled };

// A platform whose scan does what the test says.
class FakePlatform : public GameSource {
 public:
  FakePlatform(std::string name, Behaviour behaviour, std::vector<std::string> games = {})
      : name_(std::move(name)), behaviour_(behaviour), games_(std::move(games)) {}
  std::unique_ptr<GameSource> clone_box() const override { return std::make_unique<FakePlatform>(*this); }
  std::string_view platform_name() const override { return name_; }
  std::string_view code_name() const override { return name_; }
  bool is_enabled() const override { return behaviour_ != Behaviour::Disabled; }
  // Games come back in the given order, unsorted. Any sorting seen in the tests is done by
  // collect_fetched_games.
  Result<std::vector<ShortcutToImport>> get_shortcuts() const override {
    if (behaviour_ == Behaviour::Fails) return fail("Manifests not found");
    if (behaviour_ == Behaviour::Throws) throw std::runtime_error("boom");
    std::vector<ShortcutToImport> found;
    for (const std::string& game : games_) {
      found.push_back({to_shortcut_record(make_shortcut("0", game, "\"" + game + ".exe\"", "", "", "", ""))});
    }
    return found;
  }
  std::string settings_toml() const override { return "enabled = true\n"; }

 private:
  std::string name_;
  Behaviour behaviour_;
  std::vector<std::string> games_;
};

// Five platforms. Epic lists "b" then "A" so that the case-insensitive sort is visible. GOG fails,
// Amazon is disabled, itch throws, and Xbox succeeds with no games.
PlatformList sample_platforms() {
  PlatformList platforms;
  platforms.push_back(std::make_unique<FakePlatform>("Epic", Behaviour::Games, std::vector<std::string>{"b", "A"}));
  platforms.push_back(std::make_unique<FakePlatform>("GOG", Behaviour::Fails));
  platforms.push_back(std::make_unique<FakePlatform>("Amazon", Behaviour::Disabled));
  platforms.push_back(std::make_unique<FakePlatform>("itch", Behaviour::Throws));
  platforms.push_back(std::make_unique<FakePlatform>("Xbox", Behaviour::Games));
  return platforms;
}

// Polls up to 500 times, 10 ms apart (about 5 s). The callers then assert on all_finished
// themselves.
void wait_for(const std::vector<PlatformScan>& scans) {
  for (int i = 0; i < 500 && !all_finished(scans); ++i) std::this_thread::sleep_for(10ms);
}

TEST(PlatformScans, EveryEnabledPlatformFinishesAndFailuresStayOutOfTheImport) {
  Runtime runtime;
  PlatformList platforms = sample_platforms();
  std::vector<PlatformScan> scans = spawn_platform_scans(runtime, platforms);
  std::vector<std::string> names;
  for (const PlatformScan& scan : scans) names.push_back(scan.name);
  // The scans follow the list's order with Amazon skipped, which is why itch is at index 2 below.
  EXPECT_EQ(names, (std::vector<std::string>{"Epic", "GOG", "itch", "Xbox"})) << "disabled: no entry";

  wait_for(scans);
  ASSERT_TRUE(all_finished(scans)) << "a throwing scan must still finish";

  std::vector<FetchedGames> fetched = collect_fetched_games(scans);
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_EQ(fetched[0].first, "Epic");
  ASSERT_EQ(fetched[0].second.size(), 2u);
  // "A" comes before "b" because names are compared lower-cased.
  EXPECT_EQ(fetched[0].second[0].shortcut.app_name, "A") << "sorted by lower-cased name";
  EXPECT_EQ(fetched[1].first, "Xbox");
  EXPECT_TRUE(fetched[1].second.empty()) << "a scan that found nothing still takes part";

  EXPECT_EQ(failed_scan_names(scans), (std::vector<std::string>{"GOG", "itch"}));
  ScanState itch = scans[2].games_rx.read();
  const auto& loaded = std::get<Loaded<ScanResult>>(itch);
  ASSERT_FALSE(loaded.result);
  // The thrown exception's what() text follows a fixed prefix, so the scan still finishes as a
  // failure rather than escaping its task.
  EXPECT_EQ(loaded.result.error().plain(), "The scan failed unexpectedly: boom");

  // The channels keep their values: a second import gets the same lists.
  EXPECT_EQ(collect_fetched_games(scans).size(), 2u);
}

TEST(PlatformScans, ScanWhoseReceiverIsGoneStillEnds) {
  Runtime runtime;
  PlatformList platforms = sample_platforms();
  {
    // The receivers are dropped while the scans may still run, so the scans' sends find no
    // receiver.
    std::vector<PlatformScan> dropped = spawn_platform_scans(runtime, platforms);
  }
  // Destroying the runtime joins the tasks; their failed sends are dropped.
}

// The window-less run waits on the scans' channels: the wait ends when the
// last scan ends, in whatever order they end, and at the deadline otherwise.
TEST(PlatformScans, WaitEndsWhenTheLastScanEnds) {
  std::vector<PlatformScan> scans;
  std::vector<WatchSender<ScanState>> senders;
  for (const char* name : {"Epic", "GOG", "itch"}) {
    auto [sender, receiver] = make_watch_channel<ScanState>(LoadLoading{});
    scans.push_back(PlatformScan{name, std::move(receiver)});
    senders.push_back(std::move(sender));
  }
  // No sender has sent yet, so the 20 ms deadline passes and the wait returns false.
  EXPECT_FALSE(wait_for_scans(scans, std::chrono::steady_clock::now() + 20ms)) << "no scan has ended";

  // Ends the scans out of order (2, 0, 1), 10 ms apart. The wait must return true once the last
  // one ends.
  std::thread scanners([&] {
    for (int i : {2, 0, 1}) {
      std::this_thread::sleep_for(10ms);
      (void)senders[i].send(Loaded<ScanResult>{std::vector<ShortcutToImport>{}});
    }
  });
  // A deadline far away: only the scans' ends can end this wait in time.
  const bool finished = wait_for_scans(scans, std::chrono::steady_clock::now() + std::chrono::hours(1));
  scanners.join();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(all_finished(scans));
  // An empty list is already finished, so even a deadline of now returns true.
  EXPECT_TRUE(wait_for_scans({}, std::chrono::steady_clock::now())) << "no scan: nothing to wait for";
}

// The conversion keeps the platforms' order and keeps a platform whose list is empty.
TEST(PlatformShortcutsConversion, KeepsOrderAndEmptyLists) {
  ShortcutRecord game = to_shortcut_record(make_shortcut("0", "A", "a", "", "", "", ""));
  std::vector<FetchedGames> fetched{{"Epic", {{game}}}, {"GOG", {}}};
  std::vector<PlatformShortcuts> platforms = to_platform_shortcuts(std::move(fetched));
  ASSERT_EQ(platforms.size(), 2u);
  EXPECT_EQ(platforms[0].name, "Epic");
  EXPECT_EQ(platforms[0].shortcuts, std::vector<ShortcutRecord>{game});
  EXPECT_EQ(platforms[1].name, "GOG");
  EXPECT_TRUE(platforms[1].shortcuts.empty());
}

TEST(RunImport, RefusesWhileScansRunOrAnotherImportRuns) {
  UiApp app;
  app.runtime = std::make_unique<Runtime>();
  auto [sender, receiver] = make_watch_channel<ScanState>(LoadLoading{});
  // The receiver is copied, not moved, so the local receiver stays valid and `sender` can still
  // end this scan below.
  app.platform_scans.push_back(PlatformScan{"Epic", receiver});
  // While a scan still holds LoadLoading, the import is refused and the progress channel stays
  // Idle.
  Status refused = run_import(app, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().plain(), "The platform scans have not finished yet");
  EXPECT_TRUE(std::holds_alternative<progress::Idle>(app.import_progress.read()));

  (void)sender.send(Loaded<ScanResult>{std::vector<ShortcutToImport>{}});
  // Once every scan has ended, the only thing left blocking the import is the running flag, which
  // is checked next.
  app.import_running->store(true);  // as while a task runs
  Status busy = run_import(app, false);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().plain(), "An import is already running");
}

}  // namespace
}  // namespace kelpo

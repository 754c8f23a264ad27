/*
 * Starts one blocking runtime task per enabled platform and keeps, for each, its name and the
 * receiving end of a watch channel that only that task writes. The task sends Loading, then Loaded
 * with the scan's result, and turns any exception into a failed result. The other functions only
 * read the receivers, either by polling them or by waiting up to a deadline, and sort finished
 * scans into found lists and failed names. A scan not yet Loaded is in neither group.
 */
#include "app/platform_scans.h"

namespace kelpo {

std::vector<PlatformScan> spawn_platform_scans(Runtime& runtime, const PlatformList& platforms) {
  std::vector<PlatformScan> scans;
  for (const std::unique_ptr<GameSource>& platform : platforms) {
    if (!platform->is_enabled()) continue;
    // The channel starts as Idle, so the scan reads as unfinished from the moment it is listed,
    // before its task has run.
    auto [sender, receiver] = make_watch_channel<ScanState>(LoadIdle{});
    scans.push_back(PlatformScan{std::string(platform->platform_name()), std::move(receiver)});
    runtime.spawn_blocking(
        [sender = std::move(sender), copy = platform->clone_box()]() mutable {
          scan_platform_task(std::move(sender), std::move(copy));
        });
  }
  return scans;
}

void scan_platform_task(WatchSender<ScanState> sender, std::unique_ptr<GameSource> platform) {
  (void)sender.send(LoadLoading{});
  ScanResult result = [&]() -> ScanResult {
    // A scanner that throws must still finish its scan, or the import would
    // wait for it for ever.
    try {
      return collect_platform_games(std::move(platform));
    } catch (const std::exception& e) {
      return fail(std::string("The scan failed unexpectedly: ") + e.what());
    } catch (...) {
      return fail("The scan failed unexpectedly");
    }
  }();
  (void)sender.send(Loaded<ScanResult>{std::move(result)});
}

bool is_finished(const PlatformScan& scan) {
  return scan.games_rx.inspect([](const ScanState& state) { return is_loaded(state); });
}

bool all_finished(const std::vector<PlatformScan>& scans) {
  for (const PlatformScan& scan : scans) {
    if (!is_finished(scan)) return false;
  }
  return true;
}

bool wait_for_scans(const std::vector<PlatformScan>& scans, std::chrono::steady_clock::time_point deadline) {
  for (const PlatformScan& scan : scans) {
    // Each scan is waited on in turn against the same deadline, so the whole wait ends at the
    // deadline however many scans there are.
    if (!scan.games_rx.wait_until(deadline, [](const ScanState& state) { return is_loaded(state); })) {
      return false;
    }
  }
  return true;
}

std::optional<FetchedGames> fetched_games(const PlatformScan& scan) {
  return scan.games_rx.inspect([&](const ScanState& state) -> std::optional<FetchedGames> {
    const auto* loaded = std::get_if<Loaded<ScanResult>>(&state);
    // Idle, Loading and a failed scan all give nothing here.
    if (!loaded || !loaded->result) return std::nullopt;
    return FetchedGames{scan.name, *loaded->result};
  });
}

std::vector<FetchedGames> collect_fetched_games(const std::vector<PlatformScan>& scans) {
  std::vector<FetchedGames> all;
  for (const PlatformScan& scan : scans) {
    if (auto games = fetched_games(scan)) all.push_back(std::move(*games));
  }
  return all;
}

std::vector<std::string> failed_scan_names(const std::vector<PlatformScan>& scans) {
  std::vector<std::string> names;
  for (const PlatformScan& scan : scans) {
    bool failed = scan.games_rx.inspect([](const ScanState& state) {
      const auto* loaded = std::get_if<Loaded<ScanResult>>(&state);
      return loaded && !loaded->result;
    });
    if (failed) names.push_back(scan.name);
  }
  return names;
}

}  // namespace kelpo

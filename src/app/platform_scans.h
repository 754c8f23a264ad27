// Platform scan tasks: one background scan per enabled platform, each
// publishing its LoadState on a channel of its own.
//
// The main thread starts the scans and reads their channels without waiting;
// each task works on its own copy of its platform and shares nothing else.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/load_state.h"
#include "core/runtime.h"
#include "core/watch_channel.h"
#include "platforms/game_source.h"
#include "platforms/platforms_load.h"

namespace kelpo {

using ScanResult = Result<std::vector<ShortcutToImport>>;
using ScanState = LoadState<ScanResult>;

struct PlatformScan {
  std::string name;                    // the platform's display name
  WatchReceiver<ScanState> games_rx;   // the scan's latest state
};

// A platform's display name with the games its scan found.
using FetchedGames = std::pair<std::string, std::vector<ShortcutToImport>>;

// Starts one scan task per enabled platform, in list order; disabled
// platforms get no entry.
std::vector<PlatformScan> spawn_platform_scans(Runtime& runtime, const PlatformList& platforms);

// Sends Loading, runs collect_platform_games and sends Loaded with its
// result. A send that finds no receiver (the scans were restarted) is dropped.
void scan_platform_task(WatchSender<ScanState> sender, std::unique_ptr<GameSource> platform);

// True when the scan's latest value is Loaded, whatever its result.
bool is_finished(const PlatformScan& scan);
bool all_finished(const std::vector<PlatformScan>& scans);

// Waits on the scans' channels until every scan has finished (true) or the
// deadline has passed (false); returns as soon as the last scan finished.
bool wait_for_scans(const std::vector<PlatformScan>& scans, std::chrono::steady_clock::time_point deadline);

// Copies of the scan's name and games when it finished with a list.
std::optional<FetchedGames> fetched_games(const PlatformScan& scan);

// fetched_games of every scan that has them, in scan order.
std::vector<FetchedGames> collect_fetched_games(const std::vector<PlatformScan>& scans);

// The display names of the scans that finished with an error: the import
// keeps those platforms' earlier shortcuts.
std::vector<std::string> failed_scan_names(const std::vector<PlatformScan>& scans);

}  // namespace kelpo

// The Images page's state and the records it is made of, without anything
// that draws: the application keeps the state, the background lookups
// (image_tasks.h) fill its channels, and the page in the window reads it.
//
// ImagePageState lives in UiApp for the whole run and is touched only on the
// main thread. Background lookups never see it: they hold the senders of its
// three channels, and the page reads the latest values every frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/import_progress.h"
#include "core/load_state.h"
#include "core/watch_channel.h"
#include "shortcuts_vdf/shortcut.h"
#include "steam/installed_games.h"
#include "steam/utils.h"
#include "steamgriddb_client/image_kind.h"
#include "steamgriddb_client/records.h"

namespace kelpo {

// The game whose artwork the page shows: a shortcut of the selected user or
// an installed Steam game.
using SelectedGame = std::variant<std::shared_ptr<const ShortcutRecord>, SteamGame>;

// The app id every artwork file name of the game is built from.
std::uint32_t selected_app_id(const SelectedGame& game);
// The shortcut's app name or the Steam game's name.
const std::string& selected_name(const SelectedGame& game);

// One candidate image offered for a kind.
struct PossibleImage {
  std::filesystem::path thumbnail_path;  // thumbnails/{image id}.{ext}
  std::string thumbnail_url;             // the image's thumb address
  std::string url;                       // the full image
  MimeTypes mime;
  bool operator==(const PossibleImage&) const = default;
};

// What the grid id lookup found: a game id (none when the search found
// nothing), or the search's error text.
struct GridIdLookup {
  std::optional<std::uint64_t> id;
  std::optional<std::string> error;
};

using PossibleImagesState = LoadState<std::vector<PossibleImage>>;
using GridIdState = LoadState<GridIdLookup>;
using PossibleGamesState = LoadState<std::vector<SearchResult>>;

// The single downloads that picks started: how many run, and how many have
// ended, so the page can forget its pictures when one ends.
// They also keep the order of the picks: each pick takes the next number
// when it is made, and the newest pick saved for each grid file stem (folder
// and stem, so two users' folders never meet), under the lock that makes a
// pick's write and its removal of the kind's other files one step.
// A pick whose download failed: the game and kind it was for, and why, in
// one line in a user's words.
struct PickFailure {
  std::uint32_t app_id = 0;
  ImageKind kind = ImageKind::Grid;
  std::string text;
  bool operator==(const PickFailure&) const = default;
};

struct PickDownloads {
  std::atomic<int> running{0};
  std::atomic<std::uint64_t> finished{0};
  std::atomic<std::uint64_t> last_number{0};
  std::mutex saving;
  std::map<std::filesystem::path, std::uint64_t> newest_saved;  // under `saving`
  // The last pick that failed and that the page has not taken yet; set
  // before `finished` counts the pick.
  std::mutex failure_mutex;
  std::optional<PickFailure> failure;  // under `failure_mutex`
};

// A receiver of a channel that holds `initial` and whose sender is gone.
template <typename T>
WatchReceiver<T> resting_receiver(T initial) {
  return make_watch_channel<T>(std::move(initial)).second;
}

struct ImagePageState {
  std::optional<std::uint64_t> grid_id;
  std::optional<SteamUser> selected_user;
  std::optional<std::string> user_error;  // set once; the page then shows only it
  std::optional<std::vector<SteamUser>> steam_users;
  std::optional<std::vector<ShortcutRecord>> user_shortcuts;  // sorted by app name
  std::optional<std::vector<SteamGame>> steam_games;
  std::optional<std::vector<SearchResult>> possible_games;  // present: the results panel shows
  std::optional<SelectedGame> selected_game;
  WatchReceiver<PossibleImagesState> possible_images_rx = resting_receiver<PossibleImagesState>(LoadIdle{});
  WatchReceiver<GridIdState> grid_id_rx = resting_receiver<GridIdState>(LoadIdle{});
  WatchReceiver<PossibleGamesState> possible_games_rx = resting_receiver<PossibleGamesState>(LoadIdle{});
  bool show_steam_games = false;
  bool refreshed_after_import = false;
  std::optional<ImageKind> selected_image_type;
  std::shared_ptr<PickDownloads> picks = std::make_shared<PickDownloads>();
  std::uint64_t picks_seen = 0;
  // Shown in red above the candidates of its game and kind, until the next
  // pick, the next game or "Back".
  std::optional<PickFailure> pick_failure;
  // Set for the frame in which a failure was taken: the candidates scroll
  // back to their top when the line is out of view.
  bool bring_pick_failure_into_view = false;
  // "Download images for all games": the page's last run, on a channel of
  // its own (the Import Games page tells of imports only). Its progress
  // while it runs, then how it ended, shown under the button until the page
  // is left after that end or the next run starts.
  ImportProgressReceiver download_all = resting_receiver<ImportProgress>(progress::Idle{});
  bool refreshed_after_download_all = true;
  // Set for the frame after the run's end was first seen: the page scrolls
  // to show the outcome whole.
  bool bring_download_outcome_into_view = false;
};

// The state the page starts in: nothing chosen, every channel resting.
inline ImagePageState new_image_page_state() { return ImagePageState{}; }

}  // namespace kelpo

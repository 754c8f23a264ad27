/*
 * Runs the Images page once per frame and turns the single action its views return into changes of
 * page state and background work. images_page first takes in what background tasks have published:
 * the Steam users, the game's SteamGridDB id, search results and finished picks. It then draws the
 * body inside a scroll area named after the current view and applies the action only after
 * drawing. Each started task gets a fresh watch channel, and the page keeps that channel's
 * receiver, so a newer start replaces whatever the page was reading. Views nest as game search
 * over chosen kind over chosen game, and Back unwinds them in that order.
 */
#include "ui/images/images_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/images/image_tasks.h"
#include "settings/config_paths.h"
#include "steam/installed_games.h"
#include "steamgriddb/cached_search.h"
#include "steamgriddb_client/servers.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

using namespace image_action;

// The error_code overload reports a failed check (for example, no permission) as "not there"
// instead of throwing.
bool file_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Deletes every candidate file of the kind (each extension image_file_candidates yields) for the
// selected game and user, and does nothing unless both are set; a removal that fails is skipped
// without notice.
void delete_image_files(UiApp& app, ImageKind kind) {
  ImagePageState& page = app.image_page;
  if (!page.selected_game || !page.selected_user) return;
  for (const auto& path : image_file_candidates(selected_app_id(*page.selected_game), kind,
                                                page.selected_user->user_folder)) {
    std::error_code ignored;
    if (file_exists(path)) std::filesystem::remove(path, ignored);
  }
  // Resetting the chosen kind sends a page that was showing that kind's candidates back to the
  // game's overview.
  page.selected_image_type.reset();
}

// Each Back goes up one view: it closes the game search first, then the chosen kind, and only then
// the game itself.
void image_page_back(ImagePageState& page) {
  if (page.possible_games) {
    page.possible_games.reset();
    // Resting the receiver matters because images_page copies any Loaded search result into
    // possible_games while possible_games is empty; without this, the old result would reopen the
    // search on the next frame.
    page.possible_games_rx = resting_receiver<PossibleGamesState>(LoadIdle{});
  } else if (page.selected_image_type) {
    page.selected_image_type.reset();
  } else {
    page.selected_game.reset();
  }
  // A pick failure belongs to the view being left, so every step back drops it.
  page.pick_failure.reset();
}

// Starts the listing of the selected kind when the game's id is known.
void start_candidates(UiApp& app) {
  ImagePageState& page = app.image_page;
  // The receiver is replaced before the guard below, so even when no listing can start, the view
  // reads LoadLoading and not an older kind's images; pick_new_image_page then shows a spinner, or
  // the lookup's "not found" message.
  auto [sender, receiver] = make_watch_channel<PossibleImagesState>(LoadLoading{});
  page.possible_images_rx = std::move(receiver);
  const auto& key = app.settings.steamgrid_db.auth_key;
  if (!key || !page.grid_id || !page.selected_image_type) return;
  // The task gets copies of the key, id, NSFW setting and kind, so the worker never reads page
  // state.
  app.runtime->spawn_blocking([key = *key, sender = std::move(sender), id = *page.grid_id,
                               nsfw = app.settings.steamgrid_db.allow_nsfw, kind = *page.selected_image_type,
                               servers = artwork_servers_from_environment()]() mutable {
    find_possible_images_task(key, std::move(sender), id, nsfw, kind, thumbnails_folder_path(), servers);
  });
}

// Chooses a game and clears its id and any pick failure before the new lookup starts, so nothing
// left from the previous game is used for this one.
void select_game(UiApp& app, SelectedGame game) {
  ImagePageState& page = app.image_page;
  page.selected_game = std::move(game);
  page.grid_id.reset();
  page.pick_failure.reset();
  const auto& key = app.settings.steamgrid_db.auth_key;
  if (!key) return;
  auto [sender, receiver] = make_watch_channel<GridIdState>(LoadLoading{});
  page.grid_id_rx = std::move(receiver);
  app.runtime->spawn_blocking([key = *key, name = selected_name(*page.selected_game), sender = std::move(sender),
                               app_id = selected_app_id(*page.selected_game),
                               servers = artwork_servers_from_environment()]() mutable {
    // The result arrives on grid_id_rx, and images_page copies a found id into page.grid_id once
    // no id is set.
    grid_id_lookup_task(key, name, std::move(sender), app_id, cache_file_path(), servers);
  });
}

// Searches SteamGridDB by the selected game's name, or by an empty name when no game is selected;
// clearing possible_games lets images_page fill it from the new receiver, which opens
// grid_id_panel.
void search_grid_games(UiApp& app) {
  ImagePageState& page = app.image_page;
  std::string name = page.selected_game ? selected_name(*page.selected_game) : std::string();
  const auto& key = app.settings.steamgrid_db.auth_key;
  if (!key) return;
  auto [sender, receiver] = make_watch_channel<PossibleGamesState>(LoadLoading{});
  page.possible_games_rx = std::move(receiver);
  page.possible_games.reset();
  app.runtime->spawn_blocking([key = *key, name = std::move(name), sender = std::move(sender),
                               servers = artwork_servers_from_environment()]() mutable {
    search_grid_games_task(key, name, std::move(sender), servers);
  });
}

// An id typed in or picked from the search is stored, and the search view closes with its receiver
// rested so the old results are not read again.
void set_grid_id(UiApp& app, std::uint64_t id) {
  ImagePageState& page = app.image_page;
  page.grid_id = id;
  page.possible_games.reset();
  page.possible_games_rx = resting_receiver<PossibleGamesState>(LoadIdle{});
  const auto& key = app.settings.steamgrid_db.auth_key;
  if (!key) return;
  // With a key and a game, the id is written to the search cache under the game's app id and name,
  // where later lookups given cache_file_path can find it.
  if (page.selected_game) {
    const SteamGridDbClient client =
        SteamGridDbClient::new_client_from_key_ref(*key, artwork_servers_from_environment());
    CachedSearch cache(client, cache_file_path());
    cache.set_game_id(selected_app_id(*page.selected_game), selected_name(*page.selected_game), id);
  }
  // A kind chosen while the id was unknown gets its candidates now.
  if (page.selected_image_type) start_candidates(app);
}

// Downloads the picked image to <user folder>/config/grid/<file_stem(kind, app id)>.<extension
// from the MIME type>; it needs a kind, a user and a game, and otherwise does nothing.
void pick_image(UiApp& app, const PossibleImage& image) {
  ImagePageState& page = app.image_page;
  if (!page.selected_image_type || !page.selected_user || !page.selected_game) return;
  const ImageKind kind = *page.selected_image_type;
  const std::uint32_t app_id = selected_app_id(*page.selected_game);
  const std::filesystem::path user_folder = page.selected_user->user_folder;
  DownloadJob job{user_folder / "config" / "grid" / fmt::format("{}.{}", file_stem(kind, app_id), extension_of(image.mime)),
                  image.url, selected_name(*page.selected_game), kind};
  // The task holds its own shared_ptr, so the PickDownloads it updates stays alive for as long as
  // the task runs.
  std::shared_ptr<PickDownloads> picks = page.picks;
  page.pick_failure.reset();
  // running is raised before the spawn so images_page keeps redrawing from this frame on.
  picks->running.fetch_add(1);
  auto ended = app.runtime->spawn_blocking([job = std::move(job), app_id, user_folder, picks,
                                            limits = artwork_servers_from_environment().limits,
                                            number = next_pick_number(*picks)] {
    Status picked = download_picked_image(job, app_id, user_folder, limits, *picks, number);
    if (!picked) {
      fmt::print("Error downloading {}: {}\n", job.target_path.string(), picked.error().plain());
      // The failure is stored under failure_mutex because take_pick_failure reads it on the main
      // thread; a second failure that arrives before it is taken replaces the first.
      std::lock_guard lock(picks->failure_mutex);
      picks->failure = PickFailure{app_id, job.kind,
                                   fmt::format("Could not download the picked {} image: {}", display_name(job.kind),
                                               picked.error().plain())};
    }
    // finished rises only after the failure is stored, so when images_page sees the new count,
    // take_pick_failure is sure to find that failure.
    picks->running.fetch_sub(1);
    picks->finished.fetch_add(1);
  });
  (void)ended;
  // The page goes back to the game's overview at once, and the kind's listing is dropped.
  page.selected_image_type.reset();
  page.possible_images_rx = resting_receiver<PossibleImagesState>(LoadIdle{});
}

// A pick that failed says so above the candidates of its kind: the page went
// back to the game's overview when the pick was made, so while it still
// shows that game's overview it opens the kind's candidates again (at their
// top); where it shows them already, they scroll back to their top.
void take_pick_failure(UiApp& app) {
  ImagePageState& page = app.image_page;
  std::optional<PickFailure> failure;
  {
    std::lock_guard lock(page.picks->failure_mutex);
    // std::exchange takes and clears the failure in one locked step, so each failure is handled
    // once.
    failure = std::exchange(page.picks->failure, std::nullopt);
  }
  if (!failure) return;
  // A failure for a game other than the one shown is discarded.
  if (!page.selected_game || selected_app_id(*page.selected_game) != failure->app_id) return;
  // Example: a failed Hero pick for app 10. If game 10's overview is shown, the Hero candidates
  // open again. If Hero candidates are already shown, the failure just appears. If Logo candidates
  // or the game search are shown, it is dropped.
  const bool on_overview = !page.selected_image_type && !page.possible_games;
  if (!on_overview && page.selected_image_type != failure->kind) return;
  if (on_overview) {
    page.selected_image_type = failure->kind;
    start_candidates(app);
  }
  page.pick_failure = std::move(failure);
  page.bring_pick_failure_into_view = true;
}

void download_all_images(UiApp& app) {
  ImagePageState& page = app.image_page;
  if (!page.steam_users) return;
  // One run at a time over the users' files: not beside an import, and no
  // import beside it (the flag keeps the import button inactive).
  if (app.import_running->exchange(true)) return;
  auto [sender, receiver] = make_watch_channel<ImportProgress>(progress::SearchingImages{});
  page.download_all = std::move(receiver);
  // Cleared so that images_page refreshes the shortcuts and scrolls to the outcome once, when this
  // run's channel stops running.
  page.refreshed_after_download_all = false;
  app.runtime->spawn_blocking([settings = app.settings, users = *page.steam_users, sender = std::move(sender),
                               running = app.import_running, servers = artwork_servers_from_environment()]() mutable {
    // The flag is cleared on both the normal path and the exception path, so imports can run again
    // afterwards; the exception is then passed on.
    try {
      download_all_images_task(settings, users, std::move(sender), servers);
    } catch (...) {
      running->store(false);
      throw;
    }
    running->store(false);
  });
}

void refresh_shortcuts(UiApp& app) {
  ImagePageState& page = app.image_page;
  // With no user selected, the previous list stays.
  if (page.selected_user) page.user_shortcuts = load_user_shortcuts(*page.selected_user);
}

}  // namespace

std::filesystem::path find_existing_image(std::uint32_t app_id, ImageKind kind,
                                          const std::filesystem::path& user_folder) {
  // The first candidate that exists wins; otherwise front() is the name to use, so the candidate
  // list must not be empty.
  const auto candidates = image_file_candidates(app_id, kind, user_folder);
  for (const auto& path : candidates) {
    if (file_exists(path)) return path;
  }
  return candidates.front();
}

std::vector<ShortcutRecord> load_user_shortcuts(const SteamUser& user) {
  auto read = read_user_shortcuts(user);
  // A read failure gives an empty list rather than an error.
  if (!read) return {};
  std::vector<ShortcutRecord> shortcuts = std::move(read->shortcuts);
  // The stable sort keeps the file's order among shortcuts with equal names.
  std::stable_sort(shortcuts.begin(), shortcuts.end(),
                   [](const ShortcutRecord& a, const ShortcutRecord& b) { return a.app_name < b.app_name; });
  return shortcuts;
}

void apply_image_action(UiApp& app, ImagePageAction action) {
  ImagePageState& page = app.image_page;
  // Each alternative gets its own if-constexpr branch; NoAction matches none of them and changes
  // nothing.
  std::visit(
      [&](auto& chosen) {
        using T = std::decay_t<decltype(chosen)>;
        if constexpr (std::is_same_v<T, SearchGridGames>) {
          search_grid_games(app);
        } else if constexpr (std::is_same_v<T, SelectUser>) {
          // The shortcuts are loaded before the user is moved into the page.
          page.user_shortcuts = load_user_shortcuts(chosen.user);
          page.selected_user = std::move(chosen.user);
        } else if constexpr (std::is_same_v<T, SelectGame>) {
          select_game(app, std::move(chosen.game));
        } else if constexpr (std::is_same_v<T, SelectImageType>) {
          page.selected_image_type = chosen.kind;
          start_candidates(app);
        } else if constexpr (std::is_same_v<T, ClearImage>) {
          if (page.selected_game) {
            // The banned flag is recorded for this kind and app in the settings, and the files are
            // deleted either way.
            set_image_banned(app.settings.steamgrid_db, chosen.kind, selected_app_id(*page.selected_game),
                             chosen.banned);
          }
          delete_image_files(app, chosen.kind);
          forget_pictures();
        } else if constexpr (std::is_same_v<T, PickImage>) {
          pick_image(app, chosen.image);
          // Asks for another frame so the pick's progress is picked up.
          request_redraw();
          forget_pictures();
        } else if constexpr (std::is_same_v<T, SetGridId>) {
          set_grid_id(app, chosen.id);
        } else if constexpr (std::is_same_v<T, SetShowSteamGames>) {
          page.show_steam_games = chosen.show;
          // Installed games are scanned again on every switch, in both directions.
          page.steam_games = find_installed_steam_games(app.settings.steam);
        } else if constexpr (std::is_same_v<T, Back>) {
          image_page_back(page);
        } else if constexpr (std::is_same_v<T, ClearAllImages>) {
          for (ImageKind kind : kAllImageKinds) delete_image_files(app, kind);
          // The button sits in the search view, so this Back closes that view and leaves the
          // game's overview showing.
          image_page_back(page);
          forget_pictures();
        } else if constexpr (std::is_same_v<T, DownloadAllImages>) {
          download_all_images(app);
          forget_pictures();
        } else if constexpr (std::is_same_v<T, RefreshShortcuts>) {
          refresh_shortcuts(app);
          forget_pictures();
          request_redraw();
        }
      },
      action);
}

void images_page(UiApp& app) {
  ImagePageState& page = app.image_page;
  // Users are searched for once; after a failure user_error stays set, no retry happens, and the
  // page shows only that error.
  if (!page.user_error && !page.steam_users) {
    auto users = find_steam_users(app.settings.steam);
    if (users) {
      page.steam_users = std::move(*users);
    } else {
      page.user_error = fmt::format(
          "Could not find user steam location, error message: {} , try to clear the steam location field in "
          "settings to let Kelpo find it itself",
          users.error().plain());
    }
  }
  const GridIdState lookup = page.grid_id_rx.read();
  // A lookup result is taken only while no id is set, so an id set by hand is not overwritten by a
  // lookup that arrives later.
  if (const auto* found = std::get_if<Loaded<GridIdLookup>>(&lookup); found && found->result.id && !page.grid_id) {
    page.grid_id = found->result.id;
    // A kind chosen before the id arrived gets its candidates now.
    if (page.selected_image_type && !is_loaded(page.possible_images_rx.read())) start_candidates(app);
  }
  // Results are copied once per search; while possible_games holds them, the channel is not read.
  if (!page.possible_games) {
    const PossibleGamesState games = page.possible_games_rx.read();
    if (const auto* found = std::get_if<Loaded<std::vector<SearchResult>>>(&games)) page.possible_games = found->result;
  }
  // A picked image has been written: show it.
  if (page.picks->running.load() > 0) request_redraw();
  // Any number of picks ending between two frames causes one reload of pictures and one failure
  // check.
  if (const std::uint64_t finished = page.picks->finished.load(); finished != page.picks_seen) {
    page.picks_seen = finished;
    forget_pictures();
    request_redraw();
    take_pick_failure(app);
  }
  if (page.user_error) {
    wrapped_text(*page.user_error);
    return;
  }

  // Each view (the grid, a game, its kinds' candidates, the search for the
  // right game) scrolls on its own and opens at its top.
  const std::string view =
      page.selected_game
          ? fmt::format("game {} {} {}", selected_app_id(*page.selected_game), page.possible_games.has_value(),
                        page.selected_image_type ? static_cast<int>(*page.selected_image_type) : -1)
          : fmt::format("grid {}", page.show_steam_games);
  begin_scroll_area(view);
  ImagePageAction action = images_page_body(app);
  ImGui::EndChild();

  // Scroll requests last one frame: the views have just used them while drawing.
  page.bring_download_outcome_into_view = false;
  page.bring_pick_failure_into_view = false;

  // An import or the page's own run may have added shortcuts and artwork.
  bool ended = false;
  if (std::holds_alternative<progress::Done>(app.import_progress.read()) && !page.refreshed_after_import) {
    page.refreshed_after_import = true;
    ended = true;
  }
  // The flag is false only after a run has started, so this fires once, when its channel stops
  // running; the outcome is scrolled into view on the next frame.
  if (!page.refreshed_after_download_all && !is_running(page.download_all.read())) {
    page.refreshed_after_download_all = true;
    page.bring_download_outcome_into_view = true;
    request_redraw();
    ended = true;
  }
  if (ended) {
    // With no user action, the refresh goes through the action path, which also forgets pictures
    // and redraws; otherwise the refresh happens here and the user's action is still applied.
    if (std::holds_alternative<NoAction>(action)) {
      apply_image_action(app, RefreshShortcuts{});
      return;
    }
    refresh_shortcuts(app);
    forget_pictures();
  }
  apply_image_action(app, std::move(action));
}

void leave_images_page(UiApp& app) {
  ImagePageState& page = app.image_page;
  // A run still under way keeps its channel: its end is shown on return.
  if (is_running(page.download_all.read())) return;
  page.download_all = resting_receiver<ImportProgress>(progress::Idle{});
}

}  // namespace kelpo::ui

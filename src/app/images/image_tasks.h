// The Images page's background work. The page never talks to the network:
// each lookup and download runs on a thread of the runtime and publishes its
// one outcome on the channel whose sender it was given. None prints the API
// key; none touches the page's state.
//
// Every function here blocks; the page starts each on the runtime
// (spawn_blocking) and keeps no handle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/images/image_page_state.h"
#include "core/import_progress.h"
#include "core/report.h"
#include "settings/settings.h"
#include "steam/utils.h"
#include "steamgriddb/download_jobs.h"
#include "steamgriddb_client/client.h"
#include "steamgriddb_client/servers.h"

namespace kelpo {

// The SteamGridDB game of a shortcut: the id in the search cache (cache_file),
// else prints "Searching for {name}" and takes the first hit of a search by
// name (kept in this task's cache only, not written). Publishes Loaded with
// the id, with no id when nothing was found, or with the search's error text.
void grid_id_lookup_task(const std::string& auth_key, const std::string& name, WatchSender<GridIdState> sender,
                         std::uint32_t app_id, const std::filesystem::path& cache_file,
                         const ArtworkServers& servers);

// The games whose names match; an empty list when the search fails.
void search_grid_games_task(const std::string& auth_key, const std::string& name,
                            WatchSender<PossibleGamesState> sender, const ArtworkServers& servers);

// The listing a kind's candidates come from: heroes, grids (Wide Grid and
// Big Picture: 920x430 and 460x215 only), logos or icons, with only the nsfw
// filter ("any" when allowed, else "false").
ImageQuery candidate_query(ImageKind kind, bool allow_nsfw);

// The candidates of one kind of the game, in the service's order; an empty
// list when the listing fails.
void find_possible_images_task(const std::string& auth_key, WatchSender<PossibleImagesState> sender,
                               std::uint64_t game_id, bool allow_nsfw, ImageKind kind,
                               const std::filesystem::path& thumbnails_folder, const ArtworkServers& servers);

// A candidate made of one listed image.
PossibleImage possible_image(const Image& image, const std::filesystem::path& thumbnails_folder);

// The artwork download of every user, then Done with the images written,
// the downloads that failed and every line the run wrote on standard error,
// each as the window shows it (up to ErrorLines::kKeptLines, then counted):
// the Images page that started it has no console either. Publishes Error
// only when the run ended on an unexpected failure.
void download_all_images_task(const Settings& settings, const std::vector<SteamUser>& users,
                              ImportProgressSender sender, const ArtworkServers& servers);

// The files a kind of a game may have in the user's grid folder, for the
// extensions png, jpg, ico and webp in this order.
std::vector<std::filesystem::path> image_file_candidates(std::uint32_t app_id, ImageKind kind,
                                                         const std::filesystem::path& user_folder);

// The order of the user's picks: a new, larger number on each call. Taken on
// the main thread when the pick is made.
std::uint64_t next_pick_number(PickDownloads& picks);

// The download of a picked candidate into `job.target_path`. Prints
// "Downloading {kind} for {name} to {path}", fetches the image (a 2xx reply
// only), and checks that it decodes as a picture; only then writes it
// through the safe write and removes the kind's other files (other
// extensions) from the grid folder. Any failure leaves the user's current
// image as it was and returns the reason.
//
// Picks of one kind for one game may run at once (two quick clicks on
// candidates of different formats): the write and the removal of the other
// files happen for one pick at a time, and a pick whose `pick_number` is
// older than one already saved for that kind writes nothing, so the kind
// always ends with exactly the newest saved pick's file.
Status download_picked_image(const DownloadJob& job, std::uint32_t app_id, const std::filesystem::path& user_folder,
                             const HttpLimits& limits, PickDownloads& picks, std::uint64_t pick_number);

}  // namespace kelpo

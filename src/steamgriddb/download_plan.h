// Planning the artwork downloads of one Steam user: which files the user's
// shortcuts lack, which SteamGridDB game each shortcut is (through the search
// cache, at most 10 lookups at once), one listing request per kind and chunk
// of up to 99 games, and the jobs that the answers give.
//
// A plan makes requests but writes no file. It reads the grid folder once, at
// its start. It never fails: a failed listing is reported on standard error
// ("Error getting images: Image search failed {}") and makes no job for its
// chunk, and a grid folder that cannot be listed plans nothing for the user
// (one line on standard error), since every image would otherwise look
// missing and be fetched again over the user's own.
//
// Several plans may run at once on different threads; they share the cache
// and the client.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error_lines.h"
#include "settings/settings.h"
#include "shortcuts_vdf/shortcut.h"
#include "steam/utils.h"
#include "steamgriddb/cached_search.h"
#include "steamgriddb/download_jobs.h"
#include "steamgriddb_client/client.h"
#include "steamgriddb_client/servers.h"

namespace kelpo {

// Ids sent in one listing request for several games.
inline constexpr std::size_t kGameIdsPerRequest = 99;
// Name lookups of one plan under way at once.
inline constexpr std::size_t kConcurrentLookups = 10;

// Logo, Hero, Grid, WideGrid, Icon, and BigPicture when optimize_for_big_picture is set.
std::vector<ImageKind> kinds_to_fetch(const Settings& settings);

// True when the shortcut has a name and the stem of at least one kind is not
// among the known stems (compared whole, with case).
bool needs_images(std::span<const ImageKind> kinds, std::span<const std::string> known_stems,
                  const ShortcutRecord& shortcut);

// The shortcuts, in order, that need images and may be given some (every
// shortcut, or only Kelpo's own with only_download_kelpo_images).
std::vector<const ShortcutRecord*> shortcuts_needing_images(
    std::span<const ShortcutRecord> shortcuts, const Settings& settings,
    std::span<const ImageKind> kinds, std::span<const std::string> known_stems);

// The listing query of a kind: heroes, grids (wide grid and big picture at
// 920x430 then 460x215), logos or icons; "animated" alone with
// prefer_animated (never for icons); nsfw "any" with allow_nsfw, else "false".
ImageQuery query_for_kind(ImageKind kind, const SteamGridDbSettings& settings);

// The steps of a plan, for the download run, which sends each step's requests
// through its own queue so that one user's listings overlap with other
// requests. collect_downloads_for_user is these steps one after another.

// What a plan starts from: the grid folder's stems, the kinds to fetch and
// the shortcuts that need images, in order.
struct PlanStart {
  std::filesystem::path grid_folder;
  std::vector<std::string> known_stems;
  std::vector<ImageKind> kinds;
  std::vector<const ShortcutRecord*> considered;
};

// Reads the user's grid folder. Nothing when no shortcut needs an image, or
// when the folder cannot be listed (after its line on standard error,
// through `errors`: see print_error_line).
std::optional<PlanStart> start_user_plan(const SteamUser& user,
                                         std::span<const ShortcutRecord> shortcuts,
                                         const Settings& settings, ErrorLines* errors = nullptr);

// App id -> SteamGridDB game id of the considered shortcuts that were found.
using GameIds = std::unordered_map<std::uint32_t, std::uint64_t>;

// One listing request: a kind and up to 99 games, with the shortcuts they
// stand for, in the same order.
struct ListingRequest {
  ImageKind kind = ImageKind::Grid;
  std::vector<std::uint64_t> ids;
  std::vector<const ShortcutRecord*> owners;
};

// The listings the plan sends once the game ids are known: per kind in the
// order of `start.kinds`, the found shortcuts that are not banned for it and
// lack its file, in chunks of 99.
std::vector<ListingRequest> listing_requests(const PlanStart& start,
                                             std::span<const ShortcutRecord> shortcuts,
                                             const GameIds& game_ids, const Settings& settings);

// Sends one listing and turns its answer into jobs; a failed listing is
// reported (through `errors`) and gives none.
std::vector<DownloadJob> answer_listing(const ListingRequest& request, const PlanStart& start,
                                        const Settings& settings, const SteamGridDbClient& client,
                                        const ArtworkServers& servers, ErrorLines* errors = nullptr);

// Plans the user's downloads; see the top of this file.
std::vector<DownloadJob> collect_downloads_for_user(const SteamUser& user,
                                                    std::span<const ShortcutRecord> shortcuts,
                                                    const Settings& settings, CachedSearch& cache,
                                                    const SteamGridDbClient& client,
                                                    const ArtworkServers& servers);

}  // namespace kelpo

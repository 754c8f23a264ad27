/*
 * Plans the artwork downloads for one Steam user. start_user_plan lists the grid folder, drops
 * stems whose files hold no picture and keeps the shortcuts still missing some kind.
 * look_up_game_ids maps those to SteamGridDB game ids through the cache. listing_requests groups,
 * for each kind, the shortcuts still lacking it into chunks of at most kGameIdsPerRequest ids.
 * answer_listing asks the service for one chunk and turns the answers into jobs.
 * collect_downloads_for_user runs these steps in that order and answers the listings one after
 * another.
 */
#include "steamgriddb/download_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <unordered_map>

#include "core/runtime.h"
#include "core/text.h"
#include "pictures/source.h"
#include "sync/synchronization.h"

namespace kelpo {
namespace {

// A linear search, repeated for each shortcut and kind.
bool is_known(std::span<const std::string> known_stems, const std::string& stem) {
  return std::find(known_stems.begin(), known_stems.end(), stem) != known_stems.end();
}

// The stems of the grid folder's artwork files (png, jpg, ico, webp) none
// of whose files starts like a picture. Reads a few bytes of each.
std::set<std::string> stems_without_picture(const std::filesystem::path& grid_folder) {
  // A stem counts as having a picture when any of its files has one. So with a broken s.png and a
  // good s.jpg, s is not returned. Extensions are compared case-sensitively, so ".PNG" files are
  // not looked at.
  std::set<std::string> with_picture, without;
  std::error_code error;
  // Iteration stops at the first error, so a missing or unreadable folder gives an empty set.
  for (std::filesystem::directory_iterator it(grid_folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    const std::string extension = path.extension().string();
    if (extension != ".png" && extension != ".jpg" && extension != ".ico" && extension != ".webp") continue;
    (file_holds_picture(path) ? with_picture : without).insert(path_text(path.stem()));
  }
  std::erase_if(without, [&](const std::string& stem) { return with_picture.contains(stem); });
  return without;
}

// The listing's images as the window names them: "Grid images for Alpha",
// "Hero images for Alpha and 3 more games".
std::string listing_subject(const ListingRequest& request) {
  std::string games;
  if (!request.owners.empty()) {
    games = fmt::format(" for {}", request.owners.front()->app_name);
    // Four owners give " and 3 more games", two give " and 1 more game", and one adds nothing.
    const std::size_t more = request.owners.size() - 1;
    if (more == 1) games += " and 1 more game";
    if (more > 1) games += fmt::format(" and {} more games", more);
  }
  return fmt::format("{} images{}", display_name(request.kind), games);
}

// Standard error gets the failure's debug form, as before; the window its
// text, with the kind and the games the listing was for.
void report_failed_listing(const ListingRequest& request, const std::string& debug, const std::string& text,
                           ErrorLines* errors) {
  // The first form reads "Error getting images: Image search failed <debug>".
  print_error_line(errors, fmt::format("Error getting images: {}", fmt::format("Image search failed {}", debug)),
                   fmt::format("Error getting {}: {}", listing_subject(request), text));
}

// The game ids of the considered shortcuts, looked up at most 10 at once. A
// failed or empty lookup leaves the shortcut out.
GameIds look_up_game_ids(const std::vector<const ShortcutRecord*>& considered,
                         CachedSearch& cache) {
  GameIds ids;
  std::mutex mutex;
  // Up to kConcurrentLookups lookups run at once, so the mutex guards ids, while the cache guards
  // itself.
  for_each_bounded(considered.size(), kConcurrentLookups, [&](std::size_t i) {
    const ShortcutRecord& shortcut = *considered[i];
    auto found = cache.find_game_id(shortcut.app_id, shortcut.app_name);
    // A failed search and a search without hits are both dropped here without a report.
    if (!found || !*found) return;
    std::lock_guard lock(mutex);
    // Two shortcuts with the same app id share one entry; the later lookup to finish wins.
    ids.insert_or_assign(shortcut.app_id, **found);
  });
  return ids;
}

// The chunk's per-game results, or nothing after reporting the failure.
std::optional<std::vector<PerGameResult>> ask_for_chunk(const ListingRequest& request, const ImageQuery& query,
                                                        const SteamGridDbClient& client, ErrorLines* errors) {
  const std::span<const std::uint64_t> ids = request.ids;
  // A single id uses the one-game endpoint first. If that finds no image, the call falls through
  // to the several-game listing, whose error result per game leads to Steam's artwork.
  if (ids.size() == 1) {
    auto images = client.get_images_for_game_id(ids.front(), query);
    if (!images) {
      report_failed_listing(request, images.error().debug(), images.error().text(), errors);
      return std::nullopt;
    }
    if (!images->empty()) return std::vector<PerGameResult>{PerGameResult(images->front())};
    // No image under this query: the listing for several games answers a
    // missing image with an error, which opens the way to Steam's artwork.
  }
  auto results = client.get_images_for_game_ids(ids, query);
  if (!results) {
    report_failed_listing(request, results.error().debug(), results.error().text(), errors);
    return std::nullopt;
  }
  // resolve_download_jobs pairs results with ids by position, so a count mismatch fails the whole
  // chunk.
  if (results->size() != ids.size()) {
    // Answers that do not pair up with the ids would put images on the wrong games.
    const std::string reason = fmt::format("The reply holds {} results for {} games", results->size(), ids.size());
    const SteamGridDbError mismatch{std::nullopt, std::vector<std::string>{reason}};
    report_failed_listing(request, mismatch.debug(), reason, errors);
    return std::nullopt;
  }
  return std::move(*results);
}

}  // namespace

// BigPicture is added last, and only when the setting asks for it.
std::vector<ImageKind> kinds_to_fetch(const Settings& settings) {
  std::vector<ImageKind> kinds{ImageKind::Logo, ImageKind::Hero, ImageKind::Grid,
                               ImageKind::WideGrid, ImageKind::Icon};
  if (settings.steam.optimize_for_big_picture) kinds.push_back(ImageKind::BigPicture);
  return kinds;
}

bool needs_images(std::span<const ImageKind> kinds, std::span<const std::string> known_stems,
                  const ShortcutRecord& shortcut) {
  // A shortcut without a name is never considered.
  if (shortcut.app_name.empty()) return false;
  return std::any_of(kinds.begin(), kinds.end(), [&](ImageKind kind) {
    // A shortcut qualifies if any kind's stem is not yet in the folder. Bans are not checked here;
    // listing_requests applies them per kind.
    return !is_known(known_stems, file_stem(kind, shortcut.app_id));
  });
}

std::vector<const ShortcutRecord*> shortcuts_needing_images(
    std::span<const ShortcutRecord> shortcuts, const Settings& settings,
    std::span<const ImageKind> kinds, std::span<const std::string> known_stems) {
  std::vector<const ShortcutRecord*> considered;
  for (const ShortcutRecord& shortcut : shortcuts) {
    // With only_download_kelpo_images set, only shortcuts for which is_own_shortcut holds can be
    // considered.
    const bool may_have_images =
        !settings.steamgrid_db.only_download_kelpo_images || is_own_shortcut(shortcut);
    if (may_have_images && needs_images(kinds, known_stems, shortcut)) {
      considered.push_back(&shortcut);
    }
  }
  return considered;
}

ImageQuery query_for_kind(ImageKind kind, const SteamGridDbSettings& settings) {
  // allow_nsfw widens the filter to any image; otherwise only images not flagged NSFW are asked
  // for.
  const FlagFilter nsfw = settings.allow_nsfw ? FlagFilter::Any : FlagFilter::False;
  std::optional<std::vector<AnimationFilter>> types;
  if (settings.prefer_animated) types = std::vector{AnimationFilter::Animated};
  // WideGrid and BigPicture ask for the same two wide grid sizes.
  const auto wide = std::vector{GridDimension::D920x430, GridDimension::D460x215};
  switch (kind) {
    case ImageKind::Hero:
      return {ImageQuery::Heroes{HeroFilters{.types = types, .nsfw = nsfw}}};
    case ImageKind::Grid:
      return {ImageQuery::Grids{GridFilters{.types = types, .nsfw = nsfw}}};
    case ImageKind::WideGrid:
    case ImageKind::BigPicture:
      return {ImageQuery::Grids{GridFilters{.dimensions = wide, .types = types, .nsfw = nsfw}}};
    case ImageKind::Logo:
      return {ImageQuery::Logos{LogoFilters{.types = types, .nsfw = nsfw}}};
    case ImageKind::Icon:
      return {ImageQuery::Icons{IconFilters{.nsfw = nsfw}}};
  }
  // Reached only for a value outside the listed kinds.
  return {ImageQuery::Grids{}};
}

std::optional<PlanStart> start_user_plan(const SteamUser& user,
                                         std::span<const ShortcutRecord> shortcuts,
                                         const Settings& settings, ErrorLines* errors) {
  auto listed = list_grid_files(user.user_folder);
  if (!listed) {
    print_error_line(errors, fmt::format("No images are downloaded for user {}: {}", user.user_id,
                                         listed.error().plain()));
    return std::nullopt;
  }
  PlanStart start;
  start.grid_folder = user.user_folder / "config" / "grid";
  start.known_stems = std::move(*listed);
  // A file that holds no picture (an error page an older run saved) does not
  // count: the run fetches that artwork again.
  const std::set<std::string> broken = stems_without_picture(start.grid_folder);
  // Dropping the broken stems makes those kinds count as missing, so needs_images and
  // listing_requests fetch them again.
  std::erase_if(start.known_stems, [&](const std::string& stem) { return broken.contains(stem); });
  start.kinds = kinds_to_fetch(settings);
  start.considered = shortcuts_needing_images(shortcuts, settings, start.kinds, start.known_stems);
  // Nothing to fetch gives nothing, just as a failed listing does, though only the failure prints
  // a line.
  if (start.considered.empty()) return std::nullopt;
  return start;
}

std::vector<ListingRequest> listing_requests(const PlanStart& start,
                                             std::span<const ShortcutRecord> shortcuts,
                                             const GameIds& game_ids, const Settings& settings) {
  std::vector<ListingRequest> requests;
  for (ImageKind kind : start.kinds) {
    ListingRequest all{kind, {}, {}};
    // All shortcuts are walked, but only those whose app id got a game id from the considered
    // lookups take part.
    for (const ShortcutRecord& shortcut : shortcuts) {
      auto id = game_ids.find(shortcut.app_id);
      if (id == game_ids.end() || is_image_banned(settings, kind, shortcut.app_id) ||
          is_known(start.known_stems, file_stem(kind, shortcut.app_id))) {
        continue;
      }
      all.ids.push_back(id->second);
      all.owners.push_back(&shortcut);
    }
    // Ids and owners are sliced at the same offsets, so position i of a chunk still pairs an id
    // with its shortcut. With a chunk size of 3, seven ids give chunks [0,3), [3,6) and [6,7).
    for (std::size_t first = 0; first < all.ids.size(); first += kGameIdsPerRequest) {
      const std::size_t last = std::min(all.ids.size(), first + kGameIdsPerRequest);
      requests.push_back(ListingRequest{
          kind, std::vector<std::uint64_t>(all.ids.begin() + first, all.ids.begin() + last),
          std::vector<const ShortcutRecord*>(all.owners.begin() + first, all.owners.begin() + last)});
    }
  }
  return requests;
}

std::vector<DownloadJob> answer_listing(const ListingRequest& request, const PlanStart& start,
                                        const Settings& settings, const SteamGridDbClient& client,
                                        const ArtworkServers& servers, ErrorLines* errors) {
  const ImageQuery query = query_for_kind(request.kind, settings.steamgrid_db);
  auto results = ask_for_chunk(request, query, client, errors);
  // A failed chunk, already reported, costs only its own jobs; the other chunks go on.
  if (!results) return {};
  return resolve_download_jobs(*results, request.ids, request.owners, start.grid_folder,
                               request.kind, servers);
}

std::vector<DownloadJob> collect_downloads_for_user(const SteamUser& user,
                                                    std::span<const ShortcutRecord> shortcuts,
                                                    const Settings& settings, CachedSearch& cache,
                                                    const SteamGridDbClient& client,
                                                    const ArtworkServers& servers) {
  const std::optional<PlanStart> start = start_user_plan(user, shortcuts, settings);
  if (!start) return {};
  // Entries found here stay in the cache's memory; this function does not save them.
  const GameIds game_ids = look_up_game_ids(start->considered, cache);
  std::vector<DownloadJob> jobs;
  for (const ListingRequest& request : listing_requests(*start, shortcuts, game_ids, settings)) {
    std::vector<DownloadJob> made = answer_listing(request, *start, settings, client, servers);
    std::move(made.begin(), made.end(), std::back_inserter(jobs));
  }
  return jobs;
}

}  // namespace kelpo

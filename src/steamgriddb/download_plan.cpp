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

using GameIds = std::unordered_map<std::uint32_t, std::uint64_t>;

bool is_known(std::span<const std::string> known_stems, const std::string& stem) {
  return std::find(known_stems.begin(), known_stems.end(), stem) != known_stems.end();
}

// The stems of the grid folder's artwork files (png, jpg, ico, webp) none
// of whose files starts like a picture. Reads a few bytes of each.
std::set<std::string> stems_without_picture(const std::filesystem::path& grid_folder) {
  std::set<std::string> with_picture, without;
  std::error_code error;
  for (std::filesystem::directory_iterator it(grid_folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    const std::string extension = path.extension().string();
    if (extension != ".png" && extension != ".jpg" && extension != ".ico" && extension != ".webp") continue;
    (file_holds_picture(path) ? with_picture : without).insert(path_text(path.stem()));
  }
  std::erase_if(without, [&](const std::string& stem) { return with_picture.contains(stem); });
  return without;
}

void report_failed_listing(const std::string& debug) {
  fmt::print(stderr, "Error getting images: {}\n", fmt::format("Image search failed {}", debug));
}

// The game ids of the considered shortcuts, looked up at most 10 at once. A
// failed or empty lookup leaves the shortcut out.
GameIds look_up_game_ids(const std::vector<const ShortcutRecord*>& considered,
                         CachedSearch& cache) {
  GameIds ids;
  std::mutex mutex;
  for_each_bounded(considered.size(), kConcurrentLookups, [&](std::size_t i) {
    const ShortcutRecord& shortcut = *considered[i];
    auto found = cache.find_game_id(shortcut.app_id, shortcut.app_name);
    if (!found || !*found) return;
    std::lock_guard lock(mutex);
    ids.insert_or_assign(shortcut.app_id, **found);
  });
  return ids;
}

// The chunk's per-game results, or nothing after reporting the failure.
std::optional<std::vector<PerGameResult>> ask_for_chunk(std::span<const std::uint64_t> ids,
                                                        const ImageQuery& query,
                                                        const SteamGridDbClient& client) {
  if (ids.size() == 1) {
    auto images = client.get_images_for_game_id(ids.front(), query);
    if (!images) {
      report_failed_listing(images.error().debug());
      return std::nullopt;
    }
    if (!images->empty()) return std::vector<PerGameResult>{PerGameResult(images->front())};
    // No image under this query: the listing for several games answers a
    // missing image with an error, which opens the way to Steam's artwork.
  }
  auto results = client.get_images_for_game_ids(ids, query);
  if (!results) {
    report_failed_listing(results.error().debug());
    return std::nullopt;
  }
  if (results->size() != ids.size()) {
    // Answers that do not pair up with the ids would put images on the wrong games.
    const SteamGridDbError mismatch{
        std::nullopt, std::vector<std::string>{fmt::format(
                          "The reply holds {} results for {} games", results->size(), ids.size())}};
    report_failed_listing(mismatch.debug());
    return std::nullopt;
  }
  return std::move(*results);
}

}  // namespace

std::vector<ImageKind> kinds_to_fetch(const Settings& settings) {
  std::vector<ImageKind> kinds{ImageKind::Logo, ImageKind::Hero, ImageKind::Grid,
                               ImageKind::WideGrid, ImageKind::Icon};
  if (settings.steam.optimize_for_big_picture) kinds.push_back(ImageKind::BigPicture);
  return kinds;
}

bool needs_images(std::span<const ImageKind> kinds, std::span<const std::string> known_stems,
                  const ShortcutRecord& shortcut) {
  if (shortcut.app_name.empty()) return false;
  return std::any_of(kinds.begin(), kinds.end(), [&](ImageKind kind) {
    return !is_known(known_stems, file_stem(kind, shortcut.app_id));
  });
}

std::vector<const ShortcutRecord*> shortcuts_needing_images(
    std::span<const ShortcutRecord> shortcuts, const Settings& settings,
    std::span<const ImageKind> kinds, std::span<const std::string> known_stems) {
  std::vector<const ShortcutRecord*> considered;
  for (const ShortcutRecord& shortcut : shortcuts) {
    const bool may_have_images =
        !settings.steamgrid_db.only_download_kelpo_images || is_own_shortcut(shortcut);
    if (may_have_images && needs_images(kinds, known_stems, shortcut)) {
      considered.push_back(&shortcut);
    }
  }
  return considered;
}

ImageQuery query_for_kind(ImageKind kind, const SteamGridDbSettings& settings) {
  const FlagFilter nsfw = settings.allow_nsfw ? FlagFilter::Any : FlagFilter::False;
  std::optional<std::vector<AnimationFilter>> types;
  if (settings.prefer_animated) types = std::vector{AnimationFilter::Animated};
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
  return {ImageQuery::Grids{}};
}

std::vector<DownloadJob> collect_downloads_for_user(const SteamUser& user,
                                                    std::span<const ShortcutRecord> shortcuts,
                                                    const Settings& settings, CachedSearch& cache,
                                                    const SteamGridDbClient& client,
                                                    const ArtworkServers& servers) {
  auto listed = list_grid_files(user.user_folder);
  if (!listed) {
    fmt::print(stderr, "No images are downloaded for user {}: {}\n", user.user_id,
               listed.error().plain());
    return {};
  }
  std::vector<std::string> known_stems = std::move(*listed);
  // A file that holds no picture (an error page an older run saved) does not
  // count: the run fetches that artwork again.
  const std::set<std::string> broken = stems_without_picture(user.user_folder / "config" / "grid");
  std::erase_if(known_stems, [&](const std::string& stem) { return broken.contains(stem); });
  const std::vector<ImageKind> kinds = kinds_to_fetch(settings);
  const std::vector<const ShortcutRecord*> considered =
      shortcuts_needing_images(shortcuts, settings, kinds, known_stems);
  if (considered.empty()) return {};

  const GameIds game_ids = look_up_game_ids(considered, cache);
  const std::filesystem::path grid_folder = user.user_folder / "config" / "grid";
  std::vector<DownloadJob> jobs;
  for (ImageKind kind : kinds) {
    std::vector<std::uint64_t> ids;
    std::vector<const ShortcutRecord*> owners;
    for (const ShortcutRecord& shortcut : shortcuts) {
      auto id = game_ids.find(shortcut.app_id);
      if (id == game_ids.end() || is_image_banned(settings, kind, shortcut.app_id) ||
          is_known(known_stems, file_stem(kind, shortcut.app_id))) {
        continue;
      }
      ids.push_back(id->second);
      owners.push_back(&shortcut);
    }
    const ImageQuery query = query_for_kind(kind, settings.steamgrid_db);
    for (std::size_t start = 0; start < ids.size(); start += kGameIdsPerRequest) {
      const std::size_t size = std::min(kGameIdsPerRequest, ids.size() - start);
      const std::span<const std::uint64_t> chunk_ids(ids.data() + start, size);
      const std::span<const ShortcutRecord* const> chunk_owners(owners.data() + start, size);
      auto results = ask_for_chunk(chunk_ids, query, client);
      if (!results) continue;
      std::vector<DownloadJob> made =
          resolve_download_jobs(*results, chunk_ids, chunk_owners, grid_folder, kind, servers);
      std::move(made.begin(), made.end(), std::back_inserter(jobs));
    }
  }
  return jobs;
}

}  // namespace kelpo

/*
 * Carries out the Images page's background lookups and the saving of picked images. Each lookup
 * task builds a SteamGridDB client from the key and servers, makes one request and sends one
 * Loaded value on its channel. A failed request becomes an empty list, or error text for the grid
 * id lookup. Picks are ordered by next_pick_number on the main thread. download_picked_image
 * fetches outside any lock, then holds picks.saving while it compares, writes, removes the kind's
 * other files and records the number in newest_saved.
 */
#include "app/images/image_tasks.h"

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <mutex>
#include <span>
#include <system_error>

#include "core/error_lines.h"
#include "core/runtime.h"
#include "os/safe_write.h"
#include "pictures/decode.h"
#include "steamgriddb/cached_search.h"
#include "steamgriddb/downloader.h"
#include "steamgriddb/image_download.h"

namespace kelpo {

std::uint32_t selected_app_id(const SelectedGame& game) {
  // The variant has two alternatives, so when it does not hold a shortcut pointer,
  // std::get<SteamGame> cannot throw.
  if (const auto* shortcut = std::get_if<std::shared_ptr<const ShortcutRecord>>(&game)) return (*shortcut)->app_id;
  return std::get<SteamGame>(game).app_id;
}

const std::string& selected_name(const SelectedGame& game) {
  if (const auto* shortcut = std::get_if<std::shared_ptr<const ShortcutRecord>>(&game)) return (*shortcut)->app_name;
  return std::get<SteamGame>(game).name;
}

void grid_id_lookup_task(const std::string& auth_key, const std::string& name, WatchSender<GridIdState> sender,
                         std::uint32_t app_id, const std::filesystem::path& cache_file,
                         const ArtworkServers& servers) {
  const SteamGridDbClient client = SteamGridDbClient::new_client_from_key_ref(auth_key, servers);
  CachedSearch cache(client, cache_file);
  auto found = cache.find_game_id(app_id, name);
  GridIdLookup lookup;
  if (found) {
    lookup.id = *found;
  } else {
    // Only a failed lookup sets error, and id stays empty then, so the page can tell a failed
    // lookup from a search with no hit.
    lookup.error = found.error().text();
  }
  (void)sender.send(Loaded<GridIdLookup>{std::move(lookup)});
}

void search_grid_games_task(const std::string& auth_key, const std::string& name,
                            WatchSender<PossibleGamesState> sender, const ArtworkServers& servers) {
  const SteamGridDbClient client = SteamGridDbClient::new_client_from_key_ref(auth_key, servers);
  // A failed search sends the same empty list as a name with no match; the error text is dropped.
  auto results = client.search(name);
  (void)sender.send(Loaded<std::vector<SearchResult>>{results ? std::move(*results) : std::vector<SearchResult>{}});
}

ImageQuery candidate_query(ImageKind kind, bool allow_nsfw) {
  // Any lets nsfw images into the listing; False keeps them out.
  const FlagFilter nsfw = allow_nsfw ? FlagFilter::Any : FlagFilter::False;
  const std::vector<GridDimension> wide = {GridDimension::D920x430, GridDimension::D460x215};
  switch (kind) {
    case ImageKind::Hero: return ImageQuery{ImageQuery::Heroes{HeroFilters{.nsfw = nsfw}}};
    case ImageKind::Grid: return ImageQuery{ImageQuery::Grids{GridFilters{.nsfw = nsfw}}};
    // WideGrid and BigPicture use the same listing: grids limited to the two wide dimensions.
    case ImageKind::WideGrid:
    case ImageKind::BigPicture: return ImageQuery{ImageQuery::Grids{GridFilters{.dimensions = wide, .nsfw = nsfw}}};
    case ImageKind::Logo: return ImageQuery{ImageQuery::Logos{LogoFilters{.nsfw = nsfw}}};
    case ImageKind::Icon: return ImageQuery{ImageQuery::Icons{IconFilters{.nsfw = nsfw}}};
  }
  // Reached only for a value outside the enumerators; it falls back to the plain grid listing.
  return ImageQuery{ImageQuery::Grids{GridFilters{.nsfw = nsfw}}};
}

PossibleImage possible_image(const Image& image, const std::filesystem::path& thumbnails_folder) {
  return PossibleImage{thumbnails_folder / fmt::format("{}.{}", image.id, extension_of(image.mime)), image.thumb,
                       image.url, image.mime};
}

void find_possible_images_task(const std::string& auth_key, WatchSender<PossibleImagesState> sender,
                               std::uint64_t game_id, bool allow_nsfw, ImageKind kind,
                               const std::filesystem::path& thumbnails_folder, const ArtworkServers& servers) {
  const SteamGridDbClient client = SteamGridDbClient::new_client_from_key_ref(auth_key, servers);
  auto images = client.get_images_for_game_id(game_id, candidate_query(kind, allow_nsfw));
  std::vector<PossibleImage> candidates;
  // A failed listing sends an empty list, as a game with no images would.
  if (images) {
    for (const Image& image : *images) candidates.push_back(possible_image(image, thumbnails_folder));
  }
  (void)sender.send(Loaded<std::vector<PossibleImage>>{std::move(candidates)});
}

void download_all_images_task(const Settings& settings, const std::vector<SteamUser>& users,
                              ImportProgressSender sender, const ArtworkServers& servers) {
  try {
    // The kept lines go out with Done or are dropped when an exception ends the run, since the
    // Error path carries only the exception's text.
    ErrorLines errors(ErrorLines::Keep::Yes);
    const ImageCounts images = download_images(settings, users, &sender, servers, &errors);
    (void)sender.send(progress::Done{errors.kept(), errors.not_kept(), images});
  } catch (...) {
    // Left on its last running value, the page would spin for ever.
    (void)sender.send(progress::Error{detail::report_from_exception(std::current_exception()).plain()});
  }
}

std::vector<std::filesystem::path> image_file_candidates(std::uint32_t app_id, ImageKind kind,
                                                         const std::filesystem::path& user_folder) {
  std::vector<std::filesystem::path> paths;
  // Every path shares the kind's stem and differs only in extension, and callers see them in this
  // order.
  for (const char* extension : {"png", "jpg", "ico", "webp"}) {
    paths.push_back(user_folder / "config" / "grid" / fmt::format("{}.{}", file_stem(kind, app_id), extension));
  }
  return paths;
}

// Pre-increment makes the first pick 1, so a newest_saved entry that starts at 0 never outranks a
// real pick.
std::uint64_t next_pick_number(PickDownloads& picks) { return ++picks.last_number; }

Status download_picked_image(const DownloadJob& job, std::uint32_t app_id, const std::filesystem::path& user_folder,
                             const HttpLimits& limits, PickDownloads& picks, std::uint64_t pick_number) {
  fmt::print("Downloading {} for {} to {}\n", variant_name(job.kind), job.app_name, job.target_path.string());
  // The fetch happens before the lock, so a slow download never holds up another pick's save.
  auto body = fetch_picture(job.url, limits);
  if (!body) return std::unexpected(std::move(body.error()));
  std::lock_guard lock(picks.saving);
  std::filesystem::path kind_key = job.target_path;
  // With the extension dropped, {stem}.png and {stem}.jpg map to one key, so picks of one kind in
  // different formats are ordered against each other.
  kind_key.replace_extension();
  // operator[] inserts 0 for a new key, which is below every pick number.
  std::uint64_t& newest = picks.newest_saved[kind_key];
  // The user has picked again since, and that pick is in place.
  if (newest > pick_number) return {};
  // A failed write returns before the removal and before newest is raised, so the old files stay
  // and an older pick may still save.
  if (auto written = os::write_file_atomically(job.target_path, *body); !written) {
    return fail(fmt::format("Could not write {:?}: {}", job.target_path.string(), written.error().error.message()));
  }
  // The new file is in place; the kind's files of other types would shadow
  // or sit beside it.
  for (const std::filesystem::path& old : image_file_candidates(app_id, job.kind, user_folder)) {
    if (old == job.target_path) continue;
    // Most candidate paths do not exist; the error from removing them is dropped.
    std::error_code ignored;
    std::filesystem::remove(old, ignored);
  }
  // The number is recorded only after a successful write, so a pick with a smaller number that
  // finishes later writes nothing.
  newest = pick_number;
  return {};
}

}  // namespace kelpo

/*
 * Turns SteamGridDB listing answers into download jobs. resolve_download_jobs walks results, game
 * ids and shortcuts in step: it takes the image's address where a result holds an image, and
 * otherwise asks for a Steam address. The two Steam helpers each fetch the public game record
 * through fetch_public_game_record, pick its Steam entry and build the address on
 * servers.steam_cdn.
 */
#include "steamgriddb/download_jobs.h"

#include <algorithm>

#include "steamgriddb_client/http.h"

namespace kelpo {

std::optional<PublicGameResponse> fetch_public_game_record(std::uint64_t game_id,
                                                           const ArtworkServers& servers) {
  // No API key is sent, and any reply body is decoded whatever its status.
  auto reply = http_get(servers.public_game_url(game_id), std::nullopt, servers.limits, HttpReplyKind::Api);
  if (!reply) return std::nullopt;
  auto record = decode_public_game_response(reply->body);
  if (!record) return std::nullopt;
  return std::move(*record);
}

std::optional<std::string> steam_icon_url_for_game(std::uint64_t game_id,
                                                   const ArtworkServers& servers) {
  auto record = fetch_public_game_record(game_id, servers);
  if (!record) return std::nullopt;
  const PublicGameResponseSteam* steam = steam_entry(*record);
  // The Steam entry, its metadata and the client icon must all be present; a missing one gives no
  // address.
  if (!steam || !steam->metadata || !steam->metadata->clienticon) return std::nullopt;
  return steam_cdn_icon_url(servers.steam_cdn, steam->id, *steam->metadata->clienticon);
}

std::optional<std::string> steam_artwork_url_for_game(std::uint64_t game_id, ImageKind kind,
                                                      const ArtworkServers& servers) {
  auto record = fetch_public_game_record(game_id, servers);
  if (!record) return std::nullopt;
  const PublicGameResponseSteam* steam = steam_entry(*record);
  if (!steam || !steam->metadata || !steam->metadata->store_asset_mtime) return std::nullopt;
  std::string url =
      steam_cdn_artwork_url(servers.steam_cdn, kind, steam->id, *steam->metadata->store_asset_mtime);
  // An empty address from steam_cdn_artwork_url counts as none, so no job is made for it.
  if (url.empty()) return std::nullopt;
  return url;
}

std::vector<DownloadJob> resolve_download_jobs(std::span<const PerGameResult> results,
                                               std::span<const std::uint64_t> game_ids,
                                               std::span<const ShortcutRecord* const> shortcuts,
                                               const std::filesystem::path& grid_folder,
                                               ImageKind kind, const ArtworkServers& servers) {
  std::vector<DownloadJob> jobs;
  // Only positions present in all three spans are used: 5 results, 4 ids and 6 shortcuts give
  // positions 0 to 3.
  const std::size_t count = std::min({results.size(), game_ids.size(), shortcuts.size()});
  for (std::size_t i = 0; i < count; ++i) {
    const PerGameResult& result = results[i];
    const ShortcutRecord& shortcut = *shortcuts[i];
    const Image* image = result ? &*result : nullptr;
    // The target is computed before knowing whether there is an address. The image is passed so
    // the file name can follow its type; null gives the name used for Steam's artwork.
    std::filesystem::path target = image_target_path(grid_folder, kind, shortcut.app_id, image);
    std::optional<std::string> url;
    if (image) {
      url = image->url;
    } else if (kind == ImageKind::Icon) {
      url = steam_icon_url_for_game(game_ids[i], servers);
    } else {
      url = steam_artwork_url_for_game(game_ids[i], kind, servers);
    }
    if (!url) continue;
    jobs.push_back(DownloadJob{std::move(target), std::move(*url), shortcut.app_name, kind});
  }
  return jobs;
}

}  // namespace kelpo

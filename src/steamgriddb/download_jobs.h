// DownloadJob: one artwork file to fetch, and how a listing's answers become
// jobs, with Steam's own artwork as the fallback.
//
// Where SteamGridDB answered a game with an image, the job fetches that image
// and names the file by its type. Where it answered with an error (in a
// listing for several games that is also how "no image of this kind" reads),
// the service's public game record tells which Steam app the game is, and the
// job fetches that app's store image (or, for icons, its client icon) from
// Steam's content server into a .png file. Without an address there is no job.
//
// Every call blocks on the network; each public record request uses its own
// HTTP handle. Safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shortcuts_vdf/shortcut.h"
#include "steamgriddb/public_game.h"
#include "steamgriddb_client/client.h"
#include "steamgriddb_client/image_kind.h"
#include "steamgriddb_client/servers.h"

namespace kelpo {

struct DownloadJob {
  std::filesystem::path target_path;  // the file to write
  std::string url;                    // the full address to fetch
  std::string app_name;               // shown in the progress line
  ImageKind kind = ImageKind::Hero;
  bool operator==(const DownloadJob&) const = default;
};

// The public game record of a SteamGridDB game, fetched without the API key.
// Any failure (connection, undecodable body) gives nothing; the HTTP status
// is not looked at.
std::optional<PublicGameResponse> fetch_public_game_record(std::uint64_t game_id,
                                                           const ArtworkServers& servers);

// The Steam client icon address of the game, when its record holds the Steam
// app id and a client icon.
std::optional<std::string> steam_icon_url_for_game(std::uint64_t game_id,
                                                   const ArtworkServers& servers);

// The Steam store image address of the kind (not Icon), when the game's
// record holds the Steam app id and a store asset time stamp.
std::optional<std::string> steam_artwork_url_for_game(std::uint64_t game_id, ImageKind kind,
                                                      const ArtworkServers& servers);

// One job per position that has a result, an id and a shortcut and leads to
// an address; positions are handled one after another, extra entries of a
// longer list are ignored. Never fails and prints nothing.
std::vector<DownloadJob> resolve_download_jobs(std::span<const PerGameResult> results,
                                               std::span<const std::uint64_t> game_ids,
                                               std::span<const ShortcutRecord* const> shortcuts,
                                               const std::filesystem::path& grid_folder,
                                               ImageKind kind, const ArtworkServers& servers);

}  // namespace kelpo

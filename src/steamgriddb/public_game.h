// The record of SteamGridDB's public game endpoint: which Steam app a
// SteamGridDB game is, with the time stamp of that app's store artwork and the
// hash of its Steam client icon. The artwork download reads it to fall back
// to Steam's own images. Only the members on the road data -> platforms ->
// steam are declared; everything else in the reply is skipped.
//
// Decoding follows the rules of the API's replies (steamgriddb_client/
// records.h); it is pure and may run on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_reader.h"

namespace kelpo {

struct PublicGameResponseMetadata {
  std::optional<std::uint64_t> store_asset_mtime;
  std::optional<std::string> clienticon;
  bool operator==(const PublicGameResponseMetadata&) const = default;
};

struct PublicGameResponseSteam {
  std::string id;  // the Steam app id, kept as the text the service sends
  std::optional<PublicGameResponseMetadata> metadata;
  bool operator==(const PublicGameResponseSteam&) const = default;
};

struct PublicGameResponsePlatforms {
  std::optional<PublicGameResponseSteam> steam;
  bool operator==(const PublicGameResponsePlatforms&) const = default;
};

struct PublicGameResponseData {
  std::optional<PublicGameResponsePlatforms> platforms;
  bool operator==(const PublicGameResponseData&) const = default;
};

struct PublicGameResponse {
  bool success = false;
  std::optional<PublicGameResponseData> data;
  bool operator==(const PublicGameResponse&) const = default;
};

std::expected<PublicGameResponse, json::Error> decode_public_game_response(std::string_view body);

// The Steam entry, when every level of the road to it is present.
const PublicGameResponseSteam* steam_entry(const PublicGameResponse& response);

}  // namespace kelpo

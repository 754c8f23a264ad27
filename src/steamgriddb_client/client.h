// SteamGridDbClient: the program's only caller of the SteamGridDB web API.
//
// A client holds the user's API key, the API's base address and the HTTP time
// limits, and offers three read-only operations, each one authenticated GET
// whose JSON envelope is turned into a result: the name search, the image
// listing of one game and the listing of several games at once (first image
// of each). The HTTP status is never looked at: the body alone decides, so an
// envelope reporting failure gives the same SteamGridDbError under 200 or 404,
// and a body that is not an envelope gives the HTTP client's decoding error.
//
// Nothing in a client changes after construction: one value serves any number
// of requests from any number of threads at once. The client prints nothing,
// retries nothing, and keeps the key out of every text and debug form it
// makes; the key is sent only to the API's base address.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "steamgriddb_client/http.h"
#include "steamgriddb_client/records.h"
#include "steamgriddb_client/request_urls.h"
#include "steamgriddb_client/servers.h"

namespace kelpo {

// What an envelope reported when it did not deliver its data.
struct SteamGridDbError {
  std::optional<std::uint32_t> status;
  std::optional<std::vector<std::string>> errors;

  // "API reported status: Some(404) with errors: Some([\"Game not found\"])"
  std::string text() const;
  // "SteamGridDbError { status: Some(404), errors: Some([\"Game not found\"]) }"
  std::string debug() const;
  bool operator==(const SteamGridDbError&) const = default;
};

// The error of an operation: the envelope's failure or the HTTP client's.
struct ClientError {
  std::variant<SteamGridDbError, HttpError> error;

  std::string text() const;
  std::string debug() const;
};

template <class T>
using ClientResult = std::expected<T, ClientError>;

// One game's answer in a listing for several games.
using PerGameResult = std::expected<Image, SteamGridDbError>;

class SteamGridDbClient {
 public:
  // A client that takes over `auth_key`, talking to `servers.api_base()`.
  static SteamGridDbClient new_client(std::string auth_key, const ArtworkServers& servers = {});
  // The same, holding a copy of a key that the caller keeps.
  static SteamGridDbClient new_client_from_key_ref(std::string_view auth_key,
                                                   const ArtworkServers& servers = {});

  // The games whose names match `term`, in the reply's order.
  ClientResult<std::vector<SearchResult>> search(std::string_view term) const;
  // The images of one kind of one game, in the reply's order.
  ClientResult<std::vector<Image>> get_images_for_game_id(std::uint64_t game_id,
                                                          const ImageQuery& query) const;
  // One result per inner envelope of the reply, in the reply's order (which
  // the service keeps equal to the ids' order; callers check the count).
  ClientResult<std::vector<PerGameResult>> get_images_for_game_ids(
      std::span<const std::uint64_t> game_ids, const ImageQuery& query) const;

  const std::string& base_url() const { return base_url_; }

 private:
  SteamGridDbClient(std::string auth_key, std::string base_url, HttpLimits limits);
  std::expected<HttpReply, HttpError> get(const std::string& url) const;

  std::string auth_key_;  // never printed
  std::string base_url_;
  HttpLimits limits_;
};

// The conversions of an envelope into an operation's result.
std::expected<std::vector<Image>, SteamGridDbError> into_images_result(ImagesResponse response);
std::expected<std::vector<SearchResult>, SteamGridDbError> into_search_result(
    SearchResponse response);
std::expected<std::vector<PerGameResult>, SteamGridDbError> into_per_game_results(
    PerGameResponse response);

}  // namespace kelpo

/*
 * Turns the SteamGridDB API's replies into results and gives their errors text and debug forms.
 * Each operation builds its URL, sends one GET through get, and passes the reply to request.
 * request stops at the first of three failures: no reply, a body that does not decode, or an
 * envelope that the convert step rejects. The convert steps judge only the envelope's success flag
 * and data, never the HTTP status.
 */
#include "steamgriddb_client/client.h"

#include <fmt/format.h>

#include <utility>

#include "core/text.h"

namespace kelpo {
namespace {

// The single error text used when an envelope reports success but carries nothing usable.
constexpr std::string_view kNoImages = "Succes reported but no images found";
constexpr std::string_view kNoGrids = "Succes reported but no grids found";

std::string status_debug(const std::optional<std::uint32_t>& status) {
  // Mirrors an optional's debug form: 404 gives "Some(404)", and no status gives "None".
  return status ? fmt::format("Some({})", *status) : "None";
}

std::string errors_debug(const std::optional<std::vector<std::string>>& errors) {
  // An absent list gives "None", an empty one gives "Some([])", and several messages are joined
  // with ", ".
  if (!errors) return "None";
  std::string items;
  for (std::size_t i = 0; i < errors->size(); ++i) {
    if (i > 0) items += ", ";
    items += quote((*errors)[i]);
  }
  return fmt::format("Some([{}])", items);
}

SteamGridDbError one_text(std::string_view text) {
  return SteamGridDbError{std::nullopt, std::vector<std::string>{std::string(text)}};
}

// Shared by the search and the single-game listing.
template <class T>
std::expected<std::vector<T>, SteamGridDbError> into_list(Response<std::vector<T>> response) {
  // Anything but a true success keeps the envelope's own status and errors.
  if (response.success != true) {
    return std::unexpected(
        SteamGridDbError{response.status, std::move(response.errors)});
  }
  // Success without data is an error, while an empty data array is a successful empty list.
  if (!response.data) return std::unexpected(one_text(kNoImages));
  return std::move(*response.data);
}

// Runs the request step: GET, decode the body whatever the status, convert.
template <class Decode, class Envelope, class Value>
ClientResult<Value> request(
    const std::expected<HttpReply, HttpError>& reply, const Decode& decode,
    std::expected<Value, SteamGridDbError> (*convert)(Envelope)) {
  // The body is decoded only once some reply has arrived, whatever its status.
  if (!reply) return std::unexpected(ClientError{reply.error()});
  auto envelope = decode(reply->body);
  if (!envelope) {
    // A body that is not an envelope becomes a Decode error without a URL, carrying the decoder's
    // text.
    return std::unexpected(
        ClientError{HttpError{HttpErrorKind::Decode, std::nullopt, envelope.error().text()}});
  }
  auto converted = convert(std::move(*envelope));
  if (!converted) return std::unexpected(ClientError{std::move(converted.error())});
  return std::move(*converted);
}

}  // namespace

std::string SteamGridDbError::text() const {
  return fmt::format("API reported status: {} with errors: {}", status_debug(status),
                     errors_debug(errors));
}

std::string SteamGridDbError::debug() const {
  return fmt::format("SteamGridDbError {{ status: {}, errors: {} }}", status_debug(status),
                     errors_debug(errors));
}

std::string ClientError::text() const {
  return std::visit([](const auto& e) { return e.text(); }, error);
}

std::string ClientError::debug() const {
  return std::visit([](const auto& e) { return e.debug(); }, error);
}

std::expected<std::vector<Image>, SteamGridDbError> into_images_result(ImagesResponse response) {
  return into_list(std::move(response));
}

std::expected<std::vector<SearchResult>, SteamGridDbError> into_search_result(
    SearchResponse response) {
  return into_list(std::move(response));
}

std::expected<std::vector<PerGameResult>, SteamGridDbError> into_per_game_results(
    PerGameResponse response) {
  // An outer failure carries only the errors, and the outer status is dropped.
  if (response.success != true || !response.data) {
    return std::unexpected(SteamGridDbError{std::nullopt, std::move(response.errors)});
  }
  std::vector<PerGameResult> results;
  results.reserve(response.data->size());
  // Each inner envelope gives one entry, so one game's failure leaves the other games' images in
  // place. A failed envelope keeps its status, one without data has none, and an empty list gets
  // the no-grids text. Otherwise only the first image is kept.
  for (ImagesResponse& inner : *response.data) {
    if (inner.success != true) {
      results.emplace_back(std::unexpect, SteamGridDbError{inner.status, std::move(inner.errors)});
    } else if (!inner.data) {
      results.emplace_back(std::unexpect, SteamGridDbError{std::nullopt, std::move(inner.errors)});
    } else if (inner.data->empty()) {
      results.emplace_back(std::unexpect, one_text(kNoGrids));
    } else {
      results.emplace_back(std::move(inner.data->front()));
    }
  }
  return results;
}

SteamGridDbClient::SteamGridDbClient(std::string auth_key, std::string base_url, HttpLimits limits)
    : auth_key_(std::move(auth_key)), base_url_(std::move(base_url)), limits_(limits) {}

SteamGridDbClient SteamGridDbClient::new_client(std::string auth_key,
                                                const ArtworkServers& servers) {
  return SteamGridDbClient(std::move(auth_key), servers.api_base(), servers.limits);
}

SteamGridDbClient SteamGridDbClient::new_client_from_key_ref(std::string_view auth_key,
                                                             const ArtworkServers& servers) {
  return new_client(std::string(auth_key), servers);
}

std::expected<HttpReply, HttpError> SteamGridDbClient::get(const std::string& url) const {
  // Every call sends the key as a bearer token under the API's body limit, with no cancel signal.
  return http_get(url, auth_key_, limits_, HttpReplyKind::Api);
}

ClientResult<std::vector<SearchResult>> SteamGridDbClient::search(std::string_view term) const {
  return request(get(search_url(base_url_, term)), &decode_search_response, &into_search_result);
}

ClientResult<std::vector<Image>> SteamGridDbClient::get_images_for_game_id(
    std::uint64_t game_id, const ImageQuery& query) const {
  const std::uint64_t ids[] = {game_id};
  return request(get(images_url(base_url_, ids, query)), &decode_images_response,
                 &into_images_result);
}

ClientResult<std::vector<PerGameResult>> SteamGridDbClient::get_images_for_game_ids(
    std::span<const std::uint64_t> game_ids, const ImageQuery& query) const {
  // The decoder is given the number of ids asked for, captured by value.
  const auto decode = [games = game_ids.size()](std::string_view body) {
    return decode_per_game_response(body, games);
  };
  return request(get(images_url(base_url_, game_ids, query)), decode, &into_per_game_results);
}

}  // namespace kelpo

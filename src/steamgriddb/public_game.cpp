/*
 * Decodes the SteamGridDB public game reply into nested records and finds its Steam entry.
 * make_decoder builds one decoder per level, innermost first, and gives each one to its parent's
 * field. decode_public_game_response builds that tree once and reuses it for every body.
 * steam_entry walks data, platforms and steam, any of which may be absent.
 */
#include "steamgriddb/public_game.h"

namespace kelpo {
namespace {

json::Decoder<PublicGameResponse> make_decoder() {
  using Metadata = PublicGameResponseMetadata;
  using Steam = PublicGameResponseSteam;
  using Platforms = PublicGameResponsePlatforms;
  using Data = PublicGameResponseData;
  // Built bottom-up, because a parent's record needs its child's decoder first.
  const auto metadata = json::Record<Metadata>("PublicGameResponseMetadata")
                            .optional({"store_asset_mtime"}, &Metadata::store_asset_mtime,
                                      json::u64("u64"))
                            .optional({"clienticon"}, &Metadata::clienticon, json::string())
                            .decoder();
  const auto steam = json::Record<Steam>("PublicGameResponseSteam")
                         .required({"id"}, &Steam::id, json::string())
                         .optional({"metadata"}, &Steam::metadata, metadata)
                         .decoder();
  const auto platforms = json::Record<Platforms>("PublicGameResponsePlatforms")
                             .optional({"steam"}, &Platforms::steam, steam)
                             .decoder();
  const auto data = json::Record<Data>("PublicGameResponseData")
                        .optional({"platforms"}, &Data::platforms, platforms)
                        .decoder();
  return json::Record<PublicGameResponse>("PublicGameResponse")
      .required({"success"}, &PublicGameResponse::success, json::boolean())
      .optional({"data"}, &PublicGameResponse::data, data)
      .decoder();
}

}  // namespace

std::expected<PublicGameResponse, json::Error> decode_public_game_response(std::string_view body) {
  // A function-local static is initialised once, even when first calls race on several threads.
  static const json::Decoder<PublicGameResponse> decoder = make_decoder();
  return json::decode(body, decoder);
}

const PublicGameResponseSteam* steam_entry(const PublicGameResponse& response) {
  if (!response.data || !response.data->platforms || !response.data->platforms->steam) {
    return nullptr;
  }
  // The pointer points into `response` and is valid only while that response lives unchanged.
  return &*response.data->platforms->steam;
}

}  // namespace kelpo

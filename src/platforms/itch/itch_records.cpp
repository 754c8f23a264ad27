/*
 * Builds the decoders for the itch app's candidate, game and receipt records, each once in a
 * function-local static, and offers one parse function per record. The receipt decoder nests the
 * game decoder, so a receipt is valid only when its game has a title.
 */
#include "platforms/itch/itch_records.h"

#include "core/json_reader.h"

namespace kelpo {

namespace {

const json::Decoder<Candidate>& candidate_decoder() {
  static const json::Decoder<Candidate> decoder =
      json::Record<Candidate>("Candidate").required({"path"}, &Candidate::path, json::string()).decoder();
  return decoder;
}

const json::Decoder<Game>& game_decoder() {
  static const json::Decoder<Game> decoder =
      json::Record<Game>("Game").required({"title"}, &Game::title, json::string()).decoder();
  return decoder;
}

const json::Decoder<Receipt>& receipt_decoder() {
  static const json::Decoder<Receipt> decoder =
      json::Record<Receipt>("Receipt").required({"game"}, &Receipt::game, game_decoder()).decoder();
  return decoder;
}

}  // namespace

Result<Candidate> parse_candidate(std::string_view json) {
  return json::decode_record(json, candidate_decoder());
}

Result<std::vector<Candidate>> parse_candidates(std::string_view json) {
  // The list decoder is built once and wraps the same candidate decoder that parse_candidate uses.
  static const json::Decoder<std::vector<Candidate>> list = json::list(candidate_decoder());
  return json::decode_record(json, list);
}

Result<Game> parse_game(std::string_view json) { return json::decode_record(json, game_decoder()); }

Result<Receipt> parse_receipt(std::string_view json) { return json::decode_record(json, receipt_decoder()); }

}  // namespace kelpo

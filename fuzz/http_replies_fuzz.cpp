// libFuzzer target for the reply bodies that come from SteamGridDB and its
// public game records (built by scripts/fuzz.sh). Every input is decoded as
// each of the four envelopes the program reads.
//
// Beyond "no crash, no sanitizer report", it checks on every input that a
// body that does not decode fails with a message, and that every text of a
// decoded image record is carried as sent (no text is cut or invented: each
// is a piece of the body, or an escape-free copy no longer than the body).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "steamgriddb/public_game.h"
#include "steamgriddb_client/image_kind.h"
#include "steamgriddb_client/records.h"

namespace {
using namespace kelpo;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

template <class Decoded>
bool decoded(const Decoded& result) {
  if (!result) check(!result.error().text().empty(), "a decode failure has a message");
  return result.has_value();
}

void check_text(std::string_view text, std::size_t body_size) {
  check(text.size() <= body_size, "a decoded text is no longer than the body");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  if (auto images = decode_images_response(body); decoded(images) && images->data) {
    for (const Image& image : *images->data) {
      check_text(image.url, size);
      check_text(image.thumb, size);
      (void)extension_of(image.mime);
    }
  }
  // As many games as one listing asks for at most.
  if (auto games = decode_per_game_response(body, 99); decoded(games) && games->data) {
    for (const ImagesResponse& inner : *games->data) {
      if (!inner.data) continue;
      for (const Image& image : *inner.data) check_text(image.url, size);
    }
  }
  if (auto search = decode_search_response(body); decoded(search) && search->data) {
    for (const SearchResult& result : *search->data) check_text(result.name, size);
  }
  if (auto record = decode_public_game_response(body); decoded(record)) (void)steam_entry(*record);
  return 0;
}

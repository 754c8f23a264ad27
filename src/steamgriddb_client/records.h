// The records of SteamGridDB's replies and their decoding.
//
// Every reply is one JSON object, the envelope `Response`, whose `data`
// member carries the payload: a list of images, a list of per-game envelopes
// (a listing for several games at once) or a list of search hits. Decoding is
// strict in the way the service's own clients are: members that no field
// names are skipped, a member given twice fails, a required member missing
// fails, an absent or null optional member has no value, a record may also
// come as an array of all its fields, and numbers outside a field's range fail
// instead of wrapping. Every failure text ends " at line {} column {}".
//
// Records are plain values; decoding is pure and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json_reader.h"

namespace kelpo {

// The styles of grids and heroes (and the `styles` filter of every query).
enum class GridStyle { Alternate, Blurred, WhiteLogo, Material, NoLogo };
// The styles of logos.
enum class LogoStyle { Official, White, Black, Custom };
// File types of grids and heroes.
enum class MimeType { Png, Jpeg, Webp };
// File types of logos.
enum class MimeTypeLogo { Png, Webp };
// File types of icons.
enum class MimeTypeIcon { Png, Ico };

// An image's style: the first alternative that knows the text wins.
using StyleType = std::variant<GridStyle, LogoStyle>;
// An image's file type; "image/png" always decodes as MimeType.
using MimeTypes = std::variant<MimeType, MimeTypeLogo, MimeTypeIcon>;

// The JSON (and query) texts of the values: "white_logo", "image/jpeg", ...
std::string_view value_text(GridStyle value);
std::string_view value_text(LogoStyle value);
std::string_view value_text(MimeType value);
std::string_view value_text(MimeTypeLogo value);
std::string_view value_text(MimeTypeIcon value);

struct Author {
  std::string name;
  std::string steam64;
  std::optional<std::string> avatar;
  bool operator==(const Author&) const = default;
};

// One image as the service lists it. The program reads `id`, `url`, `thumb`
// and `mime`; the rest is validated and carried as sent.
struct Image {
  std::uint32_t id = 0;
  std::uint32_t score = 0;
  StyleType style;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool nsfw = false;
  bool humor = false;
  std::optional<std::string> notes;
  MimeTypes mime;
  std::string language;
  std::string url;
  std::string thumb;
  bool lock = false;
  bool epilepsy = false;
  std::uint32_t upvotes = 0;
  std::uint32_t downvotes = 0;
  Author author;
  bool operator==(const Image&) const = default;
};

// One hit of a search by name.
struct SearchResult {
  std::string name;
  std::optional<std::uint64_t> release_date;
  bool verified = false;
  std::uint64_t id = 0;  // the SteamGridDB game id
  std::vector<std::string> types;
  bool operator==(const SearchResult&) const = default;
};

// The envelope. Only a present `true` in `success` counts as success.
template <class T>
struct Response {
  std::optional<bool> success;
  std::optional<T> data;
  std::optional<std::uint32_t> status;
  std::optional<std::vector<std::string>> errors;
  bool operator==(const Response&) const = default;
};

using ImagesResponse = Response<std::vector<Image>>;
using PerGameResponse = Response<std::vector<ImagesResponse>>;
using SearchResponse = Response<std::vector<SearchResult>>;

// Decoding of a whole reply body; the error's text() is the message with its
// position ("missing field `author` at line 1 column 240"). A listing asked
// for `games` games answers with one inner envelope per game: a reply with
// more fails ("invalid length 5, expected at most 2 elements") before any of
// them is decoded, so a body of many tiny envelopes never becomes a result
// far larger than itself.
std::expected<ImagesResponse, json::Error> decode_images_response(std::string_view body);
std::expected<PerGameResponse, json::Error> decode_per_game_response(std::string_view body,
                                                                     std::size_t games);
std::expected<SearchResponse, json::Error> decode_search_response(std::string_view body);

// The value decoders, for records that embed these values.
const json::Decoder<Image>& image_decoder();

}  // namespace kelpo

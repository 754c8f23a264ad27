/*
 * Holds the texts of the style and file-type enumerations and the decoders that turn SteamGridDB
 * reply bodies into records, built from the json reader's Record, list and untagged combinators.
 * Each enum table serves both directions: text_of gives a value's text for value_text, and
 * alternative matches a JSON text back to a value. Decoders live in function-local statics, built
 * on first use and then shared, and C++ makes that first construction thread-safe. The per-game
 * decoder is the exception: it is built on every call because its length bound comes from the
 * caller.
 */
#include "steamgriddb_client/records.h"

#include <array>
#include <cstddef>
#include <utility>

namespace kelpo {
namespace {

// Pairs each enum value with its wire text; one table per enumeration feeds both the encoding and
// the decoding side.
template <class E, std::size_t N>
using Texts = std::array<std::pair<E, std::string_view>, N>;

constexpr Texts<GridStyle, 5> kGridStyles{{{GridStyle::Alternate, "alternate"},
                                           {GridStyle::Blurred, "blurred"},
                                           {GridStyle::WhiteLogo, "white_logo"},
                                           {GridStyle::Material, "material"},
                                           {GridStyle::NoLogo, "no_logo"}}};
constexpr Texts<LogoStyle, 4> kLogoStyles{{{LogoStyle::Official, "official"},
                                           {LogoStyle::White, "white"},
                                           {LogoStyle::Black, "black"},
                                           {LogoStyle::Custom, "custom"}}};
// "image/png" and "image/webp" also appear in the logo table, and "image/png" in the icon table;
// mime_decoder tries this table first, so these texts decode as MimeType.
constexpr Texts<MimeType, 3> kMimeTypes{{{MimeType::Png, "image/png"},
                                         {MimeType::Jpeg, "image/jpeg"},
                                         {MimeType::Webp, "image/webp"}}};
constexpr Texts<MimeTypeLogo, 2> kLogoMimeTypes{
    {{MimeTypeLogo::Png, "image/png"}, {MimeTypeLogo::Webp, "image/webp"}}};
constexpr Texts<MimeTypeIcon, 2> kIconMimeTypes{
    {{MimeTypeIcon::Png, "image/png"}, {MimeTypeIcon::Ico, "image/vnd.microsoft.icon"}}};

template <class E, std::size_t N>
std::string_view text_of(const Texts<E, N>& table, E value) {
  for (const auto& [candidate, text] : table) {
    if (candidate == value) return text;
  }
  return {};
}

// One alternative of an untagged enumeration: a string equal to one of its
// texts, or an object whose single member is named by one and holds null.
template <class Variant, class E, std::size_t N>
json::Decoder<Variant> alternative(const Texts<E, N>& table) {
  // Captures the table by reference, which holds because every table passed in is a
  // namespace-scope constant that outlives the decoder.
  return [&table](const json::Node& node) -> json::Decoded<Variant> {
    std::optional<std::string> text;
    if (node.is_string()) {
      text = node.text();
    } else if (node.is_object()) {
      const json::Members members = node.members();
      // {"blurred": null} is read as "blurred"; an object with more than one member, or whose
      // member holds anything but null, leaves text empty.
      if (members.size() == 1 && members.begin()->value.is_null()) text = members.begin()->key;
    }
    if (text) {
      for (const auto& [value, candidate] : table) {
        if (candidate == *text) return Variant(value);
      }
    }
    // A number, array, unknown text or misshapen object all end here.
    return node.fail("no match");
  };
}

const json::Decoder<StyleType>& style_decoder() {
  // Grid styles are tried before logo styles; the two tables share no text, so each style text has
  // exactly one possible result.
  static const json::Decoder<StyleType> decoder = json::untagged<StyleType>(
      "StyleType", {alternative<StyleType>(kGridStyles), alternative<StyleType>(kLogoStyles)});
  return decoder;
}

const json::Decoder<MimeTypes>& mime_decoder() {
  static const json::Decoder<MimeTypes> decoder = json::untagged<MimeTypes>(
      "MimeTypes", {alternative<MimeTypes>(kMimeTypes), alternative<MimeTypes>(kLogoMimeTypes),
                    alternative<MimeTypes>(kIconMimeTypes)});
  return decoder;
}

const json::Decoder<Author>& author_decoder() {
  static const json::Decoder<Author> decoder = json::Record<Author>("Author")
                                                   .required({"name"}, &Author::name, json::string())
                                                   .required({"steam64"}, &Author::steam64, json::string())
                                                   .optional({"avatar"}, &Author::avatar, json::string())
                                                   .decoder();
  return decoder;
}

const json::Decoder<SearchResult>& search_result_decoder() {
  static const json::Decoder<SearchResult> decoder =
      json::Record<SearchResult>("SearchResult")
          .required({"name"}, &SearchResult::name, json::string())
          .optional({"release_date"}, &SearchResult::release_date, json::u64("usize"))
          .required({"verified"}, &SearchResult::verified, json::boolean())
          .required({"id"}, &SearchResult::id, json::u64("usize"))
          .required({"types"}, &SearchResult::types, json::list(json::string()))
          .decoder();
  return decoder;
}

// Every envelope member is optional, so an error reply carrying only status and errors, or even an
// empty object, still decodes; data uses whatever decoder is passed in.
template <class T>
json::Decoder<Response<T>> response_decoder(json::Decoder<T> data) {
  return json::Record<Response<T>>("Response")
      .optional({"success"}, &Response<T>::success, json::boolean())
      .optional({"data"}, &Response<T>::data, std::move(data))
      .optional({"status"}, &Response<T>::status, json::u32())
      .optional({"errors"}, &Response<T>::errors, json::list(json::string()))
      .decoder();
}

const json::Decoder<ImagesResponse>& images_response_decoder() {
  // Serves single-game listings directly and is the element decoder of per-game listings.
  static const json::Decoder<ImagesResponse> decoder =
      response_decoder(json::list(image_decoder()));
  return decoder;
}

}  // namespace

// Each overload picks the table of its enumeration, so add_list in the URL builders gets an
// element's text by its type alone.
std::string_view value_text(GridStyle value) { return text_of(kGridStyles, value); }
std::string_view value_text(LogoStyle value) { return text_of(kLogoStyles, value); }
std::string_view value_text(MimeType value) { return text_of(kMimeTypes, value); }
std::string_view value_text(MimeTypeLogo value) { return text_of(kLogoMimeTypes, value); }
std::string_view value_text(MimeTypeIcon value) { return text_of(kIconMimeTypes, value); }

const json::Decoder<Image>& image_decoder() {
  // style and mime go through the untagged decoders above and author through the nested Author
  // record; notes is the only optional member.
  static const json::Decoder<Image> decoder =
      json::Record<Image>("Image")
          .required({"id"}, &Image::id, json::u32())
          .required({"score"}, &Image::score, json::u32())
          .required({"style"}, &Image::style, style_decoder())
          .required({"width"}, &Image::width, json::u32())
          .required({"height"}, &Image::height, json::u32())
          .required({"nsfw"}, &Image::nsfw, json::boolean())
          .required({"humor"}, &Image::humor, json::boolean())
          .optional({"notes"}, &Image::notes, json::string())
          .required({"mime"}, &Image::mime, mime_decoder())
          .required({"language"}, &Image::language, json::string())
          .required({"url"}, &Image::url, json::string())
          .required({"thumb"}, &Image::thumb, json::string())
          .required({"lock"}, &Image::lock, json::boolean())
          .required({"epilepsy"}, &Image::epilepsy, json::boolean())
          .required({"upvotes"}, &Image::upvotes, json::u32())
          .required({"downvotes"}, &Image::downvotes, json::u32())
          .required({"author"}, &Image::author, author_decoder())
          .decoder();
  return decoder;
}

std::expected<ImagesResponse, json::Error> decode_images_response(std::string_view body) {
  return json::decode(body, images_response_decoder());
}

std::expected<PerGameResponse, json::Error> decode_per_game_response(std::string_view body,
                                                                     std::size_t games) {
  // Not cached in a static because the length bound is the caller's games count; with games 2, at
  // most two inner envelopes are accepted.
  const json::Decoder<PerGameResponse> decoder =
      response_decoder(json::list(images_response_decoder(), games));
  return json::decode(body, decoder);
}

std::expected<SearchResponse, json::Error> decode_search_response(std::string_view body) {
  static const json::Decoder<SearchResponse> decoder =
      response_decoder(json::list(search_result_decoder()));
  return json::decode(body, decoder);
}

}  // namespace kelpo

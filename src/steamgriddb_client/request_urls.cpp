/*
 * Turns filter records into query strings and joins them onto the SteamGridDB listing and search
 * paths. Each builder collects "key=values" pairs in field order through add_list and add_flag,
 * then joins them with "&"; images_url visits the query's kind to pick the matching builder and
 * appends "?" only when the result is not empty. Enum texts come from the value_text overloads
 * here and in records, chosen by element type. The lookup arrays are indexed by enum or variant
 * position, so their order must follow the declarations.
 */
#include "steamgriddb_client/request_urls.h"

#include <fmt/format.h>

#include <array>

namespace kelpo {
namespace {

// Appends "key=v1,v2" for a present, non-empty list.
template <class E>
void add_list(std::vector<std::string>& pairs, std::string_view key,
              const std::optional<std::vector<E>>& values) {
  // An absent list and an empty one both add no pair, so the two give the same query.
  if (!values || values->empty()) return;
  std::string pair = fmt::format("{}=", key);
  for (std::size_t i = 0; i < values->size(); ++i) {
    if (i > 0) pair += ',';
    // The overload is chosen by E; e.g. styles {Blurred, NoLogo} becomes "styles=blurred,no_logo".
    pair += value_text((*values)[i]);
  }
  pairs.push_back(std::move(pair));
}

void add_flag(std::vector<std::string>& pairs, std::string_view key,
              const std::optional<FlagFilter>& value) {
  // A present Any still writes "nsfw=any"; only an absent flag is left out.
  if (value) pairs.push_back(fmt::format("{}={}", key, value_text(*value)));
}

std::string join_pairs(const std::vector<std::string>& pairs) {
  // Joining no pairs gives an empty string, which images_url treats as having no query.
  return fmt::format("{}", fmt::join(pairs, "&"));
}

// The common tail of all four records: types, nsfw, humor.
template <class Filters>
void add_tail(std::vector<std::string>& pairs, const Filters& filters) {
  add_list(pairs, "types", filters.types);
  add_flag(pairs, "nsfw", filters.nsfw);
  add_flag(pairs, "humor", filters.humor);
}

template <class Filters>
std::string query_string_of(const std::optional<Filters>& filters,
                            std::string (*build)(const Filters&)) {
  return filters ? build(*filters) : std::string();
}

}  // namespace

std::string_view value_text(GridDimension value) {
  // Texts in GridDimension's declaration order, with the enum value as the index.
  static constexpr std::array<std::string_view, 7> kTexts{
      "460x215", "920x430", "600x900", "342x482", "660x930", "512x512", "1024x1024"};
  return kTexts[static_cast<std::size_t>(value)];
}

std::string_view value_text(HeroDimension value) {
  static constexpr std::array<std::string_view, 3> kTexts{"1920x620", "3840x1240", "1600x650"};
  return kTexts[static_cast<std::size_t>(value)];
}

std::string_view value_text(AnimationFilter value) {
  return value == AnimationFilter::Static ? "static" : "animated";
}

std::string_view value_text(FlagFilter value) {
  switch (value) {
    case FlagFilter::True: return "true";
    case FlagFilter::False: return "false";
    case FlagFilter::Any: return "any";
  }
  // Reached only for a value outside the three enumerators, which is written as "any".
  return "any";
}

std::string grid_query_string(const GridFilters& filters) {
  std::vector<std::string> pairs;
  add_list(pairs, "styles", filters.styles);
  add_list(pairs, "dimensions", filters.dimensions);
  add_list(pairs, "mimes", filters.mimes);
  add_tail(pairs, filters);
  return join_pairs(pairs);
}

std::string hero_query_string(const HeroFilters& filters) {
  std::vector<std::string> pairs;
  add_list(pairs, "styles", filters.styles);
  add_list(pairs, "dimensions", filters.dimensions);
  add_list(pairs, "mimes", filters.mimes);
  add_tail(pairs, filters);
  return join_pairs(pairs);
}

std::string logo_query_string(const LogoFilters& filters) {
  std::vector<std::string> pairs;
  add_list(pairs, "styles", filters.styles);
  add_list(pairs, "mimes", filters.mimes);
  add_tail(pairs, filters);
  return join_pairs(pairs);
}

std::string icon_query_string(const IconFilters& filters) {
  std::vector<std::string> pairs;
  add_list(pairs, "styles", filters.styles);
  add_list(pairs, "mimes", filters.mimes);
  add_tail(pairs, filters);
  return join_pairs(pairs);
}

std::string_view path_segment(const ImageQuery& query) {
  static constexpr std::array<std::string_view, 4> kSegments{"grids", "heroes", "logos", "icons"};
  // variant::index follows the alternatives' order Grids, Heroes, Logos, Icons, which this array
  // mirrors.
  return kSegments[query.kind.index()];
}

std::string percent_encode(std::string_view term) {
  std::string out;
  out.reserve(term.size());
  // Iterating as unsigned char keeps bytes from 0x80 up positive, so each prints as exactly two
  // hex digits.
  for (unsigned char c : term) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      // E.g. a blank becomes %20 and a slash %2F, so a term cannot add path segments to the search
      // address.
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string search_url(std::string_view base_url, std::string_view term) {
  return fmt::format("{}/search/autocomplete/{}", base_url, percent_encode(term));
}

std::string images_url(std::string_view base_url, std::span<const std::uint64_t> game_ids,
                       const ImageQuery& query) {
  // Game ids 1 and 2 with Grids give "{base}/grids/game/1,2"; an empty span leaves the path ending
  // in "game/".
  std::string url = fmt::format("{}/{}/game/{}", base_url, path_segment(query),
                                fmt::join(game_ids, ","));
  const std::string filters = std::visit(
      [](const auto& kind) -> std::string {
        using Kind = std::decay_t<decltype(kind)>;
        // if constexpr compiles each branch only for its own kind, so every filter record reaches
        // the builder of its own type.
        if constexpr (std::is_same_v<Kind, ImageQuery::Grids>) {
          return query_string_of(kind.filters, &grid_query_string);
        } else if constexpr (std::is_same_v<Kind, ImageQuery::Heroes>) {
          return query_string_of(kind.filters, &hero_query_string);
        } else if constexpr (std::is_same_v<Kind, ImageQuery::Logos>) {
          return query_string_of(kind.filters, &logo_query_string);
        } else {
          return query_string_of(kind.filters, &icon_query_string);
        }
      },
      query.kind);
  // Grids with filters {nsfw: False} adds "?nsfw=false"; Grids without filters, or with every
  // field absent, adds nothing.
  if (!filters.empty()) url += fmt::format("?{}", filters);
  return url;
}

}  // namespace kelpo

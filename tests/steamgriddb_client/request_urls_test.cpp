/*
 * Checks the request addresses the SteamGridDB client builds from one fixed base. search_url turns
 * a term into a single percent-encoded path segment, and images_url turns game ids plus an
 * ImageQuery into a listing path with its filters as query parameters. Each expected path is
 * appended to the same base B.
 */
#include "steamgriddb_client/request_urls.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelpo {
namespace {

// No trailing slash, so each expected path begins with its own slash.
constexpr std::string_view B = "https://sgdb.test/api/v2";

TEST(RequestUrls, SearchTermIsOnePercentEncodedSegment) {
  // Letters, digits and ~ _ . - stay as they are, while the other bytes shown, including '%', '/',
  // '+' and space, become %XX with uppercase hex; for example é (bytes C3 A9) gives %C3%A9. The
  // four-byte string keeps its NUL, which comes out as %00. An empty term still leaves the
  // trailing slash.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "/search/autocomplete/abc"},
      {"Space Game: Part 2", "/search/autocomplete/Space%20Game%3A%20Part%202"},
      {"Caf\xC3\xA9", "/search/autocomplete/Caf%C3%A9"},
      {"50% off/a+b", "/search/autocomplete/50%25%20off%2Fa%2Bb"},
      {"a~b_c.d-e", "/search/autocomplete/a~b_c.d-e"},
      {"", "/search/autocomplete/"},
      {"?x=1&y#z", "/search/autocomplete/%3Fx%3D1%26y%23z"},
      {std::string("a\0b\n", 4), "/search/autocomplete/a%00b%0A"},
  };
  for (const auto& [term, path] : cases) {
    EXPECT_EQ(search_url(B, term), std::string(B) + path) << term;
  }
}

TEST(RequestUrls, ListingsWithTheirFilters) {
  struct Case {
    std::vector<std::uint64_t> ids;
    ImageQuery query;
    std::string path;
  };
  // Ids are joined by commas in the order given, duplicates kept. Filters follow in the order
  // styles, dimensions, mimes, types, nsfw, humor. An empty vector adds no parameter, but
  // FlagFilter::Any is still written as =any, and with no parameters there is no '?'. The largest
  // uint64 id prints in full.
  const Case cases[] = {
      {{1234}, {ImageQuery::Heroes{}}, "/heroes/game/1234"},
      {{12, 7, 12}, {ImageQuery::Grids{GridFilters{}}}, "/grids/game/12,7,12"},
      {{12, 34},
       {ImageQuery::Grids{GridFilters{.dimensions = std::vector{GridDimension::D920x430,
                                                                GridDimension::D460x215},
                                      .types = std::vector{AnimationFilter::Animated},
                                      .nsfw = FlagFilter::False}}},
       "/grids/game/12,34?dimensions=920x430,460x215&types=animated&nsfw=false"},
      {{5},
       {ImageQuery::Logos{LogoFilters{.mimes = std::vector{MimeTypeLogo::Png, MimeTypeLogo::Webp},
                                      .humor = FlagFilter::Any}}},
       "/logos/game/5?mimes=image/png,image/webp&humor=any"},
      {{5},
       {ImageQuery::Icons{IconFilters{.styles = std::vector<GridStyle>{}, .nsfw = FlagFilter::Any}}},
       "/icons/game/5?nsfw=any"},
      {{9}, {ImageQuery::Grids{GridFilters{.types = std::vector<AnimationFilter>{}}}}, "/grids/game/9"},
      {{18446744073709551615ull},
       {ImageQuery::Heroes{HeroFilters{
           .styles = std::vector{GridStyle::Alternate, GridStyle::NoLogo, GridStyle::NoLogo},
           .dimensions = std::vector{HeroDimension::D3840x1240},
           .mimes = std::vector{MimeType::Jpeg},
           .types = std::vector{AnimationFilter::Static, AnimationFilter::Animated},
           .nsfw = FlagFilter::True,
           .humor = FlagFilter::False}}},
       "/heroes/game/18446744073709551615?styles=alternate,no_logo,no_logo&dimensions=3840x1240&"
       "mimes=image/jpeg&types=static,animated&nsfw=true&humor=false"},
      {{3},
       {ImageQuery::Icons{IconFilters{.mimes = std::vector{MimeTypeIcon::Ico, MimeTypeIcon::Png},
                                      .types = std::vector{AnimationFilter::Static}}}},
       "/icons/game/3?mimes=image/vnd.microsoft.icon,image/png&types=static"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(images_url(B, c.ids, c.query), std::string(B) + c.path);
  }
}

}  // namespace
}  // namespace kelpo

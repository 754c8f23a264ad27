// The request addresses of the SteamGridDB API: the name search and the image
// listings of one or several games with their filter query strings.
//
// Pure text builders: they never fail and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "steamgriddb_client/records.h"

namespace kelpo {

enum class GridDimension { D460x215, D920x430, D600x900, D342x482, D660x930, D512x512, D1024x1024 };
enum class HeroDimension { D1920x620, D3840x1240, D1600x650 };
enum class AnimationFilter { Static, Animated };
enum class FlagFilter { True, False, Any };

std::string_view value_text(GridDimension value);
std::string_view value_text(HeroDimension value);
std::string_view value_text(AnimationFilter value);
std::string_view value_text(FlagFilter value);

// Filter records: an absent or empty field adds nothing to the query string.
// Fields are in the order of their pairs in the query string.
struct GridFilters {
  std::optional<std::vector<GridStyle>> styles{};
  std::optional<std::vector<GridDimension>> dimensions{};
  std::optional<std::vector<MimeType>> mimes{};
  std::optional<std::vector<AnimationFilter>> types{};
  std::optional<FlagFilter> nsfw{};
  std::optional<FlagFilter> humor{};
  bool operator==(const GridFilters&) const = default;
};

struct HeroFilters {
  std::optional<std::vector<GridStyle>> styles{};
  std::optional<std::vector<HeroDimension>> dimensions{};
  std::optional<std::vector<MimeType>> mimes{};
  std::optional<std::vector<AnimationFilter>> types{};
  std::optional<FlagFilter> nsfw{};
  std::optional<FlagFilter> humor{};
  bool operator==(const HeroFilters&) const = default;
};

struct LogoFilters {
  std::optional<std::vector<GridStyle>> styles{};
  std::optional<std::vector<MimeTypeLogo>> mimes{};
  std::optional<std::vector<AnimationFilter>> types{};
  std::optional<FlagFilter> nsfw{};
  std::optional<FlagFilter> humor{};
  bool operator==(const LogoFilters&) const = default;
};

struct IconFilters {
  std::optional<std::vector<GridStyle>> styles{};
  std::optional<std::vector<MimeTypeIcon>> mimes{};
  std::optional<std::vector<AnimationFilter>> types{};
  std::optional<FlagFilter> nsfw{};
  std::optional<FlagFilter> humor{};
  bool operator==(const IconFilters&) const = default;
};

// The kind of images a listing asks for, with its optional filters.
struct ImageQuery {
  struct Grids {
    std::optional<GridFilters> filters;
    bool operator==(const Grids&) const = default;
  };
  struct Heroes {
    std::optional<HeroFilters> filters;
    bool operator==(const Heroes&) const = default;
  };
  struct Logos {
    std::optional<LogoFilters> filters;
    bool operator==(const Logos&) const = default;
  };
  struct Icons {
    std::optional<IconFilters> filters;
    bool operator==(const Icons&) const = default;
  };
  std::variant<Grids, Heroes, Logos, Icons> kind;
  bool operator==(const ImageQuery&) const = default;
};

// "grids", "heroes", "logos" or "icons".
std::string_view path_segment(const ImageQuery& query);

// The pairs of the record's present fields joined with "&", e.g.
// "dimensions=920x430,460x215&types=animated&nsfw=false"; empty when none.
std::string grid_query_string(const GridFilters& filters);
std::string hero_query_string(const HeroFilters& filters);
std::string logo_query_string(const LogoFilters& filters);
std::string icon_query_string(const IconFilters& filters);

// `term` with every byte outside A-Z a-z 0-9 - . _ ~ written as %XX.
std::string percent_encode(std::string_view term);

// "{base}/search/autocomplete/{percent-encoded term}".
std::string search_url(std::string_view base_url, std::string_view term);

// "{base}/{segment}/game/{ids joined by ,}" and "?{query string}" when the
// query string is not empty. Ids keep their order and repeats.
std::string images_url(std::string_view base_url, std::span<const std::uint64_t> game_ids,
                       const ImageQuery& query);

}  // namespace kelpo

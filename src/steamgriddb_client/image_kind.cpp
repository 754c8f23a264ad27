/*
 * Maps each ImageKind to its fixed texts through one table indexed by the enum's value, and builds
 * from them the grid-folder file names, the check that recognises such names, and the fallback
 * addresses on Steam's content server. Every lookup goes through names_of, so a value outside the
 * table yields empty texts, a bare app-id stem and no store address rather than reading past the
 * array. The table's rows must stay in ImageKind's declaration order because the enum's value is
 * the row index.
 */
#include "steamgriddb_client/image_kind.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <variant>

#include <fmt/format.h>

namespace kelpo {
namespace {

struct KindNames {
  std::string_view display;  // shown to the user, and part of banned-image keys
  std::string_view variant;  // the kind's name without blanks
  std::string_view stem_suffix;  // after the app id
  std::string_view store_image;  // on Steam's content server; none for Icon
};

// In the order of ImageKind.
constexpr std::array<KindNames, 6> kNames{{
    {"Hero", "Hero", "_hero", "library_hero.jpg"},
    {"Grid", "Grid", "p", "library_600x900_2x.jpg"},
    {"Wide Grid", "WideGrid", "", "header.jpg"},
    {"Logo", "Logo", "_logo", "logo.png"},
    {"Big Picture", "BigPicture", "_bigpicture", "header.jpg"},
    {"Icon", "Icon", "-icon", ""},
}};

// Any index from 6 up gives null, which each caller turns into an empty text or a bare result.
const KindNames* names_of(ImageKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? &kNames[index] : nullptr;
}

}  // namespace

std::string_view display_name(ImageKind kind) {
  const KindNames* names = names_of(kind);
  return names ? names->display : "";
}

std::string_view variant_name(ImageKind kind) {
  const KindNames* names = names_of(kind);
  return names ? names->variant : "";
}

// With no table row the stem is the app id alone, the same stem WideGrid gets, e.g. "57".
std::string file_stem(ImageKind kind, std::uint32_t app_id) {
  const KindNames* names = names_of(kind);
  return fmt::format("{}{}", app_id, names ? names->stem_suffix : "");
}

// std::visit calls the operator for the variant's active alternative; each chain falls through to
// its last text, so MimeType::Webp yields webp.
std::string_view extension_of(const MimeTypes& mime) {
  struct Extension {
    std::string_view operator()(MimeType m) const {
      return m == MimeType::Png ? "png" : m == MimeType::Jpeg ? "jpg" : "webp";
    }
    std::string_view operator()(MimeTypeLogo m) const {
      return m == MimeTypeLogo::Png ? "png" : "webp";
    }
    std::string_view operator()(MimeTypeIcon m) const {
      return m == MimeTypeIcon::Png ? "png" : "ico";
    }
  };
  return std::visit(Extension{}, mime);
}

bool is_artwork_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  if (extension != "png" && extension != "jpg" && extension != "webp" && extension != "ico") return false;
  const std::string_view stem = name.substr(0, dot);
  const std::size_t digits = stem.find_first_not_of("0123456789");
  // digits is 0 when the stem starts with a non-digit ("abc.png"); an empty stem (".png") gives
  // npos, not 0, hence the separate empty check.
  if (digits == 0 || stem.empty()) return false;
  // An all-digit stem leaves an empty suffix, which matches WideGrid's row, so "57.jpg" passes;
  // "57_hero.png" yields "_hero". The extension is not tied to the kind, so "57-icon.jpg" also
  // passes.
  const std::string_view suffix = digits == std::string_view::npos ? "" : stem.substr(digits);
  return std::any_of(kNames.begin(), kNames.end(),
                     [&](const KindNames& names) { return names.stem_suffix == suffix; });
}

std::filesystem::path image_target_path(const std::filesystem::path& grid_folder, ImageKind kind,
                                        std::uint32_t app_id, const Image* image) {
  const std::string_view extension = image ? extension_of(image->mime) : "png";
  return grid_folder / fmt::format("{}.{}", file_stem(kind, app_id), extension);
}

std::string steam_cdn_artwork_url(std::string_view cdn_base, ImageKind kind,
                                  std::string_view steam_app_id, std::uint64_t store_asset_mtime) {
  const KindNames* names = names_of(kind);
  // Icon has an empty store image and an out-of-range kind has no row; both give an empty string
  // instead of an address.
  if (!names || names->store_image.empty()) return {};
  // With base B, Grid, app id "57" and mtime 100 this gives
  // "B/steam/apps/57/library_600x900_2x.jpg?t=100".
  return fmt::format("{}/steam/apps/{}/{}?t={}", cdn_base, steam_app_id, names->store_image,
                     store_asset_mtime);
}

std::string steam_cdn_icon_url(std::string_view cdn_base, std::string_view steam_app_id,
                               std::string_view clienticon) {
  return fmt::format("{}/steamcommunity/public/images/apps/{}/{}.ico", cdn_base, steam_app_id,
                     clienticon);
}

}  // namespace kelpo

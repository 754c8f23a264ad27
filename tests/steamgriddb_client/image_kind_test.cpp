/*
 * Checks the fixed order and names of the artwork kinds, the file names each kind gets under a
 * grid directory, and the Steam content-server addresses built for them. Every test is
 * table-driven: each row pairs a kind with the exact string a helper must return, so a change to
 * one naming rule shows up as one failing row.
 */
#include "steamgriddb_client/image_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace kelpo {
namespace {

// kAllImageKinds must list the six kinds in exactly this order; display names carry spaces,
// variant names do not.
TEST(ImageKind, SixKindsInOrderWithTheirNames) {
  struct Row {
    ImageKind kind;
    std::string_view display, variant;
  };
  const Row rows[] = {
      {ImageKind::Hero, "Hero", "Hero"},
      {ImageKind::Grid, "Grid", "Grid"},
      {ImageKind::WideGrid, "Wide Grid", "WideGrid"},
      {ImageKind::Logo, "Logo", "Logo"},
      {ImageKind::BigPicture, "Big Picture", "BigPicture"},
      {ImageKind::Icon, "Icon", "Icon"},
  };
  // The sizes are compared first so the index loop cannot read past either array.
  ASSERT_EQ(kAllImageKinds.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].display);
    EXPECT_EQ(kAllImageKinds[i], rows[i].kind);
    EXPECT_EQ(display_name(rows[i].kind), rows[i].display);
    EXPECT_EQ(variant_name(rows[i].kind), rows[i].variant);
  }
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {

TEST(ImageKind, FileStemsAndTargetPaths) {
  struct Row {
    ImageKind kind;
    std::uint32_t app_id;
    std::string stem;
  };
  // Grid adds "p", WideGrid is the bare id, Icon uses a hyphen and the others an underscore; the
  // largest u32 id shows the id is printed in full.
  const Row stems[] = {
      {ImageKind::Hero, 57, "57_hero"},          {ImageKind::Grid, 57, "57p"},
      {ImageKind::WideGrid, 57, "57"},           {ImageKind::Logo, 57, "57_logo"},
      {ImageKind::BigPicture, 57, "57_bigpicture"}, {ImageKind::Icon, 57, "57-icon"},
      {ImageKind::BigPicture, 4294967295u, "4294967295_bigpicture"}, {ImageKind::Grid, 5, "5p"},
      {ImageKind::WideGrid, 0, "0"},
  };
  for (const Row& row : stems) EXPECT_EQ(file_stem(row.kind, row.app_id), row.stem);

  const std::filesystem::path grid = std::filesystem::path("steam") / "grid";
  // One Image is reused across rows; only rows with a mime set it, and rows without one pass a
  // null pointer instead.
  Image image;
  struct Target {
    ImageKind kind;
    std::optional<MimeTypes> mime;  // none: the Steam fallback
    std::string name;
  };
  // The logo and icon mime variants give the same extension as the general ones, and with no image
  // the extension falls back to png, as "7_hero.png" shows.
  const Target targets[] = {
      {ImageKind::Grid, MimeType::Jpeg, "7p.jpg"},
      {ImageKind::Logo, MimeType::Webp, "7_logo.webp"},
      {ImageKind::Logo, MimeTypeLogo::Webp, "7_logo.webp"},
      {ImageKind::Icon, MimeType::Png, "7-icon.png"},
      {ImageKind::Icon, MimeTypeIcon::Png, "7-icon.png"},
      {ImageKind::Icon, MimeTypeIcon::Ico, "7-icon.ico"},
      {ImageKind::WideGrid, MimeType::Png, "7.png"},
      {ImageKind::Hero, std::nullopt, "7_hero.png"},
      {ImageKind::Icon, std::nullopt, "7-icon.png"},
  };
  for (const Target& target : targets) {
    if (target.mime) image.mime = *target.mime;
    EXPECT_EQ(image_target_path(grid, target.kind, 7, target.mime ? &image : nullptr),
              grid / target.name);
  }
}

TEST(ImageKind, SteamContentServerAddresses) {
  const std::string cdn = "https://cdn.test";
  // The timestamp goes into the t query parameter unchanged, up to the largest u64.
  EXPECT_EQ(steam_cdn_artwork_url(cdn, ImageKind::Hero, "620", 42),
            "https://cdn.test/steam/apps/620/library_hero.jpg?t=42");
  EXPECT_EQ(steam_cdn_artwork_url(cdn, ImageKind::Grid, "620", 42),
            "https://cdn.test/steam/apps/620/library_600x900_2x.jpg?t=42");
  EXPECT_EQ(steam_cdn_artwork_url(cdn, ImageKind::WideGrid, "620", 18446744073709551615ull),
            "https://cdn.test/steam/apps/620/header.jpg?t=18446744073709551615");
  // Big Picture uses the same header.jpg address as Wide Grid.
  EXPECT_EQ(steam_cdn_artwork_url(cdn, ImageKind::BigPicture, "620", 18446744073709551615ull),
            steam_cdn_artwork_url(cdn, ImageKind::WideGrid, "620", 18446744073709551615ull));
  EXPECT_EQ(steam_cdn_artwork_url(cdn, ImageKind::Logo, "620", 0),
            "https://cdn.test/steam/apps/620/logo.png?t=0");
  // Icons have no artwork address and give an empty string; their address comes from
  // steam_cdn_icon_url, which appends the hash and .ico.
  EXPECT_EQ(steam_cdn_artwork_url(cdn, ImageKind::Icon, "620", 42), "");
  EXPECT_EQ(steam_cdn_icon_url(cdn, "620", "0a1b2c"),
            "https://cdn.test/steamcommunity/public/images/apps/620/0a1b2c.ico");
}

}  // namespace
}  // namespace kelpo

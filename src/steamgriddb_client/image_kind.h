// ImageKind: the six kinds of artwork Steam shows for a game.
//
// Steam finds each kind by a fixed file name in a user's grid folder; the
// artwork downloader, the Images page and the core's banned-image list all
// name kinds through this type, so the texts here must agree byte for byte
// with what those places write. The display name forms the second half of a
// banned-image key ("42-Wide Grid"). Each kind also has a file stem (the
// name Steam looks for, without extension), an extension taken from the
// downloaded image's file type, and, for the fallback to Steam's own artwork,
// the name of its store image on Steam's content server.
//
// Everything here is a pure function of its arguments; call it from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "steamgriddb_client/records.h"

namespace kelpo {

// Declared in the order the artwork pages and downloads walk the kinds.
enum class ImageKind { Hero, Grid, WideGrid, Logo, BigPicture, Icon };

// Every kind, in declared order.
inline constexpr std::array<ImageKind, 6> kAllImageKinds = {
    ImageKind::Hero, ImageKind::Grid,       ImageKind::WideGrid,
    ImageKind::Logo, ImageKind::BigPicture, ImageKind::Icon,
};

// The name shown to the user and used in banned-image keys: "Hero", "Grid",
// "Wide Grid", "Logo", "Big Picture", "Icon". Two of them hold a blank.
std::string_view display_name(ImageKind kind);

// The variant's own identifier, without blanks: "Hero", "Grid", "WideGrid",
// "Logo", "BigPicture", "Icon" (the progress line of a download shows it).
std::string_view variant_name(ImageKind kind);

// The file name Steam expects, without extension, for app id 57: "57_hero",
// "57p", "57" (WideGrid), "57_logo", "57_bigpicture", "57-icon".
std::string file_stem(ImageKind kind, std::uint32_t app_id);

// The extension an image of this file type is saved with: png, jpg, webp or ico.
std::string_view extension_of(const MimeTypes& mime);

// True for a name that image_target_path gives: "{stem}.{ext}" for any kind,
// app id and extension above ("57_hero.png", "57p.webp", "57-icon.ico").
bool is_artwork_file_name(std::string_view name);

// grid_folder / "{stem}.{ext}": the extension from the image's mime type, or
// png when there is no image (the file then comes from Steam's content
// server, whatever that server's format). Creates nothing.
std::filesystem::path image_target_path(const std::filesystem::path& grid_folder, ImageKind kind,
                                        std::uint32_t app_id, const Image* image);

// "{cdn_base}/steam/apps/{steam_app_id}/{store image}?t={store_asset_mtime}",
// the store image being library_hero.jpg, library_600x900_2x.jpg, header.jpg
// (WideGrid and BigPicture alike) or logo.png; empty for Icon, which uses
// steam_cdn_icon_url. The app id is used as given, unescaped.
std::string steam_cdn_artwork_url(std::string_view cdn_base, ImageKind kind,
                                  std::string_view steam_app_id, std::uint64_t store_asset_mtime);

// "{cdn_base}/steamcommunity/public/images/apps/{steam_app_id}/{clienticon}.ico".
std::string steam_cdn_icon_url(std::string_view cdn_base, std::string_view steam_app_id,
                               std::string_view clienticon);

}  // namespace kelpo

// ImageKind: the six kinds of artwork Steam shows for a game.
//
// Steam finds each kind by a fixed file name in a user's grid folder; the
// artwork downloader, the Images page and the core's banned-image list all
// name kinds through this type, so the texts here must agree byte for byte
// with what those places write. The display name forms the second half of a
// banned-image key ("42-Wide Grid"). The rest of the artwork-side operations
// of a kind (file stems, target paths, Steam store addresses) join this file
// with the artwork download.
//
// Everything here is a pure function of its arguments; call it from any thread.
#pragma once

#include <array>
#include <string_view>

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

}  // namespace kelpo

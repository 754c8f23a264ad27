// Still pictures for every path that reads one: a file of its own or a PNG
// inside an icon. PNG goes through libspng (png.h), JPEG through
// libjpeg-turbo (jpeg.h), BMP through stb_image. Each decode reserves what it
// will hold from the caller's PictureBudget before it allocates, after the
// size its header announces has passed pictures/limits.h.
//
// Pure functions of their arguments (the budget aside); call them from any
// thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/budget.h"
#include "pictures/decode.h"

namespace kelpo {

// What a decode keeps of the pixels it decodes.
enum class KeepPixels {
  Frame,   // the whole RGBA frame
  Scaled,  // the frame scaled down to a width (as downscale_to_width does),
           // row by row where the decoder hands rows out in order
  None,    // nothing: every row is decoded and thrown away (a picture check)
};

// The picture as one RGBA frame; with KeepPixels::Scaled, at most
// `max_width` pixels wide (0: as it is); with KeepPixels::None, a frame with
// its size and no pixels. `held` receives the part of the reservation that
// covers the returned frame, so the caller can keep it counted for as long
// as it holds the frame. Fails with a reason when the data is damaged, the
// picture passes the limits or the budget has no room for it. `watch`
// be null) ends the decode with kLoadEndedReason (load_ended.h): a PNG or
// JPEG at its next row or scan, a BMP before or after its decoder's one call.
std::expected<RgbaFrame, std::string> decode_still_picture(std::span<const std::uint8_t> bytes,
                                                           PictureBudget& budget, KeepPixels keep,
                                                           PictureBudget::Lease& held, int max_width,
                                                           const LoadWatch& watch);

}  // namespace kelpo

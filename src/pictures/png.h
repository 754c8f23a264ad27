// PNG decoding through libspng, row by row straight into 8-bit RGBA: a 16-bit
// or interlaced picture holds no more than its RGBA frame and a few rows of
// working memory. libspng's own limits (sides, ancillary chunk sizes and
// their cache) are set before it reads a chunk, and what it holds is
// reserved from the budget first.
//
// Pure function (the budget aside); call it from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/still.h"

namespace kelpo {

// True when the bytes start with the PNG signature.
bool looks_like_png(std::span<const std::uint8_t> bytes);

// The PNG as one RGBA frame (see decode_still_picture). Fails with "the PNG
// data is damaged: {libspng's reason}" or a limit's reason, and with
// kLoadEndedReason when `watch` ends: it is looked at
// before each row (each row of each pass, for an interlaced picture).
std::expected<RgbaFrame, std::string> decode_png(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                 KeepPixels keep, PictureBudget::Lease& held, int max_width,
                                                 const LoadWatch& watch);

}  // namespace kelpo

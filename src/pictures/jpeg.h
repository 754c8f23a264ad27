// JPEG decoding through libjpeg-turbo, scanline by scanline straight into
// 8-bit RGBA (CMYK pictures through one row of their own). Before any pixel
// is decoded the header's size must pass pictures/limits.h and everything
// the decoder will hold (the frame, a progressive picture's coefficients,
// its working rows) is reserved from the budget; libjpeg's allocations are
// counted against that reservation as they happen, and a progressive
// picture may hold at most kMaxJpegScans scans.
//
// Pure function (the budget aside); call it from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/still.h"

namespace kelpo {

// Scans of one picture. An encoder's progressive JPEG has about ten; each
// scan is a pass over the whole picture, so a file of thousands of tiny
// scans would cost minutes (libjpeg-turbo's own advice for untrusted files).
inline constexpr int kMaxJpegScans = 100;

// The JPEG as one RGBA frame (see decode_still_picture). Fails with "the
// JPEG data is damaged: {libjpeg's reason}" or a limit's reason, and with
// kLoadEndedReason when `watch` ends: libjpeg's
// progress monitor looks at it for every row of coefficients it reads (in
// every scan) and every scanline it hands out.
std::expected<RgbaFrame, std::string> decode_jpeg(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                  KeepPixels keep, PictureBudget::Lease& held, int max_width,
                                                  const LoadWatch& watch);

}  // namespace kelpo

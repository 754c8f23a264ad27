// Still pictures through stb_image (PNG, JPEG, BMP), for every path that
// reads one: a file of its own or a PNG inside an icon. The size the header
// announces is checked against pictures/limits.h before a pixel is decoded,
// and inputs that would make stb_image itself misbehave are mended or
// refused first.
//
// Pure function; call it from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/decode.h"

namespace kelpo {

// The picture as one RGBA frame. Fails with a reason when the data is
// damaged or the picture passes the limits.
std::expected<RgbaFrame, std::string> decode_still_picture(std::span<const std::uint8_t> bytes);

}  // namespace kelpo

// GIF decoding one frame at a time. stb_image's own animated loader grows one
// buffer holding every frame at full canvas size and copies it on each frame,
// so a small file with many frames costs gigabytes and minutes; here each
// frame is taken from a DecodeBudget before it is kept, and stb's working
// canvases are allocated once.
//
// Pure function; call it from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/decode.h"

namespace kelpo {

// Every frame of the GIF in order, each the size of the canvas with the
// frames before it composed in, with its delay (0 for a single frame).
// Fails with a reason when the data is damaged before the first frame or
// when the frames pass the limits of pictures/limits.h.
std::expected<DecodedPicture, std::string> decode_gif(std::span<const std::uint8_t> bytes);

}  // namespace kelpo

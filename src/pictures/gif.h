// GIF decoding one frame at a time. stb_image's own animated loader grows one
// buffer holding every frame at full canvas size and copies it on each frame,
// so a small file with many frames costs gigabytes and minutes; here each
// frame is taken from a DecodeBudget before it is kept, and stb's working
// canvases are allocated once. stb keeps three canvases of the logical
// screen's size (its output and background at 4 bytes a pixel, its history
// at 1): 9 bytes a pixel however small the frames are. They, the frames
// Kelpo keeps (whole or scaled) and the ones it needs for "restore to
// previous" are reserved from the budget before the first frame is decoded.
//
// Pure function; call it from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/animation_frames.h"
#include "pictures/decode.h"
#include "pictures/still.h"

namespace kelpo {

// Every frame of the GIF in order, each the size of the canvas with the
// frames before it composed in, with its delay (0 for a single frame).
// Fails with a reason when the data is damaged before the first frame or
// when the frames pass the limits of pictures/limits.h. `keep` says what is
// kept of each frame (animation_frames.h): with KeepPixels::None every frame
// is decoded and none is returned (the result holds no frame); with
// KeepPixels::Scaled each is scaled as it is decoded, and a cut animation
// decodes its first frame only. `held` receives the reservation of the returned frames.
// `watch` ends the decode with kLoadEndedReason (load_ended.h)
// between frames, and inside a frame within its next few bytes of data.
// Codes past a frame's last pixel are never read: the time a decode takes
// follows the pixels drawn and the data that draws them.
std::expected<DecodedPicture, std::string> decode_gif(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                      const AnimationKeep& keep, PictureBudget::Lease& held,
                                                      const LoadWatch& watch);

}  // namespace kelpo

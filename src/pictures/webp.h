// WebP decoding, still and animated, through libwebp. Before any pixel is
// decoded, what libwebp will hold is read from the headers (webp_cost.h) and
// reserved from the caller's PictureBudget together with the frames kept:
// for a still picture, its frame and the decoder's own memory; for an
// animation, the two canvases of libwebp's animation decoder, the largest
// any one frame's decode holds (frames are decoded one at a time), and every
// frame kept. A picture whose prefix-code tables pass
// kMaxWebpCodeTableBytes is refused before decoding.
//
// Pure function of its arguments (the budget aside); call it from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/animation_frames.h"
#include "pictures/budget.h"
#include "pictures/decode.h"
#include "pictures/still.h"

namespace kelpo {

// Every frame of the WebP in order, each the size of the canvas with the
// frames before it composed in, with its delay (0 for a still picture).
// `keep` says what is kept of each frame (animation_frames.h): with
// KeepPixels::None every frame is decoded and none is returned (the result
// holds no frame); with KeepPixels::Scaled an animation's frames are scaled
// as they are decoded (a cut one decodes its first frame only), while a
// still picture is returned whole, for the caller to scale. `held` receives the reservation of the returned frames.
// Fails with a reason when the data is damaged before the first frame, when
// the picture passes the limits of pictures/limits.h or the budget, and with
// kLoadEndedReason (load_ended.h) when `watch` ends
// before the picture or between two frames.
std::expected<DecodedPicture, std::string> decode_webp(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                       const AnimationKeep& keep, PictureBudget::Lease& held,
                                                       const LoadWatch& watch);

}  // namespace kelpo

// What the decoder of an animation (GIF, animated WebP) keeps of the canvases
// it composes one at a time: every canvas whole, every canvas scaled down as
// it arrives, or none (a check). Scaling each canvas as it comes means the
// full-size frames of an animation are never held together: a thumbnail of a
// long animation holds its thumbnails and the decoder's working canvases.
// An animation whose scaled frames would pass a share keeps its first frame
// only, and the decoder stops there: the share is decided from the frame
// count the headers announce, before any frame is decoded, so the frames
// that would be dropped are never decoded, held or scaled.
//
// One per decode, used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pictures/decode.h"
#include "pictures/still.h"

namespace kelpo {

struct AnimationKeep {
  KeepPixels pixels = KeepPixels::Frame;
  // KeepPixels::Scaled: the width frames are scaled down to (0: as they are).
  int max_width = 0;
  // KeepPixels::Scaled: the most the scaled frames may take together; past
  // it the first frame is kept alone.
  std::size_t most_bytes = SIZE_MAX;
};

class AnimationFrames {
 public:
  // For an animation of `frames` canvases of width x height (both positive).
  AnimationFrames(const AnimationKeep& keep, int width, int height, std::size_t frames);

  // The most the frames kept will hold, the scaler's working row included:
  // what the decode reserves for them before its first frame.
  std::size_t bytes_to_reserve() const;

  // False once the decoder may stop: a cut animation holds its first frame.
  // A check (KeepPixels::None) decodes every frame.
  bool wants_more() const { return !(cut_ && !picture_.frames.empty()); }

  // The next composed canvas (width x height x 4 bytes of RGBA) and how long
  // it shows.
  void add(const std::uint8_t* canvas, int delay_ms);

  // With KeepPixels::Frame, the pixels of the `index`th canvas added, for
  // a decoder that composes from an earlier one.
  std::uint8_t* frame_pixels(std::size_t index) { return picture_.frames[index].pixels.data(); }

  // What the frames kept hold, once every canvas was added.
  std::size_t bytes_kept() const { return bytes_kept_; }

  // The frames kept (a single frame's delay is 0).
  DecodedPicture take();

 private:
  AnimationKeep keep_;
  int width_, height_;
  std::size_t frames_;
  bool cut_ = false;
  std::size_t bytes_kept_ = 0;
  DecodedPicture picture_;
};

}  // namespace kelpo

/*
 * Keeps an animation's composed canvases whole, scaled one at a time, or not at all. The
 * constructor decides from the announced frame count whether scaled frames would pass most_bytes.
 * If so, only the first frame is kept, and wants_more tells the decoder to stop.
 */
#include "pictures/animation_frames.h"

#include "pictures/row_scaler.h"

namespace kelpo {

AnimationFrames::AnimationFrames(const AnimationKeep& keep, int width, int height, std::size_t frames)
    : keep_(keep), width_(width), height_(height), frames_(frames) {
  if (keep_.pixels != KeepPixels::Scaled) return;
  const std::size_t frame = RowScaler::frame_bytes(width_, height_, keep_.max_width);
  // Dividing avoids multiplying frames by frame size. With 100 frames of 10000 bytes and
  // most_bytes 500000, 500000 / 10000 = 50 < 100, so the animation is cut.
  cut_ = frames_ > 1 && frame > 0 && frames_ > keep_.most_bytes / frame;
}

std::size_t AnimationFrames::bytes_to_reserve() const {
  switch (keep_.pixels) {
    case KeepPixels::None:
      return 0;
    case KeepPixels::Frame:
      return frames_ * static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4;
    case KeepPixels::Scaled:
      break;
  }
  // One scaler at a time holds its working row beside the frames made.
  const std::size_t frame = RowScaler::frame_bytes(width_, height_, keep_.max_width);
  // The scaler's own working memory is what it holds beyond the finished frame.
  const std::size_t working = RowScaler::bytes_held(width_, height_, keep_.max_width) - frame;
  // Continuing the cut example, this reserves one 10000-byte frame plus the working row, not 100
  // frames.
  return (cut_ ? 1 : frames_) * frame + working;
}

void AnimationFrames::add(const std::uint8_t* canvas, int delay_ms) {
  if (keep_.pixels == KeepPixels::None || !wants_more()) return;
  RgbaFrame frame;
  if (keep_.pixels == KeepPixels::Frame) {
    frame.width = width_;
    frame.height = height_;
    frame.pixels.assign(canvas, canvas + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
  } else {
    // A fresh scaler per canvas, fed every row top to bottom, so only one working row exists at a
    // time.
    RowScaler scaler(width_, height_, keep_.max_width);
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y) scaler.add_row(canvas + static_cast<std::size_t>(y) * row_bytes);
    frame = scaler.take();
  }
  frame.delay_ms = delay_ms;
  bytes_kept_ += frame.pixels.size();
  picture_.frames.push_back(std::move(frame));
}

DecodedPicture AnimationFrames::take() {
  // A single kept frame, whether the picture is still or a cut animation, gets delay 0.
  if (picture_.frames.size() == 1) picture_.frames.front().delay_ms = 0;
  return std::move(picture_);
}

}  // namespace kelpo

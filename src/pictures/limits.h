// The limits every picture decoder keeps, in one place so that each format
// (and any decoder added later) refuses the same pictures. A picture file is
// small but its pixels need not be: a 2 KB GIF can announce a 2048x2048
// canvas with hundreds of frames. Each decoder asks before it allocates a
// frame, so a picture past the limits fails with a clear reason and never
// takes more than the limits' worth of memory.
//
// Pure functions; DecodeBudget is one decode's own counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace kelpo {

// Pictures larger than this on either side are refused.
inline constexpr int kMaxPictureSide = 16384;
// All frames of one picture together, as 8-bit RGBA. The largest artwork
// SteamGridDB serves (a 3840x1240 hero) takes 19 MB; an animated grid of
// 600x900 fits 100 frames.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{256} << 20;
// Frames of one animation; past this an animation costs time even when its
// frames are tiny.
inline constexpr int kMaxPictureFrames = 1000;

// The largest picture file read from disk; SteamGridDB's largest artwork is
// well below it.
inline constexpr std::uintmax_t kMaxPictureFileBytes = std::uintmax_t{64} << 20;

// True when width x height is a size any decoder may allocate: both sides
// positive, none above kMaxPictureSide, one RGBA frame within kMaxDecodedBytes.
bool picture_size_ok(int width, int height);

// Counts the frames one decode has produced so far.
class DecodeBudget {
 public:
  // Takes one more RGBA frame of width x height from the budget. Fails with
  // a reason ("the picture is too large: ...") when the frame would pass the
  // side, byte or frame limit; the budget is then unchanged.
  std::expected<void, std::string> take_frame(int width, int height);

  std::size_t bytes() const { return bytes_; }
  int frames() const { return frames_; }

 private:
  std::size_t bytes_ = 0;
  int frames_ = 0;
};

}  // namespace kelpo

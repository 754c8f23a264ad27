/*
 * Checks picture sizes against the shared limits and counts one decode's frames and their RGBA
 * bytes; take_frame tests the size, then the frame count, then the total bytes, and records the
 * frame only when all three pass.
 */
#include "pictures/limits.h"

#include <fmt/format.h>

namespace kelpo {
namespace {

std::size_t frame_bytes(int width, int height) {
  // Each side is widened before the multiply: 16384x16384x4 is 1 GiB, past the range of int.
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

}  // namespace

bool picture_size_ok(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         frame_bytes(width, height) <= kMaxDecodedBytes;
}

std::expected<void, std::string> DecodeBudget::take_frame(int width, int height) {
  if (!picture_size_ok(width, height)) {
    return std::unexpected(fmt::format("the picture is too large: {}x{} pixels", width, height));
  }
  if (frames_ >= kMaxPictureFrames) {
    return std::unexpected(fmt::format("the picture is too large: more than {} frames", kMaxPictureFrames));
  }
  const std::size_t size = frame_bytes(width, height);
  // The limit is compared as a subtraction so the sum cannot overflow; bytes_ never passes
  // kMaxDecodedBytes, so the subtraction cannot wrap.
  if (size > kMaxDecodedBytes - bytes_) {
    return std::unexpected(fmt::format("the picture is too large: its frames need more than {} MB",
                                       kMaxDecodedBytes >> 20));
  }
  bytes_ += size;
  ++frames_;
  return {};
}

}  // namespace kelpo

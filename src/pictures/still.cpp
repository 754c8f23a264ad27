#include "pictures/still.h"

#include <stb/stb_image.h>

#include <climits>

#include "pictures/jpeg.h"
#include "pictures/limits.h"
#include "pictures/png.h"

namespace kelpo {
namespace {

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// A BMP through stb_image, the one still format without a reference decoder
// here. stb holds the file's rows converted to RGBA (its output) while Kelpo
// copies them into the frame.
std::expected<RgbaFrame, std::string> decode_bmp(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                 KeepPixels keep, PictureBudget::Lease& held) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("the picture is too large");
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    return std::unexpected("the picture is damaged");
  }
  DecodeBudget limits;
  if (auto taken = limits.take_frame(width, height); !taken) return std::unexpected(taken.error());
  const std::size_t frame_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  auto lease = budget.reserve(2 * frame_bytes + (std::size_t{1} << 20));
  if (!lease) return std::unexpected(std::move(lease.error()));
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (!pixels) return std::unexpected("the picture is damaged");
  RgbaFrame frame;
  frame.width = width;
  frame.height = height;
  if (keep == KeepPixels::Frame) frame.pixels.assign(pixels, pixels + frame_bytes);
  stbi_image_free(pixels);
  lease->shrink_to(keep == KeepPixels::Frame ? frame_bytes : 0);
  held = std::move(*lease);
  return frame;
}

}  // namespace

std::expected<RgbaFrame, std::string> decode_still_picture(std::span<const std::uint8_t> bytes,
                                                           PictureBudget& budget, KeepPixels keep,
                                                           PictureBudget::Lease& held, int max_width) {
  if (looks_like_png(bytes)) return decode_png(bytes, budget, keep, held, max_width);
  if (looks_like_jpeg(bytes)) return decode_jpeg(bytes, budget, keep, held, max_width);
  // Scaled by the caller, with the full frame held until then.
  return decode_bmp(bytes, budget, keep == KeepPixels::Scaled ? KeepPixels::Frame : keep, held);
}

}  // namespace kelpo

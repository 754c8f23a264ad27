#include "pictures/still.h"

#include <stb/stb_image.h>

#include <climits>
#include <memory>

#include "pictures/bmp_rows.h"
#include "pictures/jpeg.h"
#include "pictures/limits.h"
#include "pictures/load_ended.h"
#include "pictures/png.h"
#include "pictures/row_scaler.h"

namespace kelpo {
namespace {

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// A BMP through stb_image, the one still format without a reference decoder
// here. stb hands out the whole picture converted to RGBA at once; Kelpo
// copies it into the frame, or scales it from stb's output, so a thumbnail
// never costs a second full-size copy. stb decodes the whole picture in one
// call: a load ended meanwhile is seen before and after it.
std::expected<RgbaFrame, std::string> decode_bmp(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                 KeepPixels keep, PictureBudget::Lease& held, int max_width,
                                                 const LoadWatch& watch) {
  if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("the picture is too large");
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    return std::unexpected("the picture is damaged");
  }
  // A BMP whose rows are stored from the top announces a negative height;
  // stb reports it as it is stored, and decodes it with its rows put from
  // the top, as for a bottom-up file.
  if (height < 0) {
    if (height == INT_MIN) return std::unexpected("the picture is damaged");
    height = -height;
  }
  DecodeBudget limits;
  if (auto taken = limits.take_frame(width, height); !taken) return std::unexpected(taken.error());
  if (auto rows = walk_bmp_rows(bytes); !rows) return std::unexpected(std::move(rows.error()));
  const std::size_t frame_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  const std::size_t kept_bytes = keep == KeepPixels::Frame    ? frame_bytes
                                 : keep == KeepPixels::Scaled ? RowScaler::bytes_held(width, height, max_width)
                                                              : 0;
  auto lease = budget.reserve(frame_bytes + kept_bytes + (std::size_t{1} << 20), watch);
  if (!lease) return std::unexpected(std::move(lease.error()));
  if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
  int loaded_width = 0, loaded_height = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &loaded_width, &loaded_height, &channels, 4);
  if (!pixels) return std::unexpected("the picture is damaged");
  const std::unique_ptr<stbi_uc, StbFree> owned(pixels);
  // The frame was reserved for the size the header gave.
  if (loaded_width != width || loaded_height != height) return std::unexpected("the picture is damaged");
  if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
  RgbaFrame frame;
  frame.width = width;
  frame.height = height;
  if (keep == KeepPixels::Frame) {
    frame.pixels.assign(pixels, pixels + frame_bytes);
  } else if (keep == KeepPixels::Scaled) {
    RowScaler scaler(width, height, max_width);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) scaler.add_row(pixels + static_cast<std::size_t>(y) * row_bytes);
    frame = scaler.take();
  }
  lease->shrink_to(kept_bytes);
  held = std::move(*lease);
  return frame;
}

}  // namespace

std::expected<RgbaFrame, std::string> decode_still_picture(std::span<const std::uint8_t> bytes,
                                                           PictureBudget& budget, KeepPixels keep,
                                                           PictureBudget::Lease& held, int max_width,
                                                           const LoadWatch& watch) {
  if (looks_like_png(bytes)) return decode_png(bytes, budget, keep, held, max_width, watch);
  if (looks_like_jpeg(bytes)) return decode_jpeg(bytes, budget, keep, held, max_width, watch);
  return decode_bmp(bytes, budget, keep, held, max_width, watch);
}

}  // namespace kelpo

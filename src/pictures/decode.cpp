#include "pictures/decode.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <cstring>

#include "pictures/gif.h"
#include "pictures/ico.h"
#include "pictures/load_ended.h"
#include "pictures/row_scaler.h"
#include "pictures/still.h"
#include "pictures/svg.h"

namespace kelpo {
namespace {

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

// libwebp decodes a still picture straight into the frame; a lossless one
// first into a buffer of its own of the same size. The animation decoder
// keeps two canvases (the current one and the one disposed to) and decodes
// each frame through such a buffer. All of it is reserved first, with the
// frames kept.
std::expected<DecodedPicture, std::string> decode_webp(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                       KeepPixels keep, PictureBudget::Lease& held) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
      !picture_size_ok(features.width, features.height)) {
    return std::unexpected("the WebP data is damaged or too large");
  }
  DecodedPicture picture;
  DecodeBudget limits;
  if (!features.has_animation) {
    if (auto taken = limits.take_frame(features.width, features.height); !taken) {
      return std::unexpected(taken.error());
    }
    const std::size_t frame_bytes = static_cast<std::size_t>(features.width) * features.height * 4;
    auto lease = budget.reserve(2 * frame_bytes + (std::size_t{1} << 20));
    if (!lease) return std::unexpected(std::move(lease.error()));
    RgbaFrame frame;
    frame.width = features.width;
    frame.height = features.height;
    frame.pixels.resize(frame_bytes);
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), frame.pixels.data(), frame.pixels.size(),
                            frame.width * 4)) {
      return std::unexpected("the WebP data is damaged");
    }
    if (keep == KeepPixels::None) return picture;
    picture.frames.push_back(std::move(frame));
    lease->shrink_to(frame_bytes);
    held = std::move(*lease);
    return picture;
  }
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return std::unexpected("the animated WebP data is damaged");
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> owned(decoder);
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder, &info)) return std::unexpected("the animated WebP data is damaged");
  // The container announces the frames; a file past the limits is refused
  // before any frame is decoded.
  DecodeBudget announced;
  for (std::uint32_t i = 0; i < info.frame_count; ++i) {
    auto taken = announced.take_frame(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height));
    if (!taken) return std::unexpected(taken.error());
  }
  const std::size_t canvas = std::size_t{info.canvas_width} * info.canvas_height * 4;
  const std::size_t kept_bytes = keep == KeepPixels::Frame ? canvas * info.frame_count : 0;
  // A check refuses what showing the picture could never reserve.
  const std::size_t shown_bytes = 3 * canvas + canvas * info.frame_count + (std::size_t{1} << 20);
  if (shown_bytes > budget.capacity()) return std::unexpected(budget.reserve(shown_bytes).error());
  auto lease = budget.reserve(3 * canvas + kept_bytes + (std::size_t{1} << 20));
  if (!lease) return std::unexpected(std::move(lease.error()));
  int previous_ms = 0;
  std::size_t decoded = 0;
  // The decoder hands out one canvas at a time; each is taken from the
  // limits before it is kept, and no more are kept than were reserved.
  while (decoded < info.frame_count && WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    const int width = static_cast<int>(info.canvas_width), height = static_cast<int>(info.canvas_height);
    if (auto taken = limits.take_frame(width, height); !taken) return std::unexpected(taken.error());
    if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
    ++decoded;
    if (keep == KeepPixels::None) continue;
    RgbaFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(pixels, pixels + canvas);
    frame.delay_ms = timestamp - previous_ms;
    previous_ms = timestamp;
    picture.frames.push_back(std::move(frame));
  }
  if (decoded == 0) return std::unexpected("the animated WebP data is damaged");
  lease->shrink_to(kept_bytes);
  held = std::move(*lease);
  return picture;
}

std::expected<DecodedPicture, std::string> one_frame(std::expected<RgbaFrame, std::string> frame) {
  if (!frame) return std::unexpected(std::move(frame.error()));
  DecodedPicture picture;
  if (!frame->pixels.empty()) picture.frames.push_back(std::move(*frame));
  return picture;
}

// Every raster format; `held` receives the reservation of the frames
// returned (none with KeepPixels::None). With KeepPixels::Scaled, PNG and
// JPEG are scaled to `max_width` as their rows arrive, and BMP from its
// decoder's output; the other formats return their full frames, for the
// caller to scale. `cancel` (may be null) ends the decode (load_ended.h).
std::expected<DecodedPicture, std::string> decode_raster(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                         KeepPixels keep, PictureBudget::Lease& held,
                                                         int max_width = 0, const os::CancelSignal* cancel = nullptr) {
  const KeepPixels whole = keep == KeepPixels::Scaled ? KeepPixels::Frame : keep;
  switch (sniff_picture_format(bytes)) {
    case PictureFormat::Png:
    case PictureFormat::Jpeg:
    case PictureFormat::Bmp:
      return one_frame(decode_still_picture(bytes, budget, keep, held, max_width, cancel));
    case PictureFormat::Gif:
      return decode_gif(bytes, budget, whole, held, cancel);
    case PictureFormat::Webp:
      return decode_webp(bytes, budget, whole, held);
    case PictureFormat::Ico:
      return one_frame(decode_ico(bytes, budget, keep, held, max_width, cancel));
    case PictureFormat::Svg:
    case PictureFormat::Unknown:
      break;
  }
  return std::unexpected("not a picture");
}

}  // namespace

PictureFormat sniff_picture_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
  if (starts_with(bytes, "\xff\xd8\xff")) return PictureFormat::Jpeg;
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return PictureFormat::Gif;
  if (starts_with(bytes, "BM")) return PictureFormat::Bmp;
  if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) return PictureFormat::Webp;
  if (looks_like_ico(bytes)) return PictureFormat::Ico;
  if (looks_like_svg(bytes)) return PictureFormat::Svg;
  return PictureFormat::Unknown;
}

std::expected<DecodedPicture, std::string> decode_picture(std::span<const std::uint8_t> bytes) {
  PictureBudget budget;
  return decode_picture(bytes, budget);
}

std::expected<DecodedPicture, std::string> decode_picture(std::span<const std::uint8_t> bytes, PictureBudget& budget) {
  if (sniff_picture_format(bytes) == PictureFormat::Svg) return decode_svg(bytes, 0);
  PictureBudget::Lease held;
  return decode_raster(bytes, budget, KeepPixels::Frame, held);
}

std::expected<void, std::string> check_picture(std::span<const std::uint8_t> bytes) {
  PictureBudget budget;
  return check_picture(bytes, budget);
}

std::expected<void, std::string> check_picture(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                               const os::CancelSignal* cancel) {
  if (sniff_picture_format(bytes) == PictureFormat::Svg) return check_svg(bytes, cancel);
  PictureBudget::Lease held;
  auto picture = decode_raster(bytes, budget, KeepPixels::None, held, 0, cancel);
  if (!picture) return std::unexpected(std::move(picture.error()));
  return {};
}

std::expected<DecodedPicture, std::string> decode_picture_for_width_in_process(
    std::span<const std::uint8_t> bytes, int max_width) {
  PictureBudget budget;
  return decode_picture_for_width_in_process(bytes, max_width, budget);
}

std::expected<DecodedPicture, std::string> decode_picture_for_width_in_process(
    std::span<const std::uint8_t> bytes, int max_width, PictureBudget& budget, const os::CancelSignal* cancel) {
  if (sniff_picture_format(bytes) == PictureFormat::Svg) return decode_svg(bytes, std::max(max_width, 0));
  // Full-size frames stay counted until they are scaled down.
  PictureBudget::Lease held;
  auto picture = decode_raster(bytes, budget, KeepPixels::Scaled, held, max_width, cancel);
  if (!picture) return picture;
  // Scaling every frame of a large animation is itself work worth sparing.
  if (load_ended(cancel)) return std::unexpected(std::string(kLoadEndedReason));
  return downscale_to_width(std::move(*picture), max_width);
}

RgbaFrame downscale_to_width(const RgbaFrame& frame, int max_width) {
  if (max_width <= 0 || frame.width <= max_width) return frame;
  RowScaler scaler(frame.width, frame.height, max_width);
  const std::size_t row_bytes = static_cast<std::size_t>(frame.width) * 4;
  for (int y = 0; y < frame.height; ++y) scaler.add_row(frame.pixels.data() + static_cast<std::size_t>(y) * row_bytes);
  RgbaFrame out = scaler.take();
  out.delay_ms = frame.delay_ms;
  return out;
}

DecodedPicture downscale_to_width(DecodedPicture picture, int max_width) {
  // A frame narrow enough stays where it is rather than being copied.
  for (RgbaFrame& frame : picture.frames) {
    if (max_width > 0 && frame.width > max_width) frame = downscale_to_width(frame, max_width);
  }
  return picture;
}

}  // namespace kelpo

#include "pictures/decode.h"

#include <algorithm>
#include <string_view>
#include <cstring>

#include "pictures/gif.h"
#include "pictures/ico.h"
#include "pictures/load_ended.h"
#include "pictures/row_scaler.h"
#include "pictures/still.h"
#include "pictures/svg.h"
#include "pictures/webp.h"

namespace kelpo {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

std::expected<DecodedPicture, std::string> one_frame(std::expected<RgbaFrame, std::string> frame) {
  if (!frame) return std::unexpected(std::move(frame.error()));
  DecodedPicture picture;
  if (!frame->pixels.empty()) picture.frames.push_back(std::move(*frame));
  return picture;
}

// Every raster format; `held` receives the reservation of the frames
// returned (none with KeepPixels::None). With KeepPixels::Scaled, PNG and
// JPEG are scaled to `max_width` as their rows arrive, BMP from its
// decoder's output and animations frame by frame, cut to their first frame
// past `most_animation_bytes` (animation_frames.h); a still WebP returns its
// full frame, for the caller to scale. `watch` ends the decode
// (load_ended.h).
std::expected<DecodedPicture, std::string> decode_raster(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                         KeepPixels keep, PictureBudget::Lease& held,
                                                         const LoadWatch& watch, int max_width = 0,
                                                         std::size_t most_animation_bytes = SIZE_MAX) {
  const AnimationKeep animation{keep, max_width, most_animation_bytes};
  switch (sniff_picture_format(bytes)) {
    case PictureFormat::Png:
    case PictureFormat::Jpeg:
    case PictureFormat::Bmp:
      return one_frame(decode_still_picture(bytes, budget, keep, held, max_width, watch));
    case PictureFormat::Gif:
      return decode_gif(bytes, budget, animation, held, watch);
    case PictureFormat::Webp:
      return decode_webp(bytes, budget, animation, held, watch);
    case PictureFormat::Ico:
      return one_frame(decode_ico(bytes, budget, keep, held, max_width, watch));
    case PictureFormat::Svg:
    case PictureFormat::Unknown:
      break;
  }
  return std::unexpected("not a picture");
}

// A decode ended by its deadline says so. The decoders look at the deadline
// before each unit of work, so the last frame or call may have run past it:
// a picture that took longer than its deadline is not kept either, whatever
// it finished.
std::expected<DecodedPicture, std::string> with_reason(const LoadWatch& watch,
                                                       std::expected<DecodedPicture, std::string> picture) {
  if (picture && watch.timed_out()) return std::unexpected(std::string(kTookTooLongReason));
  if (!picture) picture.error() = std::string(load_failure_reason(watch, picture.error()));
  return picture;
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
  return decode_picture(bytes, budget, LoadWatch(nullptr));
}

std::expected<DecodedPicture, std::string> decode_picture(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                          const LoadWatch& watch) {
  if (sniff_picture_format(bytes) == PictureFormat::Svg) return decode_svg(bytes, 0);
  PictureBudget::Lease held;
  return with_reason(watch, decode_raster(bytes, budget, KeepPixels::Frame, held, watch));
}

std::expected<void, std::string> check_picture(std::span<const std::uint8_t> bytes) {
  PictureBudget budget;
  return check_picture(bytes, budget);
}

std::expected<void, std::string> check_picture(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                               const os::CancelSignal* cancel) {
  return check_picture(bytes, budget, LoadWatch(cancel));
}

std::expected<void, std::string> check_picture(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                               const LoadWatch& watch) {
  if (sniff_picture_format(bytes) == PictureFormat::Svg) return check_svg(bytes, watch);
  PictureBudget::Lease held;
  auto picture = with_reason(watch, decode_raster(bytes, budget, KeepPixels::None, held, watch));
  if (!picture) return std::unexpected(std::move(picture.error()));
  return {};
}

std::expected<DecodedPicture, std::string> decode_picture_for_width_in_process(
    std::span<const std::uint8_t> bytes, int max_width) {
  PictureBudget budget;
  return decode_picture_for_width_in_process(bytes, max_width, budget);
}

std::expected<DecodedPicture, std::string> decode_picture_for_width_in_process(
    std::span<const std::uint8_t> bytes, int max_width, PictureBudget& budget, const os::CancelSignal* cancel,
    std::size_t most_animation_bytes) {
  return decode_picture_for_width_in_process(bytes, max_width, budget, LoadWatch(cancel), most_animation_bytes);
}

std::expected<DecodedPicture, std::string> decode_picture_for_width_in_process(
    std::span<const std::uint8_t> bytes, int max_width, PictureBudget& budget, const LoadWatch& watch,
    std::size_t most_animation_bytes) {
  if (sniff_picture_format(bytes) == PictureFormat::Svg) return decode_svg(bytes, std::max(max_width, 0));
  // Full-size frames stay counted until they are scaled down.
  PictureBudget::Lease held;
  auto picture =
      with_reason(watch, decode_raster(bytes, budget, KeepPixels::Scaled, held, watch, max_width, most_animation_bytes));
  if (!picture) return picture;
  // The owner may have let go of the load while it was scaled; the deadline
  // is not looked at again once the decode is done (scaling is bounded by
  // the frames kept).
  if (load_ended(watch.signal())) return std::unexpected(std::string(kLoadEndedReason));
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

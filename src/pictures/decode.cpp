#include "pictures/decode.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <cstring>

#include "pictures/gif.h"
#include "pictures/ico.h"
#include "pictures/still.h"
#include "pictures/svg.h"
#include "pictures/svg_child.h"

namespace kelpo {
namespace {

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

std::expected<DecodedPicture, std::string> decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
      !picture_size_ok(features.width, features.height)) {
    return std::unexpected("the WebP data is damaged or too large");
  }
  DecodedPicture picture;
  DecodeBudget budget;
  if (!features.has_animation) {
    if (auto taken = budget.take_frame(features.width, features.height); !taken) {
      return std::unexpected(taken.error());
    }
    int width = 0, height = 0;
    std::uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
    if (!pixels) return std::unexpected("the WebP data is damaged");
    RgbaFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    WebPFree(pixels);
    picture.frames.push_back(std::move(frame));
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
  int previous_ms = 0;
  // The decoder hands out one canvas at a time; each is taken from the
  // budget before it is kept.
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    const int width = static_cast<int>(info.canvas_width), height = static_cast<int>(info.canvas_height);
    if (auto taken = budget.take_frame(width, height); !taken) return std::unexpected(taken.error());
    if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
    RgbaFrame frame;
    frame.width = static_cast<int>(info.canvas_width);
    frame.height = static_cast<int>(info.canvas_height);
    frame.pixels.assign(pixels, pixels + static_cast<std::size_t>(frame.width) * frame.height * 4);
    frame.delay_ms = timestamp - previous_ms;
    previous_ms = timestamp;
    picture.frames.push_back(std::move(frame));
  }
  if (picture.frames.empty()) return std::unexpected("the animated WebP data is damaged");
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
  switch (sniff_picture_format(bytes)) {
    case PictureFormat::Png:
    case PictureFormat::Jpeg:
    case PictureFormat::Bmp: {
      auto frame = decode_still_picture(bytes);
      if (!frame) return std::unexpected(std::move(frame.error()));
      DecodedPicture picture;
      picture.frames.push_back(std::move(*frame));
      return picture;
    }
    case PictureFormat::Gif:
      return decode_gif(bytes);
    case PictureFormat::Webp:
      return decode_webp(bytes);
    case PictureFormat::Ico: {
      auto frame = decode_ico(bytes);
      if (!frame) return std::unexpected(std::move(frame.error()));
      DecodedPicture picture;
      picture.frames.push_back(std::move(*frame));
      return picture;
    }
    case PictureFormat::Svg:
      return decode_svg(bytes, 0);
    case PictureFormat::Unknown:
      break;
  }
  return std::unexpected("not a picture");
}

std::expected<void, std::string> check_picture(std::span<const std::uint8_t> bytes) {
  if (sniff_picture_format(bytes) == PictureFormat::Svg) return check_svg(bytes);
  auto picture = decode_picture(bytes);
  if (!picture) return std::unexpected(std::move(picture.error()));
  return {};
}

std::expected<DecodedPicture, std::string> decode_picture_for_width(std::span<const std::uint8_t> bytes,
                                                                    int max_width, const SvgDrawer& svg,
                                                                    const os::CancelSignal* cancel) {
  if (sniff_picture_format(bytes) == PictureFormat::Svg) {
    const int width = std::max(max_width, 0);
    // The checks refuse what they can see before any child is started.
    if (auto checked = check_svg_drawing(bytes, width); !checked) return std::unexpected(std::move(checked.error()));
    return svg.draw(bytes, width, cancel);
  }
  auto picture = decode_picture(bytes);
  if (!picture) return picture;
  return downscale_to_width(std::move(*picture), max_width);
}

RgbaFrame downscale_to_width(const RgbaFrame& frame, int max_width) {
  if (max_width <= 0 || frame.width <= max_width) return frame;
  const int out_w = max_width;
  const int out_h = std::max(1, static_cast<int>(static_cast<long long>(frame.height) * out_w / frame.width));
  RgbaFrame out;
  out.width = out_w;
  out.height = out_h;
  out.delay_ms = frame.delay_ms;
  out.pixels.resize(static_cast<std::size_t>(out_w) * out_h * 4);
  // Each output pixel averages the source pixels its area covers.
  for (int y = 0; y < out_h; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * frame.height / out_h);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * frame.height / out_h));
    for (int x = 0; x < out_w; ++x) {
      const int x0 = static_cast<int>(static_cast<long long>(x) * frame.width / out_w);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * frame.width / out_w));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const std::uint8_t* src = frame.pixels.data() + (static_cast<std::size_t>(sy) * frame.width + x0) * 4;
        for (int sx = x0; sx < x1; ++sx, src += 4) {
          for (int c = 0; c < 4; ++c) sum[c] += src[c];
        }
      }
      const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
      std::uint8_t* dst = out.pixels.data() + (static_cast<std::size_t>(y) * out_w + x) * 4;
      for (int c = 0; c < 4; ++c) dst[c] = static_cast<std::uint8_t>(sum[c] / count);
    }
  }
  return out;
}

DecodedPicture downscale_to_width(DecodedPicture picture, int max_width) {
  for (RgbaFrame& frame : picture.frames) frame = downscale_to_width(frame, max_width);
  return picture;
}

}  // namespace kelpo

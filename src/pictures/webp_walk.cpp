#include "pictures/webp_walk.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "pictures/limits.h"
#include "pictures/webp_cost.h"

namespace kelpo {
namespace {

constexpr std::size_t kMb = std::size_t{1} << 20;

std::uint32_t le24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16;
}

std::uint32_t le32(const std::uint8_t* p) { return le24(p) | static_cast<std::uint32_t>(p[3]) << 24; }

bool tag_is(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

std::unexpected<std::string> damaged() { return std::unexpected(std::string("the animated WebP data is damaged")); }

}  // namespace

std::expected<WebpAnimationWalk, std::string> walk_webp_animation(std::span<const std::uint8_t> bytes) {
  // RIFF, its size, WEBP, then a VP8X chunk of 10 bytes: flags, three
  // reserved bytes, the canvas's width and height less one.
  if (bytes.size() < 30 || !tag_is(bytes.data(), "RIFF") || !tag_is(bytes.data() + 8, "WEBP") ||
      !tag_is(bytes.data() + 12, "VP8X") || le32(bytes.data() + 16) < 10) {
    return damaged();
  }
  WebpAnimationWalk walk;
  walk.canvas_width = static_cast<int>(le24(bytes.data() + 24) + 1);
  walk.canvas_height = static_cast<int>(le24(bytes.data() + 27) + 1);
  // The demuxer reads no further than the RIFF size says, nor past the data.
  const std::size_t end = std::min<std::size_t>(bytes.size(), std::size_t{le32(bytes.data() + 4)} + 8);
  std::size_t others = 0;
  bool readable = true;
  for (std::size_t at = 12; end > at && end - at >= 8;) {
    const std::size_t size = le32(bytes.data() + at + 4);
    const std::size_t padded = size + (size & 1);
    if (padded > end - at - 8) break;  // a chunk cut short ends the walk, as it ends the demuxer
    const std::uint8_t* payload = bytes.data() + at + 8;
    if (tag_is(bytes.data() + at, "ANMF")) {
      if (++walk.frames > static_cast<std::size_t>(kMaxPictureFrames)) {
        return std::unexpected(fmt::format("the picture is too large: more than {} frames", kMaxPictureFrames));
      }
      // Sixteen bytes of the frame's place, size, delay and flags, then the
      // chunks of its image.
      if (readable && size >= 16) {
        auto cost = webp_image_cost({payload + 16, size - 16});
        if (!cost && cost.error().starts_with("the picture is too large")) return std::unexpected(cost.error());
        readable = cost.has_value();
        if (readable) {
          ++walk.readable;
          walk.largest_frame_bytes = std::max(walk.largest_frame_bytes, cost->decoder_bytes);
          walk.table_bytes += cost->table_bytes;
          if (walk.table_bytes > kMaxWebpAnimationTableBytes) {
            return std::unexpected(fmt::format(
                "the picture is too large: its frames' WebP prefix codes need more than {} MB together",
                kMaxWebpAnimationTableBytes / kMb));
          }
        }
      } else {
        readable = false;
      }
    } else if (++others > kMaxWebpChunksBesideFrames) {
      return std::unexpected(
          fmt::format("the picture is too large: its WebP data holds more than {} chunks beside its frames",
                      kMaxWebpChunksBesideFrames));
    }
    at += 8 + padded;
  }
  return walk;
}

}  // namespace kelpo

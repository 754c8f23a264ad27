#include "pictures/webp_walk.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "pictures/le_bytes.h"
#include "pictures/limits.h"
#include "pictures/webp_cost.h"

namespace kelpo {
namespace {

constexpr std::size_t kAnimationTableMb = std::size_t{1} << 20;
constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kFrameHeader = 16;
constexpr std::size_t kAnimationBytes = 6;
// VP8X flags libwebp's animation decoder reads; the others announce
// metadata chunks a rebuilt container does not hold.
constexpr std::uint8_t kAnimationFlag = 0x02;
constexpr std::uint8_t kAlphaFlag = 0x10;

std::unexpected<std::string> animation_damaged() {
  return std::unexpected(std::string("the animated WebP data is damaged"));
}

// The chunk at `at` of `data` with its header and padding, when all of it
// lies within `data`.
std::optional<std::span<const std::uint8_t>> whole_chunk(std::span<const std::uint8_t> data, std::size_t at) {
  if (at > data.size() || data.size() - at < kChunkHeader) return std::nullopt;
  const std::size_t size = le_bytes::u32(data.data() + at + 4);
  const std::size_t padded = size + (size & 1);
  if (padded > data.size() - at - kChunkHeader) return std::nullopt;
  return data.subspan(at, kChunkHeader + padded);
}

// The image of a frame whose ANMF payload, after its 16-byte header, is
// `chunks`, read as the demuxer reads it: an ALPH chunk and then a VP8
// chunk, or a VP8 or VP8L chunk alone. Whatever follows is not part of the
// frame. None when the image is missing or runs past the frame.
std::optional<std::span<const std::uint8_t>> frame_image(std::span<const std::uint8_t> chunks) {
  const auto first = whole_chunk(chunks, 0);
  if (!first) return std::nullopt;
  if (le_bytes::tag_is(first->data(), "VP8 ") || le_bytes::tag_is(first->data(), "VP8L")) return first;
  if (!le_bytes::tag_is(first->data(), "ALPH")) return std::nullopt;
  // A lossless image carries its own alpha; the demuxer refuses an ALPH
  // chunk before one.
  const auto second = whole_chunk(chunks, first->size());
  if (!second || !le_bytes::tag_is(second->data(), "VP8 ")) return std::nullopt;
  return chunks.first(first->size() + second->size());
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_chunk_header(std::vector<std::uint8_t>& out, const char* tag, std::size_t size) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
  put_le(out, static_cast<std::uint32_t>(size), 4);
}

}  // namespace

std::expected<WebpAnimationWalk, std::string> walk_webp_animation(std::span<const std::uint8_t> bytes) {
  // RIFF, its size, WEBP, then a VP8X chunk of 10 bytes: flags, three
  // reserved bytes, the canvas's width and height less one.
  if (bytes.size() < 30 || !le_bytes::tag_is(bytes.data(), "RIFF") || !le_bytes::tag_is(bytes.data() + 8, "WEBP") ||
      !le_bytes::tag_is(bytes.data() + 12, "VP8X") || le_bytes::u32(bytes.data() + 16) < 10) {
    return animation_damaged();
  }
  WebpAnimationWalk walk;
  walk.flags = bytes[20];
  walk.canvas_width = static_cast<int>(le_bytes::u24(bytes.data() + 24) + 1);
  walk.canvas_height = static_cast<int>(le_bytes::u24(bytes.data() + 27) + 1);
  // Nothing past the RIFF size counts, nor past the data.
  const auto file = bytes.first(std::min<std::size_t>(bytes.size(), std::size_t{le_bytes::u32(bytes.data() + 4)} + 8));
  std::size_t others = 0;
  const auto too_many_chunks = [] {
    return std::unexpected(fmt::format(
        "the picture is too large: its WebP data holds more than {} chunks beside its frames",
        kMaxWebpChunksBesideFrames));
  };
  bool readable = true;
  for (std::size_t at = 12;;) {
    const auto chunk = whole_chunk(file, at);
    if (!chunk) break;  // a chunk cut short ends the walk
    at += chunk->size();
    const auto payload = chunk->subspan(kChunkHeader);
    if (!le_bytes::tag_is(chunk->data(), "ANMF")) {
      if (++others > kMaxWebpChunksBesideFrames) return too_many_chunks();
      // The first ANIM chunk is the one libwebp reads; it must come before
      // the frames.
      if (le_bytes::tag_is(chunk->data(), "ANIM") && walk.animation.empty()) {
        if (le_bytes::u32(chunk->data() + 4) < kAnimationBytes) return animation_damaged();
        walk.animation = payload.first(kAnimationBytes);
      }
      continue;
    }
    if (walk.animation.empty()) return animation_damaged();
    if (++walk.frames > static_cast<std::size_t>(kMaxPictureFrames)) {
      return std::unexpected(fmt::format("the picture is too large: more than {} frames", kMaxPictureFrames));
    }
    const auto frame_chunks = payload.subspan(std::min(payload.size(), kFrameHeader));
    const auto image = payload.size() >= kFrameHeader ? frame_image(frame_chunks) : std::nullopt;
    // Whatever the frame's chunk holds after its image is no part of the
    // frame (libwebp's demuxer would read it as more chunks of the file):
    // it counts with the file's other chunks, and is never handed on.
    for (std::size_t in = image ? image->size() : 0;;) {
      const auto after = whole_chunk(frame_chunks, in);
      if (!after) break;
      in += after->size();
      if (++others > kMaxWebpChunksBesideFrames) return too_many_chunks();
    }
    if (!readable) continue;
    auto cost = image ? webp_image_cost(*image) : std::unexpected(std::string("the WebP data is damaged"));
    if (!cost && cost.error().starts_with("the picture is too large")) return std::unexpected(cost.error());
    readable = cost.has_value();
    if (!readable) continue;
    walk.readable.push_back({payload.first(kFrameHeader), *image});
    walk.largest_frame_bytes = std::max(walk.largest_frame_bytes, cost->decoder_bytes);
    walk.table_bytes += cost->table_bytes;
    if (walk.table_bytes > kMaxWebpAnimationTableBytes) {
      return std::unexpected(
          fmt::format("the picture is too large: its frames' WebP prefix codes need more than {} MB together",
                      kMaxWebpAnimationTableBytes / kAnimationTableMb));
    }
  }
  return walk;
}

std::size_t rebuilt_webp_animation_bytes(const WebpAnimationWalk& walk) {
  std::size_t size = 12 + (kChunkHeader + 10) + (kChunkHeader + kAnimationBytes);
  for (const WebpWalkedFrame& frame : walk.readable) size += kChunkHeader + kFrameHeader + frame.image.size();
  return size;
}

std::vector<std::uint8_t> rebuild_webp_animation(const WebpAnimationWalk& walk) {
  std::vector<std::uint8_t> out;
  const std::size_t size = rebuilt_webp_animation_bytes(walk);
  out.reserve(size);
  put_chunk_header(out, "RIFF", size - 8);
  for (const char c : {'W', 'E', 'B', 'P'}) out.push_back(static_cast<std::uint8_t>(c));
  put_chunk_header(out, "VP8X", 10);
  put_le(out, walk.flags & (kAnimationFlag | kAlphaFlag), 4);
  put_le(out, static_cast<std::uint32_t>(walk.canvas_width - 1), 3);
  put_le(out, static_cast<std::uint32_t>(walk.canvas_height - 1), 3);
  put_chunk_header(out, "ANIM", kAnimationBytes);
  out.insert(out.end(), walk.animation.begin(), walk.animation.end());
  for (const WebpWalkedFrame& frame : walk.readable) {
    // Images are whole chunks with their padding, so every size is even.
    put_chunk_header(out, "ANMF", kFrameHeader + frame.image.size());
    out.insert(out.end(), frame.header.begin(), frame.header.end());
    out.insert(out.end(), frame.image.begin(), frame.image.end());
  }
  return out;
}

}  // namespace kelpo

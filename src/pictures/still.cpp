#include "pictures/still.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

#include "pictures/limits.h"

namespace kelpo {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

std::uint32_t u32_be(std::span<const std::uint8_t> b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}

// stb_image copies an empty IDAT chunk that comes before any image data
// from a null buffer (undefined behaviour). An empty chunk carries nothing,
// so a copy of the file without such chunks decodes the same. Nothing when
// the file has none, which is every file an encoder writes.
std::optional<std::string> png_without_empty_data_chunks(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kPngSignature.size() ||
      std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) != 0) {
    return std::nullopt;
  }
  std::optional<std::string> mended;
  std::size_t kept_until = 0;  // bytes before this are already in `mended`
  std::size_t at = kPngSignature.size();
  // Chunk: length (4), type (4), data (length), CRC (4). A damaged layout is
  // left for stb_image to refuse.
  while (bytes.size() - at >= 12) {
    const std::uint32_t length = u32_be(bytes, at);
    if (length > bytes.size() - at - 12) break;
    const bool empty_data = length == 0 && std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0;
    if (empty_data) {
      if (!mended) mended.emplace();
      mended->append(reinterpret_cast<const char*>(bytes.data()) + kept_until, at - kept_until);
      kept_until = at + 12;
    }
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) break;
    at += 12 + std::size_t{length};
  }
  if (mended) mended->append(reinterpret_cast<const char*>(bytes.data()) + kept_until, bytes.size() - kept_until);
  return mended;
}

std::uint16_t u16_be(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// stb_image (2.27, as Debian ships it) builds a Huffman table from the
// sixteen code counts of a DHT segment without checking that they add up to
// at most 256, and writes past the table when they do not. Every DHT
// segment of the file (progressive files put some between scans) is checked
// here first. False for a file with such a table.
bool jpeg_tables_fit(std::span<const std::uint8_t> bytes) {
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 1 < bytes.size()) {
    if (bytes[at] != 0xFF) {
      ++at;  // entropy-coded data of a scan, up to the next marker
      continue;
    }
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    // A stuffed zero, a restart marker or a marker without length.
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || at + 4 > bytes.size()) return true;
    const std::size_t length = u16_be(bytes, at + 2);
    if (marker == 0xC4) {
      // As stb reads it: tables follow one another while the segment's
      // length is not used up, even past the segment's end.
      const auto byte_at = [&](std::size_t i) -> std::size_t { return i < bytes.size() ? bytes[i] : 0; };
      long remaining = static_cast<long>(length) - 2;
      std::size_t table = at + 4;
      while (remaining > 0) {
        std::size_t codes = 0;
        for (std::size_t i = 1; i <= 16; ++i) codes += byte_at(table + i);
        if (codes > 256) return false;
        remaining -= 17 + static_cast<long>(codes);
        table += 17 + codes;
      }
    }
    at += 2 + length;
  }
  return true;
}

}  // namespace

std::expected<RgbaFrame, std::string> decode_still_picture(std::span<const std::uint8_t> bytes) {
  const std::optional<std::string> mended = png_without_empty_data_chunks(bytes);
  if (mended) bytes = {reinterpret_cast<const std::uint8_t*>(mended->data()), mended->size()};
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("the picture is too large");
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && !jpeg_tables_fit(bytes)) {
    return std::unexpected("the JPEG data is damaged");
  }
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
    return std::unexpected("the picture is damaged");
  }
  DecodeBudget budget;
  if (auto taken = budget.take_frame(width, height); !taken) return std::unexpected(taken.error());
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
  if (!pixels) return std::unexpected("the picture is damaged");
  RgbaFrame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return frame;
}

}  // namespace kelpo

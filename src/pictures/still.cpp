#include "pictures/still.h"

#include <stb/stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "pictures/limits.h"

namespace kelpo {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

std::uint32_t u32_be(std::span<const std::uint8_t> b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}

// What the walk over a PNG's chunks found: the file without empty IDAT
// chunks when it had any, or why it is refused.
struct PngCheck {
  std::optional<std::string> mended;
  std::optional<std::string> refusal;
};

std::size_t png_channels(std::uint8_t colour_type) {
  switch (colour_type) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 4;
  }
}

// True when the image data, inflated, stays within `limit` bytes. stb_image
// grows its output buffer for as long as the stream goes on (up to 4 GB),
// so a few MB of deflated zeros behind a 1x1 header would cost gigabytes.
bool png_data_inflates_within(const std::vector<std::span<const std::uint8_t>>& data, std::size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  std::uint8_t out[1 << 15];
  std::size_t total = 0;
  int result = Z_OK;
  for (std::span<const std::uint8_t> part : data) {
    stream.next_in = const_cast<Bytef*>(part.data());
    stream.avail_in = static_cast<uInt>(part.size());
    while (stream.avail_in > 0 && result == Z_OK) {
      stream.next_out = out;
      stream.avail_out = sizeof out;
      result = inflate(&stream, Z_NO_FLUSH);
      total += sizeof out - stream.avail_out;
      if (total > limit) {
        inflateEnd(&stream);
        return false;
      }
      if (result == Z_BUF_ERROR) result = Z_OK;  // more input needed
    }
    if (result != Z_OK) break;
  }
  inflateEnd(&stream);
  return true;  // a damaged stream is left for stb_image to refuse
}

// Walks the chunks of a PNG (length, type, data, CRC) before stb_image sees
// it, for three faults of stb_image 2.27:
// - it copies an empty IDAT chunk that comes before any image data from a
//   null buffer (undefined behaviour): an empty chunk carries nothing, so a
//   copy of the file without such chunks decodes the same;
// - it allocates what a chunk's length announces before reading it, so an
//   80-byte file can ask for a gigabyte: a chunk running past the end of the
//   data is refused, and so is one whose length, type or CRC is cut short
//   (stb_image reads the missing bytes as zeros, so an empty IDAT chunk cut
//   there reaches the copy above);
// - it inflates the image data without limit (see above).
PngCheck check_png(std::span<const std::uint8_t> bytes) {
  PngCheck check;
  if (bytes.size() < kPngSignature.size() ||
      std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) != 0) {
    return check;
  }
  std::size_t kept_until = 0;  // bytes before this are already in `mended`
  std::size_t at = kPngSignature.size();
  std::size_t raw_limit = 0;
  std::vector<std::span<const std::uint8_t>> data;
  while (at < bytes.size()) {
    const std::uint32_t length = bytes.size() - at >= 12 ? u32_be(bytes, at) : 0;
    if (bytes.size() - at < 12 || length > bytes.size() - at - 12) {
      check.refusal = "the PNG data is damaged: a chunk runs past the end of the data";
      return check;
    }
    const std::uint8_t* type = bytes.data() + at + 4;
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      const std::size_t width = u32_be(bytes, at + 8), height = u32_be(bytes, at + 12);
      const std::size_t bits = std::size_t{bytes[at + 16]} * png_channels(bytes[at + 17]);
      // The rows with their filter bytes, twice over for the interlaced
      // passes' extra rows and for slack. The picture limits cap width and
      // height before stb decodes, so this cannot overflow.
      if (width <= static_cast<std::size_t>(kMaxPictureSide) && height <= static_cast<std::size_t>(kMaxPictureSide)) {
        raw_limit = 2 * height * (1 + (width * bits + 7) / 8) + 65536;
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      if (length == 0) {
        if (!check.mended) check.mended.emplace();
        check.mended->append(reinterpret_cast<const char*>(bytes.data()) + kept_until, at - kept_until);
        kept_until = at + 12;
      } else {
        data.push_back(bytes.subspan(at + 8, length));
      }
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + std::size_t{length};
  }
  if (raw_limit != 0 && !png_data_inflates_within(data, raw_limit)) {
    check.refusal = "the PNG data is damaged: its image data inflates past the picture's size";
    return check;
  }
  if (check.mended) {
    check.mended->append(reinterpret_cast<const char*>(bytes.data()) + kept_until, bytes.size() - kept_until);
  }
  return check;
}

std::uint16_t u16_be(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// Walks the segments of a JPEG before stb_image (2.27, as Debian ships it)
// sees it, for two faults of its Huffman decoding:
// - it builds a table from the sixteen code counts of a DHT segment without
//   checking that they add up to at most 256, and writes past the table when
//   they do not; every DHT segment of the file (progressive files put some
//   between scans) is checked, and each table must be a prefix code (no code
//   length given more codes than it has room for);
// - it allocates its tables without clearing them, so a scan that uses a
//   table no DHT segment has defined yet decodes with leftover heap bytes as
//   its table, reading past arrays the table indexes. Each scan's
//   components may use only defined tables: in a progressive file a DC scan
//   uses only DC tables (and its refinement none), an AC scan only AC ones.
// The reason the file is refused, if it is.
std::optional<std::string> jpeg_refusal(std::span<const std::uint8_t> bytes) {
  bool defined[2][4] = {};  // [DC 0, AC 1][table id]
  bool progressive = false;
  const auto byte_at = [&](std::size_t i) -> std::size_t { return i < bytes.size() ? bytes[i] : 0; };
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
    if (marker == 0xD9 || at + 4 > bytes.size()) return std::nullopt;
    const std::size_t length = u16_be(bytes, at + 2);
    if (marker == 0xC2) progressive = true;
    if (marker == 0xC4) {
      // As stb reads it: tables follow one another while the segment's
      // length is not used up, even past the segment's end.
      long remaining = static_cast<long>(length) - 2;
      std::size_t table = at + 4;
      while (remaining > 0) {
        std::size_t codes = 0;
        for (std::size_t i = 1; i <= 16; ++i) codes += byte_at(table + i);
        if (codes > 256) return "the JPEG data is damaged: a Huffman table holds more than 256 codes";
        std::size_t room = 1;
        for (std::size_t i = 1; i <= 16; ++i) {
          room *= 2;  // the codes of length i that the shorter codes leave free
          if (byte_at(table + i) > room) return "the JPEG data is damaged: a Huffman table is not a prefix code";
          room -= byte_at(table + i);
        }
        const std::size_t kind = byte_at(table) >> 4, id = byte_at(table) & 15;
        if (kind <= 1 && id <= 3) defined[kind][id] = true;
        remaining -= 17 + static_cast<long>(codes);
        table += 17 + codes;
      }
    } else if (marker == 0xDA) {
      const std::size_t components = byte_at(at + 4);
      const std::size_t after = at + 5 + 2 * components;  // spectral start, end, approximation
      const bool dc_scan = byte_at(after) == 0, refinement = (byte_at(after + 2) >> 4) != 0;
      const bool uses_dc = !progressive || (dc_scan && !refinement), uses_ac = !progressive || !dc_scan;
      for (std::size_t i = 0; i < components; ++i) {
        const std::size_t tables = byte_at(at + 6 + 2 * i), dc = tables >> 4, ac = tables & 15;
        if ((uses_dc && (dc > 3 || !defined[0][dc])) || (uses_ac && (ac > 3 || !defined[1][ac]))) {
          return "the JPEG data is damaged: a scan uses a Huffman table the file does not define";
        }
      }
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::expected<RgbaFrame, std::string> decode_still_picture(std::span<const std::uint8_t> bytes) {
  const PngCheck png = check_png(bytes);
  if (png.refusal) return std::unexpected(*png.refusal);
  if (png.mended) bytes = {reinterpret_cast<const std::uint8_t*>(png.mended->data()), png.mended->size()};
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected("the picture is too large");
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    if (auto refusal = jpeg_refusal(bytes)) return std::unexpected(std::move(*refusal));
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

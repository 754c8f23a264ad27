/*
 * Decodes a Windows icon file by picking one image from its directory: the largest area, with ties
 * going to the greater colour depth. A PNG image is handed to decode_still_picture. A bitmap image
 * is decoded here into top-down RGBA, and its 1-bit mask is applied for transparency. The pixels
 * are reserved from the budget before they are allocated, and the lease goes to `held` only when
 * the frame keeps its pixels.
 */
#include "pictures/ico.h"

#include <cstring>
#include <optional>

#include "pictures/limits.h"
#include "pictures/load_ended.h"
#include "pictures/still.h"

namespace kelpo {
namespace {

// An image whose data starts with these bytes is read as PNG, and any other as a bitmap.
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Little-endian reads with no bounds check of their own: each caller checks the length first.
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// One directory entry: the image's size and colour depth, and where its data lies in the file.
struct Entry {
  int width = 0;
  int height = 0;
  int bit_count = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

// A BMP bitmap without file header: the info header, a palette for depths up
// to 8, the colour rows and the transparency mask, rows from the bottom.
std::expected<RgbaFrame, std::string> decode_bitmap_entry(std::span<const std::uint8_t> data, PictureBudget& budget,
                                                          KeepPixels keep, PictureBudget::Lease& held,
                                                          const LoadWatch& watch) {
  // The fixed 40-byte info header holds every field read below, at offsets 4 to 35.
  if (data.size() < 40) return std::unexpected("the icon's bitmap header is cut short");
  const std::uint32_t header_size = u32_at(data, 0);
  const auto width = static_cast<std::int32_t>(u32_at(data, 4));
  const auto double_height = static_cast<std::int32_t>(u32_at(data, 8));
  const int bit_count = u16_at(data, 14);
  const std::uint32_t compression = u32_at(data, 16);
  std::uint32_t colours_used = u32_at(data, 32);
  if (header_size < 40 || header_size > data.size()) return std::unexpected("the icon's bitmap header is damaged");
  if (compression != 0) return std::unexpected("the icon's bitmap is compressed");
  // The stated height covers both the colour rows and the mask rows, so it is halved: 64 gives 32
  // rows.
  const int height = double_height / 2;
  if (!picture_size_ok(width, height)) {
    return std::unexpected("the icon's bitmap has an impossible size");
  }
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24 && bit_count != 32) {
    return std::unexpected("the icon's bitmap has an unknown colour depth");
  }
  std::size_t at = header_size;
  std::span<const std::uint8_t> palette;
  if (bit_count <= 8) {
    // A colour count of 0, or one past what the depth allows, means a full palette: at 8 bits that
    // is 256 entries, or 1024 bytes.
    if (colours_used == 0 || colours_used > (1u << bit_count)) colours_used = 1u << bit_count;
    const std::size_t palette_size = std::size_t{colours_used} * 4;
    // `at` is the header size, already checked to be no more than data.size(), so this subtraction
    // does not wrap.
    if (data.size() - at < palette_size) return std::unexpected("the icon's palette is cut short");
    palette = data.subspan(at, palette_size);
    at += palette_size;
  }
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  // Each row is padded to 4 bytes. At 24 bits, a width of 5 gives (120 + 31) / 32 * 4 = 16 bytes.
  const std::size_t row = (w * static_cast<std::size_t>(bit_count) + 31) / 32 * 4;
  // Dividing instead of multiplying row by h keeps the comparison from overflowing.
  if ((data.size() - at) / row < h) return std::unexpected("the icon's pixels are cut short");
  const std::span<const std::uint8_t> colour = data.subspan(at, row * h);
  at += row * h;
  const std::size_t mask_row = (w + 31) / 32 * 4;
  std::span<const std::uint8_t> mask;
  // The mask is 1 bit a pixel with rows padded the same way. When it is missing or cut short, no
  // mask is applied, and the alpha from the colours stays.
  if ((data.size() - at) / mask_row >= h) mask = data.subspan(at, mask_row * h);

  auto lease = budget.reserve(w * h * 4, watch);
  if (!lease) return std::unexpected(std::move(lease.error()));
  RgbaFrame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(w * h * 4);
  bool any_alpha = false;
  for (std::size_t y = 0; y < h; ++y) {
    if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
    // The source rows run from the bottom, so output row y reads source row h - 1 - y.
    const std::uint8_t* src = colour.data() + (h - 1 - y) * row;
    std::uint8_t* out = frame.pixels.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x, out += 4) {
      std::uint8_t b = 0, g = 0, r = 0, a = 255;
      if (bit_count == 32) {
        b = src[x * 4], g = src[x * 4 + 1], r = src[x * 4 + 2], a = src[x * 4 + 3];
        // If every 32-bit pixel has zero alpha, the channel is taken as unused, and the mask
        // decides transparency instead.
        any_alpha = any_alpha || a != 0;
      } else if (bit_count == 24) {
        b = src[x * 3], g = src[x * 3 + 1], r = src[x * 3 + 2];
      } else {
        // Packed indices are read from the high bits first. At 4 bits, x = 3 is bit 12, with shift
        // 8 - 4 - 4 = 0: the low nibble of byte 1.
        const std::size_t bit = x * static_cast<std::size_t>(bit_count);
        const unsigned shift = 8 - static_cast<unsigned>(bit_count) - bit % 8;
        const unsigned index = (src[bit / 8] >> shift) & ((1u << bit_count) - 1);
        // An index past the palette leaves the pixel opaque black.
        if (index * 4 + 3 < palette.size()) {
          b = palette[index * 4], g = palette[index * 4 + 1], r = palette[index * 4 + 2];
        }
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
  }
  // The mask decides transparency unless the 32-bit colours carry an alpha
  // channel of their own.
  if (!mask.empty() && !(bit_count == 32 && any_alpha)) {
    for (std::size_t y = 0; y < h; ++y) {
      if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
      const std::uint8_t* src = mask.data() + (h - 1 - y) * mask_row;
      std::uint8_t* out = frame.pixels.data() + y * w * 4;
      for (std::size_t x = 0; x < w; ++x) {
        // A set mask bit, read from the high bit first, makes the pixel fully transparent. A clear
        // bit makes it fully opaque.
        const bool transparent = (src[x / 8] >> (7 - x % 8)) & 1;
        out[x * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  // The size is still returned. The lease is dropped here, which frees the reservation.
  if (keep == KeepPixels::None) {
    frame.pixels = {};
    return frame;
  }
  // The reservation stays counted for as long as the caller holds the pixels.
  held = std::move(*lease);
  return frame;
}

}  // namespace

bool looks_like_ico(std::span<const std::uint8_t> bytes) {
  // The first three fields must be reserved 0, type 1 and an image count above 0.
  return bytes.size() >= 6 && u16_at(bytes, 0) == 0 && u16_at(bytes, 2) == 1 && u16_at(bytes, 4) > 0;
}

std::expected<IcoImage, std::string> pick_ico_image(std::span<const std::uint8_t> bytes) {
  if (!looks_like_ico(bytes)) return std::unexpected("not an icon file");
  const std::size_t count = u16_at(bytes, 4);
  // The directory is 16 bytes an entry after the 6-byte header. It is checked by division so the
  // multiplication cannot overflow.
  if ((bytes.size() - 6) / 16 < count) return std::unexpected("the icon's directory is cut short");
  std::optional<Entry> best;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * 16;
    Entry entry;
    // A width or height byte of 0 stands for 256.
    entry.width = bytes[at] == 0 ? 256 : bytes[at];
    entry.height = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
    entry.bit_count = u16_at(bytes, at + 6);
    entry.size = u32_at(bytes, at + 8);
    entry.offset = u32_at(bytes, at + 12);
    // An entry whose data is empty or lies past the file is skipped. The size is compared against
    // the bytes left after the offset, so the sum cannot overflow.
    if (entry.offset > bytes.size() || entry.size > bytes.size() - entry.offset || entry.size == 0) continue;
    const auto area = [](const Entry& e) { return e.width * e.height; };
    // Among equal entries, the first one found is kept.
    if (!best || area(entry) > area(*best) || (area(entry) == area(*best) && entry.bit_count > best->bit_count)) {
      best = entry;
    }
  }
  if (!best) return std::unexpected("the icon holds no readable image");
  return IcoImage{best->offset, best->size};
}

std::expected<RgbaFrame, std::string> decode_ico(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                 KeepPixels keep, PictureBudget::Lease& held, int max_width,
                                                 const LoadWatch& watch) {
  if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
  const auto picked = pick_ico_image(bytes);
  if (!picked) return std::unexpected(picked.error());
  const std::span<const std::uint8_t> data = bytes.subspan(picked->offset, picked->size);
  if (data.size() >= sizeof kPngSignature && std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0) {
    // The same decoder and limits as a PNG file of its own.
    auto frame = decode_still_picture(data, budget, keep, held, max_width, watch);
    // The load-ended reason is passed on unchanged so callers can still recognise it. Any other
    // error is prefixed to name the icon.
    if (!frame && frame.error() == kLoadEndedReason) return frame;
    if (!frame) return std::unexpected("the icon's PNG image: " + frame.error());
    return frame;
  }
  // A bitmap is scaled by the caller, with its frame held until then.
  return decode_bitmap_entry(data, budget, keep == KeepPixels::Scaled ? KeepPixels::Frame : keep, held, watch);
}

}  // namespace kelpo

#include "pictures/bmp_rows.h"

#include <cstdlib>

#include "pictures/le_bytes.h"

namespace kelpo {
namespace {

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) { return le_bytes::u32(bytes.data() + at); }

}  // namespace

std::expected<BmpRows, std::string> walk_bmp_rows(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kFileHeader = 14;
  if (bytes.size() < kFileHeader + 16) return std::unexpected("the picture is cut short");
  const std::uint32_t pixels_at = le32(bytes, 10), header_size = le32(bytes, 14);
  std::uint64_t width = 0, height = 0, bits = 0, compression = 0;
  if (header_size == 12) {
    // OS/2's header: 16-bit width and height, always bottom-up.
    width = bytes[18] | bytes[19] << 8;
    height = bytes[20] | bytes[21] << 8;
    bits = bytes[24] | bytes[25] << 8;
  } else {
    if (bytes.size() < kFileHeader + 20) return std::unexpected("the picture is cut short");
    width = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(le32(bytes, 18)))));
    // A negative height stores the rows from the top.
    height = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(le32(bytes, 22)))));
    bits = bytes[28] | bytes[29] << 8;
    compression = le32(bytes, 30);
  }
  // stb reads the compression as a signed number and refuses only 1, 2 and
  // 4 or more: past 2^31 it decodes the rows as if none were named. Every
  // kind but plain rows and bit fields is refused here, as is every depth
  // stb has no rows of.
  if (compression != 0 && compression != 3) return std::unexpected("the picture is damaged");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return std::unexpected("the picture is damaged");
  }
  // stb reads the header, the bit-field masks that follow a 40- or 56-byte
  // one, and the palette, then skips to the pixels: a skip back (pixels
  // placed inside what it read) takes it to the end of the data, whose
  // zeros it then decodes as every row.
  const std::uint64_t masks =
      (header_size == 40 || header_size == 56) && compression == 3 && (bits == 16 || bits == 32) ? 12 : 0;
  if (pixels_at < kFileHeader + std::uint64_t{header_size} + masks) return std::unexpected("the picture is damaged");
  if (bits < 16) {
    // stb counts the palette's entries from the bytes before the pixels
    // (in OS/2's header, three bytes each, 12 bytes fewer than there are);
    // with none counted it reads rows from elsewhere than the header says.
    const std::int64_t gap = static_cast<std::int64_t>(pixels_at) - static_cast<std::int64_t>(kFileHeader);
    const std::int64_t entries = header_size == 12 ? (gap - 24) / 3 : (gap - header_size) / 4;
    if (entries < 1) return std::unexpected("the picture is damaged");
  }
  const std::uint64_t row_bytes = (width * bits + 31) / 32 * 4;
  // Both sides fit 32 bits, so this cannot overflow.
  const std::uint64_t pixel_bytes = row_bytes * height;
  if (pixels_at > bytes.size() || pixel_bytes > bytes.size() - pixels_at) {
    return std::unexpected("the picture is cut short");
  }
  return BmpRows{pixels_at, static_cast<std::size_t>(row_bytes), static_cast<std::size_t>(height)};
}

}  // namespace kelpo

#include "pictures/webp_cost.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "pictures/le_bytes.h"

namespace kelpo {
namespace {

constexpr std::string_view kWebpDataDamaged = "the WebP data is damaged";
constexpr std::size_t kFixedBytes = std::size_t{256} << 10;
constexpr std::size_t kCodeTableMb = std::size_t{1} << 20;

// libwebp's table entries per group of prefix codes, by colour cache bits:
// the most a complete code of each alphabet can take with 8-bit root tables
// (vp8l_dec.c, kTableSize).
constexpr std::array<std::size_t, 12> kTableSize = {2954, 2956, 2958, 2962, 2970, 2986,
                                                    3018, 3082, 3212, 3468, 3980, 5004};
// sizeof(HTreeGroup): five table pointers, four ints and 64 packed entries.
constexpr std::size_t kGroupBytes = 568;

bool chunk_tag_is(std::span<const std::uint8_t> bytes, const char* tag) {
  return bytes.size() >= 4 && le_bytes::tag_is(bytes.data(), tag);
}

// The parts of one image the decoder reads, found as libwebp's
// ParseHeadersInternal finds them: the RIFF header and a VP8X chunk when
// present, then the chunks before the image (the last ALPH chunk among
// them is the alpha plane), then the VP8 or VP8L chunk, or a bare
// bitstream.
struct ImageParts {
  std::span<const std::uint8_t> alpha;
  std::span<const std::uint8_t> bitstream;
  bool lossless = false;
};

std::expected<ImageParts, std::string> find_parts(std::span<const std::uint8_t> data) {
  constexpr std::uint32_t kMaxChunkPayload = ~0u - 8 - 1;
  const auto damaged = [] { return std::unexpected(std::string(kWebpDataDamaged)); };
  bool riff = false, vp8x = false;
  if (chunk_tag_is(data, "RIFF")) {
    if (data.size() < 12 || !le_bytes::tag_is(data.data() + 8, "WEBP")) return damaged();
    const std::uint32_t size = le_bytes::u32(data.data() + 4);
    if (size < 12 || size > kMaxChunkPayload || size > data.size() - 8) return damaged();
    data = data.subspan(12, size - 4);
    riff = true;
  }
  if (chunk_tag_is(data, "VP8X")) {
    if (data.size() < 18 || le_bytes::u32(data.data() + 4) != 10) return damaged();
    data = data.subspan(18);
    vp8x = true;
  }
  ImageParts parts;
  if ((riff && vp8x) || (!riff && !vp8x && chunk_tag_is(data, "ALPH"))) {
    while (true) {
      if (data.size() < 8) return damaged();
      const std::uint32_t size = le_bytes::u32(data.data() + 4);
      if (size > kMaxChunkPayload) return damaged();
      if (chunk_tag_is(data, "VP8 ") || chunk_tag_is(data, "VP8L")) break;
      const std::size_t on_disk = (std::size_t{8} + size + 1) & ~std::size_t{1};
      if (data.size() < on_disk) return damaged();
      if (chunk_tag_is(data, "ALPH")) parts.alpha = data.subspan(8, size);
      data = data.subspan(on_disk);
    }
  }
  if (chunk_tag_is(data, "VP8 ") || chunk_tag_is(data, "VP8L")) {
    if (data.size() < 8) return damaged();
    parts.lossless = chunk_tag_is(data, "VP8L");
    const std::uint32_t size = le_bytes::u32(data.data() + 4);
    if (size > data.size() - 8) return damaged();
    // The decoder is handed everything after the chunk header, not only the
    // chunk: a stream that runs on reads the chunks after it.
    parts.bitstream = data.subspan(8);
  } else {
    parts.lossless = data.size() >= 5 && data[0] == 0x2f && (data[4] >> 5) == 0;
    parts.bitstream = data;
  }
  return parts;
}

// What a lossless stream holds beside the caller's frame, decoded for a
// picture `final_width` wide.
std::size_t vp8l_decoder_bytes(const Vp8lHeader& header, std::size_t tables) {
  const auto coded = static_cast<std::size_t>(header.coded_width), height = static_cast<std::size_t>(header.height);
  std::size_t bytes = tables + (coded * height + 17 * static_cast<std::size_t>(header.width)) * 4 +
                      header.transform_bytes + kFixedBytes;
  if (header.entropy_bits > 0) {
    const std::size_t tile = std::size_t{1} << header.entropy_bits;
    bytes += ((coded + tile - 1) / tile) * ((height + tile - 1) / tile) * 4 + 65536 * 4;
  }
  return bytes;
}

std::expected<std::size_t, std::string> checked_tables(const Vp8lHeader& header) {
  const std::size_t tables = vp8l_table_bytes(header);
  if (tables > kMaxWebpCodeTableBytes) {
    return std::unexpected(fmt::format("the picture is too large: its WebP prefix codes need {} MB, more than the {} MB allowed",
                                       (tables + kCodeTableMb - 1) / kCodeTableMb,
                                       kMaxWebpCodeTableBytes / kCodeTableMb));
  }
  return tables;
}

}  // namespace

std::size_t vp8l_table_bytes(const Vp8lHeader& header) {
  std::size_t groups = 1;
  if (header.groups > 0) {
    groups = header.groups;
  } else if (header.entropy_bits > 0) {
    const auto coded = static_cast<std::size_t>(header.coded_width), height = static_cast<std::size_t>(header.height);
    const std::size_t tile = std::size_t{1} << header.entropy_bits;
    const std::size_t tiles = ((coded + tile - 1) / tile) * ((height + tile - 1) / tile);
    groups = std::min<std::size_t>(65536, std::max(std::min<std::size_t>(1000, coded * height), tiles));
  }
  return groups * (kTableSize[static_cast<std::size_t>(header.cache_bits)] * 4 + kGroupBytes);
}

std::expected<WebpImageCost, std::string> webp_image_cost(std::span<const std::uint8_t> image) {
  auto parts = find_parts(image);
  if (!parts) return std::unexpected(std::move(parts.error()));
  WebpImageCost cost;
  if (parts->lossless) {
    auto header = read_vp8l_header(parts->bitstream);
    if (!header) return std::unexpected(std::move(header.error()));
    auto tables = checked_tables(*header);
    if (!tables) return std::unexpected(std::move(tables.error()));
    cost.table_bytes = *tables;
    cost.decoder_bytes = vp8l_decoder_bytes(*header, *tables);
    return cost;
  }
  // A key frame starts with three bytes of flags and sizes, a start code,
  // and the width and height in 14 bits each.
  const std::span<const std::uint8_t> vp8 = parts->bitstream;
  if (vp8.size() < 10 || vp8[3] != 0x9d || vp8[4] != 0x01 || vp8[5] != 0x2a) {
    return std::unexpected(std::string(kWebpDataDamaged));
  }
  const int width = (vp8[6] | vp8[7] << 8) & 0x3fff, height = (vp8[8] | vp8[9] << 8) & 0x3fff;
  cost.decoder_bytes = static_cast<std::size_t>(width) * 160 + kFixedBytes;
  if (!parts->alpha.empty()) {
    cost.decoder_bytes += 2 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Method 1 is a lossless stream of the plane; libwebp refuses any
    // method but 0 (raw) and 1.
    if (parts->alpha.size() > 1 && (parts->alpha[0] & 3) == 1 && width > 0 && height > 0) {
      auto header = read_vp8l_alpha_header(parts->alpha.subspan(1), width, height);
      if (!header) return std::unexpected(std::move(header.error()));
      auto tables = checked_tables(*header);
      if (!tables) return std::unexpected(std::move(tables.error()));
      cost.table_bytes = *tables;
      cost.decoder_bytes += vp8l_decoder_bytes(*header, *tables);
    }
  }
  return cost;
}

std::expected<std::size_t, std::string> webp_decoder_bytes(std::span<const std::uint8_t> image) {
  auto cost = webp_image_cost(image);
  if (!cost) return std::unexpected(std::move(cost.error()));
  return cost->decoder_bytes;
}

}  // namespace kelpo

#include "pictures/vp8l_header.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kelpo {
namespace {

constexpr std::string_view kDamaged = "the WebP data is damaged";

// Bits are packed from the least significant bit of each byte up. A read
// past the end gives zeros and is remembered, as libwebp's end-of-stream
// flag is; every caller fails on it before it trusts what it read.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t read(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++bit_) {
      const std::size_t byte = bit_ >> 3;
      if (byte >= bytes_.size()) {
        past_end_ = true;
        continue;
      }
      value |= static_cast<std::uint32_t>((bytes_[byte] >> (bit_ & 7)) & 1) << i;
    }
    return value;
  }
  bool past_end() const { return past_end_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t bit_ = 0;
  bool past_end_ = false;
};

constexpr int kMaxCodeLength = 15;

// A canonical prefix code, decoded a bit at a time (the first bit read is
// the code's most significant, as in deflate). libwebp accepts a code of
// exactly one symbol, which reads no bits, or a complete code; so does this.
class PrefixCode {
 public:
  bool build(std::span<const std::uint8_t> lengths) {
    counts_.fill(0);
    symbols_.clear();
    single_ = -1;
    int used = 0;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      if (lengths[symbol] > kMaxCodeLength) return false;
      if (lengths[symbol] == 0) continue;
      ++counts_[lengths[symbol]];
      ++used;
      single_ = static_cast<int>(symbol);
    }
    if (used == 0) return false;
    if (used == 1) return true;
    single_ = -1;
    int open = 1;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      open = 2 * open - counts_[length];
      if (open < 0) return false;
    }
    if (open != 0) return false;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] == length) symbols_.push_back(static_cast<std::uint16_t>(symbol));
      }
    }
    return true;
  }

  // A symbol of a code the last build() accepted.
  int decode(BitReader& bits) const {
    if (single_ >= 0) return single_;
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      code |= static_cast<int>(bits.read(1));
      const int count = counts_[length];
      if (code - first < count) return symbols_[static_cast<std::size_t>(index + code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return 0;  // not reached for a complete code
  }

  // The one symbol of a code that reads no bits; -1 for any other code.
  int single() const { return single_; }

 private:
  std::array<int, kMaxCodeLength + 1> counts_{};
  std::vector<std::uint16_t> symbols_;
  int single_ = -1;
};

constexpr int kLiteralCodes = 256;
constexpr int kLengthCodes = 24;
constexpr int kDistanceCodes = 40;
constexpr int kMaxCacheBits = 11;
constexpr std::array<int, 19> kCodeLengthOrder = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// One prefix code of an alphabet, in the simple form (one or two symbols
// spelled out) or as code lengths that are themselves prefix coded.
bool read_prefix_code(BitReader& bits, int alphabet, PrefixCode& code) {
  std::vector<std::uint8_t> lengths(static_cast<std::size_t>(alphabet), 0);
  if (bits.read(1)) {
    const int symbols = static_cast<int>(bits.read(1)) + 1;
    const int first = static_cast<int>(bits.read(bits.read(1) ? 8 : 1));
    // libwebp ignores a symbol past the alphabet rather than refusing it.
    if (first < alphabet) lengths[static_cast<std::size_t>(first)] = 1;
    if (symbols == 2) {
      const int second = static_cast<int>(bits.read(8));
      if (second < alphabet) lengths[static_cast<std::size_t>(second)] = 1;
    }
  } else {
    std::array<std::uint8_t, 19> length_lengths{};
    const int stored = static_cast<int>(bits.read(4)) + 4;
    for (int i = 0; i < stored; ++i) {
      length_lengths[static_cast<std::size_t>(kCodeLengthOrder[static_cast<std::size_t>(i)])] =
          static_cast<std::uint8_t>(bits.read(3));
    }
    PrefixCode length_code;
    if (!length_code.build(length_lengths)) return false;
    int to_read = alphabet;
    if (bits.read(1)) {
      const int width = 2 + 2 * static_cast<int>(bits.read(3));
      to_read = 2 + static_cast<int>(bits.read(width));
      if (to_read > alphabet) return false;
    }
    int symbol = 0;
    std::uint8_t previous = 8;
    while (symbol < alphabet && to_read-- > 0) {
      const int length = length_code.decode(bits);
      if (length < 16) {
        lengths[static_cast<std::size_t>(symbol++)] = static_cast<std::uint8_t>(length);
        if (length != 0) previous = static_cast<std::uint8_t>(length);
        continue;
      }
      static constexpr std::array<int, 3> kExtraBits = {2, 3, 7}, kRepeatOffsets = {3, 3, 11};
      const std::size_t slot = static_cast<std::size_t>(length - 16);
      const int repeat = static_cast<int>(bits.read(kExtraBits[slot])) + kRepeatOffsets[slot];
      if (symbol + repeat > alphabet) return false;
      for (int i = 0; i < repeat; ++i) lengths[static_cast<std::size_t>(symbol++)] = length == 16 ? previous : 0;
    }
  }
  return !bits.past_end() && code.build(lengths);
}

// A length or distance of a backward reference: its prefix symbol, then
// extra bits.
int copy_value(int symbol, BitReader& bits) {
  if (symbol < 4) return symbol + 1;
  const int extra = (symbol - 2) >> 1;
  const int offset = (2 + (symbol & 1)) << extra;
  return offset + static_cast<int>(bits.read(extra)) + 1;
}

// The colour cache bits and five prefix codes that open every sub-image.
struct SubImageCodes {
  int cache_bits = 0;
  std::array<PrefixCode, 5> codes;
};

bool read_sub_image_codes(BitReader& bits, SubImageCodes& out) {
  if (bits.read(1)) {
    out.cache_bits = static_cast<int>(bits.read(4));
    if (out.cache_bits < 1 || out.cache_bits > kMaxCacheBits) return false;
  }
  const int cache_size = out.cache_bits > 0 ? 1 << out.cache_bits : 0;
  const std::array<int, 5> alphabets = {kLiteralCodes + kLengthCodes + cache_size, kLiteralCodes, kLiteralCodes,
                                        kLiteralCodes, kDistanceCodes};
  for (std::size_t i = 0; i < out.codes.size(); ++i) {
    if (!read_prefix_code(bits, alphabets[i], out.codes[i])) return false;
  }
  return true;
}

// Reads a sub-image of width x height (a transform's data, a palette) and
// throws its pixels away: only where it ends matters. A backward reference
// past the end is refused, as libwebp refuses it; one reaching before the
// start is not checked, so no image libwebp reads is refused here.
bool skip_sub_image(BitReader& bits, int width, int height) {
  SubImageCodes sub;
  if (!read_sub_image_codes(bits, sub)) return false;
  const auto& codes = sub.codes;
  const std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Codes of one symbol read no bits: a picture of one colour (or of one
  // cached colour) takes none, however many pixels it has.
  const int green = codes[0].single();
  if (green >= kLiteralCodes + kLengthCodes ||
      (green >= 0 && green < kLiteralCodes && codes[1].single() >= 0 && codes[2].single() >= 0 &&
       codes[3].single() >= 0)) {
    return true;
  }
  std::size_t at = 0;
  while (at < total) {
    const int symbol = codes[0].decode(bits);
    if (symbol < kLiteralCodes) {
      codes[1].decode(bits), codes[2].decode(bits), codes[3].decode(bits);
      ++at;
    } else if (symbol < kLiteralCodes + kLengthCodes) {
      const auto length = static_cast<std::size_t>(copy_value(symbol - kLiteralCodes, bits));
      copy_value(codes[4].decode(bits), bits);
      if (bits.past_end() || total - at < length) return false;
      at += length;
    } else {
      ++at;  // a colour from the cache
    }
    if (bits.past_end()) return false;
  }
  return true;
}

// The distance codes below 121 name the nearest pixels in two dimensions:
// each entry holds a row offset (high nibble) and 8 less a column offset.
constexpr std::array<std::uint8_t, 120> kCodeToPlane = {
    0x18, 0x07, 0x17, 0x19, 0x28, 0x06, 0x27, 0x29, 0x16, 0x1a, 0x26, 0x2a, 0x38, 0x05, 0x37, 0x39, 0x15, 0x1b,
    0x36, 0x3a, 0x25, 0x2b, 0x48, 0x04, 0x47, 0x49, 0x14, 0x1c, 0x35, 0x3b, 0x46, 0x4a, 0x24, 0x2c, 0x58, 0x45,
    0x4b, 0x34, 0x3c, 0x03, 0x57, 0x59, 0x13, 0x1d, 0x56, 0x5a, 0x23, 0x2d, 0x44, 0x4c, 0x55, 0x5b, 0x33, 0x3d,
    0x68, 0x02, 0x67, 0x69, 0x12, 0x1e, 0x66, 0x6a, 0x22, 0x2e, 0x54, 0x5c, 0x43, 0x4d, 0x65, 0x6b, 0x32, 0x3e,
    0x78, 0x01, 0x77, 0x79, 0x53, 0x5d, 0x11, 0x1f, 0x64, 0x6c, 0x42, 0x4e, 0x76, 0x7a, 0x21, 0x2f, 0x75, 0x7b,
    0x31, 0x3f, 0x63, 0x6d, 0x52, 0x5e, 0x00, 0x74, 0x7c, 0x41, 0x4f, 0x10, 0x20, 0x62, 0x6e, 0x30, 0x73, 0x7d,
    0x51, 0x5f, 0x40, 0x72, 0x7e, 0x61, 0x6f, 0x50, 0x71, 0x7f, 0x60, 0x70};

std::size_t plane_code_to_distance(int width, int plane_code) {
  if (plane_code > 120) return static_cast<std::size_t>(plane_code - 120);
  const int code = kCodeToPlane[static_cast<std::size_t>(plane_code - 1)];
  const int distance = (code >> 4) * width + 8 - (code & 0xf);
  return static_cast<std::size_t>(distance >= 1 ? distance : 1);
}

// Decodes the entropy image of width x height (at most kMaxDecodedTiles
// pixels) and counts the groups of prefix codes libwebp will allocate for
// it: the groups it names when they are at most 1,000 and at most
// `pixels` (the picture's coded size), otherwise only the distinct groups
// it uses. 0 when the image does not decode.
constexpr std::size_t kMaxDecodedTiles = 65536;

std::size_t count_groups(BitReader& bits, int width, int height, std::size_t pixels) {
  SubImageCodes sub;
  if (!read_sub_image_codes(bits, sub)) return 0;
  const auto& codes = sub.codes;
  const std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint32_t> image(total);
  std::vector<std::uint32_t> cache(sub.cache_bits > 0 ? std::size_t{1} << sub.cache_bits : 0);
  std::size_t at = 0, cached = 0;
  // Every pixel before a lookup is in the cache, as libwebp's is.
  const auto fill_cache = [&] {
    for (; cached < at; ++cached) cache[(0x1e35a7bdu * image[cached]) >> (32 - sub.cache_bits)] = image[cached];
  };
  while (at < total) {
    const int symbol = codes[0].decode(bits);
    if (symbol < kLiteralCodes) {
      const auto red = static_cast<std::uint32_t>(codes[1].decode(bits));
      const auto blue = static_cast<std::uint32_t>(codes[2].decode(bits));
      const auto alpha = static_cast<std::uint32_t>(codes[3].decode(bits));
      image[at++] = alpha << 24 | red << 16 | static_cast<std::uint32_t>(symbol) << 8 | blue;
    } else if (symbol < kLiteralCodes + kLengthCodes) {
      const auto length = static_cast<std::size_t>(copy_value(symbol - kLiteralCodes, bits));
      const std::size_t distance = plane_code_to_distance(width, copy_value(codes[4].decode(bits), bits));
      if (bits.past_end() || at < distance || total - at < length) return 0;
      for (std::size_t i = 0; i < length; ++i, ++at) image[at] = image[at - distance];
    } else {
      fill_cache();
      image[at++] = cache[static_cast<std::size_t>(symbol - kLiteralCodes - kLengthCodes)];
    }
    if (bits.past_end()) return 0;
  }
  std::size_t named = 0;
  std::vector<bool> used(65536, false);
  std::size_t distinct = 0;
  for (const std::uint32_t pixel : image) {
    const std::size_t group = (pixel >> 8) & 0xffff;
    named = std::max(named, group + 1);
    if (!used[group]) used[group] = true, ++distinct;
  }
  return named > 1000 || named > pixels ? distinct : named;
}

int sub_sample(int size, int bits) { return (size + (1 << bits) - 1) >> bits; }

// The top-level image stream: its transforms, colour cache and entropy
// image's tile size. The entropy image and the codes after it are not read.
std::expected<Vp8lHeader, std::string> read_image_stream(BitReader& bits, int width, int height) {
  Vp8lHeader header;
  header.width = width;
  header.height = height;
  header.coded_width = width;
  unsigned seen = 0;
  while (bits.read(1)) {
    const unsigned type = bits.read(2);
    if (seen & (1u << type)) return std::unexpected(std::string(kDamaged));
    seen |= 1u << type;
    if (type == 0 || type == 1) {  // predictor, cross-colour: a sub-image of tiles
      const int tile_bits = static_cast<int>(bits.read(3)) + 2;
      const int tiles_wide = sub_sample(header.coded_width, tile_bits), tiles_high = sub_sample(height, tile_bits);
      if (!skip_sub_image(bits, tiles_wide, tiles_high)) return std::unexpected(std::string(kDamaged));
      header.transform_bytes += static_cast<std::size_t>(tiles_wide) * static_cast<std::size_t>(tiles_high) * 4;
    } else if (type == 3) {  // colour indexing: a palette, pixels bundled by its size
      const int colours = static_cast<int>(bits.read(8)) + 1;
      const int bundle_bits = colours > 16 ? 0 : colours > 4 ? 1 : colours > 2 ? 2 : 3;
      header.coded_width = sub_sample(header.coded_width, bundle_bits);
      if (!skip_sub_image(bits, colours, 1)) return std::unexpected(std::string(kDamaged));
      header.transform_bytes += static_cast<std::size_t>(colours) * 4 + 256 * 4;
    }
  }
  if (bits.read(1)) {
    header.cache_bits = static_cast<int>(bits.read(4));
    if (header.cache_bits < 1 || header.cache_bits > kMaxCacheBits) return std::unexpected(std::string(kDamaged));
  }
  if (bits.read(1)) {
    header.entropy_bits = static_cast<int>(bits.read(3)) + 2;
    const int tiles_wide = sub_sample(header.coded_width, header.entropy_bits);
    const int tiles_high = sub_sample(height, header.entropy_bits);
    const std::size_t tiles = static_cast<std::size_t>(tiles_wide) * static_cast<std::size_t>(tiles_high);
    if (tiles <= kMaxDecodedTiles && !bits.past_end()) {
      header.groups = count_groups(bits, tiles_wide, tiles_high,
                                   static_cast<std::size_t>(header.coded_width) * static_cast<std::size_t>(height));
      if (header.groups == 0) return std::unexpected(std::string(kDamaged));
    }
  }
  if (bits.past_end()) return std::unexpected(std::string(kDamaged));
  return header;
}

}  // namespace

std::expected<Vp8lHeader, std::string> read_vp8l_header(std::span<const std::uint8_t> bitstream) {
  BitReader bits(bitstream);
  if (bits.read(8) != 0x2f) return std::unexpected(std::string(kDamaged));
  const int width = static_cast<int>(bits.read(14)) + 1;
  const int height = static_cast<int>(bits.read(14)) + 1;
  bits.read(1);  // whether alpha is used: a hint only
  if (bits.read(3) != 0 || bits.past_end()) return std::unexpected(std::string(kDamaged));
  return read_image_stream(bits, width, height);
}

std::expected<Vp8lHeader, std::string> read_vp8l_alpha_header(std::span<const std::uint8_t> stream, int width,
                                                               int height) {
  BitReader bits(stream);
  return read_image_stream(bits, width, height);
}

}  // namespace kelpo

// WebP files for the tests: lossless bitstreams written bit by bit (a
// picture whose entropy image names one group of prefix codes per 4x4
// tile), and animations assembled from libwebp's own still encodes, lossy
// or lossless, as an animated grid from SteamGridDB is.
#pragma once

#include <webp/encode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture_fixtures.h"

namespace kelpo::testing {

// Bits packed from the least significant bit of each byte up, as VP8L
// reads them.
class Vp8lBitWriter {
 public:
  void put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (bit_ == 0) bytes_ += '\0';
      bytes_.back() = static_cast<char>(bytes_.back() | (((value >> i) & 1) << bit_));
      bit_ = (bit_ + 1) & 7;
    }
  }
  // A prefix code's bits, its most significant bit first.
  void put_code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put((code >> i) & 1, 1);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int bit_ = 0;
};

// A prefix code of one symbol (which then takes no bits per pixel).
inline void put_one_symbol_code(Vp8lBitWriter& bits, int symbol) {
  bits.put(1, 1);  // simple code
  bits.put(0, 1);  // one symbol
  bits.put(symbol > 1 ? 1 : 0, 1);
  bits.put(static_cast<std::uint32_t>(symbol), symbol > 1 ? 8 : 1);
}

// A prefix code giving each of the first 256 symbols 8 bits: its code
// lengths are coded by a code-length code of the one symbol 8, which takes
// no bits, and only the first 256 lengths are read.
inline void put_eight_bit_code(Vp8lBitWriter& bits) {
  bits.put(0, 1);       // code lengths
  bits.put(12 - 4, 4);  // 12 code-length code lengths, in their order: 17 18 0 1 2 3 4 5 16 6 7 8
  for (int i = 0; i < 12; ++i) bits.put(i == 11 ? 1 : 0, 3);
  bits.put(1, 1);    // the number of lengths read follows
  bits.put(3, 3);    // in 2 + 2 * 3 bits
  bits.put(254, 8);  // 256 lengths
}

// The image stream (everything after the five-byte header, as an alpha
// plane's lossless data holds it) of a width x height picture (height 0:
// square): no transforms, no colour cache, an entropy image of 4x4 tiles
// whose tile t names group t modulo `groups` (0: the tiles, at most 65,536),
// then a group of five one-symbol codes for each group. libwebp allocates the tables of
// every group before it decodes a pixel: 65,536 groups at 1024x1024 in
// under 300 KB. Every pixel decodes to transparent black, taking no bits.
inline std::string huffman_groups_vp8l_stream(int width, int height = 0, int groups = 0) {
  if (height == 0) height = width;
  const int tiles = ((width + 3) / 4) * ((height + 3) / 4);
  if (groups == 0) groups = tiles < 65536 ? tiles : 65536;
  Vp8lBitWriter bits;
  bits.put(0, 1);  // no transform
  bits.put(0, 1);  // no colour cache
  bits.put(1, 1);  // an entropy image
  bits.put(0, 3);  // of 2^2-pixel tiles
  // The entropy image: a group's number in green (low byte) and red (high).
  bits.put(0, 1);  // no colour cache
  put_eight_bit_code(bits);  // green (of 280 symbols)
  put_eight_bit_code(bits);  // red
  for (int i = 0; i < 3; ++i) put_one_symbol_code(bits, 0);  // blue, alpha, distance
  for (int t = 0; t < tiles; ++t) {
    const int group = t % groups;
    bits.put_code(static_cast<std::uint32_t>(group & 0xff), 8);
    bits.put_code(static_cast<std::uint32_t>((group >> 8) & 0xff), 8);
  }
  for (int g = 0; g < groups; ++g) {
    for (int code = 0; code < 5; ++code) put_one_symbol_code(bits, 0);
  }
  return bits.bytes();
}

// The five bytes that open a VP8L bitstream of width x height without
// alpha: signature, sizes, version 0.
inline std::string vp8l_header(int width, int height) {
  Vp8lBitWriter header;
  header.put(0x2f, 8);
  header.put(static_cast<std::uint32_t>(width - 1), 14);
  header.put(static_cast<std::uint32_t>(height - 1), 14);
  header.put(0, 1);  // alpha unused
  header.put(0, 3);  // version
  return header.bytes();
}

// huffman_groups_vp8l_stream as a lossless WebP file.
inline std::string huffman_groups_webp_bytes(int width, int height = 0) {
  if (height == 0) height = width;
  std::string body = "WEBP";
  put_riff_chunk(body, "VP8L", vp8l_header(width, height) + huffman_groups_vp8l_stream(width, height));
  std::string out = "RIFF";
  put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

inline std::string lossy_webp_bytes(int width, int height, const std::vector<std::uint8_t>& rgba, float quality = 80) {
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeRGBA(rgba.data(), width, height, width * 4, quality, &encoded);
  std::string out(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return out;
}

// A lossless WebP from libwebp's fastest method: the same kind of bitstream
// as webp_bytes gives, in a tenth of the time for a large picture.
inline std::string fast_lossless_webp_bytes(int width, int height, const std::vector<std::uint8_t>& rgba) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  config.method = 0;
  config.quality = 0;
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.use_argb = 1;
  picture.width = width;
  picture.height = height;
  WebPPictureImportRGBA(&picture, rgba.data(), width * 4);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  WebPEncode(&config, &picture);
  std::string out(reinterpret_cast<const char*>(writer.mem), writer.size);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
  return out;
}

// The chunks of a still WebP after its RIFF header and VP8X chunk: its ALPH
// chunk if it has one, and its VP8 or VP8L chunk.
inline std::string image_chunks(const std::string& still) {
  std::string rest = still.substr(12);
  if (rest.starts_with("VP8X")) rest = rest.substr(18);
  return rest;
}

// The chunks of a still WebP with each chunk called `tag` given `payload`
// instead, and the RIFF size set to match.
inline std::string with_chunk_payload(const std::string& still, const char* tag, const std::string& payload) {
  std::string body = "WEBP";
  for (std::size_t at = 12; at + 8 <= still.size();) {
    const std::uint32_t size = static_cast<std::uint8_t>(still[at + 4]) | static_cast<std::uint8_t>(still[at + 5]) << 8 |
                               static_cast<std::uint8_t>(still[at + 6]) << 16 |
                               static_cast<std::uint32_t>(static_cast<std::uint8_t>(still[at + 7])) << 24;
    const std::string type = still.substr(at, 4);
    put_riff_chunk(body, type.c_str(), type == tag ? payload : still.substr(at + 8, size));
    at += 8 + size + (size & 1);
  }
  std::string out = "RIFF";
  put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

// An animated WebP of width x height whose frames are the given still WebPs
// of that size (from lossy_webp_bytes or webp_bytes), each shown for
// delay_ms and drawn over the canvas without blending.
inline std::string animated_webp_bytes(int width, int height, const std::vector<std::string>& stills, int delay_ms) {
  std::string body = "WEBP";
  std::string vp8x;
  vp8x += '\x12';  // animation, alpha
  vp8x.append(3, '\0');
  put24(vp8x, static_cast<std::uint32_t>(width - 1));
  put24(vp8x, static_cast<std::uint32_t>(height - 1));
  put_riff_chunk(body, "VP8X", vp8x);
  std::string anim;
  put32(anim, 0);  // background
  put16(anim, 0);  // loop for ever
  put_riff_chunk(body, "ANIM", anim);
  for (const std::string& still : stills) {
    std::string frame;
    put24(frame, 0), put24(frame, 0);  // offset
    put24(frame, static_cast<std::uint32_t>(width - 1)), put24(frame, static_cast<std::uint32_t>(height - 1));
    put24(frame, static_cast<std::uint32_t>(delay_ms));
    frame += '\x02';  // do not blend
    frame += image_chunks(still);
    put_riff_chunk(body, "ANMF", frame);
  }
  std::string out = "RIFF";
  put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

// Artwork-like pixels: smooth gradients with a little fixed-seed noise, so
// a lossless encode uses its transforms and an entropy image as it does for
// real pictures. `shift` moves the picture, giving each frame its own.
inline std::vector<std::uint8_t> artwork_pixels(int width, int height, int shift = 0, std::uint8_t alpha = 255) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 7);
      std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      p[0] = static_cast<std::uint8_t>((x + shift) * 255 / width + noise);
      p[1] = static_cast<std::uint8_t>(y * 255 / height + noise);
      p[2] = static_cast<std::uint8_t>(((x + shift) ^ y) & 0xff);
      p[3] = alpha;
    }
  }
  return pixels;
}

}  // namespace kelpo::testing

// Picture files made by the tests themselves: PNG and JPEG through
// stb_image_write (a PNG of any depth and interlacing, and a JPEG of any scan
// script, through zlib and libjpeg), WebP through libwebp's encoder, GIF and
// ICO written byte by byte. Each picture is a solid colour (or two halves) so a decoded pixel
// tells which file and which frame it came from.
#pragma once

#include <stb/stb_image_write.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kelpo::testing {

struct Rgba {
  std::uint8_t r, g, b, a = 255;
};

// width x height pixels: the left half `left`, the right half `right`.
inline std::vector<std::uint8_t> two_halves(int width, int height, Rgba left, Rgba right) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = x < width / 2 ? left : right;
      std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return pixels;
}

inline std::vector<std::uint8_t> solid(int width, int height, Rgba colour) {
  return two_halves(width, height, colour, colour);
}

inline void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

inline std::string png_bytes(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::string out;
  stbi_write_png_to_func(append_bytes, &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

inline std::string bmp_bytes(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::string out;
  stbi_write_bmp_to_func(append_bytes, &out, width, height, 4, rgba.data());
  return out;
}

inline std::string jpeg_bytes(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::string out;
  stbi_write_jpg_to_func(append_bytes, &out, width, height, 4, rgba.data(), 95);
  return out;
}

inline std::string webp_bytes(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &encoded);
  std::string out(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return out;
}

inline void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}
inline void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

// A BMP header announcing width x height 24-bit pixels, followed by only
// 16 bytes of them: small on disk, the full frame once decoded (stb reads
// the missing pixels as zero).
inline std::string short_bmp_bytes(int width, int height) {
  std::string out = "BM";
  put32(out, 14 + 40 + 16);  // file size
  put32(out, 0);
  put32(out, 14 + 40);  // pixels start
  put32(out, 40);       // BITMAPINFOHEADER
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height));
  put16(out, 1);   // planes
  put16(out, 24);  // bits per pixel
  for (int i = 0; i < 6; ++i) put32(out, 0);  // BI_RGB, sizes, resolution, palette
  out.append(16, '\x11');
  return out;
}


// GIF image data whose codes all have `code_bits` bits (the writer clears
// the code table often enough that they never grow): packed least
// significant bit first, in sub-blocks of at most 255 bytes, ended by the
// empty one.
class GifCodes {
 public:
  explicit GifCodes(int code_bits) : code_bits_(code_bits) {}
  void add(unsigned code) {
    bits_ |= static_cast<std::uint64_t>(code) << count_;
    count_ += code_bits_;
    while (count_ >= 8) {
      data_ += static_cast<char>(bits_ & 0xff);
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void append_to(std::string& out) const {
    std::string data = data_;
    if (count_ > 0) data += static_cast<char>(bits_ & 0xff);
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      out += static_cast<char>(n);
      out.append(data, at, n);
    }
    out += '\0';
  }

 private:
  int code_bits_;
  std::string data_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
};
// A GIF of solid-colour frames (a four-colour palette taken from `colours`),
// each shown for `delay_cs` hundredths of a second. The LZW stream restarts
// with a clear code every two pixels so every code stays three bits wide.
inline std::string gif_bytes(int width, int height, const std::vector<Rgba>& colours, int delay_cs = 10) {
  std::string out = "GIF89a";
  put16(out, static_cast<unsigned>(width));
  put16(out, static_cast<unsigned>(height));
  out += static_cast<char>(0xF1);  // global palette of 4 entries
  out += '\0';
  out += '\0';
  for (std::size_t i = 0; i < 4; ++i) {
    const Rgba c = i < colours.size() ? colours[i] : Rgba{0, 0, 0};
    out += static_cast<char>(c.r), out += static_cast<char>(c.g), out += static_cast<char>(c.b);
  }
  out += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";  // loop forever
  put16(out, 0);
  out += '\0';
  for (std::size_t frame = 0; frame < colours.size() && frame < 4; ++frame) {
    out += "\x21\xF9\x04";
    out += '\0';
    put16(out, static_cast<unsigned>(delay_cs));
    out += '\0';
    out += '\0';
    out += ',';
    put16(out, 0), put16(out, 0);
    put16(out, static_cast<unsigned>(width)), put16(out, static_cast<unsigned>(height));
    out += '\0';
    out += '\x02';  // minimum code size
    GifCodes codes(3);
    const int pixels = width * height;
    for (int i = 0; i < pixels; ++i) {
      if (i % 2 == 0) codes.add(4);  // clear
      codes.add(static_cast<unsigned>(frame));
    }
    codes.add(5);  // end
    codes.append_to(out);
  }
  out += ';';
  return out;
}

// An icon file with one image: a 32-bit BGRA bitmap (with its mask), or the
// given PNG bytes when `png` is not empty.
inline std::string ico_bytes(int width, int height, const std::vector<std::uint8_t>& rgba, const std::string& png = {}) {
  std::string image;
  if (!png.empty()) {
    image = png;
  } else {
    put32(image, 40);
    put32(image, static_cast<std::uint32_t>(width));
    put32(image, static_cast<std::uint32_t>(height * 2));
    put16(image, 1);
    put16(image, 32);
    for (int i = 0; i < 6; ++i) put32(image, 0);
    for (int y = height - 1; y >= 0; --y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
        image += static_cast<char>(p[2]), image += static_cast<char>(p[1]);
        image += static_cast<char>(p[0]), image += static_cast<char>(p[3]);
      }
    }
    const int mask_row = (width + 31) / 32 * 4;
    image.append(static_cast<std::size_t>(mask_row) * height, '\0');
  }
  std::string out;
  put16(out, 0), put16(out, 1), put16(out, 1);
  out += static_cast<char>(width >= 256 ? 0 : width);
  out += static_cast<char>(height >= 256 ? 0 : height);
  out += '\0', out += '\0';
  put16(out, 1), put16(out, 32);
  put32(out, static_cast<std::uint32_t>(image.size()));
  put32(out, 22);
  return out + image;
}

// An icon with one 8-bit paletted bitmap: palette entry 0 is `colour`, every
// pixel uses it, and the mask makes the top row transparent.
inline std::string paletted_ico_bytes(int width, int height, Rgba colour) {
  std::string image;
  put32(image, 40);
  put32(image, static_cast<std::uint32_t>(width));
  put32(image, static_cast<std::uint32_t>(height * 2));
  put16(image, 1);
  put16(image, 8);
  for (int i = 0; i < 6; ++i) put32(image, 0);
  for (int i = 0; i < 256; ++i) {
    const Rgba c = i == 0 ? colour : Rgba{0, 0, 0};
    image += static_cast<char>(c.b), image += static_cast<char>(c.g), image += static_cast<char>(c.r), image += '\0';
  }
  const int row = (width * 8 + 31) / 32 * 4;
  image.append(static_cast<std::size_t>(row) * height, '\0');
  const int mask_row = (width + 31) / 32 * 4;
  for (int y = height - 1; y >= 0; --y) {
    image.append(static_cast<std::size_t>(mask_row), y == 0 ? '\xff' : '\0');
  }
  std::string out;
  put16(out, 0), put16(out, 1), put16(out, 1);
  out += static_cast<char>(width), out += static_cast<char>(height);
  out += '\0', out += '\0';
  put16(out, 1), put16(out, 8);
  put32(out, static_cast<std::uint32_t>(image.size()));
  put32(out, 22);
  return out + image;
}

// One frame of gif_patches_bytes: a rectangle of palette colour `colour`
// (0-3), and what becomes of it before the next frame (the GIF disposal
// method: 1 keep, 2 clear to the background, 3 restore the canvas before it).
struct GifPatch {
  int x, y, width, height;
  unsigned colour;
  int disposal;
};

// A GIF of `patches` on a canvas of width x height, its palette taken from
// `colours` (four entries), each frame shown for 5 hundredths of a second.
inline std::string gif_patches_bytes(int width, int height, const std::vector<Rgba>& colours,
                                     const std::vector<GifPatch>& patches) {
  std::string out = "GIF89a";
  put16(out, static_cast<unsigned>(width));
  put16(out, static_cast<unsigned>(height));
  out += static_cast<char>(0xF1);  // global palette of 4 entries
  out += '\0', out += '\0';
  for (std::size_t i = 0; i < 4; ++i) {
    const Rgba c = i < colours.size() ? colours[i] : Rgba{0, 0, 0};
    out += static_cast<char>(c.r), out += static_cast<char>(c.g), out += static_cast<char>(c.b);
  }
  for (const GifPatch& patch : patches) {
    out += "\x21\xF9\x04";
    out += static_cast<char>(patch.disposal << 2);
    put16(out, 5);
    out += '\0', out += '\0';
    out += ',';
    put16(out, static_cast<unsigned>(patch.x)), put16(out, static_cast<unsigned>(patch.y));
    put16(out, static_cast<unsigned>(patch.width)), put16(out, static_cast<unsigned>(patch.height));
    out += '\0';
    out += '\x02';  // minimum code size
    GifCodes codes(3);
    for (int i = 0; i < patch.width * patch.height; ++i) {
      if (i % 2 == 0) codes.add(4);  // clear
      codes.add(patch.colour);
    }
    codes.add(5);  // end
    codes.append_to(out);
  }
  out += ';';
  return out;
}

// A GIF whose canvas is canvas_width x canvas_height but whose `frames`
// frames each draw one pixel: a few bytes a frame, a whole canvas each once
// decoded.
inline std::string gif_bomb_bytes(int canvas_width, int canvas_height, int frames) {
  std::string out = "GIF89a";
  put16(out, static_cast<unsigned>(canvas_width));
  put16(out, static_cast<unsigned>(canvas_height));
  out += static_cast<char>(0xF1);  // global palette of 4 entries
  out += '\0', out += '\0';
  out.append(12, '\x40');
  for (int frame = 0; frame < frames; ++frame) {
    out += "\x21\xF9\x04";
    out += '\0';
    put16(out, 1);
    out += '\0', out += '\0';
    out += ',';
    put16(out, static_cast<unsigned>(frame % canvas_width)), put16(out, 0);
    put16(out, 1), put16(out, 1);
    out += '\0';
    out += '\x02';  // minimum code size: codes are 3 bits
    // clear (4), pixel 1, end (5): 100 001 101 from the low bit up.
    out += "\x02\x4C\x01";
    out += '\0';
  }
  out += ';';
  return out;
}

inline void put32_be(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

inline void put_png_chunk(std::string& out, const char* type, const std::string& data) {
  put32_be(out, static_cast<std::uint32_t>(data.size()));
  std::string body = type + data;
  out += body;
  put32_be(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                 static_cast<uInt>(body.size()))));
}

// A valid black-and-white PNG (1 bit a pixel) of width x height: small on
// disk, four bytes a pixel once decoded to RGBA. `empty_data_chunk` puts an
// empty IDAT chunk before the real one.
// `data_rows` (when not 0) puts that many rows of image data in the file
// instead of `height`: more data than the header's size calls for.
inline std::string one_bit_png_bytes(int width, int height, bool empty_data_chunk = false, int data_rows = 0) {
  const std::size_t row = 1 + (static_cast<std::size_t>(width) + 7) / 8;
  const int rows_out = data_rows != 0 ? data_rows : height;
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  const std::string rows(row * 64, '\0');  // filter byte 0 and black pixels
  std::string compressed;
  char buffer[1 << 16];
  for (int y = 0; y < rows_out; y += 64) {
    const int n = std::min(64, rows_out - y);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.data()));
    stream.avail_in = static_cast<uInt>(row * static_cast<std::size_t>(n));
    const int flush = y + 64 >= rows_out ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      compressed.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  std::string header;
  put32_be(header, static_cast<std::uint32_t>(width));
  put32_be(header, static_cast<std::uint32_t>(height));
  header += "\x01";      // bit depth
  header += '\0';        // grey
  header.append(3, '\0');  // deflate, filter 0, not interlaced
  std::string out = "\x89PNG\r\n\x1a\n";
  put_png_chunk(out, "IHDR", header);
  if (empty_data_chunk) put_png_chunk(out, "IDAT", "");
  put_png_chunk(out, "IDAT", compressed);
  put_png_chunk(out, "IEND", "");
  return out;
}

inline void put24(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  out += static_cast<char>((value >> 16) & 0xff);
}

inline void put_riff_chunk(std::string& out, const char* type, const std::string& data) {
  out.append(type, 4);
  put32(out, static_cast<std::uint32_t>(data.size()));
  out += data;
  if (data.size() % 2 == 1) out += '\0';
}

// The RIFF header, VP8X (animation flag) and ANIM chunks of an animated
// WebP of width x height, then `chunks` (already laid out), as a file.
inline std::string animated_webp_file(int width, int height, const std::string& chunks) {
  std::string body = "WEBP";
  std::string vp8x;
  vp8x += '\x02';  // animation
  vp8x.append(3, '\0');
  put24(vp8x, static_cast<std::uint32_t>(width - 1));
  put24(vp8x, static_cast<std::uint32_t>(height - 1));
  put_riff_chunk(body, "VP8X", vp8x);
  std::string anim;
  put32(anim, 0);
  put16(anim, 0);
  put_riff_chunk(body, "ANIM", anim);
  body += chunks;
  std::string out = "RIFF";
  put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

// An ANMF chunk of a width x height frame at the canvas's corner, shown
// 50 ms and not blended, whose image is `image` (an optional ALPH chunk,
// then a VP8 or VP8L chunk).
inline std::string frame_chunk(int width, int height, const std::string& image) {
  std::string frame;
  put24(frame, 0), put24(frame, 0);
  put24(frame, static_cast<std::uint32_t>(width - 1)), put24(frame, static_cast<std::uint32_t>(height - 1));
  put24(frame, 50);
  frame += '\x02';  // do not blend
  frame += image;
  std::string chunk;
  put_riff_chunk(chunk, "ANMF", frame);
  return chunk;
}

// The VP8L chunk of a lossless 1x1 picture: a still WebP less "RIFF", its
// size and "WEBP".
inline std::string one_pixel_vp8l_chunk() { return webp_bytes(1, 1, solid(1, 1, {9, 9, 9})).substr(12); }

// An animated WebP with a canvas of canvas_width x canvas_height and `frames`
// frames, each one lossless 1x1 pixel: a few dozen bytes a frame, a whole
// canvas each once decoded.
inline std::string webp_bomb_bytes(int canvas_width, int canvas_height, int frames) {
  const std::string frame = frame_chunk(1, 1, one_pixel_vp8l_chunk());
  std::string chunks;
  chunks.reserve(frame.size() * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) chunks += frame;
  return animated_webp_file(canvas_width, canvas_height, chunks);
}

// A PNG of width x height whose samples are all zero (black, transparent
// where it has alpha), of any bit depth and colour type, Adam7-interlaced or
// not: a few hundred KB on disk for a picture of gigabytes of raw rows.
inline std::string zero_png_bytes(int width, int height, int bit_depth, int colour_type, bool interlaced) {
  const std::size_t channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
  const auto row_bytes = [&](std::size_t w) { return 1 + (w * channels * static_cast<std::size_t>(bit_depth) + 7) / 8; };
  // The rows of each pass (one pass when not interlaced), filter byte first.
  std::vector<std::pair<std::size_t, std::size_t>> passes;  // row bytes, rows
  if (!interlaced) {
    passes.emplace_back(row_bytes(static_cast<std::size_t>(width)), static_cast<std::size_t>(height));
  } else {
    const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
    const int y0[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
      const int w = width > x0[p] ? (width - x0[p] + dx[p] - 1) / dx[p] : 0;
      const int h = height > y0[p] ? (height - y0[p] + dy[p] - 1) / dy[p] : 0;
      if (w > 0 && h > 0) passes.emplace_back(row_bytes(static_cast<std::size_t>(w)), static_cast<std::size_t>(h));
    }
  }
  std::size_t total = 0;
  for (const auto& [row, rows] : passes) total += row * rows;
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  const std::string zeros(std::size_t{1} << 20, '\0');
  std::string compressed;
  std::vector<char> buffer(std::size_t{1} << 16);
  while (total > 0) {
    const std::size_t n = std::min(total, zeros.size());
    total -= n;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(n);
    const int flush = total == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      compressed.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  std::string header;
  put32_be(header, static_cast<std::uint32_t>(width));
  put32_be(header, static_cast<std::uint32_t>(height));
  header += static_cast<char>(bit_depth);
  header += static_cast<char>(colour_type);
  header += '\0';  // deflate
  header += '\0';  // filter 0
  header += static_cast<char>(interlaced ? 1 : 0);
  std::string out = "\x89PNG\r\n\x1a\n";
  put_png_chunk(out, "IHDR", header);
  for (std::size_t at = 0; at < compressed.size(); at += std::size_t{1} << 20) {
    put_png_chunk(out, "IDAT", compressed.substr(at, std::size_t{1} << 20));
  }
  put_png_chunk(out, "IEND", "");
  return out;
}

// A JPEG of width x height whose every pixel is `pixel` (one sample per
// component of `space`), written by libjpeg with its defaults, after
// `configure` has set what the caller wants (quality, subsampling, a scan
// script, progression) on the compressor.
template <typename Configure>
std::string uniform_jpeg_bytes(int width, int height, J_COLOR_SPACE space, const std::vector<std::uint8_t>& pixel,
                               Configure configure) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &data, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = static_cast<int>(pixel.size());
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  configure(info);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row;
  row.reserve(static_cast<std::size_t>(width) * pixel.size());
  for (int x = 0; x < width; ++x) row.insert(row.end(), pixel.begin(), pixel.end());
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(data), size);
  std::free(data);
  return out;
}

// A JPEG of width x height in one colour, written by libjpeg with its
// defaults, after `configure` has set what the caller wants (subsampling, a
// scan script, progression) on the compressor.
template <typename Configure>
std::string one_colour_jpeg_bytes(int width, int height, Rgba colour, Configure configure) {
  return uniform_jpeg_bytes(width, height, JCS_RGB, {colour.r, colour.g, colour.b}, configure);
}

// A progressive YCbCr JPEG of width x height in one colour, whose scan
// script splits every component's AC coefficients into one scan per
// coefficient, each sent twice (first its high bits, then the refinement of
// the last): 2 + 3 x 63 x 2 = 380 scans, all valid. `subsampled` gives the
// chroma half the resolution each way (4:2:0), as cameras and most encoders
// write; else every component is full size (4:4:4).
inline std::string many_scans_jpeg_bytes(int width, int height, Rgba colour, bool subsampled = true) {
  std::vector<jpeg_scan_info> scans;
  scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 1});  // DC, all components, high bits
  for (int c = 0; c < 3; ++c) {
    for (int k = 1; k <= 63; ++k) scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 1});
  }
  scans.push_back({3, {0, 1, 2, 0}, 0, 0, 1, 0});  // DC refinement
  for (int c = 0; c < 3; ++c) {
    for (int k = 1; k <= 63; ++k) scans.push_back({1, {c, 0, 0, 0}, k, k, 1, 0});
  }
  return one_colour_jpeg_bytes(width, height, colour, [&](jpeg_compress_struct& info) {
    const int factor = subsampled ? 2 : 1;
    info.comp_info[0].h_samp_factor = factor;
    info.comp_info[0].v_samp_factor = factor;
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  });
}

// A JPEG of width x height in one colour, 4:2:0: baseline (one scan), or
// progressive as libjpeg writes it by default (ten scans).
inline std::string plain_jpeg_bytes(int width, int height, Rgba colour, bool progressive = false) {
  return one_colour_jpeg_bytes(width, height, colour, [&](jpeg_compress_struct& info) {
    if (progressive) jpeg_simple_progression(&info);
  });
}

// A CMYK JPEG of width x height in one colour, its inks stored inverted as
// Adobe's programs write them (255: no ink), with an Adobe marker.
inline std::string cmyk_jpeg_bytes(int width, int height, std::uint8_t c, std::uint8_t m, std::uint8_t y,
                                   std::uint8_t k) {
  return uniform_jpeg_bytes(width, height, JCS_CMYK, {c, m, y, k},
                            [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 100, TRUE); });
}

// `bytes` of samples laid out as `header` says, written as a PNG by
// libspng (at its default compression when `level` is negative); empty when
// libspng refuses them.
inline std::string spng_png_bytes(spng_ihdr header, const void* samples, std::size_t bytes, int level = -1) {
  spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
  if (level >= 0) spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, level);
  spng_set_ihdr(context, &header);
  std::string out;
  if (spng_encode_image(context, samples, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
    std::size_t size = 0;
    int error = 0;
    void* data = spng_get_png_buffer(context, &size, &error);
    if (data) out.assign(static_cast<const char*>(data), size);
    std::free(data);
  }
  spng_ctx_free(context);
  return out;
}

// The RGBA pixels as a 16-bit RGBA PNG (each 8-bit value v stored as
// v x 257), Adam7-interlaced or not, written by libspng.
inline std::string png16_bytes(int width, int height, const std::vector<std::uint8_t>& rgba, bool interlaced) {
  std::vector<std::uint16_t> samples(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); ++i) samples[i] = static_cast<std::uint16_t>(rgba[i] * 257);
  const spng_ihdr header{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 16,
                         SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0,
                         static_cast<std::uint8_t>(interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)};
  return spng_png_bytes(header, samples.data(), samples.size() * 2);
}

}  // namespace kelpo::testing

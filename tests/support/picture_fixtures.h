// Picture files made by the tests themselves: PNG and JPEG through
// stb_image_write, WebP through libwebp's encoder, GIF and ICO written byte by
// byte. Each picture is a solid colour (or two halves) so a decoded pixel
// tells which file and which frame it came from.
#pragma once

#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <cstdint>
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
    std::string data;
    std::uint32_t bits = 0;
    int count = 0;
    auto code = [&](unsigned value) {
      bits |= value << count;
      count += 3;
      while (count >= 8) {
        data += static_cast<char>(bits & 0xff);
        bits >>= 8;
        count -= 8;
      }
    };
    const int pixels = width * height;
    for (int i = 0; i < pixels; ++i) {
      if (i % 2 == 0) code(4);  // clear
      code(static_cast<unsigned>(frame));
    }
    code(5);  // end
    if (count > 0) data += static_cast<char>(bits & 0xff);
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - at);
      out += static_cast<char>(n);
      out.append(data, at, n);
    }
    out += '\0';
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

}  // namespace kelpo::testing

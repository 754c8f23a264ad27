// Draws the window's embedded pictures (logo, window icon, import button,
// save button) and writes them as PNG files into the folder given as the only
// argument. The PNG files in resources/ were made with this tool; run it again
// after changing a drawing:
//   kelpo-draw-pictures resources
//
// Every shape is sampled 4 x 4 times per pixel, so edges are smooth without
// any drawing library. Words are drawn with DejaVu Sans Bold
// (fonts-dejavu-core) through stb_truetype.
#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Colour {
  double r, g, b;
};

constexpr Colour kBackground{13, 43, 69};
constexpr Colour kDarker{10, 30, 60};
constexpr Colour kStroke{32, 60, 86};
constexpr Colour kOrange{255, 170, 94};
constexpr Colour kCream{255, 212, 163};
constexpr Colour kKelp{94, 170, 120};
constexpr Colour kKelpLight{150, 214, 160};

using Shape = std::function<bool(double x, double y)>;

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), rgba_(width * height * 4, 0.0) {}

  // Paints `colour` over every pixel part that `inside` covers; x and y are
  // in pixels from the top left corner.
  void fill(const Shape& inside, Colour colour, double opacity = 1.0) {
    constexpr int kSamples = 4;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        int hits = 0;
        for (int sy = 0; sy < kSamples; ++sy) {
          for (int sx = 0; sx < kSamples; ++sx) {
            if (inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples)) ++hits;
          }
        }
        if (hits == 0) continue;
        blend(x, y, colour, opacity * hits / (kSamples * kSamples));
      }
    }
  }

  // Paints `colour` over one pixel with the given coverage (0 to 1).
  void paint(int x, int y, Colour colour, double coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
    blend(x, y, colour, std::min(coverage, 1.0));
  }

  bool save(const std::filesystem::path& path) const {
    std::vector<std::uint8_t> bytes(rgba_.size());
    for (std::size_t i = 0; i < rgba_.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(std::clamp(std::lround(rgba_[i]), 0L, 255L));
    }
    return stbi_write_png(path.string().c_str(), width_, height_, 4, bytes.data(), width_ * 4) != 0;
  }

 private:
  void blend(int x, int y, Colour colour, double alpha) {
    double* pixel = &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    const double old_alpha = pixel[3] / 255.0;
    const double out_alpha = alpha + old_alpha * (1 - alpha);
    const double source[3] = {colour.r, colour.g, colour.b};
    for (int c = 0; c < 3; ++c) {
      pixel[c] = (source[c] * alpha + pixel[c] * old_alpha * (1 - alpha)) / out_alpha;
    }
    pixel[3] = out_alpha * 255.0;
  }

  int width_, height_;
  std::vector<double> rgba_;
};

Shape rounded_rect(double left, double top, double right, double bottom, double radius) {
  return [=](double x, double y) {
    if (x < left || x > right || y < top || y > bottom) return false;
    const double cx = std::clamp(x, left + radius, right - radius);
    const double cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
}

Shape ring(double cx, double cy, double outer, double inner) {
  return [=](double x, double y) {
    const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d <= outer * outer && d >= inner * inner;
  };
}

// A frond of kelp: a wavy stalk from the bottom up, `s` scales the drawing
// from its 96-pixel design to the canvas.
Shape stalk(double base_x, double top_y, double bottom_y, double sway, double phase, double width) {
  return [=](double x, double y) {
    if (y < top_y || y > bottom_y) return false;
    const double t = (bottom_y - y) / (bottom_y - top_y);
    const double centre = base_x + sway * std::sin(t * 5.0 + phase) * t;
    const double half = width * (1.0 - 0.55 * t) / 2;
    return std::abs(x - centre) <= half;
  };
}

Shape leaf(double cx, double cy, double length, double breadth, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return [=](double x, double y) {
    const double dx = x - cx, dy = y - cy;
    const double u = dx * c + dy * s, v = -dx * s + dy * c;
    return (u * u) / (length * length) + (v * v) / (breadth * breadth) <= 1.0;
  };
}

Shape scaled(Shape shape, double s) {
  return [shape = std::move(shape), s](double x, double y) { return shape(x / s, y / s); };
}

// The Kelpo mark: kelp fronds with bubbles on a dark blue tile, designed on a
// 96-pixel square and drawn at `size` pixels.
void draw_logo(Canvas& canvas, int size) {
  const double s = size / 96.0;
  canvas.fill(scaled(rounded_rect(2, 2, 94, 94, 18), s), kStroke);
  canvas.fill(scaled(rounded_rect(6, 6, 90, 90, 14), s), kBackground);
  canvas.fill(scaled(rounded_rect(6, 62, 90, 90, 14), s), kDarker);
  canvas.fill(scaled(stalk(30, 26, 86, 7, 0.0, 8), s), kKelp);
  canvas.fill(scaled(stalk(50, 14, 86, 9, 1.7, 10), s), kOrange);
  canvas.fill(scaled(stalk(68, 32, 86, 6, 3.1, 8), s), kKelpLight);
  canvas.fill(scaled(leaf(40, 40, 10, 4, -0.6), s), kOrange);
  canvas.fill(scaled(leaf(60, 56, 10, 4, 0.6), s), kOrange);
  canvas.fill(scaled(leaf(38, 66, 9, 3.5, -0.4), s), kOrange);
  canvas.fill(scaled(leaf(22, 50, 8, 3, 0.7), s), kKelp);
  canvas.fill(scaled(leaf(77, 48, 8, 3, -0.7), s), kKelpLight);
  if (size >= 64) {
    canvas.fill(scaled(ring(74, 20, 5, 3.2), s), kCream);
    canvas.fill(scaled(ring(82, 33, 3.2, 1.8), s), kCream);
    canvas.fill(scaled(ring(20, 22, 3.5, 2), s), kCream);
  }
}

constexpr const char* kWordFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A word in kWordFont, `pixels` high from ascent to descent, centred on
// `centre_x` with its baseline at `baseline`.
void draw_word(Canvas& canvas, const std::string& word, double centre_x, double baseline, double pixels,
               Colour colour) {
  std::ifstream file(kWordFont, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  stbtt_fontinfo font;
  if (bytes.empty() || !stbtt_InitFont(&font, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0))) {
    std::fprintf(stderr, "could not read %s\n", kWordFont);
    std::exit(1);
  }
  const float scale = stbtt_ScaleForPixelHeight(&font, static_cast<float>(pixels));
  // Letter-spaced a little, as lettering on a button is.
  const double tracking = pixels * 0.06;
  double width = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font, word[i], &advance, &bearing);
    width += advance * scale + (i + 1 < word.size() ? tracking : 0);
    if (i + 1 < word.size()) width += stbtt_GetCodepointKernAdvance(&font, word[i], word[i + 1]) * scale;
  }
  double pen = centre_x - width / 2;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const double shift = pen - std::floor(pen);
    int w = 0, h = 0, x0 = 0, y0 = 0;
    unsigned char* glyph = stbtt_GetCodepointBitmapSubpixel(&font, scale, scale, static_cast<float>(shift), 0.f,
                                                            word[i], &w, &h, &x0, &y0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        canvas.paint(static_cast<int>(std::floor(pen)) + x0 + x, static_cast<int>(std::lround(baseline)) + y0 + y,
                     colour, glyph[y * w + x] / 255.0);
      }
    }
    stbtt_FreeBitmap(glyph, nullptr);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font, word[i], &advance, &bearing);
    pen += advance * scale + tracking;
    if (i + 1 < word.size()) pen += stbtt_GetCodepointKernAdvance(&font, word[i], word[i + 1]) * scale;
  }
}

// The import button: an orange plate with a "down into the library" arrow and
// the words IMPORT GAMES.
void draw_import_button(Canvas& canvas) {
  canvas.fill(rounded_rect(2, 2, 286, 94, 20), kCream);
  canvas.fill(rounded_rect(5, 5, 283, 91, 17), kOrange);
  // Arrow into a tray.
  canvas.fill([](double x, double y) { return x >= 38 && x <= 50 && y >= 18 && y <= 50; }, kBackground);
  canvas.fill([](double x, double y) {
    return y >= 46 && y <= 64 && std::abs(x - 44) <= (64 - y) * 1.1;
  }, kBackground);
  canvas.fill([](double x, double y) {
    const bool base = y >= 70 && y <= 77 && x >= 20 && x <= 68;
    const bool left = x >= 20 && x <= 27 && y >= 56 && y <= 77;
    const bool right = x >= 61 && x <= 68 && y >= 56 && y <= 77;
    return base || left || right;
  }, kBackground);
  const double centre = 86 + 190 / 2.0;
  draw_word(canvas, "IMPORT", centre, 44, 34, kBackground);
  draw_word(canvas, "GAMES", centre, 79, 34, kBackground);
}

// The save button: a floppy disk.
void draw_save(Canvas& canvas) {
  const Shape plate = rounded_rect(8, 8, 88, 88, 10);
  canvas.fill([&](double x, double y) { return plate(x, y) && (88 - x) + (y - 8) >= 16; }, kOrange);
  canvas.fill(rounded_rect(26, 8, 70, 36, 3), kCream);
  canvas.fill(rounded_rect(56, 13, 64, 31, 2), kBackground);
  canvas.fill(rounded_rect(20, 50, 76, 88, 4), kCream);
  canvas.fill([](double x, double y) { return x >= 28 && x <= 68 && (std::fmod(y - 58, 9) < 3) && y >= 58 && y <= 81; },
              kStroke);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelpo-draw-pictures <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  struct Job {
    const char* name;
    int width, height;
    std::function<void(Canvas&)> draw;
  };
  const Job jobs[] = {
      {"logo32.png", 96, 96, [](Canvas& c) { draw_logo(c, 96); }},
      {"window_icon.png", 32, 32, [](Canvas& c) { draw_logo(c, 32); }},
      {"import_games_button.png", 288, 96, draw_import_button},
      {"save.png", 96, 96, draw_save},
  };
  int status = 0;
  for (const Job& job : jobs) {
    Canvas canvas(job.width, job.height);
    job.draw(canvas);
    if (!canvas.save(folder / job.name)) {
      std::fprintf(stderr, "could not write %s\n", (folder / job.name).string().c_str());
      status = 1;
    }
  }
  return status;
}

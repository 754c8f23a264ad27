// Measures what the hostile picture shapes of a count inside the file (and
// ordinary pictures, to size the deadline by) cost through the entry points
// the downloads and the window use: check_picture and
// decode_picture_for_width_in_process. One file a run, so each peak is its
// own; built from the same source against an older tree it gives the
// "before" figures. Run it pinned (taskset) to compare machines.
//
//   kelpo-picture-walk-costs write <folder>
//       writes the hostile shapes (tests/support/hostile_pictures.h) and
//       the worst of each format, and ordinary pictures, one file each
//   kelpo-picture-walk-costs seeds <folder>
//       writes the odd layouts (tests/support/odd_pictures.h), the pictures
//       fuzz target's seeds, one file each under its name
//   kelpo-picture-walk-costs check <file>
//   kelpo-picture-walk-costs width <pixels> <file>
//       one check, or one decode for a thumbnail that wide
//   kelpo-picture-walk-costs checks <count> <file>
//       `count` checks at once sharing one budget, as the downloads run
//
// Prints one line: time_s=, peak_mb= (this process's VmHWM, the file's own
// bytes included), and the outcome ("ok" or the reason).
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "hostile_pictures.h"
#include "odd_pictures.h"
#include "pictures/budget.h"
#include "pictures/decode.h"
#include "webp_fixtures.h"

namespace {

namespace fs = std::filesystem;
namespace fixtures = kelpo::testing;

std::size_t peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) / 1024;
  }
  return 0;
}

void write(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int write_all(const fs::path& folder) {
  fs::create_directories(folder);
  // The hostile shapes.
  write(folder / "webp-8.4m-empty-chunks.webp", fixtures::webp_chunks_bytes(8'400'000));
  write(folder / "webp-1.34m-frames.webp", fixtures::webp_chunks_bytes(0, 1'340'000));
  write(folder / "webp-800-frames-5200-groups.webp", fixtures::huffman_groups_animation_bytes(1600, 50, 800, 5200));
  const std::size_t sixteen = 16;
  write(folder / "bmp-1-bit-16384x4096.bmp", fixtures::declared_bmp_bytes(16384, 4096, {40, 1}, sixteen));
  write(folder / "bmp-8-bit-16384x4096.bmp", fixtures::declared_bmp_bytes(16384, 4096, {40, 8}, sixteen));
  write(folder / "bmp-24-bit-16384x4096.bmp", fixtures::declared_bmp_bytes(16384, 4096, {40, 24}, sixteen));
  write(folder / "bmp-32-bit-fields-16384x4096.bmp", fixtures::declared_bmp_bytes(16384, 4096, {40, 32, true}, sixteen));
  write(folder / "bmp-v5-top-down-16384x4096.bmp", fixtures::declared_bmp_bytes(16384, 4096, {124, 32, true, true}, sixteen));
  // The worst of each format within its limits: a BMP that holds its
  // 1-bit rows (8 MB), a 16-bit interlaced PNG at the limits, a GIF of
  // 1,000 frames, a JPEG of 380 scans, a WebP animation whose tables come
  // just under the sum allowed, an icon with 65,535 entries.
  write(folder / "worst-bmp-1-bit-16384x4096-whole.bmp",
        fixtures::declared_bmp_bytes(16384, 4096, {40, 1}, fixtures::bmp_pixel_bytes(16384, 4096, 1)));
  write(folder / "worst-png-16-bit-interlaced-16384x4096.png", fixtures::zero_png_bytes(16384, 4096, 16, 6, true));
  write(folder / "worst-gif-1000-frames-256x256.gif", fixtures::gif_bomb_bytes(256, 256, 1000));
  write(folder / "worst-jpeg-380-scans-4096x4096.jpg", fixtures::many_scans_jpeg_bytes(4096, 4096, {90, 120, 30}));
  write(folder / "worst-webp-4-frames-5200-groups.webp", fixtures::huffman_groups_animation_bytes(1600, 50, 4, 5200));
  write(folder / "worst-webp-huffman-groups-still-1024.webp", fixtures::huffman_groups_webp_bytes(1024));
  {
    std::string ico;
    fixtures::put16(ico, 0), fixtures::put16(ico, 1), fixtures::put16(ico, 65535);
    const std::string png = fixtures::png_bytes(1, 1, fixtures::solid(1, 1, {1, 2, 3}));
    for (int i = 0; i < 65535; ++i) {
      ico += std::string("\x01\x01\x00\x00\x01\x00\x20\x00", 8);
      fixtures::put32(ico, static_cast<std::uint32_t>(png.size()));
      fixtures::put32(ico, static_cast<std::uint32_t>(6 + 65535 * 16));
    }
    write(folder / "worst-ico-65535-entries.ico", ico + png);
  }
  // Ordinary pictures: the largest artwork SteamGridDB serves, and
  // animated grids.
  const auto hero = fixtures::artwork_pixels(3840, 1240);
  write(folder / "ordinary-hero-3840x1240.png", fixtures::png_bytes(3840, 1240, hero));
  write(folder / "ordinary-hero-3840x1240.jpg", fixtures::jpeg_bytes(3840, 1240, hero));
  write(folder / "ordinary-hero-3840x1240-lossless.webp", fixtures::webp_bytes(3840, 1240, hero));
  write(folder / "ordinary-hero-3840x1240-lossy.webp", fixtures::lossy_webp_bytes(3840, 1240, hero));
  std::vector<std::string> frames;
  for (int i = 0; i < 100; ++i) frames.push_back(fixtures::fast_lossless_webp_bytes(600, 900, fixtures::artwork_pixels(600, 900, i * 6)));
  write(folder / "ordinary-grid-600x900-100-lossless-frames.webp", fixtures::animated_webp_bytes(600, 900, frames, 40));
  frames.clear();
  for (int i = 0; i < 100; ++i) frames.push_back(fixtures::lossy_webp_bytes(600, 900, fixtures::artwork_pixels(600, 900, i * 6)));
  write(folder / "ordinary-grid-600x900-100-lossy-frames.webp", fixtures::animated_webp_bytes(600, 900, frames, 40));
  std::vector<fixtures::Rgba> colours;
  for (int i = 0; i < 60; ++i) colours.push_back({static_cast<std::uint8_t>(i * 4), 90, static_cast<std::uint8_t>(250 - i * 4)});
  write(folder / "ordinary-grid-600x900-60-frames.gif", fixtures::gif_bytes(600, 900, colours, 4));
  return 0;
}

int write_seeds(const fs::path& folder) {
  fs::create_directories(folder);
  for (const fixtures::OddPicture& picture : fixtures::odd_pictures()) write(folder / picture.name, picture.bytes);
  return 0;
}

std::string read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 3) return write_all(argv[2]);
  if (mode == "seeds" && argc == 3) return write_seeds(argv[2]);
  std::string outcome;
  // The file is read before the clock starts; its bytes are in the peak.
  const std::string bytes = argc > 2 ? read(argv[argc - 1]) : std::string();
  const auto start = std::chrono::steady_clock::now();
  if (mode == "check" && argc == 3) {
    kelpo::PictureBudget budget;
    auto checked = kelpo::check_picture(as_bytes(bytes), budget);
    outcome = checked ? "ok" : checked.error();
  } else if (mode == "width" && argc == 4) {
    kelpo::PictureBudget budget;
    auto picture = kelpo::decode_picture_for_width_in_process(as_bytes(bytes), std::stoi(argv[2]), budget);
    outcome = picture ? fmt::format("ok, {} frames", picture->frames.size()) : picture.error();
  } else if (mode == "checks" && argc == 4) {
    kelpo::PictureBudget budget;
    const int count = std::stoi(argv[2]);
    std::vector<std::string> outcomes(static_cast<std::size_t>(count));
    {
      std::vector<std::jthread> threads;
      for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
          auto checked = kelpo::check_picture(as_bytes(bytes), budget);
          outcomes[static_cast<std::size_t>(i)] = checked ? "ok" : checked.error();
        });
      }
    }
    outcome = outcomes.front();
    for (const std::string& other : outcomes) {
      if (other != outcome) outcome += " / " + other;
    }
  } else {
    fmt::print(stderr, "usage: kelpo-picture-walk-costs write <folder> | seeds <folder> | check <file> | width <pixels> <file> | checks <count> <file>\n");
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fmt::print("time_s={:.2f} peak_mb={} outcome={}\n", seconds, peak_mb(), outcome);
  return 0;
}

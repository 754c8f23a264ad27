// Measures how long a raster decode takes to return once its load is ended:
// the time from CancelSignal::cancel() to the return of
// decode_picture_for_width_in_process (the window's decode, 300 pixels
// wide), for the largest picture of each kind the limits allow. Each round
// starts a decode, waits until it has taken its reservation, lets it run on
// for a set share of a whole decode (spread evenly over the rounds, so the
// flips land in every part of it but its last quarter) and flips the
// signal.
//
//   kelpo-load-ended-latency <png|jpeg|gif|gif-frames> [rounds]
//   kelpo-load-ended-latency write <kind> <file>   writes that picture
//   kelpo-load-ended-latency time <file>    times one check and one decode
//   kelpo-load-ended-latency deadline <file> [rounds]
//                                           how far past its deadline a load
//                                           of the file runs
//
// Prints the picture, a whole decode's time, and the median and largest
// time from a flip to the return. With `deadline`, each round's deadline
// falls at a share of a whole check or decode (spread evenly over the
// rounds, its last part included); it prints, for the check and for the
// window's decode, the median and largest time from the deadline to the
// return, and the rounds that were not refused as too slow.
#include <fmt/format.h>
#include <jpeglib.h>
#include <spng.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "picture_fixtures.h"
#include "os/cancel_signal.h"
#include "pictures/budget.h"
#include "pictures/decode.h"
#include "pictures/load_ended.h"

namespace {

using namespace kelpo;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A fixed sequence of noise, the same on every run.
struct Noise {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint8_t next() {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<std::uint8_t>(state >> 24);
  }
};

// 8192 x 8192 RGBA (the 256 MB frame limit): gradients with noise in one
// channel, so that the file stays within the 64 MB a picture file may have.
std::string largest_png() {
  const std::uint32_t side = 8192;
  Noise noise;
  std::vector<std::uint8_t> pixels(std::size_t{side} * side * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const std::size_t x = i / 4 % side, y = i / 4 / side;
    pixels[i] = static_cast<std::uint8_t>(x / 32), pixels[i + 1] = static_cast<std::uint8_t>(y / 32);
    pixels[i + 2] = static_cast<std::uint8_t>(noise.next() >> 5), pixels[i + 3] = 255;
  }
  const spng_ihdr header{side, side, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, SPNG_INTERLACE_NONE};
  return testing::spng_png_bytes(header, pixels.data(), pixels.size(), 6);
}

// 8192 x 8192 progressive 4:2:0 JPEG (the frame limit; its coefficients take
// 192 MB) of noise over a gradient, as libjpeg writes it by default.
std::string largest_progressive_jpeg() {
  const int side = 8192;
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &data, &size);
  info.image_width = side;
  info.image_height = side;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 75, TRUE);
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  Noise noise;
  std::vector<std::uint8_t> row(side * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < side; ++x) {
      for (int c = 0; c < 3; ++c) {
        row[x * 3 + c] = static_cast<std::uint8_t>((x + c * info.next_scanline) / 64 + (noise.next() >> 3));
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(data), size);
  std::free(data);
  return out;
}

void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

// A GIF of `frames` frames of width x height noise in 256 colours, each
// frame's codes all single pixels (a clear code every 250 keeps them 9 bits
// wide): the most pixels a frame's data can hold for its size.
std::string noise_gif(int width, int height, int frames) {
  std::string out = "GIF89a";
  put16(out, static_cast<unsigned>(width)), put16(out, static_cast<unsigned>(height));
  out += static_cast<char>(0xF7);  // a global palette of 256 colours
  out += '\0', out += '\0';
  for (int i = 0; i < 256; ++i) out += static_cast<char>(i), out += static_cast<char>(255 - i), out += static_cast<char>(i * 7);
  Noise noise;
  for (int frame = 0; frame < frames; ++frame) {
    out += "\x21\xF9\x04";
    out += '\0';
    put16(out, 4);
    out += '\0', out += '\0';
    out += ',';
    put16(out, 0), put16(out, 0), put16(out, static_cast<unsigned>(width)), put16(out, static_cast<unsigned>(height));
    out += '\0';
    out += '\x08';
    testing::GifCodes codes(9);
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < pixels; ++i) {
      if (i % 250 == 0) codes.add(256);
      codes.add(noise.next());
    }
    codes.add(257);
    codes.append_to(out);
  }
  out += ';';
  return out;
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

int time_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto start = Clock::now();
  auto checked = check_picture(as_bytes(file));
  const double check_ms = ms_since(start);
  start = Clock::now();
  auto decoded = decode_picture_for_width_in_process(as_bytes(file), 300);
  const double decode_ms = ms_since(start);
  fmt::print("{}: {} bytes; check {:.1f} ms ({}), decode for 300 wide {:.1f} ms ({})\n", path, file.size(), check_ms,
             checked ? "ok" : checked.error(), decode_ms, decoded ? "ok" : decoded.error());
  return 0;
}

// How far past its deadline a check and the window's decode of the file
// run: at most the one frame, row or call that was under way.
int overrun_file(const char* path, int rounds) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto bytes = as_bytes(file);
  using Load = std::string (*)(std::span<const std::uint8_t>, const LoadWatch&);
  const std::pair<const char*, Load> loads[] = {
      {"check", [](std::span<const std::uint8_t> b, const LoadWatch& watch) {
         PictureBudget budget;
         auto result = check_picture(b, budget, watch);
         return result ? std::string() : result.error();
       }},
      {"decode for 300 wide", [](std::span<const std::uint8_t> b, const LoadWatch& watch) {
         PictureBudget budget;
         auto result = decode_picture_for_width_in_process(b, 300, budget, watch);
         return result ? std::string() : result.error();
       }},
  };
  for (const auto& [name, load] : loads) {
    const auto far = [] { return LoadWatch(nullptr, Clock::now() + std::chrono::hours(1)); };
    auto start = Clock::now();
    const std::string whole = load(bytes, far());
    const double whole_ms = ms_since(start);
    if (!whole.empty()) {
      fmt::print("{}: {}: fails without a deadline: {}\n", path, name, whole);
      continue;
    }
    std::vector<double> overruns;
    int kept = 0;
    for (int round = 0; round < rounds; ++round) {
      const auto share = std::chrono::duration<double, std::milli>(whole_ms * (round + 0.5) / rounds);
      start = Clock::now();
      const auto deadline = start + std::chrono::duration_cast<Clock::duration>(share);
      const std::string result = load(bytes, LoadWatch(nullptr, deadline));
      overruns.push_back(std::chrono::duration<double, std::milli>(Clock::now() - deadline).count());
      if (result != kTookTooLongReason) ++kept;
    }
    std::sort(overruns.begin(), overruns.end());
    fmt::print("{}: {}: {} bytes, whole {:.0f} ms; deadline to return over {} rounds: median {:.1f} ms, "
               "largest {:.1f} ms; {} rounds not refused\n",
               path, name, file.size(), whole_ms, rounds, overruns[overruns.size() / 2], overruns.back(), kept);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind = argc > 1 ? argv[1] : "";
  if (kind == "time" && argc > 2) return time_file(argv[2]);
  if (kind == "deadline" && argc > 2) return overrun_file(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 10);
  const bool write = kind == "write" && argc > 3;
  if (write) kind = argv[2];
  const int rounds = !write && argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  std::string file, what;
  if (kind == "png") {
    file = largest_png(), what = "8192x8192 RGBA PNG of gradients and noise";
  } else if (kind == "jpeg") {
    file = largest_progressive_jpeg(), what = "8192x8192 progressive JPEG";
  } else if (kind == "gif") {
    // One frame on the largest canvas a budget of kPictureBudgetBytes can
    // show: stb's three canvases and the frame, 13 bytes a pixel.
    file = noise_gif(6400, 6400, 1), what = "6400x6400 one-frame noise GIF";
  } else if (kind == "gif-frames") {
    file = noise_gif(1280, 1000, 40), what = "1280x1000 noise GIF of 40 frames";
  } else {
    std::fprintf(stderr,
                 "usage: kelpo-load-ended-latency <png|jpeg|gif|gif-frames> [rounds] | write <kind> <file> | "
                 "time <file> | deadline <file> [rounds]\n");
    return 2;
  }
  if (write) {
    std::ofstream(argv[3], std::ios::binary) << file;
    return 0;
  }
  const auto bytes = as_bytes(file);
  // The quicker of two whole decodes: the flips land within its first
  // three quarters, so none comes after the decode has ended.
  double whole_ms = 0;
  for (int i = 0; i < 2; ++i) {
    const auto start = Clock::now();
    if (auto whole = decode_picture_for_width_in_process(bytes, 300); !whole) {
      fmt::print("{}: does not decode: {}\n", what, whole.error());
      return 1;
    }
    whole_ms = i == 0 ? ms_since(start) : std::min(whole_ms, ms_since(start));
  }
  std::vector<double> latencies;
  int finished_first = 0;
  for (int round = 0; round < rounds; ++round) {
    PictureBudget budget;
    os::CancelSignal cancel;
    std::string result;
    Clock::time_point returned;
    std::thread decode([&] {
      auto picture = decode_picture_for_width_in_process(bytes, 300, budget, &cancel);
      returned = Clock::now();
      result = picture ? "" : picture.error();
    });
    while (budget.in_use() == 0) std::this_thread::yield();
    const auto share = std::chrono::duration<double, std::milli>(whole_ms * 0.75 * (round + 0.5) / rounds);
    std::this_thread::sleep_for(share);
    const auto flipped = Clock::now();
    cancel.cancel();
    decode.join();
    if (result != kLoadEndedReason) {
      ++finished_first;
      continue;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(returned - flipped).count());
  }
  std::sort(latencies.begin(), latencies.end());
  fmt::print("{}: {} bytes, whole decode {:.0f} ms; flip to return over {} rounds: median {:.3f} ms, largest {:.3f} ms"
             "{}\n",
             what, file.size(), whole_ms, latencies.size(), latencies.empty() ? 0.0 : latencies[latencies.size() / 2],
             latencies.empty() ? 0.0 : latencies.back(),
             finished_first ? fmt::format(" ({} rounds finished before the flip)", finished_first) : "");
  return 0;
}

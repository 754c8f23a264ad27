// libFuzzer target for decode_picture (built by scripts/fuzz.sh, with
// stb_image compiled in under the sanitizers, and libspng and libjpeg-turbo
// as the system ships them).
//
// Beyond "no crash, no sanitizer report", it checks the decoders' promises
// on every input:
// - a failure has a reason;
// - a picture has at least one frame and no more than the frame limit, all
//   frames of one size within the side limit, each with exactly
//   width x height x 4 bytes, and all frames together within the byte limit;
// - scaling down keeps every frame's bytes consistent with its new size, and
//   a picture scaled while it decodes equals the decoded picture scaled;
// - a picture that decodes passes the check a download makes (an SVG
//   without drawing it, PNG and JPEG row by row), and a raster picture that
//   does not decode fails it;
// - every decode gives back all it reserved from the budget;
// - no library reads more of a picture that decodes than Kelpo's walk of
//   it counted: GIF frames, BMP rows, PNG chunks, JPEG scans, and the
//   image an icon's directory picks (tests/support/library_reads.h).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "library_reads.h"
#include "pictures/decode.h"
#include "pictures/budget.h"
#include "pictures/limits.h"
#include "pictures/load_ended.h"

namespace {
using namespace kelpo;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

void check_frames(const DecodedPicture& picture) {
  check(!picture.frames.empty(), "a picture has a frame");
  check(picture.frames.size() <= static_cast<std::size_t>(kMaxPictureFrames), "frame count within the limit");
  std::size_t total = 0;
  for (const RgbaFrame& frame : picture.frames) {
    check(frame.width == picture.width() && frame.height == picture.height(), "frames share one size");
    check(frame.width > 0 && frame.height > 0, "frame size positive");
    check(frame.width <= kMaxPictureSide && frame.height <= kMaxPictureSide, "frame size within the limit");
    check(frame.pixels.size() == static_cast<std::size_t>(frame.width) * frame.height * 4, "frame bytes match");
    total += frame.pixels.size();
  }
  check(total <= kMaxDecodedBytes, "decoded bytes within the limit");
}

}  // namespace

// AddressSanitizer fills only the first 4 KB of each allocation; the
// decoders' libraries allocate tables without clearing them, and a read of
// one that a file never filled must fail on every run, not only when earlier
// inputs happened to leave the wrong bytes on the heap.
extern "C" const char* __asan_default_options() { return "max_malloc_fill_size=2147483647"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  PictureBudget budget;
  // The same answer on any machine: no input here comes near an hour, so
  // the deadline never decides one (libFuzzer's own -timeout ends a stuck
  // one).
  const LoadWatch watch(nullptr, LoadWatch::Clock::now() + std::chrono::hours(1));
  auto picture = decode_picture(bytes, budget, watch);
  const bool svg = sniff_picture_format(bytes) == PictureFormat::Svg;
  // A download checks a picture without keeping its frames (an SVG without
  // drawing it); the check must take whatever decodes, and a raster check
  // reads the same rows the decode does.
  const bool checked = check_picture(bytes, budget, watch).has_value();
  if (picture) check(checked, "a picture that decodes passes the check");
  if (!picture && !svg) check(!checked, "a raster picture that does not decode fails the check");
  check(budget.in_use() == 0, "every reservation is given back");
  if (!picture) {
    check(!picture.error().empty(), "a failure has a reason");
    return 0;
  }
  check_frames(*picture);
  if (const auto read_past = testing::library_read_past_walk(bytes)) {
    std::fprintf(stderr, "check failed: a library reads no more than the walk counted: %s\n", read_past->c_str());
    std::abort();
  }
  // Thumbnails are drawn scaled down; small pictures only, so the fuzzer
  // spends its time on decoding.
  if (!svg && static_cast<std::size_t>(picture->width()) * picture->height() <= 256 * 256) {
    auto scaled = decode_picture_for_width_in_process(bytes, 7, budget, watch);
    check(scaled.has_value(), "a picture that decodes decodes for a thumbnail");
    DecodedPicture afterwards = downscale_to_width(std::move(*picture), 7);
    check_frames(afterwards);
    check(scaled->frames.size() == afterwards.frames.size(), "scaled while decoding: the same frames");
    for (std::size_t i = 0; i < afterwards.frames.size(); ++i) {
      check(scaled->frames[i].pixels == afterwards.frames[i].pixels, "scaled while decoding: the same pixels");
    }
    check(budget.in_use() == 0, "every reservation is given back");
  }
  return 0;
}

// libFuzzer target of SVG decoding: any bytes, shown at no width and at the
// grid's width, must give a picture within the picture limits or a reason,
// and never a crash; and what draws at its own size must pass the check a
// download makes without drawing. Seeds: fuzz/corpus/pictures/*.svg.
//
//   clang++-16 -std=c++2b -g -O1 -D__cpp_concepts=202002L -Wno-macro-redefined \
//     -Wno-builtin-macro-redefined -fsanitize=fuzzer,address,undefined -Isrc \
//     fuzz/svg_fuzz.cpp src/pictures/svg.cpp src/pictures/limits.cpp \
//     $(pkg-config --cflags --libs pugixml SDL2_image fmt) -o svg_fuzz
//   ./svg_fuzz -max_total_time=60 -rss_limit_mb=2048 -detect_leaks=0 fuzz/corpus/pictures
//
// Leak detection is off: SDL2_image 2.6.3's SVG loader (its nanosvg) leaks a
// few bytes on some malformed documents, inside the library; memory errors
// and crashes are still caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pictures/svg.h"

// AddressSanitizer fills only the first 4 KB of each allocation; the
// decoders' libraries allocate tables without clearing them, and a read of
// one that a file never filled must fail on every run, not only when earlier
// inputs happened to leave the wrong bytes on the heap.
extern "C" const char* __asan_default_options() { return "max_malloc_fill_size=2147483647"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (!kelpo::looks_like_svg(bytes)) return 0;
  for (int width : {0, 100}) {
    auto picture = kelpo::decode_svg(bytes, width);
    if (!picture) {
      if (picture.error().empty()) std::abort();
      continue;
    }
    if (picture->frames.size() != 1) std::abort();
    const kelpo::RgbaFrame& frame = picture->frames[0];
    if (!kelpo::picture_size_ok(frame.width, frame.height) ||
        frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height * 4) {
      std::abort();
    }
    if (width == 0 && !kelpo::check_svg(bytes)) std::abort();
  }
  return 0;
}

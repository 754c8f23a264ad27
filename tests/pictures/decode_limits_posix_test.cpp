// The picture bombs again, each decoded in a child process whose address
// space may grow by no more than the decode limit: a decoder that allocates
// past it fails there (or dies) instead of passing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <chrono>
#include <span>
#include <string>

#include "hostile_pictures.h"
#include "picture_fixtures.h"
#include "patient_svg_drawer.h"
#include "pictures/decode.h"
#include "pictures/load_ended.h"
#include "pictures/svg_child.h"

namespace kelpo {
namespace {

// SVGs are drawn as the window draws them, in a child.
SvgDrawer limits_drawer() { return testing::patient_svg_drawer(); }

std::size_t address_space_now() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

enum ChildOutcome { kRefusedByALimit = 0, kDecoded = 1, kOtherError = 2 };

enum class EntryPoint { DecodeForWidth, Check };

// Decodes `bytes` for showing `width` wide (or checks them, as a download
// does) in a child allowed `extra` more bytes of address space; the child's
// exit status, or -signal when it was killed.
int decode_with_address_space_limit(const std::string& bytes, std::size_t extra, int width = 0,
                                    EntryPoint entry = EntryPoint::DecodeForWidth) {
  const std::size_t now = address_space_now();
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{now + extra, now + extra};
    setrlimit(RLIMIT_AS, &limit);
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::string error;
    // Memory is what this measures: a picture at the limits may take longer
    // than its deadline on a loaded machine, so the deadline is far off.
    const LoadWatch far(nullptr, LoadWatch::Clock::now() + std::chrono::hours(1));
    PictureBudget budget;
    if (entry == EntryPoint::Check) {
      auto checked = check_picture(span, budget, far);
      if (checked) _exit(kDecoded);
      error = checked.error();
    } else {
      auto picture = sniff_picture_format(span) == PictureFormat::Svg
                         ? decode_picture_for_width(span, width, limits_drawer())
                         : decode_picture_for_width_in_process(span, width, budget, far);
      if (picture) _exit(kDecoded);
      error = picture.error();
    }
    const bool refused = error.find("too large") != std::string::npos || error.find("too complex") != std::string::npos;
    _exit(refused ? kRefusedByALimit : kOtherError);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(DecodeLimits, BombsAreRefusedWithoutAllocatingPastTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#endif
  ASSERT_NE(address_space_now(), 0u);
  const std::string one_bit_png = testing::one_bit_png_bytes(20000, 12000);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"gif: 2048x2048 canvas, 60 one-pixel frames", testing::gif_bomb_bytes(2048, 2048, 60)},
      {"gif: 2048x2048 canvas, 200 one-pixel frames", testing::gif_bomb_bytes(2048, 2048, 200)},
      {"animated webp: 4096x4096 canvas, 100 one-pixel frames", testing::webp_bomb_bytes(4096, 4096, 100)},
      {"ico holding a png of 20000x12000", testing::ico_bytes(0, 0, {}, one_bit_png)},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(decode_with_address_space_limit(bytes, kMaxDecodedBytes), kRefusedByALimit) << name;
  }
  // Files of 64 MB whose counts libwebp's demuxer would index (a record for
  // each chunk or frame, some 256 MB) are refused from the walk of their
  // container, before the demuxer is made, within 64 MB.
  const std::vector<std::pair<const char*, std::string>> counted = {
      {"animated webp: 8.4 million empty chunks, one frame", testing::webp_chunks_bytes(8'400'000)},
      {"animated webp: 1.34 million one-pixel frames", testing::webp_chunks_bytes(0, 1'340'000)},
  };
  for (const auto& [name, bytes] : counted) {
    for (const EntryPoint entry : {EntryPoint::Check, EntryPoint::DecodeForWidth}) {
      EXPECT_EQ(decode_with_address_space_limit(bytes, std::size_t{64} << 20, 300, entry), kRefusedByALimit) << name;
    }
  }
}

// Pictures whose decoders used to hold several times their frame: 16-bit
// PNGs (the inflated data, a 16-bit copy and, interlaced, a copy per pass),
// a progressive JPEG (its coefficients), a GIF whose canvas is far larger
// than its one frame (three working canvases). A check, as a download makes,
// keeps no frame: it fits in 64 MB. Drawn for a thumbnail, a PNG whose rows
// come in order is scaled as they come, in 64 MB too; an interlaced one
// holds its frame and a few rows. The GIF's canvases pass the budget and it
// is refused before they are allocated.
TEST(DecodeLimits, RasterPicturesDecodeWithinTheirFrameAndChecksWithinRows) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#endif
  constexpr std::size_t kRows = std::size_t{64} << 20;
  const std::string interlaced = testing::zero_png_bytes(16384, 4096, 16, 6, true);
  const std::string deep = testing::zero_png_bytes(16384, 4096, 16, 6, false);
  const std::string progressive = testing::many_scans_jpeg_bytes(4096, 4096, {90, 120, 30});
  const std::string gif = testing::gif_bomb_bytes(16384, 4096, 1);
  struct Case {
    const char* name;
    const std::string& bytes;
    EntryPoint entry;
    std::size_t extra;
    int outcome;
  };
  const std::vector<Case> cases = {
      {"16-bit interlaced png of 16384x4096, checked", interlaced, EntryPoint::Check, kRows, kDecoded},
      {"the same png for a thumbnail", interlaced, EntryPoint::DecodeForWidth, kMaxDecodedBytes + kRows, kDecoded},
      {"16-bit png of 16384x4096, not interlaced, for a thumbnail", deep, EntryPoint::DecodeForWidth, kRows, kDecoded},
      {"jpeg of 380 scans, 4096x4096, checked", progressive, EntryPoint::Check, kMaxDecodedBytes, kRefusedByALimit},
      {"gif of 16384x4096 with one pixel, checked", gif, EntryPoint::Check, kRows, kRefusedByALimit},
      {"the same gif for a thumbnail", gif, EntryPoint::DecodeForWidth, kRows, kRefusedByALimit},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.bytes.size(), 2u << 20) << c.name << " should be small on disk";
    EXPECT_EQ(decode_with_address_space_limit(c.bytes, c.extra, 300, c.entry), c.outcome) << c.name;
  }
}

// The SVGs an artwork server could send to exhaust memory or the stack, each
// refused within the same address space, at its own size and as a thumbnail.
TEST(DecodeLimits, SvgBombsAreRefusedWithoutAllocatingPastTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#endif
  std::string deep = "<svg width=\"10\" height=\"10\">", rects;
  for (int i = 0; i < 1000000; ++i) deep += "<g>";
  for (int i = 0; i < 1000000; ++i) deep += "</g>";
  deep += "</svg>";
  for (int i = 0; i < 10000; ++i) rects += "<rect width=\"16384\" height=\"16384\" fill=\"red\"/>";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"svg of 16384x16384", "<svg width=\"16384\" height=\"16384\"/>"},
      {"svg nesting a million groups", deep},
      {"svg of 16384x16384 with 10000 rects", "<svg width=\"16384\" height=\"16384\">" + rects + "</svg>"},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(decode_with_address_space_limit(bytes, kMaxDecodedBytes), kRefusedByALimit) << name;
    if (std::string(name) != "svg of 16384x16384") {
      EXPECT_EQ(decode_with_address_space_limit(bytes, kMaxDecodedBytes, 600), kRefusedByALimit) << name;
    }
  }
}

}  // namespace
}  // namespace kelpo

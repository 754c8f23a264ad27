#include "pictures/webp.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "os/cancel_signal.h"
#include "pictures/budget.h"
#include "pictures/decode.h"
#include "pictures/load_ended.h"
#include "pictures/vp8l_header.h"
#include "pictures/webp_cost.h"
#include "test_support.h"
#include "text_bytes.h"
#include "webp_fixtures.h"

namespace kelpo {
namespace {

using testing::as_bytes;

// The VP8L bitstream of a lossless WebP file (after RIFF, WEBP and the
// chunk header).
std::span<const std::uint8_t> vp8l_bitstream(const std::string& webp) {
  return as_bytes(webp).subspan(20);
}

// Lossless pictures as libwebp's encoder writes them, of each kind its
// transforms take: the header reader reads each to its end as libwebp does
// (a misread sub-image shows as damage or as a cache or tile size out of
// range), and the entropy image stays within the encoder's 2,600 tiles.
TEST(Vp8lHeader, ReadsWhatLibwebpsEncoderWrites) {
  const auto palette = [](int width, int height, int colours) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
      const auto c = static_cast<std::uint8_t>((i * 7 + i / width) % colours * 11);
      pixels[i * 4] = c, pixels[i * 4 + 1] = static_cast<std::uint8_t>(255 - c), pixels[i * 4 + 2] = c, pixels[i * 4 + 3] = 255;
    }
    return pixels;
  };
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::uint8_t> pixels;
    int coded_width;  // 0: any
  };
  const std::vector<Case> cases = {
      {"artwork 600x900", 600, 900, testing::artwork_pixels(600, 900), 600},
      {"artwork 1000x7, see-through", 1000, 7, testing::artwork_pixels(1000, 7, 0, 100), 1000},
      {"two colours, 8 pixels a byte", 601, 40, palette(601, 40, 2), 76},
      {"three colours, 4 pixels a byte", 600, 40, palette(600, 40, 3), 150},
      {"twelve colours, 2 pixels a byte", 599, 40, palette(599, 40, 12), 300},
      {"200 colours", 300, 300, palette(300, 300, 200), 300},
      {"one colour", 64, 64, testing::solid(64, 64, {1, 2, 3}), 0},
  };
  for (const Case& c : cases) {
    const std::string webp = testing::webp_bytes(c.width, c.height, c.pixels);
    auto header = read_vp8l_header(vp8l_bitstream(webp));
    ASSERT_TRUE(header) << c.name << ": " << header.error();
    EXPECT_EQ(header->width, c.width) << c.name;
    EXPECT_EQ(header->height, c.height) << c.name;
    if (c.coded_width != 0) {
      EXPECT_EQ(header->coded_width, c.coded_width) << c.name;
    }
    EXPECT_LE(vp8l_table_bytes(*header), std::size_t{32} << 20) << c.name;
    auto picture = decode_picture(as_bytes(webp));
    ASSERT_TRUE(picture) << c.name << ": " << picture.error();
    EXPECT_EQ(picture->frames[0].pixels, c.pixels) << c.name;
  }
  // The artwork's encode uses an entropy image: its groups are bounded by
  // its tiles, not by the 65,536 the format allows.
  auto artwork = read_vp8l_header(vp8l_bitstream(testing::webp_bytes(600, 900, testing::artwork_pixels(600, 900))));
  ASSERT_TRUE(artwork);
  EXPECT_GT(artwork->entropy_bits, 0);
  EXPECT_GT(artwork->transform_bytes, 0u);
}

// A lossless WebP whose entropy image names one group of prefix codes per
// 4x4 tile makes libwebp allocate every group's tables (up to 65,536 groups,
// 800 MB, from a 295 KB file) before it decodes a pixel. The groups are
// counted in the entropy image (or, past 65,536 tiles, bounded by them);
// past the cap on tables the picture is refused from its header, before
// libwebp allocates anything; within it, the tables are reserved with the
// frame before the decode.
TEST(WebpDecode, HuffmanGroupsAreReservedOrRefusedFromTheHeader) {
  struct Case {
    int width, height;
    std::size_t groups;  // what libwebp allocates tables for
    std::size_t counted;  // the groups the header reader counts (0: too many tiles to count)
    bool decodes;
  };
  const std::vector<Case> cases = {
      {2048, 1024, 65536, 0, false},  // 131,072 tiles naming 65,536 groups
      {1024, 1024, 65536, 65536, false},
      {512, 512, 16384, 16384, false},
      {256, 256, 4096, 4096, true},
      {64, 64, 256, 256, true},
  };
  for (const Case& c : cases) {
    const std::string name = fmt::format("{}x{}", c.width, c.height);
    const std::string webp = testing::huffman_groups_webp_bytes(c.width, c.height);
    auto header = read_vp8l_header(vp8l_bitstream(webp));
    ASSERT_TRUE(header) << name << ": " << header.error();
    EXPECT_EQ(header->entropy_bits, 2) << name;
    EXPECT_EQ(header->groups, c.counted) << name;
    const std::size_t tables = vp8l_table_bytes(*header);
    EXPECT_EQ(tables, c.groups * (2954 * 4 + 568)) << name;
    const std::size_t frame = static_cast<std::size_t>(c.width) * c.height * 4;
    for (const bool check_only : {false, true}) {
      PictureBudget budget;
      std::expected<void, std::string> result;
      if (check_only) {
        result = check_picture(as_bytes(webp), budget);
      } else {
        auto picture = decode_picture_for_width_in_process(as_bytes(webp), 0, budget);
        if (picture) {
          ASSERT_EQ(picture->width(), c.width);
          EXPECT_EQ(picture->frames[0].pixels, std::vector<std::uint8_t>(frame, 0)) << name;
        } else {
          result = std::unexpected(picture.error());
        }
      }
      EXPECT_EQ(budget.in_use(), 0u) << name;
      if (!c.decodes) {
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), fmt::format("the picture is too large: its WebP prefix codes need {} MB, more "
                                              "than the 64 MB allowed",
                                              (tables + (1 << 20) - 1) >> 20))
            << name;
        EXPECT_EQ(budget.peak(), 0u) << name << ": refused before anything was reserved";
        continue;
      }
      ASSERT_TRUE(result) << name << ": " << result.error();
      EXPECT_GE(budget.peak(), tables + frame) << name;
    }
  }
}

// The alpha plane of a lossy picture is a lossless stream of its own, with
// its own entropy image: the same groups in an ALPH chunk are refused too.
TEST(WebpDecode, HuffmanGroupsInALossyPicturesAlphaAreRefused) {
  const std::string lossy = testing::lossy_webp_bytes(1024, 1024, testing::artwork_pixels(1024, 1024, 0, 128));
  ASSERT_NE(lossy.find("ALPH"), std::string::npos);
  ASSERT_TRUE(decode_picture(as_bytes(lossy)));
  const std::string hostile = testing::with_chunk_payload(lossy, "ALPH", "\x01" + testing::huffman_groups_vp8l_stream(1024));
  auto picture = decode_picture(as_bytes(hostile));
  ASSERT_FALSE(picture);
  EXPECT_TRUE(picture.error().starts_with("the picture is too large: its WebP prefix codes need")) << picture.error();
}

// What SteamGridDB serves: lossy and lossless grids of 600x900, heroes of
// 3840x1240 and animated grids of many frames, with and without alpha. Each
// decodes whole, within its reservation, and gives it all back.
TEST(WebpDecode, OrdinaryArtworkStillDecodes) {
  const auto grid = testing::artwork_pixels(600, 900);
  std::vector<std::string> lossy_frames, lossless_frames;
  for (int i = 0; i < 24; ++i) {
    lossy_frames.push_back(testing::lossy_webp_bytes(600, 900, testing::artwork_pixels(600, 900, i * 5), 60));
    if (i < 6) lossless_frames.push_back(testing::fast_lossless_webp_bytes(600, 900, testing::artwork_pixels(600, 900, i * 5, 200)));
  }
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
    std::size_t frames;
  };
  const std::vector<Case> cases = {
      {"lossy grid", testing::lossy_webp_bytes(600, 900, grid), 600, 900, 1},
      {"lossy grid with alpha", testing::lossy_webp_bytes(600, 900, testing::artwork_pixels(600, 900, 0, 90)), 600, 900, 1},
      {"lossless grid", testing::webp_bytes(600, 900, grid), 600, 900, 1},
      {"lossy hero", testing::lossy_webp_bytes(3840, 1240, testing::artwork_pixels(3840, 1240)), 3840, 1240, 1},
      {"lossless hero", testing::fast_lossless_webp_bytes(3840, 1240, testing::artwork_pixels(3840, 1240)), 3840, 1240, 1},
      {"animated lossy grid", testing::animated_webp_bytes(600, 900, lossy_frames, 40), 600, 900, 24},
      {"animated lossless grid", testing::animated_webp_bytes(600, 900, lossless_frames, 40), 600, 900, 6},
  };
  for (const Case& c : cases) {
    PictureBudget budget;
    auto picture = decode_picture(as_bytes(c.bytes), budget);
    ASSERT_TRUE(picture) << c.name << ": " << picture.error();
    EXPECT_EQ(picture->width(), c.width) << c.name;
    EXPECT_EQ(picture->height(), c.height) << c.name;
    EXPECT_EQ(picture->frames.size(), c.frames) << c.name;
    if (c.frames > 1) {
      EXPECT_EQ(picture->frames[1].delay_ms, 40) << c.name;
    }
    const std::size_t kept = c.frames * static_cast<std::size_t>(c.width) * c.height * 4;
    EXPECT_GE(budget.peak(), kept) << c.name;
    // Beside its frames, no ordinary picture reserves more than three
    // canvases (the decoder's own copy, or an animation's two and a
    // frame's decode) and a few MB of tables.
    EXPECT_LE(budget.peak(), kept + 3 * static_cast<std::size_t>(c.width) * c.height * 4 + (std::size_t{8} << 20))
        << c.name;
    EXPECT_EQ(budget.in_use(), 0u) << c.name;
    auto thumbnail = decode_picture_for_width_in_process(as_bytes(c.bytes), 100, budget);
    ASSERT_TRUE(thumbnail) << c.name << ": " << thumbnail.error();
    EXPECT_EQ(thumbnail->frames.size(), c.frames) << c.name;
    EXPECT_EQ(thumbnail->width(), 100) << c.name;
    EXPECT_TRUE(check_picture(as_bytes(c.bytes), budget)) << c.name;
  }
}

// A load nobody waits for any more ends before a still picture is decoded
// and before the next frame of an animation, with the reason the window
// knows, and gives back what it reserved.
TEST(WebpDecode, EndedLoadStopsBeforeDecoding) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"still", testing::webp_bytes(64, 64, testing::artwork_pixels(64, 64))},
      {"animation", testing::webp_bomb_bytes(64, 32, 40)},
  };
  for (const auto& [name, bytes] : cases) {
    os::CancelSignal cancel;
    PictureBudget budget;
    ASSERT_TRUE(decode_picture_for_width_in_process(as_bytes(bytes), 32, budget, &cancel)) << name;
    ASSERT_TRUE(check_picture(as_bytes(bytes), budget, &cancel)) << name;
    cancel.cancel();
    auto shown = decode_picture_for_width_in_process(as_bytes(bytes), 32, budget, &cancel);
    ASSERT_FALSE(shown) << name;
    EXPECT_EQ(shown.error(), kLoadEndedReason) << name;
    auto checked = check_picture(as_bytes(bytes), budget, &cancel);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error(), kLoadEndedReason) << name;
    EXPECT_EQ(budget.in_use(), 0u) << name;
  }
}

// A load ended while its reservation waits for room stops once it has the
// room: before the still picture is decoded, and before the first frame of
// an animation (the check every frame passes).
TEST(WebpDecode, LoadEndedWhileWaitingForRoomStopsBeforeAFrame) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"still", testing::webp_bytes(64, 64, testing::artwork_pixels(64, 64))},
      {"animation", testing::webp_bomb_bytes(64, 32, 40)},
  };
  for (const auto& [name, bytes] : cases) {
    // Room for either picture, taken by others but 4 KB.
    const std::size_t capacity = std::size_t{64} << 20;
    PictureBudget budget(capacity);
    auto others = budget.reserve(capacity - 4096);
    ASSERT_TRUE(others);
    os::CancelSignal cancel;
    std::expected<DecodedPicture, std::string> result;
    std::atomic<bool> returned{false};
    std::thread loader([&, &bytes = bytes] {
      result = decode_picture_for_width_in_process(as_bytes(bytes), 32, budget, &cancel);
      returned = true;
    });
    while (budget.waiting() == 0 && !returned) std::this_thread::yield();
    EXPECT_FALSE(returned) << name << ": the decode never waited for room";
    cancel.cancel();
    *others = PictureBudget::Lease();
    loader.join();
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), kLoadEndedReason) << name;
    EXPECT_EQ(budget.in_use(), 0u) << name;
  }
}

// The fuzzer starts from these WebP seeds: the prefix-code groups at two
// sizes (one refused, one reserved) and animations of many frames, lossless
// and lossy with alpha. Those written bit by bit are what the fixtures
// give, so they can be made again.
TEST(WebpDecode, CorpusSeedsDecodeAsTheirNamesSay) {
  struct Case {
    const char* file;
    std::string made;  // empty: an encoder's output, not made again
    std::size_t frames;  // 0: refused as too large
  };
  const std::vector<Case> cases = {
      {"webp-huffman-groups-512x512", testing::huffman_groups_webp_bytes(512), 0},
      {"webp-huffman-groups-256x256", testing::huffman_groups_webp_bytes(256), 1},
      {"webp-animated-1000-frames", testing::webp_bomb_bytes(64, 64, 1000), 1000},
      {"webp-animated-lossy-alpha", "", 30},
  };
  for (const Case& c : cases) {
    const std::string bytes = testing::read_file(testing::fuzz_corpus("pictures") / c.file);
    if (!c.made.empty()) {
      EXPECT_TRUE(bytes == c.made) << c.file << " is not what its fixture makes";
    }
    PictureBudget budget;
    auto picture = decode_picture(as_bytes(bytes), budget);
    EXPECT_EQ(budget.in_use(), 0u) << c.file;
    if (c.frames == 0) {
      ASSERT_FALSE(picture) << c.file;
      EXPECT_TRUE(picture.error().starts_with("the picture is too large: its WebP prefix codes need")) << c.file;
      continue;
    }
    ASSERT_TRUE(picture) << c.file << ": " << picture.error();
    EXPECT_EQ(picture->frames.size(), c.frames) << c.file;
  }
}

// Damaged headers fail with a reason at every length they may be cut to,
// never reading past the end.
TEST(WebpDecode, CutHeadersFailWithAReason) {
  const std::vector<std::string> files = {
      testing::webp_bytes(300, 200, testing::artwork_pixels(300, 200)),
      testing::huffman_groups_webp_bytes(64),
      testing::lossy_webp_bytes(64, 64, testing::artwork_pixels(64, 64, 0, 100)),
  };
  for (const std::string& file : files) {
    for (std::size_t length = 0; length < std::min<std::size_t>(file.size(), 400); length += 7) {
      auto cost = webp_decoder_bytes(as_bytes(file).first(length));
      if (!cost) {
        EXPECT_FALSE(cost.error().empty());
      }
      auto picture = decode_picture(as_bytes(file.substr(0, length)));
      EXPECT_FALSE(picture) << length;
    }
  }
}

}  // namespace
}  // namespace kelpo

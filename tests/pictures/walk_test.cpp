// Files whose cost lies in a count inside them are refused from a walk of
// their own structure, before any decoder library sees them (nothing is
// reserved, so no decoder was made); the same shapes within the bounds
// decode as before.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "hostile_pictures.h"
#include "pictures/budget.h"
#include "pictures/decode.h"
#include "pictures/load_ended.h"
#include "pictures/webp_walk.h"
#include "test_support.h"
#include "text_bytes.h"

namespace kelpo {
namespace {

using testing::as_bytes;

struct Shape {
  std::string name;
  std::string bytes;
  std::string refusal;  // "" when the shape decodes
};

std::vector<Shape> webp_shapes() {
  // Two chunks (VP8X, ANIM) come before the empty ones.
  const std::size_t most_empty = kMaxWebpChunksBesideFrames - 2;
  // 5,200 groups of a frame take 61 MB of tables, within the 64 MB of one
  // frame; 5 frames of them pass the 256 MB of an animation.
  constexpr int kGroups = 5200;
  return {
      {"webp, as many empty chunks as allowed", testing::webp_chunks_bytes(most_empty), ""},
      {"webp, one empty chunk more", testing::webp_chunks_bytes(most_empty + 1),
       "the picture is too large: its WebP data holds more than 64 chunks beside its frames"},
      {"webp, 1,000 one-pixel frames", testing::webp_chunks_bytes(0, 1000), ""},
      {"webp, 1,001 one-pixel frames", testing::webp_chunks_bytes(0, 1001),
       "the picture is too large: more than 1000 frames"},
      {"webp, 4 frames of 5,200 groups", testing::huffman_groups_animation_bytes(1600, 50, 4, kGroups), ""},
      {"webp, 5 frames of 5,200 groups", testing::huffman_groups_animation_bytes(1600, 50, 5, kGroups),
       "the picture is too large: its frames' WebP prefix codes need more than 256 MB together"},
  };
}

// Every kind of row stb_image reads, declaring 16384x4096 pixels (a 256 MB
// frame) with 16 bytes of them; and a small picture one byte short of its
// rows, or holding them exactly.
std::vector<Shape> bmp_shapes() {
  struct Kind {
    const char* name;
    testing::BmpShape shape;
  };
  const std::vector<Kind> kinds = {
      {"1-bit", {40, 1}},
      {"4-bit", {40, 4}},
      {"8-bit", {40, 8}},
      {"16-bit", {40, 16}},
      {"24-bit", {40, 24}},
      {"32-bit", {40, 32}},
      {"16-bit bit fields", {40, 16, true}},
      {"32-bit bit fields", {40, 32, true}},
      {"V4 32-bit", {108, 32}},
      {"V5 32-bit bit fields", {124, 32, true}},
      {"24-bit top-down", {40, 24, false, true}},
      {"8-bit top-down", {40, 8, false, true}},
      {"OS/2 24-bit", {12, 24}},
  };
  std::vector<Shape> shapes;
  for (const Kind& kind : kinds) {
    const std::string name = std::string("bmp, ") + kind.name;
    const std::size_t rows = testing::bmp_pixel_bytes(17, 9, kind.shape.bits);
    shapes.push_back({name + ", 16384x4096 in 16 bytes", testing::declared_bmp_bytes(16384, 4096, kind.shape, 16),
                      "the picture is cut short"});
    shapes.push_back({name + ", 17x9 a byte short", testing::declared_bmp_bytes(17, 9, kind.shape, rows - 1),
                      "the picture is cut short"});
    shapes.push_back({name + ", 17x9 whole", testing::declared_bmp_bytes(17, 9, kind.shape, rows), ""});
  }
  return shapes;
}

TEST(ContainerWalk, CountsPastTheBoundsAreRefusedBeforeAnyDecoderAndTheRestDecode) {
  std::vector<Shape> shapes = webp_shapes();
  for (Shape& shape : bmp_shapes()) shapes.push_back(std::move(shape));
  for (const Shape& shape : shapes) {
    PictureBudget budget;
    // Bounds of counts are what this is about: the deadline is far off, so
    // a slow machine decodes the shapes within them all the same.
    const LoadWatch far(nullptr, LoadWatch::Clock::now() + std::chrono::hours(1));
    auto checked = check_picture(as_bytes(shape.bytes), budget, far);
    auto shown = decode_picture_for_width_in_process(as_bytes(shape.bytes), 100, budget, far);
    if (shape.refusal.empty()) {
      EXPECT_TRUE(checked) << shape.name << ": " << checked.error();
      ASSERT_TRUE(shown) << shape.name << ": " << shown.error();
      EXPECT_GT(shown->width(), 0) << shape.name;
      continue;
    }
    ASSERT_FALSE(checked) << shape.name;
    EXPECT_EQ(checked.error(), shape.refusal) << shape.name;
    ASSERT_FALSE(shown) << shape.name;
    EXPECT_EQ(shown.error(), shape.refusal) << shape.name;
    EXPECT_EQ(budget.peak(), 0u) << shape.name << ": refused before anything was reserved";
  }
}

// The fuzzer starts from one seed of each shape past a bound, made by the
// same fixtures, so they can be made again.
TEST(ContainerWalk, CorpusSeedsAreRefusedAsTheirNamesSay) {
  struct Seed {
    const char* file;
    std::string made;
    const char* refusal;
  };
  const auto rows = [](int width, int height, int bits) { return testing::bmp_pixel_bytes(width, height, bits) - 1; };
  const std::vector<Seed> seeds = {
      {"webp-animated-65-chunks", testing::webp_chunks_bytes(kMaxWebpChunksBesideFrames - 1),
       "the picture is too large: its WebP data holds more than 64 chunks"},
      {"webp-animated-1001-frames", testing::webp_chunks_bytes(0, 1001), "the picture is too large: more than 1000 frames"},
      {"webp-animated-huffman-groups-5-frames", testing::huffman_groups_animation_bytes(1600, 50, 5, 5200),
       "the picture is too large: its frames' WebP prefix codes need more than"},
      {"bmp-declares-rows-it-lacks", testing::declared_bmp_bytes(16384, 4096, {40, 24}, 16), "the picture is cut short"},
      {"bmp-1-bit-cut-short", testing::declared_bmp_bytes(17, 9, {40, 1}, rows(17, 9, 1)), "the picture is cut short"},
      {"bmp-v5-bit-fields-top-down-cut-short", testing::declared_bmp_bytes(33, 7, {124, 32, true, true}, rows(33, 7, 32)),
       "the picture is cut short"},
  };
  for (const Seed& seed : seeds) {
    const std::string bytes = testing::read_file(testing::fuzz_corpus("pictures") / seed.file);
    EXPECT_TRUE(bytes == seed.made) << seed.file << " is not what its fixture makes";
    auto picture = decode_picture(as_bytes(bytes));
    ASSERT_FALSE(picture) << seed.file;
    EXPECT_TRUE(picture.error().starts_with(seed.refusal)) << seed.file << ": " << picture.error();
  }
}

}  // namespace
}  // namespace kelpo

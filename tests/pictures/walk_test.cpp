// Files whose cost lies in a count inside them are refused from a walk of
// their own structure, before any decoder library sees them (nothing is
// reserved, so no decoder was made); the same shapes within the bounds
// decode as before.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "hostile_pictures.h"
#include "pictures/budget.h"
#include "pictures/decode.h"
#include "pictures/webp_walk.h"

namespace kelpo {
namespace {

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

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
    auto checked = check_picture(as_bytes(shape.bytes), budget);
    auto shown = decode_picture_for_width_in_process(as_bytes(shape.bytes), 100, budget);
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

}  // namespace
}  // namespace kelpo

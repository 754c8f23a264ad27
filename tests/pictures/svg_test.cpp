#include "pictures/svg.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "pictures/decode.h"
#include "pictures/source.h"
#include "test_support.h"

namespace kelpo {
namespace {

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Pixel {
  int r, g, b, a;
};

Pixel pixel(const RgbaFrame& frame, int x, int y) {
  const std::uint8_t* p = frame.pixels.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// A 40 x 20 drawing: red on the left half, blue on the right.
const std::string kTwoHalves =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- artwork -->\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">\n"
    "  <rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#dc141e\"/>\n"
    "  <rect x=\"20\" y=\"0\" width=\"20\" height=\"20\" fill=\"rgb(10,40,230)\"/>\n"
    "</svg>\n";

void expect_halves(const RgbaFrame& frame, const std::string& where) {
  const Pixel left = pixel(frame, frame.width / 8, frame.height / 2);
  const Pixel right = pixel(frame, frame.width - 1 - frame.width / 8, frame.height / 2);
  EXPECT_EQ(left.r, 220) << where;
  EXPECT_EQ(left.b, 30) << where;
  EXPECT_EQ(left.a, 255) << where;
  EXPECT_EQ(right.r, 10) << where;
  EXPECT_EQ(right.b, 230) << where;
  EXPECT_EQ(right.a, 255) << where;
}

// The file is read the way the Images page reads a grid file, its kind told
// by the bytes although the name says PNG.
TEST(SvgPicture, FileIsDrawnAtTheWidthItIsShownAt) {
  testing::TempDir dir;
  const auto file = dir / "config" / "grid" / "70p.png";
  testing::write_file(file, kTwoHalves);
  auto bytes = read_picture_file(file);
  ASSERT_TRUE(bytes) << bytes.error();
  const auto span = as_bytes(*bytes);
  EXPECT_EQ(sniff_picture_format(span), PictureFormat::Svg);

  struct Case {
    int shown_width;
    int width, height;
  };
  for (const Case c : {Case{0, 40, 20}, Case{100, 100, 50}, Case{300, 300, 150}, Case{10, 10, 5}}) {
    const std::string where = "shown at " + std::to_string(c.shown_width);
    auto picture = decode_picture_for_width(span, c.shown_width);
    ASSERT_TRUE(picture) << where << ": " << picture.error();
    ASSERT_EQ(picture->frames.size(), 1u) << where;
    EXPECT_EQ(picture->width(), c.width) << where;
    EXPECT_EQ(picture->height(), c.height) << where;
    EXPECT_EQ(picture->frames[0].pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4) << where;
    expect_halves(picture->frames[0], where);
  }
  // Without a width the drawing keeps its own size, as a download's check asks.
  auto own = decode_picture(span);
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ(own->width(), 40);
  EXPECT_EQ(own->height(), 20);
}

TEST(SvgPicture, SizeComesFromUnitsOrTheViewBox) {
  struct Case {
    const char* name;
    std::string root;
    int width, height;
  };
  const std::vector<Case> cases = {
      {"inches at 96 per inch", "width=\"0.5in\" height=\"0.25in\"", 48, 24},
      {"points", "width=\"30pt\" height=\"15pt\"", 40, 20},
      {"view box only", "viewBox=\"0 0 64 32\"", 64, 32},
      {"percentages fall back to the view box", "width=\"100%\" height=\"100%\" viewBox=\"0,0,32,16\"", 32, 16},
  };
  for (const Case& c : cases) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + c.root +
                            "><rect width=\"1000\" height=\"1000\" fill=\"red\"/></svg>";
    auto picture = decode_picture(as_bytes(svg));
    ASSERT_TRUE(picture) << c.name << ": " << picture.error();
    EXPECT_EQ(picture->width(), c.width) << c.name;
    EXPECT_EQ(picture->height(), c.height) << c.name;
  }
}

// Documents the drawing loader's own reader would size differently from the
// XML reader are drawn at the size the XML reader finds.
TEST(SvgPicture, TheRootsSizeHoldsWhateverElseTheDocumentHolds) {
  const std::string rect = "<rect width=\"100\" height=\"100\" fill=\"red\"/>";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"nested svg", "<svg width=\"40\" height=\"20\"><svg width=\"0\" height=\"0\">" + rect + "</svg></svg>"},
      {"svg in a comment", "<!-- <svg width=\"0\"> --><svg width=\"40\" height=\"20\">" + rect + "</svg>"},
      {"size by character reference", "<svg width=\"&#52;0\" height=\"2&#48;\">" + rect + "</svg>"},
  };
  for (const auto& [name, svg] : cases) {
    auto picture = decode_picture(as_bytes(svg));
    ASSERT_TRUE(picture) << name << ": " << picture.error();
    EXPECT_EQ(picture->width(), 40) << name;
    EXPECT_EQ(picture->height(), 20) << name;
    EXPECT_EQ(pixel(picture->frames[0], 39, 19).r, 255) << name;
  }
}

TEST(SvgPicture, OnlyTheBytesTellAnSvg) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {kTwoHalves, true},
      {"\xEF\xBB\xBF<svg width=\"1\" height=\"1\"/>", true},
      {"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\">\n<svg>", true},
      {"  \n<svg\n>", true},
      {"<svgx/>", false},
      {"<html><svg></svg></html>", false},
      {"<?xml version=\"1.0\"?><note/>", false},
      {"<!-- never closed <svg>", false},
  };
  for (const auto& [bytes, svg] : cases) {
    EXPECT_EQ(sniff_picture_format(as_bytes(bytes)) == PictureFormat::Svg, svg) << bytes;
  }
}

// Each of these would show the crossed box: a reason, no picture, no crash.
TEST(SvgPicture, MalformedOrOversizedDrawingsFailWithAReason) {
  const std::string rect = "<rect width=\"10\" height=\"10\" fill=\"red\"/>";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"cut short", kTwoHalves.substr(0, kTwoHalves.size() / 2)},
      {"tags crossed", "<svg width=\"4\" height=\"4\"><g><rect></g></rect></svg>"},
      {"second root", "<svg width=\"4\" height=\"4\"></svg><svg></svg>"},
      {"width beyond the limit", "<svg width=\"16385\" height=\"10\">" + rect + "</svg>"},
      {"height beyond the limit", "<svg width=\"10\" height=\"1000000\">" + rect + "</svg>"},
      {"view box beyond the limit", "<svg viewBox=\"0 0 1e9 1e9\">" + rect + "</svg>"},
      {"endless width", "<svg width=\"1e999\" height=\"10\">" + rect + "</svg>"},
      {"no size and nothing drawn", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"},
      {"no size but shapes", "<svg>" + rect + "</svg>"},
      {"negative width", "<svg width=\"-40\" height=\"10\">" + rect + "</svg>"},
      {"view box that does not parse", "<svg viewBox=\"0 0 1widthe9 1e1\"><rect/></svg>"},
  };
  for (const auto& [name, bytes] : cases) {
    for (int width : {0, 100}) {
      auto picture = decode_picture_for_width(as_bytes(bytes), width);
      EXPECT_FALSE(picture) << name << " at " << width;
      if (!picture) {
        EXPECT_FALSE(picture.error().empty()) << name;
      }
    }
  }
}

// A drawing within the limits but far taller than wide is never drawn taller
// than the limit, whatever width it is shown at.
TEST(SvgPicture, TallDrawingStaysWithinTheLimit) {
  const std::string svg =
      "<svg width=\"10\" height=\"16000\"><rect width=\"10\" height=\"16000\" fill=\"blue\"/></svg>";
  for (int width : {0, 100, kMaxPictureSide}) {
    auto picture = decode_picture_for_width(as_bytes(svg), width);
    ASSERT_TRUE(picture) << width << ": " << picture.error();
    EXPECT_LE(picture->height(), kMaxPictureSide) << width;
    EXPECT_LE(picture->width(), std::max(width, 10)) << width;
    EXPECT_EQ(pixel(picture->frames[0], 0, picture->height() / 2).b, 255) << width;
  }
}

}  // namespace
}  // namespace kelpo

#include "pictures/svg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string_view>
#include <tuple>
#include <string>
#include <vector>

#include "os/cancel_signal.h"
#include "pictures/decode.h"
#include "pictures/load_ended.h"
#include "pictures/svg_child.h"
#include "pictures/source.h"
#include "test_support.h"
#include "text_bytes.h"
#include "patient_svg_drawer.h"

namespace kelpo {
namespace {

// SVGs are drawn as the window draws them, in a child.
SvgDrawer drawer() { return testing::patient_svg_drawer(); }

using testing::as_bytes;

struct Pixel {
  int r, g, b, a;
};

Pixel svg_pixel(const RgbaFrame& frame, int x, int y) {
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
  const Pixel left = svg_pixel(frame, frame.width / 8, frame.height / 2);
  const Pixel right = svg_pixel(frame, frame.width - 1 - frame.width / 8, frame.height / 2);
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
    auto picture = decode_picture_for_width(span, c.shown_width, drawer());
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
      // The loader's reader ends the tag at the '>' inside the first value.
      {"size after a value holding '>'", "<svg id=\"a>b\" width=\"40\" height=\"20\">" + rect + "</svg>"},
      // The XML reader finds the first of each, the loader would take the last.
      {"size given twice", "<svg width=\"40\" height=\"20\" a=\"\" a=\"\" width=\"7\" height=\"3\">" + rect + "</svg>"},
  };
  for (const auto& [name, svg] : cases) {
    auto picture = decode_picture(as_bytes(svg));
    ASSERT_TRUE(picture) << name << ": " << picture.error();
    EXPECT_EQ(picture->width(), 40) << name;
    EXPECT_EQ(picture->height(), 20) << name;
    EXPECT_EQ(svg_pixel(picture->frames[0], 39, 19).r, 255) << name;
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
      auto picture = decode_picture_for_width(as_bytes(bytes), width, drawer());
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
    auto picture = decode_picture_for_width(as_bytes(svg), width, drawer());
    ASSERT_TRUE(picture) << width << ": " << picture.error();
    EXPECT_LE(picture->height(), kMaxPictureSide) << width;
    EXPECT_LE(picture->width(), std::max(width, 10)) << width;
    EXPECT_EQ(svg_pixel(picture->frames[0], 0, picture->height() / 2).b, 255) << width;
  }
}


std::string repeated(std::string_view text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out.append(text);
  return out;
}

// `count` shapes that each cover the whole drawing, filled and stroked.
std::string crowded_svg(int width, int height, int count) {
  const std::string size = "width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
  return "<svg " + size + ">" + repeated("<rect " + size + " fill=\"red\" stroke=\"blue\"/>", count) + "</svg>";
}

// A million nested groups: whatever reads the document must not recurse
// once per level (the deep document crashed the program with a stack
// overflow), and the document is refused by its element count.
TEST(SvgPicture, DeepNestingIsRefusedWithoutRecursion) {
  const std::string deep = "<svg width=\"10\" height=\"10\">" + repeated("<g>", 1000000) +
                           repeated("</g>", 1000000) + "</svg>";
  for (int width : {0, 100}) {
    auto picture = decode_picture_for_width(as_bytes(deep), width, drawer());
    ASSERT_FALSE(picture) << width;
    EXPECT_EQ(picture.error(), "the SVG is too complex: more than 10000 elements") << width;
  }
  auto checked = check_picture(as_bytes(deep));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "the SVG is too complex: more than 10000 elements");

  // Within the element limit, as deep as it goes, the drawing is drawn, and
  // a nested <svg> at the bottom still draws as a group.
  const int levels = kMaxSvgElements - 3;
  const std::string within = "<svg width=\"10\" height=\"10\">" + repeated("<g>", levels) +
                             "<svg width=\"0\"><rect width=\"10\" height=\"10\" fill=\"red\"/></svg>" +
                             repeated("</g>", levels) + "</svg>";
  auto drawn = decode_picture(as_bytes(within));
  ASSERT_TRUE(drawn) << drawn.error();
  EXPECT_EQ(drawn->width(), 10);
  EXPECT_EQ(svg_pixel(drawn->frames[0], 9, 9).r, 255);
}

// A drawing is a frame like any other picture: at its own size (a body's
// check, width 0) it must fit the frame budget, as a PNG of that size must;
// shown at a thumbnail's width it is drawn small.
TEST(SvgPicture, DrawingPastTheFrameBudgetIsRefusedAtItsOwnSize) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<svg width=\"16384\" height=\"16384\"/>", "the picture is too large: 16384x16384 pixels"},
      {"<svg width=\"16384\" height=\"16383\"/>", "the picture is too large: 16384x16383 pixels"},
      {"<svg viewBox=\"0 0 9000 8000\"><rect width=\"10\" height=\"10\"/></svg>",
       "the picture is too large: 9000x8000 pixels"},
  };
  for (const auto& [svg, reason] : cases) {
    auto picture = decode_picture(as_bytes(svg));
    ASSERT_FALSE(picture) << svg;
    EXPECT_EQ(picture.error(), reason) << svg;
    auto checked = check_picture(as_bytes(svg));
    ASSERT_FALSE(checked) << svg;
    EXPECT_EQ(checked.error(), reason) << svg;
    auto thumbnail = decode_picture_for_width(as_bytes(svg), 300, drawer());
    ASSERT_TRUE(thumbnail) << svg << ": " << thumbnail.error();
    EXPECT_NEAR(thumbnail->width(), 300, 1) << svg;  // the loader rounds its scale up
  }
  // At the budget's edge the check passes without drawing: the same
  // drawing is too costly to draw at that size.
  const std::string edge = crowded_svg(8192, 8192, 10);
  EXPECT_TRUE(check_picture(as_bytes(edge)));
  auto drawn = decode_picture(as_bytes(edge));
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error(), "the SVG is too complex to draw 8192x8192 pixels large: 10 shapes, 40 outline pieces");
}

// Drawing costs a pass over the frame per shape: a crowded drawing is drawn
// only where that stays within the drawing budget, and refused with the
// reason elsewhere. The largest within the budget draws in about a second
// (measured in bench/pictures_bench.cpp, not here).
TEST(SvgPicture, CrowdedDrawingIsDrawnOnlyWithinTheDrawingBudget) {
  struct Case {
    const char* name;
    std::string svg;
    int width;
    const char* reason;  // nullptr: drawn
  };
  const std::vector<Case> cases = {
      {"10000 full rects shown 600 wide", crowded_svg(600, 900, 9990), 600,
       "the SVG is too complex to draw 600x900 pixels large: 9990 shapes, 39960 outline pieces"},
      {"the same 100 wide", crowded_svg(600, 900, 9990), 100,
       "the SVG is too complex to draw 100x150 pixels large: 9990 shapes, 39960 outline pieces"},
      {"ten rects of 8192 at their own size", crowded_svg(8192, 8192, 10), 0,
       "the SVG is too complex to draw 8192x8192 pixels large: 10 shapes, 40 outline pieces"},
      {"ten rects of 8192 shown 300 wide", crowded_svg(8192, 8192, 10), 300, nullptr},
      {"500 rects shown 300 wide", crowded_svg(600, 900, 500), 300, nullptr},
      {"4500 rects shown 100 wide", crowded_svg(600, 900, 4500), 100, nullptr},
  };
  for (const Case& c : cases) {
    auto picture = decode_picture_for_width(as_bytes(c.svg), c.width, drawer());
    if (c.reason) {
      ASSERT_FALSE(picture) << c.name;
      EXPECT_EQ(picture.error(), c.reason) << c.name;
    } else {
      ASSERT_TRUE(picture) << c.name << ": " << picture.error();
      EXPECT_EQ(picture->width(), c.width) << c.name;
      EXPECT_EQ(svg_pixel(picture->frames[0], c.width / 2, picture->height() / 2).r, 255) << c.name;
    }
  }
}

// What the loader would pay for without a bound of its own is refused with
// the limit it passes.
TEST(SvgPicture, DocumentsPastTheSvgLimitsAreRefused) {
  const std::string zigzag = "M0 0" + repeated(" L600 900 L0 0", static_cast<int>(kMaxSvgPathNumbers) / 4 + 1);
  const std::string style = "<style>" + repeated(".a{fill:red}", static_cast<int>(kMaxSvgStyleBytes) / 12 + 1) +
                            "</style>";
  const std::string full_height_pieces = "M0 0" + repeated(" L600 900 L0 0", 12000);
  const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
      {"size", "<svg width=\"10\" height=\"10\"><!--" + std::string(kMaxSvgBytes, '-') + "--></svg>",
       "the SVG is too large: more than 8 MB"},
      {"elements", "<svg width=\"10\" height=\"10\">" + repeated("<g/>", kMaxSvgElements) + "</svg>",
       "the SVG is too complex: more than 10000 elements"},
      {"path numbers", "<svg width=\"600\" height=\"900\"><path d=\"" + zigzag + "\"/></svg>",
       "the SVG is too complex: more than 100000 numbers in its paths"},
      {"point lists count too", "<svg width=\"600\" height=\"900\"><polygon points=\"" +
                                    repeated("600,900 0,0 ", static_cast<int>(kMaxSvgPathNumbers) / 4 + 1) + "\"/></svg>",
       "the SVG is too complex: more than 100000 numbers in its paths"},
      // The loader draws the last path data of a path, the XML reader
      // finds the first: every copy counts.
      {"path data given twice", "<svg width=\"600\" height=\"900\"><path d=\"M0 0\" d=\"" + zigzag + "\"/></svg>",
       "the SVG is too complex: more than 100000 numbers in its paths"},
      {"path numbers on a dashed path",
       "<svg width=\"600\" height=\"900\"><path stroke-dasharray=\"1\" d=\"" + zigzag + "\" stroke-dasharray=\"1\"/></svg>",
       "the SVG is too complex: more than 100000 numbers in its paths"},
      {"style sheets", "<svg width=\"10\" height=\"10\">" + style + "</svg>",
       "the SVG is too complex: its style sheets pass 32 KB"},
      {"pieces crossing every row", "<svg width=\"600\" height=\"900\"><path d=\"" + full_height_pieces + "\"/></svg>",
       "the SVG is too complex to draw 600x900 pixels large: 1 shapes, 24005 outline pieces"},
  };
  for (const auto& [name, svg, reason] : cases) {
    auto picture = decode_picture_for_width(as_bytes(svg), 600, drawer());
    ASSERT_FALSE(picture) << name;
    EXPECT_EQ(picture.error(), reason) << name;
  }
  // Tags inside comments and character data are no elements.
  const std::string commented = "<svg width=\"10\" height=\"10\">" +
                                repeated("<!-- <g/> --><![CDATA[<g/>]]>", kMaxSvgElements) +
                                "<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>";
  auto drawn = decode_picture(as_bytes(commented));
  ASSERT_TRUE(drawn) << drawn.error();
  EXPECT_EQ(svg_pixel(drawn->frames[0], 5, 5).r, 255);
}

// A dash a millionth of a pixel long would make the loader cut the stroke
// for ever; dashes are drawn as a solid stroke, wherever they are declared.
TEST(SvgPicture, DashedStrokesAreDrawnSolid) {
  const std::string line = "x1=\"0\" y1=\"5\" x2=\"40\" y2=\"5\" stroke-width=\"4\"";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"attribute", "<line " + line + " stroke=\"red\" stroke-dasharray=\"0.00001\"/>"},
      {"style attribute", "<line " + line + " style=\"stroke-dasharray: 0.00001; stroke: red\"/>"},
      {"inherited from a group", "<g stroke-dasharray=\"1e-5 1e-5\"><line " + line + " stroke=\"red\"/></g>"},
      {"style sheet", "<style>.d{stroke-dasharray:0.00001}</style><line class=\"d\" " + line + " stroke=\"red\"/>"},
  };
  for (const auto& [name, body] : cases) {
    const std::string svg = "<svg width=\"40\" height=\"10\">" + body + "</svg>";
    auto picture = decode_picture(as_bytes(svg));
    ASSERT_TRUE(picture) << name << ": " << picture.error();
    for (int x : {1, 20, 38}) EXPECT_EQ(svg_pixel(picture->frames[0], x, 5).r, 255) << name << " at " << x;
  }
}

// The XML reader keeps every copy of an attribute given twice. All of an
// element's dash patterns go, wherever they stand among its attributes and
// however many there are, and the attributes it keeps stay in their order:
// the loader takes the last stroke given, red. (The loader reads an
// element's first 127 attributes only, so each line stays within them.)
// Dropping the patterns one at a time took time in the square of their
// count: bench/svg_check_bench.cpp measures the check on large documents.
TEST(SvgPicture, EveryDashPatternGoesWhereverItStands) {
  const std::string line = "x1=\"0\" y1=\"5\" x2=\"40\" y2=\"5\" stroke-width=\"4\"";
  const std::string dash = " stroke-dasharray=\"0.00001\"";
  const std::string other = " a=\"\"";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"one, first", "<line" + dash + " " + line + " stroke=\"red\"/>"},
      {"one, last", "<line " + line + " stroke=\"red\"" + dash + "/>"},
      {"many after the others", "<line " + line + " stroke=\"red\"" + repeated(other, 50) + repeated(dash, 60) + "/>"},
      {"many before the others", "<line" + repeated(dash, 60) + repeated(other, 50) + " " + line + " stroke=\"red\"/>"},
      {"between two strokes", "<line " + line + " stroke=\"blue\"" + repeated(dash + other, 50) + " stroke=\"red\"/>"},
      {"only dashes beside the line", "<line " + line + " stroke=\"red\"" + repeated(dash, 110) + "/>"},
      {"on a group, in its style too",
       "<g" + repeated(dash, 30) + " style=\"stroke-dasharray:1e-5\"" + repeated(other + dash, 30) + "><line " + line +
           " stroke=\"red\"/></g>"},
  };
  for (const auto& [name, body] : cases) {
    const std::string svg = "<svg width=\"40\" height=\"10\">" + body + "</svg>";
    EXPECT_TRUE(check_svg(as_bytes(svg))) << name;
    auto picture = decode_picture(as_bytes(svg));
    ASSERT_TRUE(picture) << name << ": " << picture.error();
    for (int x : {1, 20, 38}) {
      const Pixel drawn = svg_pixel(picture->frames[0], x, 5);
      EXPECT_EQ(drawn.r, 255) << name << " at " << x;
      EXPECT_EQ(drawn.b, 0) << name << " at " << x;
    }
  }
  // Documents refused before are refused as before, their dashes wherever.
  const std::string many_dashes = repeated(dash, 200);
  const std::vector<std::tuple<const char*, std::string, std::string>> refused = {
      {"no size", "<svg" + many_dashes + "><line " + line + many_dashes + "/></svg>", "the SVG declares no size"},
      {"too many elements",
       "<svg width=\"40\" height=\"10\"" + many_dashes + ">" + repeated("<g" + dash + other + dash + "/>", kMaxSvgElements) +
           "</svg>",
       "the SVG is too complex: more than 10000 elements"},
      {"damaged after the dashes", "<svg width=\"40\" height=\"10\"><g" + many_dashes + "></svg>",
       "the SVG is damaged: Start-end tags mismatch"},
  };
  for (const auto& [name, svg, reason] : refused) {
    auto checked = check_svg(as_bytes(svg));
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error(), reason) << name;
  }
}

// A check nobody waits for any more ends, at the next element it reaches,
// with the reason of a load that was ended, whatever the document holds.
// Without a signal, or with one never flipped, its answer is as before.
TEST(SvgPicture, CheckEndsWhenItsLoadIsEnded) {
  const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
      {"ordinary", kTwoHalves, ""},
      {"dashes after many attributes",
       "<svg width=\"40\" height=\"10\"><g" + repeated(" a=\"\"", 2000) + repeated(" stroke-dasharray=\"\"", 500) +
           "/></svg>",
       ""},
      {"no size", "<svg><rect width=\"10\" height=\"10\"/></svg>", "the SVG declares no size"},
  };
  for (const auto& [name, svg, reason] : cases) {
    os::CancelSignal flipped, never_flipped;
    flipped.cancel();
    auto ended = check_svg(as_bytes(svg), &flipped);
    ASSERT_FALSE(ended) << name;
    EXPECT_EQ(ended.error(), kLoadEndedReason) << name;
    auto ended_drawing = check_svg_drawing(as_bytes(svg), 100, &flipped);
    ASSERT_FALSE(ended_drawing) << name;
    EXPECT_EQ(ended_drawing.error(), kLoadEndedReason) << name;
    const os::CancelSignal* const signals[] = {nullptr, &never_flipped};
    for (const os::CancelSignal* signal : signals) {
      const std::string which = signal ? "a signal never flipped" : "no signal";
      for (auto checked : {check_svg(as_bytes(svg), signal), check_svg_drawing(as_bytes(svg), 100, signal)}) {
        EXPECT_EQ(checked ? std::string() : checked.error(), reason) << name << ", " << which;
      }
    }
  }
}

// The loader leaves a style rule whose body never closes without one, and
// every element of that class then crashed it: such a rule styles nothing.
TEST(SvgPicture, StyleRuleThatNeverClosesStylesNothing) {
  const std::string line = "<line class=\"a\" x1=\"0\" y1=\"5\" x2=\"40\" y2=\"5\" stroke=\"red\" stroke-width=\"4\"/>";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"body cut", "<style>.a{stroke:blue</style>"},
      {"no body", "<style>.a </style>"},
      {"cut across two texts", "<style>.b{stroke:blue}<![CDATA[.a{]]></style>"},
      {"inside an element inside the sheet", "<style><g>.a{</g></style>"},
  };
  for (const auto& [name, sheet] : cases) {
    auto picture = decode_picture(as_bytes("<svg width=\"40\" height=\"10\">" + sheet + line + "</svg>"));
    ASSERT_TRUE(picture) << name << ": " << picture.error();
    EXPECT_EQ(svg_pixel(picture->frames[0], 20, 5).r, 255) << name;
  }
}

// Whatever the decoder takes for an SVG, the grid folder's check takes for a
// picture: a declaration and comments of any length may come first.
TEST(SvgPicture, FileStartingWithADeclarationAndCommentsHoldsAPicture) {
  testing::TempDir dir;
  const std::string comment = "<!-- " + repeated("licence text ", 20000) + "-->\n";
  const std::vector<std::tuple<const char*, std::string, bool>> cases = {
      {"declaration", kTwoHalves, true},
      {"mark, declaration, long comment, document type",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n" + comment +
           "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\">\n" + kTwoHalves.substr(kTwoHalves.find("<svg")),
       true},
      {"only a declaration and a comment", "<?xml version=\"1.0\"?>\n" + comment, false},
      {"comment never closed", "<?xml version=\"1.0\"?>\n<!-- " + repeated("x", 100000), false},
      {"error page with a declaration", "<?xml version=\"1.0\"?>\n" + comment + "<html>404</html>", false},
      {"empty", "", false},
  };
  for (const auto& [name, text, picture] : cases) {
    const auto file = dir / "grid" / "70p.png";
    testing::write_file(file, text);
    EXPECT_EQ(file_holds_picture(file), picture) << name;
    EXPECT_EQ(static_cast<bool>(decode_picture(as_bytes(text))), picture) << name;
  }
}

}  // namespace
}  // namespace kelpo

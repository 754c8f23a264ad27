// SVGs drawn in a copy of this test program in its drawing role
// (tests/support/drawing_test_main.cpp), as the window draws them: the same
// pixels as a drawing in process, and a hostile drawing ends at its bounds.
#include "pictures/svg_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "svg_documents.h"
#include "os/cancel_signal.h"
#include "pictures/svg.h"
#include "pictures/svg_reply.h"
#include "test_support.h"
#include "text_bytes.h"

namespace kelpo {
namespace {

using namespace std::chrono_literals;

using testing::as_bytes;

SvgDrawer bounded_drawer(SvgDrawingBounds bounds) {
  auto own = SvgDrawer::this_program(bounds);
  if (!own) ADD_FAILURE() << own.error();
  return own ? *own : SvgDrawer("");
}

// Generous: these drawings are about what comes back, not about time.
SvgDrawingBounds patient() {
  SvgDrawingBounds bounds;
  bounds.deadline = 60s;
  return bounds;
}

const std::string kArtwork =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"900\" viewBox=\"0 0 60 90\">"
    "<rect width=\"60\" height=\"90\" fill=\"#0d2b45\"/>"
    "<circle cx=\"30\" cy=\"40\" r=\"20\" fill=\"#ffaa5e\" stroke=\"#fff\" stroke-width=\"2\"/>"
    "<path d=\"M5 80 Q30 60 55 80\" fill=\"none\" stroke=\"#5eaa78\" stroke-width=\"3\"/></svg>";

TEST(SvgChild, DrawsTheSamePixelsAsADrawingInProcess) {
  for (int width : {0, 300, 100}) {
    auto own = decode_svg(as_bytes(kArtwork), width);
    ASSERT_TRUE(own) << own.error();
    auto child = decode_picture_for_width(as_bytes(kArtwork), width, bounded_drawer(patient()));
    ASSERT_TRUE(child) << width << ": " << child.error();
    EXPECT_EQ(child->width(), own->width()) << width;
    EXPECT_EQ(child->height(), own->height()) << width;
    EXPECT_TRUE(child->frames[0].pixels == own->frames[0].pixels) << width;
  }
}

TEST(SvgChild, ARefusalInTheChildComesBackWithItsReason) {
  // The child gets what the checks let through; here the drawer is asked
  // directly, so the child's own decode_svg refuses.
  for (const std::string& document : {std::string("<svg width=\"10\">"), std::string("not a drawing")}) {
    auto own = decode_svg(as_bytes(document), 100);
    ASSERT_FALSE(own) << document;
    auto child = bounded_drawer(patient()).draw(as_bytes(document), 100);
    ASSERT_FALSE(child) << document;
    EXPECT_EQ(child.error(), own.error()) << document;
  }
}

// Each drawing costs the drawing library seconds and hundreds of megabytes
// or more, while every check passes: in the child each is either drawn
// within the bounds or ended by them, with a short reason, and this process
// goes on.
TEST(SvgChild, HostileDrawingsEndWithinTheirBounds) {
  const SvgDrawer bounded = bounded_drawer(SvgDrawingBounds{});
  for (const auto& hostile : testing::hostile_svgs()) {
    ASSERT_TRUE(check_svg_drawing(as_bytes(hostile.document), hostile.width)) << hostile.name;
    auto picture = decode_picture_for_width(as_bytes(hostile.document), hostile.width, bounded);
    if (picture) {
      EXPECT_LE(picture->width(), hostile.width + 1) << hostile.name;
      continue;
    }
    const std::string& reason = picture.error();
    EXPECT_TRUE(reason == "the SVG took too long to draw" || reason == "the SVG took too much memory to draw" ||
                reason.starts_with("the SVG could not be drawn ("))
        << hostile.name << ": " << reason;
  }
  // The stroke reversed 1,250 times is never drawn within them.
  const testing::HostileSvg reversals = testing::hostile_svgs().front();
  EXPECT_FALSE(decode_picture_for_width(as_bytes(reversals.document), reversals.width, bounded))
      << reversals.name;
}

TEST(SvgChild, ACancelledDrawingEndsAtOnceWithItsReason) {
  os::CancelSignal cancel;
  SvgDrawingBounds forever;
  forever.deadline = std::chrono::hours(1);
  forever.memory_bytes = 0;
  const testing::HostileSvg reversals = testing::hostile_svgs().front();
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    cancel.cancel();
  });
  auto picture = bounded_drawer(forever).draw(as_bytes(reversals.document), reversals.width, &cancel);
  canceller.join();
  ASSERT_FALSE(picture);
  EXPECT_EQ(picture.error(), "the SVG drawing was stopped");
}

TEST(SvgChild, AChildThatIsNotADrawerFailsWithHowItEnded) {
  // A program that does not know the role: it ends with an error of its own.
  auto picture = SvgDrawer(testing::bounded_child(), patient()).draw(as_bytes(kArtwork), 100);
  ASSERT_FALSE(picture);
  EXPECT_EQ(picture.error(), "the SVG could not be drawn (exit code: 2)");
}

// The reply comes from a process that drew a document from outside: a
// reply that is short, long, of another size or kind, or a reason that is not
// clean text, is refused whole.
TEST(SvgReply, OnlyAWellFormedReplyIsTrusted) {
  RgbaFrame frame;
  frame.width = 4;
  frame.height = 3;
  frame.pixels.assign(4 * 3 * 4, 7);
  const std::string good = svg_frame_reply(frame);
  auto with_header = [&](std::uint32_t kind, std::uint32_t a, std::uint32_t b, std::string body) {
    std::string out = "KSVG";
    for (std::uint32_t v : {kind, a, b}) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
    return out + body;
  };
  struct Case {
    std::string name;
    std::string reply;
    int width;
    std::string expected;  // "" for the frame
  };
  const std::string bad = "the SVG drawing sent a bad reply";
  const std::vector<Case> cases = {
      {"a frame as asked", good, 4, ""},
      {"a frame at its own size", good, 0, ""},
      {"a frame one pixel wider (rounding)", good, 3, ""},
      {"a frame wider than asked", good, 2, bad},
      {"one byte short", good.substr(0, good.size() - 1), 4, bad},
      {"one byte more", good + "x", 4, bad},
      {"only half a header", good.substr(0, 8), 4, bad},
      {"nothing", "", 4, bad},
      {"another magic", "KSVH" + good.substr(4), 4, bad},
      {"another kind", with_header(3, 4, 3, std::string(48, '\0')), 4, bad},
      {"a side past the limit", with_header(1, 1, 20000, std::string(80000, '\0')), 1, bad},
      {"a frame past the byte limit", with_header(1, 16384, 16384, ""), 0, bad},
      {"a size that overflows 32 bits", with_header(1, 65536, 65536, ""), 0, bad},
      {"a refusal", svg_refusal_reply("the SVG is too complex"), 4, "the SVG is too complex"},
      {"a refusal with a control character", with_header(2, 4, 0, "ab\ncd"), 4, bad},
      {"a refusal that is not UTF-8", with_header(2, 3, 0, "a\xff" "b"), 4, bad},
      {"a refusal longer than said", with_header(2, 2, 0, "abc"), 4, bad},
      {"a refusal too long", with_header(2, 300, 0, std::string(300, 'a')), 4, bad},
  };
  for (const Case& c : cases) {
    auto read = read_svg_reply(c.reply, c.width);
    if (c.expected.empty()) {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_EQ(read->width(), 4) << c.name;
      EXPECT_TRUE(read->frames[0].pixels == frame.pixels) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error(), c.expected) << c.name;
    }
  }
  // What the child sends for a reason that quotes the document is clean.
  EXPECT_EQ(read_svg_reply(svg_refusal_reply("bad \x01 text"), 4).error(), "the SVG could not be drawn");
  EXPECT_LE(svg_refusal_reply(std::string(1000, 'x')).size(), kSvgReplyHeaderBytes + kMaxSvgRefusalBytes);
}

}  // namespace
}  // namespace kelpo

#include "ui/kept_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelpo::ui {
namespace {

// One step of a case: a picture arrives (frame_bytes > 0) or is asked for
// again (frame_bytes == 0) in the frame `now`, and what keeping it took.
struct Step {
  const char* key;
  std::size_t frame_bytes;
  std::size_t frames;
  std::uint64_t now;
  std::size_t kept_frames;  // 0: refused for want of room
  std::vector<std::string> pushed_out;
  std::vector<std::string> cut;
  std::size_t waiting_on_screen = 0;
};
struct Case {
  const char* name;
  std::size_t bound;
  std::vector<Step> steps;
  std::size_t bytes;  // kept at the end
};

TEST(KeptPictures, StillsAndFirstFramesComeBeforeTheFramesOfAnimations) {
  const Case cases[] = {
      // Each animation just under its share of 250: together nearly all of
      // the bound. The stills after them all fit, each taking one
      // animation's frames when it must (the largest, then the one asked
      // for least recently), and the rest play on.
      {"stills after four share-filling animations",
       1000,
       {
           {"a", 10, 24, 1, 24, {}, {}},
           {"b", 10, 24, 1, 24, {}, {}},
           {"c", 10, 24, 1, 24, {}, {}},
           {"d", 10, 24, 1, 24, {}, {}},
           {"still1", 50, 1, 1, 1, {}, {"a"}},
           {"still2", 30, 1, 1, 1, {}, {}},
           {"still3", 300, 1, 1, 1, {}, {"b"}},
       },
       24 * 10 * 2 + 10 + 10 + 50 + 30 + 300},
      // An animation arriving when its frames do not fit keeps its first
      // frame and takes nothing from the animations kept; stills take
      // frames only once the room left does not hold them.
      {"animations give up frames only for a still",
       1000,
       {
           {"a", 10, 24, 1, 24, {}, {}},
           {"b", 10, 24, 1, 24, {}, {}},
           {"c", 10, 24, 1, 24, {}, {}},
           {"d", 10, 24, 1, 24, {}, {}},
           {"e", 10, 24, 1, 1, {}, {}},
           {"still1", 20, 1, 1, 1, {}, {}},
           {"still2", 20, 1, 1, 1, {}, {"a"}},
       },
       24 * 10 * 3 + 10 + 10 + 20 + 20},
      // An animation leaves room for the first frames of the pictures on
      // screen still loading, each counted at its own frame's size.
      {"room left for the pictures still loading",
       400,
       {
           {"a", 10, 10, 1, 10, {}, {}, 29},
           {"b", 10, 10, 1, 1, {}, {}, 21},
           {"c", 10, 10, 1, 10, {}, {}, 19},
       },
       100 + 10 + 100},
      {"an animation past its share keeps its first frame",
       1000,
       {
           {"a", 10, 26, 1, 1, {}, {}},
           {"b", 10, 25, 1, 25, {}, {}},
       },
       10 + 250},
      // Stills and first frames on screen that leave no room: the picture
      // is refused, and nothing kept is pushed out or cut for it.
      {"stills and first frames alone fill the bound",
       100,
       {
           {"still1", 50, 1, 1, 1, {}, {}},
           {"a", 10, 2, 1, 2, {}, {}},
           {"too large", 45, 1, 1, 0, {}, {}},
           {"larger than the bound", 101, 1, 1, 0, {}, {}},
           {"still2", 35, 1, 1, 1, {}, {"a"}},
           {"still3", 5, 1, 1, 1, {}, {}},
           {"refused", 1, 1, 1, 0, {}, {}},
           {"b", 1, 2, 1, 0, {}, {}},
       },
       100},
      // Off screen (not asked for in this frame or the last) goes first,
      // least recently asked for first; only then do the animations on
      // screen give up frames.
      {"off-screen pictures go before on-screen animations lose frames",
       100,
       {
           {"old1", 30, 1, 1, 1, {}, {}},
           {"old2", 30, 1, 1, 1, {}, {}},
           {"old1", 0, 0, 2, 0, {}, {}},
           {"a", 10, 2, 4, 2, {}, {}},
           {"still1", 30, 1, 4, 1, {"old2"}, {}},
           {"still2", 30, 1, 4, 1, {"old1"}, {}},
           {"still3", 30, 1, 4, 1, {}, {"a"}},
       },
       100},
      // A picture asked for in the frame before stays on screen.
      {"asked for in the last frame is on screen",
       400,
       {
           {"a", 20, 3, 1, 3, {}, {}},
           {"old", 300, 1, 1, 1, {}, {}},
           {"a", 0, 0, 3, 0, {}, {}},
           {"still", 350, 1, 4, 1, {"old"}, {"a"}},
       },
       20 + 350},
  };
  for (const Case& c : cases) {
    KeptPictures kept(c.bound);
    for (const Step& step : c.steps) {
      if (step.frame_bytes == 0) {
        kept.asked(step.key, step.now);
        continue;
      }
      const KeptPictures::Outcome outcome =
          kept.keep(step.key, {step.frame_bytes, step.frames, step.now, step.waiting_on_screen}, step.now);
      EXPECT_EQ(outcome.frames, step.kept_frames) << c.name << ": " << step.key;
      EXPECT_EQ(outcome.pushed_out, step.pushed_out) << c.name << ": " << step.key;
      EXPECT_EQ(outcome.cut, step.cut) << c.name << ": " << step.key;
      EXPECT_EQ(kept.frames(step.key), step.kept_frames) << c.name << ": " << step.key;
      for (const std::string& cut : outcome.cut) EXPECT_EQ(kept.frames(cut), 1u) << c.name << ": " << cut;
      EXPECT_LE(kept.bytes(), c.bound) << c.name << ": " << step.key;
    }
    EXPECT_EQ(kept.bytes(), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace kelpo::ui

// Raster decodes that a CancelSignal ends: before they start, and after they
// have taken their reservation, at the next row, scan or frame they reach.
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "os/cancel_signal.h"
#include "picture_fixtures.h"
#include "pictures/budget.h"
#include "pictures/decode.h"
#include "pictures/load_ended.h"
#include "test_support.h"
#include "text_bytes.h"
#include "webp_fixtures.h"

namespace kelpo {
namespace {

using namespace std::chrono_literals;

using testing::as_bytes;

using testing::eventually;

struct RasterCase {
  const char* name;
  std::string bytes;
};

// Each decoder that looks at the signal, and each way it is reached (an
// icon's PNG goes through the PNG decoder, its bitmap through the icon's
// own rows).
std::vector<RasterCase> raster_cases() {
  const auto pixels = testing::two_halves(600, 900, {200, 30, 40}, {30, 40, 200});
  const std::string png = testing::png_bytes(600, 900, pixels);
  return {
      {"png", png},
      {"interlaced png", testing::png16_bytes(600, 900, pixels, true)},
      {"progressive jpeg", testing::plain_jpeg_bytes(600, 900, {200, 30, 40}, true)},
      {"baseline jpeg", testing::plain_jpeg_bytes(600, 900, {200, 30, 40}, false)},
      {"gif", testing::gif_bomb_bytes(600, 900, 3)},
      {"bmp", testing::bmp_bytes(600, 900, pixels)},
      {"ico with a bitmap", testing::ico_bytes(600, 900, pixels)},
      {"ico with a png", testing::ico_bytes(600, 900, {}, png)},
      {"lossless webp", testing::webp_bytes(600, 900, pixels)},
      {"animated webp", testing::animated_webp_bytes(600, 900, {testing::webp_bytes(600, 900, pixels),
                                                                testing::webp_bytes(600, 900, pixels)}, 100)},
  };
}

// The two entry points a load goes through: the window's decode for showing
// and a download's check. Each returns its failure, or "" when it succeeded.
using LoadEntryPoint = std::string (*)(std::span<const std::uint8_t>, PictureBudget&, const os::CancelSignal*);

std::string shown(std::span<const std::uint8_t> bytes, PictureBudget& budget, const os::CancelSignal* cancel) {
  auto picture = decode_picture_for_width_in_process(bytes, 100, budget, cancel);
  if (!picture) return picture.error();
  return picture->width() == 100 ? "" : "decoded at the wrong width";
}

std::string checked(std::span<const std::uint8_t> bytes, PictureBudget& budget, const os::CancelSignal* cancel) {
  auto result = check_picture(bytes, budget, cancel);
  return result ? "" : result.error();
}

const std::vector<std::pair<const char*, LoadEntryPoint>> kEntryPoints = {{"shown", shown}, {"checked", checked}};

// The same entry points under a watch of the test's making.
using WatchedEntryPoint = std::string (*)(std::span<const std::uint8_t>, PictureBudget&, const LoadWatch&);

std::string shown_watched(std::span<const std::uint8_t> bytes, PictureBudget& budget, const LoadWatch& watch) {
  auto picture = decode_picture_for_width_in_process(bytes, 100, budget, watch);
  if (!picture) return picture.error();
  return picture->width() == 100 ? "" : "decoded at the wrong width";
}

std::string checked_watched(std::span<const std::uint8_t> bytes, PictureBudget& budget, const LoadWatch& watch) {
  auto result = check_picture(bytes, budget, watch);
  return result ? "" : result.error();
}

const std::vector<std::pair<const char*, WatchedEntryPoint>> kWatchedEntryPoints = {{"shown", shown_watched},
                                                                                    {"checked", checked_watched}};

using Clock = LoadWatch::Clock;

// A signal flipped before the load starts ends it at once, before it
// reserves anything; a null signal or one never flipped leaves it as it was.
TEST(LoadEnded, SignalFlippedBeforeTheDecodeEndsItAndNullOrUnflippedOnesDoNot) {
  for (const RasterCase& c : raster_cases()) {
    for (const auto& [entry_name, entry] : kEntryPoints) {
      const std::string where = std::string(c.name) + ", " + entry_name;
      os::CancelSignal flipped;
      flipped.cancel();
      PictureBudget budget(256 << 20);
      EXPECT_EQ(entry(as_bytes(c.bytes), budget, &flipped), kLoadEndedReason) << where;
      EXPECT_EQ(budget.peak(), 0u) << where << ": nothing was reserved";

      os::CancelSignal never;
      EXPECT_EQ(entry(as_bytes(c.bytes), budget, nullptr), "") << where << ", no signal";
      EXPECT_EQ(entry(as_bytes(c.bytes), budget, &never), "") << where << ", a signal never flipped";
      EXPECT_EQ(budget.in_use(), 0u) << where;
    }
  }
}

// A load ended after it has taken its reservation stops inside the decoder
// (at the first row, scan or frame it reaches) and gives everything back.
// The budget makes the moment certain: the test holds all of it, so the
// decode waits for room; the signal is flipped while it waits, and the room
// given after.
TEST(LoadEnded, SignalFlippedWhileTheDecodeWaitsForRoomEndsItInsideTheDecoder) {
  for (const RasterCase& c : raster_cases()) {
    for (const auto& [entry_name, entry] : kEntryPoints) {
      const std::string where = std::string(c.name) + ", " + entry_name;
      PictureBudget budget(64 << 20, 60s);
      auto everything = budget.reserve(budget.capacity());
      ASSERT_TRUE(everything) << where;
      os::CancelSignal cancel;
      auto result = std::async(std::launch::async, [&] { return entry(as_bytes(c.bytes), budget, &cancel); });
      ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; })) << where;
      cancel.cancel();
      everything = PictureBudget::Lease();
      EXPECT_EQ(result.get(), kLoadEndedReason) << where;
      EXPECT_EQ(budget.in_use(), 0u) << where;
    }
  }
}

// A deadline already passed ends every load before it reserves anything,
// with a reason that says why; a signal flipped as well is the reason
// given, as its owner no longer waits.
TEST(PictureDeadline, APassedDeadlineEndsTheLoadAndTheOwnersSignalStillWins) {
  for (const RasterCase& c : raster_cases()) {
    for (const auto& [entry_name, entry] : kWatchedEntryPoints) {
      const std::string where = std::string(c.name) + ", " + entry_name;
      PictureBudget budget(256 << 20);
      const LoadWatch passed(nullptr, Clock::now() - 1s);
      EXPECT_EQ(entry(as_bytes(c.bytes), budget, passed), kTookTooLongReason) << where;
      os::CancelSignal flipped;
      flipped.cancel();
      const LoadWatch both(&flipped, Clock::now() - 1s);
      EXPECT_EQ(entry(as_bytes(c.bytes), budget, both), kLoadEndedReason) << where;
      EXPECT_EQ(budget.peak(), 0u) << where << ": nothing was reserved";
      const LoadWatch far(nullptr, Clock::now() + 1h);
      EXPECT_EQ(entry(as_bytes(c.bytes), budget, far), "") << where << ", a deadline far off";
    }
  }  // An SVG is only read by a check, and the reading has the deadline too.
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='5' height='5'/></svg>";
  PictureBudget budget;
  auto passed = check_picture(as_bytes(svg), budget, LoadWatch(nullptr, Clock::now() - 1s));
  ASSERT_FALSE(passed);
  EXPECT_EQ(passed.error(), kTookTooLongReason);
  EXPECT_TRUE(check_picture(as_bytes(svg), budget, LoadWatch(nullptr, Clock::now() + 1h)));
}

// A deadline that passes once the decode holds its reservation ends it
// inside the decoder, at its next row, scan or frame (a BMP's one call
// ends first), and everything is given back. The test's clock jumps an
// hour on its first look after the reservation.
TEST(PictureDeadline, ADeadlinePassingDuringTheDecodeEndsItInsideTheDecoder) {
  for (const RasterCase& c : raster_cases()) {
    for (const auto& [entry_name, entry] : kWatchedEntryPoints) {
      const std::string where = std::string(c.name) + ", " + entry_name;
      PictureBudget budget(256 << 20);
      const Clock::time_point start = Clock::now();
      auto late = std::make_shared<bool>(false);
      const LoadWatch watch(nullptr, start + 1min, [&budget, start, late] {
        *late = *late || budget.in_use() > 0;
        return *late ? start + 1h : start;
      });
      EXPECT_EQ(entry(as_bytes(c.bytes), budget, watch), kTookTooLongReason) << where;
      EXPECT_GT(budget.peak(), 0u) << where << ": it had its reservation";
      EXPECT_EQ(budget.in_use(), 0u) << where;
    }
  }
}

// A decode looks at the deadline before each unit of work, so its last
// unit may run past it; a picture that ends past its deadline fails all the
// same, and is not kept as good. The test's clock jumps an hour on its
// first look once a check has given back all it reserved: only a look after
// the last frame, row or call sees it.
TEST(PictureDeadline, ACheckThatEndsPastTheDeadlineFails) {
  for (const RasterCase& c : raster_cases()) {
    PictureBudget budget(256 << 20);
    const Clock::time_point start = Clock::now();
    const LoadWatch watch(nullptr, start + 1min, [&budget, start] {
      return budget.peak() > 0 && budget.in_use() == 0 ? start + 1h : start;
    });
    EXPECT_EQ(checked_watched(as_bytes(c.bytes), budget, watch), kTookTooLongReason) << c.name;
    EXPECT_EQ(budget.in_use(), 0u) << c.name;
  }
}

// Time spent waiting for room in the budget is other pictures' work: a
// load whose clock passes its deadline while it waits still decodes.
TEST(PictureDeadline, WaitingForRoomIsNotCountedAgainstIt) {
  const RasterCase c = raster_cases().front();
  for (const auto& [entry_name, entry] : kWatchedEntryPoints) {
    PictureBudget budget(64 << 20, 60s);
    auto everything = budget.reserve(budget.capacity());
    ASSERT_TRUE(everything) << entry_name;
    const Clock::time_point start = Clock::now();
    auto advanced = std::make_shared<std::atomic<bool>>(false);
    const LoadWatch watch(nullptr, start + 1min, [start, advanced] { return *advanced ? start + 1h : start; });
    auto result = std::async(std::launch::async, [&] { return entry(as_bytes(c.bytes), budget, watch); });
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; })) << entry_name;
    *advanced = true;
    everything = PictureBudget::Lease();
    EXPECT_EQ(result.get(), "") << entry_name;
  }
}

}  // namespace
}  // namespace kelpo

// Raster decodes that a CancelSignal ends: before they start, and after they
// have taken their reservation, at the next row, scan or frame they reach.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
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

namespace kelpo {
namespace {

using namespace std::chrono_literals;

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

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
  };
}

// The two entry points a load goes through: the window's decode for showing
// and a download's check. Each returns its failure, or "" when it succeeded.
using EntryPoint = std::string (*)(std::span<const std::uint8_t>, PictureBudget&, const os::CancelSignal*);

std::string shown(std::span<const std::uint8_t> bytes, PictureBudget& budget, const os::CancelSignal* cancel) {
  auto picture = decode_picture_for_width_in_process(bytes, 100, budget, cancel);
  if (!picture) return picture.error();
  return picture->width() == 100 ? "" : "decoded at the wrong width";
}

std::string checked(std::span<const std::uint8_t> bytes, PictureBudget& budget, const os::CancelSignal* cancel) {
  auto result = check_picture(bytes, budget, cancel);
  return result ? "" : result.error();
}

const std::vector<std::pair<const char*, EntryPoint>> kEntryPoints = {{"shown", shown}, {"checked", checked}};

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

}  // namespace
}  // namespace kelpo

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "headless_ui.h"
#include "picture_fixtures.h"
#include "test_support.h"
#include "ui/picture_cache.h"

namespace kelpo {
namespace {

// A long list of pictures in a short window: only those in view are asked
// for, so the cache holds what the user sees whatever the list's length;
// the rest keep their place. Scrolled into view, a picture loads and keeps
// its own proportions.
TEST(CachedPicture, OnlyPicturesInViewAreLoadedAndTheRestKeepTheirPlace) {
  testing::TempDir dir;
  constexpr int kPictures = 30;
  constexpr float kWidth = 100;
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < kPictures; ++i) {
    files.push_back(dir / "grid" / (std::to_string(i) + ".png"));
    testing::write_file(files.back(), testing::png_bytes(200, 300, testing::solid(200, 300, {9, 9, 9})));
  }
  testing::HeadlessUi ui;
  ui::PictureCache cache(nullptr);
  ui::services().picture_cache = &cache;
  ImGui::GetIO().DisplaySize = ImVec2(400, 500);
  float scroll = 0;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 500));
    ImGui::Begin("list");
    for (int i = 0; i < kPictures; ++i) ui::file_picture(files[i], kWidth, "picture " + std::to_string(i));
    ImGui::SetScrollY(scroll);
    ImGui::End();
    cache.end_frame();
  };
  // Pictures that arrive change the layout and the scroll range, which can
  // bring others into view: settled is a few frames in a row with nothing
  // loading.
  const auto settle = [&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int still = 0; still < 3 && std::chrono::steady_clock::now() < give_up;) {
      ui.frame(draw);
      still = cache.loading() ? 0 : still + 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  const auto ready = [&](int i) { return cache.peek_file(files[i], static_cast<int>(kWidth)).state == ui::PictureState::Ready; };

  settle();
  EXPECT_TRUE(ready(0));
  EXPECT_TRUE(ready(2));
  for (int i = 8; i < kPictures; ++i) EXPECT_FALSE(ready(i)) << "picture " << i << " is out of view";
  const ui::ItemProbe::Item* first = ui.probe().find("picture 0");
  const ui::ItemProbe::Item* last = ui.probe().find("picture 29");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr) << "every picture keeps its place in the layout";
  EXPECT_FLOAT_EQ(first->max.y - first->min.y, 150) << "200x300 shown 100 wide";
  EXPECT_FLOAT_EQ(last->max.y - last->min.y, kWidth) << "not yet known: a square";

  scroll = 100000;  // to the end
  settle();
  EXPECT_TRUE(ready(kPictures - 1));
  EXPECT_TRUE(ready(0)) << "a picture scrolled away stays while there is room";
  last = ui.probe().find("picture 29");
  ASSERT_NE(last, nullptr);
  EXPECT_FLOAT_EQ(last->max.y - last->min.y, 150);
  ui::services().picture_cache = nullptr;
}

}  // namespace
}  // namespace kelpo

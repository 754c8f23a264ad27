#include "ui/picture_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "picture_fixtures.h"
#include "test_support.h"

namespace kelpo::ui {
namespace {

// Counts textures so a test sees uploads and releases.
class CountingUploader : public TextureUploader {
 public:
  ImTextureID upload(const RgbaFrame&) override { return reinterpret_cast<ImTextureID>(++made); }
  void release(ImTextureID) override { ++released; }
  std::intptr_t made = 0;
  int released = 0;
};

// Waits for the loads under way (a hung loader fails the test, not the run).
template <typename Get>
ShownPicture wait_until_loaded(Get get) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  ShownPicture shown = get();
  while (shown.state == PictureState::Loading && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shown = get();
  }
  return shown;
}
ShownPicture wait_for(PictureCache& cache, const std::filesystem::path& file, int width) {
  return wait_until_loaded([&] { return cache.get_file(file, width); });
}
ShownPicture wait_for_address(PictureCache& cache, const std::string& address, int width) {
  return wait_until_loaded([&] { return cache.get(address, width); });
}

TEST(PictureCache, IconNamedPngLoadsAndIsScaledToTheShownWidth) {
  testing::TempDir dir;
  const auto file = dir / "grid" / "57p.png";
  testing::write_file(file, testing::ico_bytes(64, 32, testing::solid(64, 32, {9, 200, 9})));
  CountingUploader uploader;
  PictureCache cache(&uploader);
  const ShownPicture shown = wait_for(cache, file, 16);
  ASSERT_EQ(shown.state, PictureState::Ready) << shown.error;
  EXPECT_EQ(shown.width, 16);
  EXPECT_EQ(shown.height, 8);
  EXPECT_NE(shown.texture, nullptr);
  const DecodedPicture* decoded = cache.decoded_file(file, 16);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->frames[0].pixels[1], 200);
}

TEST(PictureCache, ForgetReadsAChangedFileAgain) {
  testing::TempDir dir;
  const auto file = dir / "7_hero.png";
  testing::write_file(file, testing::png_bytes(4, 4, testing::solid(4, 4, {255, 0, 0})));
  CountingUploader uploader;
  PictureCache cache(&uploader);
  ASSERT_EQ(wait_for(cache, file, 0).state, PictureState::Ready);

  // The file changes on disk (a pick, a download): the cache still shows the
  // old picture until it is told to forget.
  testing::write_file(file, testing::webp_bytes(8, 2, testing::solid(8, 2, {0, 0, 255})));
  EXPECT_EQ(cache.get_file(file, 0).width, 4);
  cache.forget_all();
  EXPECT_EQ(uploader.released, 1);
  const ShownPicture fresh = wait_for(cache, file, 0);
  ASSERT_EQ(fresh.state, PictureState::Ready) << fresh.error;
  EXPECT_EQ(fresh.width, 8);
  EXPECT_EQ(cache.decoded_file(file, 0)->frames[0].pixels[2], 255);
}

TEST(PictureCache, MissingAndDamagedFilesFailAndStayFailedUntilForgotten) {
  testing::TempDir dir;
  const auto missing = dir / "missing.png";
  const auto damaged = dir / "damaged.png";
  testing::write_file(damaged, "<html>not found</html>");
  PictureCache cache(nullptr);
  const ShownPicture gone = wait_for(cache, missing, 100);
  EXPECT_EQ(gone.state, PictureState::Failed);
  EXPECT_NE(gone.error.find("missing.png"), std::string::npos) << gone.error;
  EXPECT_EQ(wait_for(cache, damaged, 100).state, PictureState::Failed);

  testing::write_file(missing, testing::jpeg_bytes(8, 8, testing::solid(8, 8, {1, 2, 3})));
  EXPECT_EQ(cache.get_file(missing, 100).state, PictureState::Failed);
  cache.forget_all();
  EXPECT_EQ(wait_for(cache, missing, 100).state, PictureState::Ready);
}

// Thumbnail addresses come from SteamGridDB's replies: one naming a local
// file (or, on Windows, a share on another host) must not be opened, even
// when the file is there and the same file loads as the program's own.
TEST(PictureCache, AddressesFromAServerAreNeverOpenedAsFiles) {
  testing::TempDir dir;
  const auto file = dir / "secret.png";
  testing::write_file(file, testing::png_bytes(4, 4, testing::solid(4, 4, {255, 0, 0})));
  PictureCache cache(nullptr);
  const std::string addresses[] = {
      "file:///" + file.generic_string(),
      "file://" + file.generic_string(),
      "file://///attacker.example/share/x.png",
      "FILE:///" + file.generic_string(),
      file.string(),
  };
  for (const std::string& address : addresses) {
    const ShownPicture shown = wait_for_address(cache, address, 0);
    EXPECT_EQ(shown.state, PictureState::Failed) << address;
    EXPECT_TRUE(shown.error.starts_with("Pictures are fetched only over http or https")) << address << ": "
                                                                                           << shown.error;
  }
  EXPECT_EQ(wait_for(cache, file, 0).state, PictureState::Ready);
}

TEST(PictureCache, AnimatedGifGetsATexturePerFrame) {
  testing::TempDir dir;
  const auto file = dir / "anim.png";
  testing::write_file(file, testing::gif_bytes(4, 4, {{255, 0, 0}, {0, 255, 0}}));
  CountingUploader uploader;
  PictureCache cache(&uploader);
  ImGui::CreateContext();  // the frame due is picked by ImGui's clock
  const ShownPicture shown = wait_for(cache, file, 0);
  ImGui::DestroyContext();
  ASSERT_EQ(shown.state, PictureState::Ready) << shown.error;
  EXPECT_TRUE(shown.animated);
  EXPECT_EQ(uploader.made, 2);
}

}  // namespace
}  // namespace kelpo::ui

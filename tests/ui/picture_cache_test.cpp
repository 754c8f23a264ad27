#include "ui/picture_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "svg_documents.h"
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

// A drawing ended at its bounds (here the stroke reversed 1,250 times, which
// passes every check) is a picture that cannot be shown: the crossed box and
// its reason. The cache goes on with the next picture.
TEST(PictureCache, ADrawingEndedAtItsBoundsFailsWithItsReason) {
  testing::TempDir dir;
  const auto hostile = dir / "grid" / "1p.png";
  const auto ordinary = dir / "grid" / "2p.png";
  testing::write_file(hostile, testing::stroke_reversals_svg(1250, 300, 450));
  testing::write_file(ordinary, testing::png_bytes(8, 8, testing::solid(8, 8, {1, 2, 3})));
  CountingUploader uploader;
  PictureCache cache(&uploader);
  const ShownPicture failed = wait_for(cache, hostile, 300);
  ASSERT_EQ(failed.state, PictureState::Failed);
  EXPECT_TRUE(failed.error == "the SVG took too long to draw" || failed.error == "the SVG took too much memory to draw" ||
                failed.error.starts_with("the SVG could not be drawn ("))
      << failed.error;
  EXPECT_EQ(wait_for(cache, ordinary, 300).state, PictureState::Ready);
}

// Drawings that would run for minutes fill every drawing child and wait in
// line beyond them; ordinary pictures asked for after them arrive all the
// same. Once no frame asks for the drawings, their children are killed: the
// cache is idle long before any of them could have ended by itself.
TEST(PictureCache, OrdinaryPicturesArriveWhileDrawingsRunAndUnaskedDrawingsAreKilled) {
  testing::TempDir dir;
  // Drawn 1,200 wide, the crossing pieces take minutes of the drawing
  // library's time, and little memory.
  constexpr int kWide = 1200;
  std::vector<std::filesystem::path> slow;
  for (int i = 0; i < PictureCache::kDrawingChildren + 1; ++i) {
    slow.push_back(dir / "grid" / ("slow" + std::to_string(i) + ".svg"));
    testing::write_file(slow.back(), testing::crossing_fill_svg());
  }
  const std::vector<std::filesystem::path> ordinary = {dir / "grid" / "a.png", dir / "grid" / "b.jpg"};
  testing::write_file(ordinary[0], testing::png_bytes(8, 8, testing::solid(8, 8, {1, 2, 3})));
  testing::write_file(ordinary[1], testing::png_bytes(6, 6, testing::solid(6, 6, {4, 5, 6})));
  SvgDrawingBounds unbounded;
  unbounded.deadline = std::chrono::hours(1);
  CountingUploader uploader;
  PictureCache cache(&uploader, HttpLimits{}, unbounded);
  for (const auto& file : slow) EXPECT_EQ(cache.get_file(file, kWide).state, PictureState::Loading);
  cache.end_frame();
  // Every drawing child busy, and one more drawing waiting.
  const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (cache.drawings_under_way() < PictureCache::kDrawingChildren && std::chrono::steady_clock::now() < started) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (const auto& file : slow) cache.get_file(file, kWide);
  }
  ASSERT_EQ(cache.drawings_under_way(), static_cast<std::size_t>(PictureCache::kDrawingChildren));
  cache.end_frame();  // the frame that asked for the drawings

  for (const auto& file : ordinary) {
    const ShownPicture shown = wait_for(cache, file, kWide);
    EXPECT_EQ(shown.state, PictureState::Ready) << file << ": " << shown.error;
  }
  if (cache.drawings_under_way() != static_cast<std::size_t>(PictureCache::kDrawingChildren)) {
    // A drawing ended long before its deadline: say how, so the cause shows.
    for (const auto& file : slow) {
      const ShownPicture shown = cache.get_file(file, kWide);
      ADD_FAILURE() << file << " ended early: state " << static_cast<int>(shown.state) << ", " << shown.error;
    }
    return;
  }
  // This frame asked only for the ordinary pictures: the drawings are
  // ended, those waiting and those under way.
  cache.end_frame();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (cache.loading() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cache.take_finished();
  }
  EXPECT_FALSE(cache.loading()) << "a drawing no frame asked for was waited out";
  // Asked for again, a drawing starts anew rather than showing a stop.
  EXPECT_EQ(cache.get_file(slow[0], kWide).state, PictureState::Loading);
}

}  // namespace
}  // namespace kelpo::ui

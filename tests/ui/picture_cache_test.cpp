#include "ui/picture_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "loopback_server.h"
#include "pictures/load_ended.h"
#include "svg_documents.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace kelpo::ui {
namespace {

// Stands in for the GPU: counts textures so a test sees uploads and
// releases, and keeps each texture's pixels, since the cache drops its own
// copy once the texture is made.
class CountingUploader : public TextureUploader {
 public:
  ImTextureID upload(const RgbaFrame& frame) override {
    textures[++made] = frame.pixels;
    return reinterpret_cast<ImTextureID>(made);
  }
  void release(ImTextureID texture) override {
    ++released;
    textures.erase(reinterpret_cast<std::intptr_t>(texture));
  }
  const std::vector<std::uint8_t>& pixels(ImTextureID texture) const {
    return textures.at(reinterpret_cast<std::intptr_t>(texture));
  }
  std::intptr_t made = 0;
  int released = 0;
  std::map<std::intptr_t, std::vector<std::uint8_t>> textures;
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
  ASSERT_NE(shown.texture, nullptr);
  EXPECT_EQ(uploader.pixels(shown.texture)[1], 200);
  // The texture holds the pixels; the cache keeps only the picture's size.
  const DecodedPicture* decoded = cache.decoded_file(file, 16);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->width(), 16);
  EXPECT_TRUE(decoded->frames[0].pixels.empty());
  EXPECT_EQ(cache.kept_bytes(), 16u * 8 * 4);

  // Without an uploader (frame tests) the pixels stay for decoded().
  PictureCache plain(nullptr);
  ASSERT_EQ(wait_for(plain, file, 16).state, PictureState::Ready);
  EXPECT_EQ(plain.decoded_file(file, 16)->frames[0].pixels[1], 200);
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
  EXPECT_EQ(uploader.pixels(fresh.texture)[2], 255);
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
  // This frame asks for the drawings at least once, however soon the
  // children start: a frame that did not would end them.
  const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    for (const auto& file : slow) cache.get_file(file, kWide);
    if (cache.drawings_under_way() >= PictureCache::kDrawingChildren) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < started);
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

// A thumbnail server that never finishes a reply: a few bytes every 20 ms
// until the client hangs up or the test lets go. Tells the test when the
// reply has begun and when the client has gone.
class StalledServer {
 public:
  StalledServer() {
    server_.server().Get("/stalled.png", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("image/png", [this](std::size_t, httplib::DataSink& sink) {
        if (flag(let_go_)) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!sink.write("\x89PNG\r\n", 6)) {
          set(client_gone_);
          return false;
        }
        set(started_);
        return true;
      });
    });
  }
  ~StalledServer() { set(let_go_); }

  std::string address() const { return server_.base() + "/stalled.png"; }
  // False after 30 s: a hang guard, not a measure.
  bool wait_until_started() { return wait(started_); }
  bool wait_until_client_gone() { return wait(client_gone_); }
  void let_go() { set(let_go_); }

 private:
  void set(bool& which) {
    {
      std::lock_guard lock(mutex_);
      which = true;
    }
    changed_.notify_all();
  }
  bool flag(const bool& which) {
    std::lock_guard lock(mutex_);
    return which;
  }
  bool wait(const bool& which) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return which; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool client_gone_ = false;
  bool let_go_ = false;
  testing::LoopbackServer server_;  // last: stopped before the state its handlers use
};

// Long limits: a load that ends before them was ended by the cache.
HttpLimits patient_limits() {
  HttpLimits limits;
  limits.connect_timeout = std::chrono::seconds(60);
  limits.stall_timeout = std::chrono::seconds(120);
  limits.deadline = std::chrono::minutes(10);
  return limits;
}

// A thumbnail whose server stalls, on a page that is left or on pictures
// that are forgotten: the read under way is ended, the connection closed,
// and the cache is idle, long before the limits would have ended it.
TEST(PictureCache, AReadNobodyWaitsForIsEndedAndItsConnectionClosed) {
  struct Case {
    const char* name;
    void (*leave)(PictureCache&);
  };
  const Case cases[] = {
      {"page left", [](PictureCache& cache) { cache.end_frame(); }},
      {"pictures forgotten", [](PictureCache& cache) { cache.forget_all(); }},
  };
  for (const Case& c : cases) {
    StalledServer server;
    PictureCache cache(nullptr, patient_limits());
    EXPECT_EQ(cache.get(server.address(), 225).state, PictureState::Loading) << c.name;
    ASSERT_TRUE(server.wait_until_started()) << c.name;
    cache.end_frame();  // the frame that asked for it
    c.leave(cache);
    EXPECT_TRUE(server.wait_until_client_gone()) << c.name;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cache.loading() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      cache.end_frame();
    }
    EXPECT_FALSE(cache.loading()) << c.name;
    server.let_go();
  }
}

// Closing the window destroys the cache while a thumbnail's server stalls:
// the destructor ends the read instead of waiting out the limits.
TEST(PictureCache, DestroyingTheCacheEndsAStalledReadAtOnce) {
  StalledServer server;
  auto cache = std::make_unique<PictureCache>(nullptr, patient_limits());
  EXPECT_EQ(cache->get(server.address(), 225).state, PictureState::Loading);
  ASSERT_TRUE(server.wait_until_started());
  auto destroyed = std::async(std::launch::async, [&] { cache.reset(); });
  // Only a hang guard: a destructor that waited for the read would wait
  // out the ten-minute deadline.
  const bool returned = destroyed.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the destructor waited for a stalled read";
  EXPECT_TRUE(server.wait_until_client_gone());
  if (!returned) server.let_go();
  destroyed.wait();
}

// Pictures of 16x16 (1 KB each) against a bound of three: the one that
// arrives over the bound pushes out the picture drawn least recently among
// those no frame asks for any more; a picture pushed out is loaded again
// when asked for.
TEST(PictureCache, PicturesNotOnScreenArePushedOutLeastRecentlyDrawnFirst) {
  testing::TempDir dir;
  std::map<char, std::filesystem::path> files;
  for (char name : {'a', 'b', 'c', 'd', 'e'}) {
    files[name] = dir / fmt::format("{}.png", name);
    testing::write_file(files[name], testing::png_bytes(16, 16, testing::solid(16, 16, {static_cast<std::uint8_t>(name), 0, 0})));
  }
  CacheBounds bounds;
  bounds.kept_bytes = 3 * 1024;
  CountingUploader uploader;
  PictureCache cache(&uploader, HttpLimits{}, bounds, nullptr);
  const auto kept = [&] {
    std::string names;
    for (auto& [name, file] : files) {
      if (cache.decoded_file(file, 0)) names += name;
    }
    return names;
  };
  for (char name : {'a', 'b', 'c'}) {
    ASSERT_EQ(wait_for(cache, files[name], 0).state, PictureState::Ready) << name;
    cache.end_frame();
  }
  EXPECT_EQ(cache.get_file(files['a'], 0).state, PictureState::Ready);  // a is drawn again
  cache.end_frame();
  cache.end_frame();  // a frame that shows none of them
  EXPECT_EQ(kept(), "abc");

  ASSERT_EQ(wait_for(cache, files['d'], 0).state, PictureState::Ready);
  EXPECT_EQ(kept(), "acd") << "b was drawn least recently";
  ASSERT_EQ(wait_for(cache, files['e'], 0).state, PictureState::Ready);
  EXPECT_EQ(kept(), "ade");
  EXPECT_EQ(uploader.released, 2);
  EXPECT_EQ(uploader.textures.size(), 3u);
  EXPECT_EQ(cache.kept_bytes(), 3u * 1024);

  // b is asked for again: it loads anew, and pushes out a, not d or e,
  // which this frame shows.
  EXPECT_EQ(cache.get_file(files['b'], 0).state, PictureState::Loading);
  const ShownPicture again = wait_for(cache, files['b'], 0);
  ASSERT_EQ(again.state, PictureState::Ready) << again.error;
  EXPECT_EQ(uploader.pixels(again.texture)[0], 'b');
  EXPECT_EQ(kept(), "bde");
}

// The pictures on screen fill the bound and are never pushed out: an
// animation that arrives then keeps its first frame, a still that does not
// fit fails until no frame asks for it, and loads again when asked for once
// there is room.
TEST(PictureCache, WhatArrivesWhenThePicturesOnScreenFillTheBoundKeepsWhatFits) {
  testing::TempDir dir;
  const auto file = [&](std::string name, const std::string& bytes) {
    testing::write_file(dir / name, bytes);
    return dir / name;
  };
  // Five stills of 3 KB leave 1 KB of the 16 KB; the animation (3 KB, within
  // its 4 KB share) then keeps only its first frame, and the last still
  // finds no room.
  std::vector<std::filesystem::path> stills;
  for (int i = 0; i < 5; ++i) {
    stills.push_back(file(fmt::format("still{}.png", i), testing::png_bytes(16, 48, testing::solid(16, 48, {9, 9, 9}))));
  }
  const auto animation = file("anim.gif", testing::gif_bytes(16, 16, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
  const auto last = file("last.png", testing::png_bytes(16, 16, testing::solid(16, 16, {1, 1, 1})));
  CacheBounds bounds;
  bounds.kept_bytes = 16 * 1024;
  CountingUploader uploader;
  PictureCache cache(&uploader, HttpLimits{}, bounds, nullptr);
  ImGui::CreateContext();
  // All in one frame: every picture is on screen.
  for (const auto& still : stills) ASSERT_EQ(wait_for(cache, still, 0).state, PictureState::Ready);
  const ShownPicture moving = wait_for(cache, animation, 0);
  ASSERT_EQ(moving.state, PictureState::Ready) << moving.error;
  EXPECT_FALSE(moving.animated);
  EXPECT_EQ(cache.decoded_file(animation, 0)->frames.size(), 1u);
  const ShownPicture refused = wait_for(cache, last, 0);
  EXPECT_EQ(refused.state, PictureState::Failed);
  EXPECT_EQ(refused.error, kNoRoomReason);
  EXPECT_EQ(cache.kept_bytes(), 16u * 1024);
  EXPECT_EQ(uploader.released, 0);

  cache.end_frame();  // the frame that showed them all
  cache.end_frame();  // a frame that shows none: the refused still is dropped
  const ShownPicture loaded = wait_for(cache, last, 0);
  ASSERT_EQ(loaded.state, PictureState::Ready) << loaded.error;
  EXPECT_EQ(uploader.released, 1);
  EXPECT_LE(cache.kept_bytes(), 16u * 1024);
  ImGui::DestroyContext();
}

// Four GIFs of 257 one-pixel frames on a 16x16 canvas (1 KB a frame once
// decoded) each take just under a quarter of the bound, and together nearly
// all of it. A still asked for after them, on screen with them, arrives all
// the same (16 KB, where 12 KB are left): one of the animations gives up
// its frames beyond the first and shows that frame as a still, and the other
// three play on.
TEST(PictureCache, AStillOnScreenGetsRoomFromTheAnimationsOnScreen) {
  testing::TempDir dir;
  std::vector<std::filesystem::path> animations;
  for (int i = 0; i < 4; ++i) {
    animations.push_back(dir / fmt::format("moving{}.gif", i));
    testing::write_file(animations.back(), testing::gif_bomb_bytes(16, 16, 257));
  }
  const auto still = dir / "still.png";
  testing::write_file(still, testing::png_bytes(16, 256, testing::solid(16, 256, {7, 8, 9})));
  CacheBounds bounds;
  bounds.kept_bytes = 4 * 260 * 1024;  // a share of 260 KB
  CountingUploader uploader;
  PictureCache cache(&uploader, HttpLimits{}, bounds, nullptr);
  ImGui::CreateContext();
  // All in one frame: every picture is on screen.
  for (const auto& animation : animations) {
    const ShownPicture moving = wait_for(cache, animation, 0);
    ASSERT_EQ(moving.state, PictureState::Ready) << moving.error;
    EXPECT_TRUE(moving.animated) << animation;
  }
  EXPECT_EQ(cache.kept_bytes(), 4u * 257 * 1024);
  const ShownPicture shown = wait_for(cache, still, 0);
  ASSERT_EQ(shown.state, PictureState::Ready) << shown.error;
  EXPECT_EQ(uploader.pixels(shown.texture)[0], 7);
  int playing = 0;
  for (const auto& animation : animations) {
    const ShownPicture moving = cache.get_file(animation, 0);
    EXPECT_EQ(moving.state, PictureState::Ready) << animation;
    playing += moving.animated;
    EXPECT_EQ(cache.decoded_file(animation, 0)->frames.size(), moving.animated ? 257u : 1u) << animation;
  }
  EXPECT_EQ(playing, 3);
  EXPECT_EQ(uploader.released, 256) << "the cut animation's frames beyond its first";
  EXPECT_EQ(cache.kept_bytes(), (3u * 257 + 1 + 16) * 1024);
  ImGui::DestroyContext();
}

// One picture's frames may take a quarter of the bound: an animation past
// that shows its first frame, one within it every frame.
TEST(PictureCache, AnAnimationPastItsShareShowsItsFirstFrame) {
  testing::TempDir dir;
  struct Case {
    int frames;
    std::size_t kept;
  };
  // 16x16 frames of 1 KB against a share of 2 KB.
  const Case cases[] = {{2, 2}, {3, 1}, {4, 1}};
  for (const Case& c : cases) {
    const std::vector<testing::Rgba> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    const auto file = dir / fmt::format("anim{}.gif", c.frames);
    testing::write_file(file, testing::gif_bytes(16, 16, std::vector(colours.begin(), colours.begin() + c.frames)));
    CacheBounds bounds;
    bounds.kept_bytes = 8 * 1024;
    PictureCache cache(nullptr, HttpLimits{}, bounds, nullptr);
    ASSERT_EQ(wait_for(cache, file, 0).state, PictureState::Ready) << c.frames;
    const DecodedPicture* decoded = cache.decoded_file(file, 0);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->frames.size(), c.kept) << c.frames;
    EXPECT_EQ(decoded->frames[0].pixels[0], 255) << c.frames;
    EXPECT_EQ(cache.kept_bytes(), c.kept * 1024) << c.frames;
  }
}

// Textures are made a frame's budget at a time (here one 1 KB frame): the
// animation shows its first frame until all its textures are made, asks for
// the frames that make them, and then plays; each frame's pixels go once
// its texture is made.
TEST(PictureCache, TexturesAreMadeAFewAtATimeAndTheAnimationPlaysOnceAllAreMade) {
  testing::TempDir dir;
  const auto file = dir / "anim.gif";
  testing::write_file(file, testing::gif_bytes(16, 16, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}}));
  CacheBounds bounds;
  bounds.upload_bytes_per_frame = 1024;
  CountingUploader uploader;
  PictureCache cache(&uploader, HttpLimits{}, bounds, nullptr);
  ImGui::CreateContext();
  ShownPicture shown = wait_for(cache, file, 0);
  for (int frame = 1; frame <= 4; ++frame) {
    ASSERT_EQ(shown.state, PictureState::Ready) << shown.error;
    EXPECT_EQ(uploader.made, frame);
    EXPECT_TRUE(shown.animated) << "asks for the next frame";
    if (frame < 4) {
      EXPECT_EQ(uploader.pixels(shown.texture)[0], 255) << "the first frame until all are made";
      EXPECT_FALSE(cache.decoded_file(file, 0)->frames[frame].pixels.empty());
    }
    EXPECT_TRUE(cache.decoded_file(file, 0)->frames[frame - 1].pixels.empty());
    cache.end_frame();
    shown = cache.get_file(file, 0);
  }
  EXPECT_EQ(uploader.made, 4);
  // Playing: over a whole loop of the animation every frame's texture shows.
  std::set<ImTextureID> seen;
  for (int step = 0; step < 40; ++step) {
    ImGui::GetIO().DeltaTime = 0.01f;
    ImGui::GetIO().DisplaySize = ImVec2(100, 100);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::NewFrame();
    seen.insert(cache.get_file(file, 0).texture);
    ImGui::EndFrame();
    cache.end_frame();
  }
  EXPECT_EQ(seen.size(), 4u);
  ImGui::DestroyContext();
}

// Many SVGs through a drawing lane whose drawer holds every drawing until
// told to go on: the lane never holds more documents than its bounds, by
// count or by bytes; the rest wait unread, and all are drawn in the order
// they were asked for.
TEST(PictureCache, TheDrawingLaneHoldsFewDocumentsAndTheRestWaitUnreadInOrder) {
  struct Case {
    const char* name;
    std::size_t padding;      // bytes of comment in each document
    std::size_t bytes_bound;  // the lane's byte bound
    std::size_t most_held;    // what the bounds allow at once
  };
  const Case cases[] = {
      {"by count", 0, std::size_t{32} << 20, 4},
      {"by bytes", 300 * 1024, 1024 * 1024, 3},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    constexpr int kDocuments = 10;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < kDocuments; ++i) {
      files.push_back(dir / fmt::format("doc{}.svg", i));
      testing::write_file(files.back(), fmt::format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                                                    "height=\"10\" id=\"doc{}\"><!--{}--><rect width=\"10\" "
                                                    "height=\"10\"/></svg>",
                                                    i, std::string(c.padding, 'p')));
    }
    // The drawer holds each document until the test lets it go, in order,
    // one at a time: one drawing thread at a time is free to take the next,
    // so the order drawings start is the order the lane hands them out.
    std::mutex mutex;
    std::condition_variable changed;
    int let_go_up_to = -1;
    std::vector<int> started;
    const PictureCache* watched = nullptr;
    std::size_t most_seen = 0;
    auto draw = [&](std::span<const std::uint8_t> bytes, int, const os::CancelSignal*)
        -> std::expected<DecodedPicture, std::string> {
      const std::string text(bytes.begin(), bytes.end());
      const int id = std::stoi(text.substr(text.find("id=\"doc") + 7));
      std::unique_lock lock(mutex);
      started.push_back(id);
      most_seen = std::max(most_seen, watched->drawings_held());
      changed.notify_all();
      changed.wait(lock, [&] { return let_go_up_to >= id; });
      DecodedPicture picture;
      picture.frames.push_back(RgbaFrame{1, 1, {0, 0, 0, 255}, 0});
      return picture;
    };
    CacheBounds bounds;
    bounds.drawing_bytes_held = c.bytes_bound;
    PictureCache cache(nullptr, HttpLimits{}, bounds, draw);
    watched = &cache;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Asked one after another, each once read (held or waiting) before the
    // next, so the order they reach the lane is the order asked.
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(cache.get_file(files[i], 10).state, PictureState::Loading);
      while (cache.drawings_held() + cache.drawings_waiting_unread() < i + 1 &&
             std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::lock_guard lock(mutex);
      most_seen = std::max(most_seen, cache.drawings_held());
    }
    EXPECT_EQ(cache.drawings_held(), c.most_held) << c.name;
    EXPECT_EQ(cache.drawings_waiting_unread(), files.size() - c.most_held) << c.name;

    for (int i = 0; i < kDocuments; ++i) {
      std::unique_lock lock(mutex);
      // Both drawing threads hold a document (the last one alone at the end).
      const std::size_t busy = std::min<std::size_t>(i + PictureCache::kDrawingChildren, kDocuments);
      ASSERT_TRUE(changed.wait_until(lock, give_up, [&] { return started.size() >= busy; })) << c.name << " " << i;
      most_seen = std::max(most_seen, cache.drawings_held());
      let_go_up_to = i;
      changed.notify_all();
    }
    bool all_ready = false;
    while (!all_ready && std::chrono::steady_clock::now() < give_up) {
      all_ready = true;
      for (const auto& file : files) {
        const ShownPicture shown = cache.get_file(file, 10);
        EXPECT_NE(shown.state, PictureState::Failed) << c.name << ": " << shown.error;
        all_ready = all_ready && shown.state == PictureState::Ready;
      }
    }
    EXPECT_TRUE(all_ready) << c.name;
    std::lock_guard lock(mutex);
    EXPECT_LE(most_seen, c.most_held) << c.name;
    std::vector<int> in_order(kDocuments);
    for (int i = 0; i < kDocuments; ++i) in_order[i] = i;
    // The first two start side by side, in either order.
    ASSERT_EQ(started.size(), in_order.size()) << c.name;
    std::sort(started.begin(), started.begin() + 2);
    EXPECT_EQ(started, in_order) << c.name;
  }
}

}  // namespace
}  // namespace kelpo::ui

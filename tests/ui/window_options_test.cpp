// The window's options from the command line and SteamAppId, and its icon.
#include "ui/window.h"

#include <gtest/gtest.h>

#include "ui/pictures.h"

namespace kelpo {
namespace {

// Each case lists the arguments with the program path first, yet that first entry is checked too.
// A flag counts only as a whole, exact, case-sensitive argument, and an empty SteamAppId acts as
// unset.
TEST(WindowOptions, FollowTheArgumentsAndSteamAppId) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> steam_app_id;
    bool vsync, fullscreen;
  };
  const Case cases[] = {
      {"defaults", {"kelpo"}, std::nullopt, true, false},
      {"no vsync", {"kelpo", "--no-vsync"}, std::nullopt, false, false},
      {"fullscreen flag", {"kelpo", "--fullscreen"}, std::nullopt, true, true},
      {"SteamAppId set", {"kelpo"}, "123", true, true},
      {"SteamAppId empty", {"kelpo"}, "", true, false},
      {"SteamAppId empty, flag", {"kelpo", "--fullscreen"}, "", true, true},
      {"whole arguments only", {"kelpo", "--fullscreen=1", "--no-vsync2"}, std::nullopt, true, false},
      {"letter case counts", {"kelpo", "--FullScreen", "--No-Vsync"}, std::nullopt, true, false},
      {"the program path counts", {"--fullscreen"}, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    // Fullscreen comes from "--fullscreen" or from a non-empty SteamAppId; vsync stays on unless
    // "--no-vsync" is given.
    const ui::WindowOptions options = ui::window_options(c.arguments, c.steam_app_id);
    EXPECT_EQ(options.vsync, c.vsync) << c.name;
    EXPECT_EQ(options.fullscreen, c.fullscreen) << c.name;
  }
}

// The first size fits the monitor's work area with room for a title bar,
// grows on a large screen and never goes below the least usable size.
TEST(WindowSize, FitsTheWorkArea) {
  struct Case {
    const char* name;
    int room_width, room_height;
    ui::WindowSize first, smallest;
  };
  // A work area of 0 x 0 gives 1024 x 768. On 800 x 600 the first size is 16 narrower and 48
  // shorter (784 x 552). An area below 640 x 500 becomes both the first and the smallest size.
  const Case cases[] = {
      {"unknown work area", 0, 0, {1024, 768}, {640, 500}},
      {"800 x 600", 800, 600, {784, 552}, {640, 500}},
      {"1024 x 768 less a task bar", 1024, 728, {1008, 680}, {640, 500}},
      {"1366 x 768", 1366, 728, {1024, 680}, {640, 500}},
      {"1920 x 1080 less a task bar", 1920, 1040, {1280, 832}, {640, 500}},
      {"3840 x 2160", 3840, 2120, {1600, 1000}, {640, 500}},
      {"a screen smaller than the least size", 600, 400, {600, 400}, {600, 400}},
  };
  for (const Case& c : cases) {
    // Both sizes are taken from the same work area, so each case checks them as a pair.
    EXPECT_EQ(ui::first_window_size(c.room_width, c.room_height), c.first) << c.name;
    EXPECT_EQ(ui::smallest_window_size(c.room_width, c.room_height), c.smallest) << c.name;
  }
}

TEST(EmbeddedPictures, DecodeAtTheirSizes) {
  struct Case {
    ui::EmbeddedPicture picture;
    int width, height;
  };
  // Each picture's expected size in pixels, checked against what decode_png returns for its
  // embedded bytes.
  const Case cases[] = {{ui::EmbeddedPicture::WindowIcon, 32, 32},
                        {ui::EmbeddedPicture::Logo, 96, 96},
                        {ui::EmbeddedPicture::ImportButton, 288, 96},
                        {ui::EmbeddedPicture::Save, 96, 96}};
  for (const Case& c : cases) {
    const ui::RgbaImage image = ui::decode_png(ui::embedded_png(c.picture));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // Four bytes per pixel (RGBA), so the 32 x 32 icon holds 4096 bytes.
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width * c.height * 4));
  }
  EXPECT_EQ(ui::load_window_icon().width, 32);
  const std::uint8_t not_png[] = {1, 2, 3};
  // Three bytes that are not a PNG decode to a zero-width image rather than an error.
  EXPECT_EQ(ui::decode_png(not_png).width, 0) << "an empty image, not a failure";
}

}  // namespace
}  // namespace kelpo

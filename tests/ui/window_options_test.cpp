// The window's options from the command line and SteamAppId, and its icon.
#include "ui/window.h"

#include <gtest/gtest.h>

#include "ui/pictures.h"

namespace kelpo {
namespace {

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
    const ui::WindowOptions options = ui::window_options(c.arguments, c.steam_app_id);
    EXPECT_EQ(options.vsync, c.vsync) << c.name;
    EXPECT_EQ(options.fullscreen, c.fullscreen) << c.name;
  }
}

TEST(EmbeddedPictures, DecodeAtTheirSizes) {
  struct Case {
    ui::EmbeddedPicture picture;
    int width, height;
  };
  const Case cases[] = {{ui::EmbeddedPicture::WindowIcon, 32, 32},
                        {ui::EmbeddedPicture::Logo, 96, 96},
                        {ui::EmbeddedPicture::ImportButton, 288, 96},
                        {ui::EmbeddedPicture::Save, 96, 96}};
  for (const Case& c : cases) {
    const ui::RgbaImage image = ui::decode_png(ui::embedded_png(c.picture));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width * c.height * 4));
  }
  EXPECT_EQ(ui::load_window_icon().width, 32);
  const std::uint8_t not_png[] = {1, 2, 3};
  EXPECT_EQ(ui::decode_png(not_png).width, 0) << "an empty image, not a failure";
}

}  // namespace
}  // namespace kelpo

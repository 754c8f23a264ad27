// The Settings page in the real window on an X server of its own (Xvfb with
// Mesa's software OpenGL): screenshots of the whole page, scrolled, with the
// save bar, saved as PNG files in build/screenshots (look at them after a
// change of the page's drawing); and the API key field's pixels, which must
// never depend on the key's text.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <map>

#include "settings_world.h"
#include "ui/window.h"
// After the headers above: it brings Xlib, whose macros clash with their names.
#include "xvfb_window.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using testing::platform_of;
using testing::Screenshot;
using testing::take_app;
using testing::shoot;

// Whether two screenshots of the same size have the same colour at (x, y).
bool same_at(const Screenshot& one, const Screenshot& other, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * one.width + x) * 3;
  return one.rgb[at] == other.rgb[at] && one.rgb[at + 1] == other.rgb[at + 1] && one.rgb[at + 2] == other.rgb[at + 2];
}

// Scrolls the Settings page's scroll area to `y` (beyond the end: the end).
void scroll_page_to(float y) {
  for (ImGuiWindow* window : GImGui->Windows) {
    if (std::string_view(window->Name).starts_with("Page##central/page_")) ImGui::SetScrollY(window, y);
  }
}

// The Settings page with every panel switched on and something in each.
struct FilledSettings : testing::UiWorld {
  FilledSettings() {
    testing::open_settings(*this, true);
    app.settings.steamgrid_db.enabled = true;
    app.settings_unsaved = true;
    platform_of<GogPlatform>(app).settings().location = (dir / "GOG Galaxy").string();
    auto& standalone = platform_of<StandalonePlatform>(app);
    const fs::path games = dir / "Games";
    fs::create_directories(games);
    standalone.settings().scan_directories = {games.string(), (dir / "Old Games").string()};
    standalone.settings().selected_executables = {(games / "Foo" / "Binaries" / "alpha.exe").string()};
    standalone.candidate_state() = CandidatesFound{{
        {"Death Stranding 2", games / "Death Stranding 2", games / "Death Stranding 2" / "DS2.exe"},
        {"Foo", games / "Foo", games / "Foo" / "Binaries" / "alpha.exe"},
        {"Foo", games / "Foo", games / "Foo" / "Binaries" / "beta.exe"},
    }};
  }
};

class SettingsWindow : public testing::XvfbWindowTest {};

// Steps of a window run: each draws a few frames, then shoots and prepares
// the next.
struct Step {
  std::string name;
  std::function<void(UiApp&)> then;
};

struct Shots {
  std::map<std::string, Screenshot> by_name;
  ui::ItemProbe probe;                                 // of the frame being drawn
  ui::ItemProbe last;                                  // of the frame shot last
  std::map<std::string, ui::ItemProbe::Item> fields;  // the key field, per shot
};

Status run_steps(std::unique_ptr<UiApp> app, std::vector<Step>& steps, Shots& shots) {
  std::size_t step = 0;
  int frames_in_step = 0;
  ui::FrameHook hook{[&](UiApp& state, int) {
    glfwPostEmptyEvent();
    ui::services().probe = &shots.probe;
    if (++frames_in_step < 6) {
      shots.probe.items.clear();
      return true;
    }
    frames_in_step = 0;
    shots.by_name[steps[step].name] = shoot(steps[step].name);
    if (const auto* field = shots.probe.find("Authentication key")) shots.fields[steps[step].name] = *field;
    shots.last = std::move(shots.probe);
    shots.probe.items.clear();
    steps[step].then(state);
    return ++step < steps.size();
  }};
  return ui::run_window_with(std::move(app), ui::WindowOptions{false, false}, hook);
}

TEST_F(SettingsWindow, TheWholePageScrolledWithTheSaveBar) {
  FilledSettings world;
  world.app.settings.steamgrid_db.auth_key = "0123456789abcdef0123456789abcdef";
  std::vector<Step> steps = {
      {"settings_top", [](UiApp&) { scroll_page_to(650.f); }},
      {"settings_middle", [](UiApp&) { scroll_page_to(1300.f); }},
      {"settings_lower", [](UiApp&) { scroll_page_to(1e6f); }},  // clamped to the end
      {"settings_bottom", [](UiApp&) {}},
  };
  Shots shots;
  Status run = run_steps(take_app(world), steps, shots);
  ASSERT_TRUE(run) << run.error().detailed();
  ASSERT_EQ(shots.by_name.size(), steps.size());
  EXPECT_TRUE(shots.last.contains("Version: 1.11.0")) << "the page's end is drawn";
  EXPECT_TRUE(shots.last.contains("Unsaved changes"));
}

// Two keys of the same length give the same pixels everywhere; a key and no
// key differ in the field only where the mask characters are (and in the
// paste button, which shows only without a key).
TEST_F(SettingsWindow, TheKeyFieldShowsOnlyMaskCharacters) {
  testing::UiWorld world;
  testing::open_settings(world, false);
  world.app.settings.steamgrid_db.enabled = true;
  const std::string key = "KEYTEXT1234567890";
  world.app.settings.steamgrid_db.auth_key = key;
  float mask_width = 0, padding = 0;
  std::vector<Step> steps = {
      {"settings_key_known",
       [&](UiApp& app) {
         mask_width = ImGui::CalcTextSize("*").x;
         padding = ImGui::GetStyle().FramePadding.x;
         app.settings.steamgrid_db.auth_key = "ZYXWVUTSRQPONMLKJ";
       }},
      {"settings_key_other", [](UiApp& app) { app.settings.steamgrid_db.auth_key.reset(); }},
      {"settings_key_empty", [](UiApp&) {}},
  };
  Shots shots;
  Status run = run_steps(take_app(world), steps, shots);
  ASSERT_TRUE(run) << run.error().detailed();
  ASSERT_EQ(shots.by_name.size(), steps.size());
  const Screenshot& known = shots.by_name["settings_key_known"];
  const Screenshot& other = shots.by_name["settings_key_other"];
  const Screenshot& empty = shots.by_name["settings_key_empty"];
  ASSERT_TRUE(shots.fields.contains("settings_key_known"));
  const ui::ItemProbe::Item field = shots.fields["settings_key_known"];

  int differing = 0;
  for (int y = 0; y < known.height; ++y) {
    for (int x = 0; x < known.width; ++x) differing += !same_at(known, other, x, y);
  }
  EXPECT_EQ(differing, 0) << "pixels that depend on the key's text";

  // Inside the field, the masked key and the empty field differ only in the
  // run of mask characters after the field's left padding.
  const float text_left = field.min.x + padding;
  const float text_right = text_left + mask_width * static_cast<float>(key.size()) + 2.f;
  int in_mask = 0, outside_mask = 0;
  for (int y = static_cast<int>(field.min.y); y < static_cast<int>(field.max.y); ++y) {
    for (int x = static_cast<int>(field.min.x); x < static_cast<int>(field.max.x); ++x) {
      if (same_at(known, empty, x, y)) continue;
      (x >= text_left - 1 && x <= text_right ? in_mask : outside_mask) += 1;
    }
  }
  EXPECT_GT(in_mask, 0) << "the mask characters are drawn";
  EXPECT_EQ(outside_mask, 0);
}

}  // namespace
}  // namespace kelpo

// The Settings page's test world: the page tests' UiWorld with the nine
// platforms, each switched on or off as the test asks, and a window tall
// enough that the whole page is on screen (clicks need the items in view).
#pragma once

#include <memory>

#include "app/save_settings.h"
#include "headless_ui.h"
#include "platforms/amazon/platform.h"
#include "platforms/egs/platform.h"
#include "platforms/gog/platform.h"
#include "platforms/itch/platform.h"
#include "platforms/origin/platform.h"
#include "platforms/playnite/platform.h"
#include "platforms/standalone/platform.h"
#include "platforms/uplay/platform.h"
#include "platforms/xbox/platform.h"
#include "ui_world.h"

namespace kelpo::testing {

template <typename Record>
Record enabled_record(bool enabled) {
  Record record;
  record.enabled = enabled;
  return record;
}

inline PlatformList nine_platforms(bool enabled) {
  PlatformList list;
  list.push_back(std::make_unique<AmazonPlatform>(enabled_record<AmazonSettings>(enabled)));
  list.push_back(std::make_unique<EpicPlatform>(enabled_record<EpicGamesLauncherSettings>(enabled)));
  list.push_back(std::make_unique<GogPlatform>(enabled_record<GogSettings>(enabled)));
  list.push_back(std::make_unique<ItchPlatform>(enabled_record<ItchSettings>(enabled)));
  list.push_back(std::make_unique<OriginPlatform>(enabled_record<EASettings>(enabled)));
  list.push_back(std::make_unique<UbisoftPlatform>(enabled_record<UbisoftSettings>(enabled)));
  list.push_back(std::make_unique<PlaynitePlatform>(enabled_record<PlayniteSettings>(enabled)));
  list.push_back(std::make_unique<XboxPlatform>(enabled_record<XboxSettings>(enabled)));
  list.push_back(std::make_unique<StandalonePlatform>(enabled_record<StandaloneSettings>(enabled)));
  return list;
}

// The settings texts of every platform, in list order.
inline std::vector<std::string> platform_texts(const PlatformList& platforms) {
  std::vector<std::string> texts;
  for (const auto& platform : platforms) texts.push_back(platform->settings_toml());
  return texts;
}

template <typename Platform>
Platform& platform_of(UiApp& app) {
  for (auto& platform : app.platforms) {
    if (auto* found = dynamic_cast<Platform*>(platform.get())) return *found;
  }
  ADD_FAILURE() << "no such platform";
  std::abort();
}

// The world on the Settings page with the nine platforms (and its Steam
// folder made, so that only the fields a test fills are pointed out).
inline void open_settings(UiWorld& world, bool platforms_enabled) {
  std::filesystem::create_directories(world.steam);
  world.app.page = MenuPage::Settings;
  world.app.platforms = nine_platforms(platforms_enabled);
  world.app.saved_settings = saved_settings_of(world.app.settings, world.app.platforms);
}

struct SettingsWorld : UiWorld {
  HeadlessUi ui;

  explicit SettingsWorld(bool platforms_enabled = false) {
    open_settings(*this, platforms_enabled);
    ImGui::GetIO().DisplaySize = ImVec2(1280, 6000);
    ui.frame(app);
  }

  void frame() { ui.frame(app); }
  // Takes the settings as they are now for what config.toml holds.
  void take_as_saved() { app.saved_settings = saved_settings_of(app.settings, app.platforms); }
  void click(std::string_view text, int nth = 0) { ui.click(app, text, nth); }
  // Clicks into the field and types `characters` into it.
  void type_into(std::string_view field, std::string_view characters) {
    ui.click(app, field);
    ui.type(app, characters);
  }
  // Clears the field being edited: select all, delete.
  void clear_field(std::string_view field) {
    ui.click(app, field);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    ui.press_key(app, ImGuiKey_A);
    io.KeyCtrl = false;
    ui.press_key(app, ImGuiKey_Delete);
  }
  // Ends editing the current field.
  void leave_field() {
    ui.press_key(app, ImGuiKey_Enter);
    ui.rest(app);
  }
};

}  // namespace kelpo::testing

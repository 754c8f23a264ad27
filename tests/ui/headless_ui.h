// Drives the window's pages through real ImGui frames without a window: no
// renderer, the mouse and keys fed through ImGui's IO, and the item probe
// telling where each widget was drawn.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/ui_app.h"
#include "os/browser.h"
#include "ui/fonts.h"
#include "ui/frame_update.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace kelpo::testing {

// Noto Sans CJK (Debian's fonts-noto-cjk, which the test machine has); under
// Wine the Linux root is drive Z:.
#ifdef _WIN32
inline constexpr const char* kCjkFont = "Z:/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
#else
inline constexpr const char* kCjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
#endif

// Looks for missing characters in Noto Sans CJK's Japanese face (which also
// holds Chinese and Korean), whatever fonts the system has.
inline ui::WindowFonts::FaceFinder system_font_finder() {
  return [](std::span<const char32_t>) { return std::vector<os::FontFace>{{kCjkFont, 0}}; };
}

class HeadlessUi {
 public:
  HeadlessUi() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1024, 768);
    io.DeltaTime = 1.f / 60.f;
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    ui::apply_kelpo_style();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    services_.pictures.logo = {nullptr, 96, 96};
    services_.pictures.import_button = {nullptr, 288, 96};
    services_.pictures.save = {nullptr, 96, 96};
    services_.probe = &probe_;
    services_.fonts = &fonts_;
    services_.links = &links_;
    ui::install_services(services_);
  }
  ~HeadlessUi() { ImGui::DestroyContext(); }
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  // One whole frame of the window.
  void frame(UiApp& app) {
    frame([&] { ui::update(app); });
  }
  void frame(const std::function<void()>& draw) {
    probe_.items.clear();
    services_.redraw_requested = false;
    // As the window does: the atlas is built between frames.
    if (fonts_.wants_build()) fonts_.build(*ImGui::GetIO().Fonts);
    ImGui::NewFrame();
    draw();
    ImGui::Render();
  }

  const ui::ItemProbe& probe() const { return probe_; }
  const ui::WindowFonts& fonts() const { return fonts_; }
  bool shows(std::string_view text) const { return probe_.contains(text); }
  bool redraw_requested() const { return services_.redraw_requested; }
  // The links' opener, which runs os::open_in_browser on threads of its own.
  ui::LinkOpener& links() { return links_; }

  // Where `text` (its nth copy) was drawn in the last frame; fails the test
  // when it was not drawn.
  ImVec2 centre_of(std::string_view text, int nth = 0) const {
    const ui::ItemProbe::Item* item = probe_.find(text, nth);
    EXPECT_NE(item, nullptr) << "not drawn: " << text;
    if (!item) return ImVec2(-1, -1);
    return ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
  }

  // Moves the mouse over `text` and draws two frames (ImGui sees hovering
  // one frame after the move).
  void hover(UiApp& app, std::string_view text, int nth = 0) {
    ImGui::GetIO().MousePos = centre_of(text, nth);
    frame(app);
    frame(app);
  }

  // A click on `text` as seen in the last frame: move, press, release.
  void click(UiApp& app, std::string_view text, int nth = 0) {
    press_release(app, centre_of(text, nth));
  }

  // Two clicks in quick succession on `text`.
  void double_click(UiApp& app, std::string_view text, int nth = 0) {
    const ImVec2 at = centre_of(text, nth);
    press_release(app, at);
    press_release(app, at);
  }

  void type(UiApp& app, std::string_view characters) {
    for (char c : characters) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
    frame(app);
  }

  void press_key(UiApp& app, ImGuiKey key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key] = true;
    frame(app);
    io.KeysDown[key] = false;
    frame(app);
  }

  // Moves the mouse out of the way and draws a frame.
  void rest(UiApp& app) {
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    frame(app);
  }

 private:
  void press_release(UiApp& app, ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame(app);
    io.MouseDown[0] = true;
    frame(app);
    io.MouseDown[0] = false;
    frame(app);
  }

  ui::WindowFonts fonts_{system_font_finder()};
  ui::LinkOpener links_{os::open_in_browser};
  ui::FrameServices services_;
  ui::ItemProbe probe_;
};

}  // namespace kelpo::testing

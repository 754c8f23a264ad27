// Drives the window's pages through real ImGui frames without a window: no
// renderer, the mouse and keys fed through ImGui's IO, and the item probe
// telling where each widget was drawn.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/ui_app.h"
#include "os/browser.h"
#include "ui/fonts.h"
#include "ui/frame_update.h"
#include "ui/keyboard.h"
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
    ui::enable_keyboard_navigation();  // as the window has it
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

  // Whether the keyboard focus's frame was drawn around `text` (its nth
  // copy) in the last frame: everything drawn in the frame's colour (which
  // nothing else uses) surrounds the item, a few points off it.
  bool focus_marked(std::string_view text, int nth = 0) const {
    const ui::ItemProbe::Item* item = probe_.find(text, nth);
    EXPECT_NE(item, nullptr) << "not drawn: " << text;
    if (!item) return false;
    const ImU32 mark = ImGui::GetColorU32(ImGuiCol_NavHighlight);
    ImVec2 min(FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX);
    const ImDrawData* drawn = ImGui::GetDrawData();
    for (int i = 0; i < drawn->CmdListsCount; ++i) {
      for (const ImDrawVert& vertex : drawn->CmdLists[i]->VtxBuffer) {
        if (vertex.col != mark) continue;
        min = ImVec2(std::min(min.x, vertex.pos.x), std::min(min.y, vertex.pos.y));
        max = ImVec2(std::max(max.x, vertex.pos.x), std::max(max.y, vertex.pos.y));
      }
    }
    const float reach = 6.f;
    return min.x <= item->min.x && min.y <= item->min.y && max.x >= item->max.x && max.y >= item->max.y &&
           min.x >= item->min.x - reach && min.y >= item->min.y - reach && max.x <= item->max.x + reach &&
           max.y <= item->max.y + reach;
  }

  // Whether the last frame drew the keyboard focus's frame around a control
  // of the central panel (the page, not the side menu or the save bar).
  bool page_control_framed() const {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!g.NavWindow || g.NavId == 0 || !g.NavIdIsAlive || g.NavDisableHighlight) return false;
    if (!std::string_view(g.NavWindow->RootWindow->Name).starts_with("Page##")) return false;
    const ImU32 mark = ImGui::GetColorU32(ImGuiCol_NavHighlight);
    const ImDrawData* drawn = ImGui::GetDrawData();
    for (int i = 0; i < drawn->CmdListsCount; ++i) {
      for (const ImDrawVert& vertex : drawn->CmdLists[i]->VtxBuffer) {
        if (vertex.col == mark) return true;
      }
    }
    return false;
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

  // Text typed as the system hands it over (UTF-8 into characters).
  void type_text(UiApp& app, std::string_view characters) {
    ImGui::GetIO().AddInputCharactersUTF8(std::string(characters).c_str());
    frame(app);
  }

  // `key` pressed and released; `key` is an index into io.KeysDown, which
  // holds ImGui's own keys here and GLFW's key codes beyond them.
  void press_key(UiApp& app, ImGuiKey key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key] = true;
    frame(app);
    io.KeysDown[key] = false;
    frame(app);
  }

  // Ctrl+Tab, Dear ImGui's key for the next panel (taken as Ctrl goes up).
  void next_panel(UiApp& app) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = io.KeysDown[ImGuiKey_Tab] = true;
    frame(app);
    io.KeysDown[ImGuiKey_Tab] = false;
    frame(app);
    io.KeyCtrl = false;
    frame(app);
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

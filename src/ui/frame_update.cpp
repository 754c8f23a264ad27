#include "ui/frame_update.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "app/save_settings.h"
#include "ui/backup_page.h"
#include "ui/disconnect_page.h"
#include "ui/import_bar.h"
#include "ui/images/images_page.h"
#include "ui/import_games_page.h"
#include "ui/keyboard.h"
#include "ui/settings_page.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;
// The side panel holds the 200-point import button; it is never narrower.
constexpr float kSidePanelMargin = 8.f;
constexpr float kSidePanelMinWidth = 200.f + 2 * kSidePanelMargin;
constexpr float kSaveButtonSize = 32.f;

void menu_entry(UiApp& app, MenuPage page) {
  if (selectable(menu_label(page), app.page == page) && app.page != page) app.page = page;
}

// Draws a page inside a scroll area whose bar takes the central panel's
// colours, while the page itself keeps the window's.
template <typename Page>
void scrolled_page(const char* title, Page&& page) {
  heading(title);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, kBackground);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, kDarkerBackground);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, kDarkerBackground);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, kDarkerBackground);
  // An area of its own per page, opened at its top.
  begin_scroll_area(title);
  ImGui::PopStyleColor(4);
  page();
  ImGui::EndChild();
}

// The toolkit's separator line between a panel and the central panel.
void panel_edge(ImVec2 from, ImVec2 to) {
  ImGui::GetForegroundDrawList()->AddLine(from, to, ImGui::GetColorU32(ImGuiCol_Separator), 1.f);
}

}  // namespace

const char* menu_label(MenuPage page) {
  switch (page) {
    case MenuPage::ImportGames: return "Import Games";
    case MenuPage::Settings: return "Settings";
    case MenuPage::Images: return "Images";
    case MenuPage::Backup: return "Backup";
    case MenuPage::Disconnect: return "Disconnect";
  }
  return "";
}

void side_menu(UiApp& app) {
  picture(services().pictures.logo, "logo");
  space(25.f - ImGui::GetStyle().ItemSpacing.y);
  const MenuPage old_page = app.page;
  menu_entry(app, MenuPage::ImportGames);
  if (app.settings.steamgrid_db.auth_key) menu_entry(app, MenuPage::Images);
  menu_entry(app, MenuPage::Settings);
  menu_entry(app, MenuPage::Backup);
  menu_entry(app, MenuPage::Disconnect);
  // Drawn before the change takes effect: in the frame of a return from
  // Settings the bar still looks at the old scans.
  if (app.page == MenuPage::ImportGames) import_bar(app);
  if (app.page == old_page) return;
  app.backups.reset();
  if (old_page == MenuPage::Images) leave_images_page(app);
  if (old_page == MenuPage::Settings && app.page == MenuPage::ImportGames) {
    app.platform_scans = spawn_platform_scans(*app.runtime, app.platforms);
  }
}

void central_panel(UiApp& app) {
  switch (app.page) {
    case MenuPage::ImportGames:
      scrolled_page("Import Games", [&] {
        import_games_page(app.settings.blacklisted_games, app.platform_scans, app.renames, app.renaming,
                          app.notices.rename_error);
      });
      break;
    case MenuPage::Settings:
      scrolled_page("Settings", [&] { settings_page(app); });
      break;
    case MenuPage::Images:
      images_page(app);
      break;
    case MenuPage::Backup:
      backup_page(app);
      break;
    case MenuPage::Disconnect:
      disconnect_page(app);
      break;
  }
}

void save_settings_bar(UiApp& app) {
  const bool clicked =
      picture_button(services().pictures.save, ImVec2(kSaveButtonSize, kSaveButtonSize), "Save settings");
  hover_text("Save settings");
  if (clicked) {
    if (Status saved = save_edited_settings(app); !saved) {
      fmt::print(stderr, "Failed to save settings: {}\n", saved.error().detailed());
      app.notices.save_error = fmt::format("Failed to save settings: {}", saved.error().plain());
    } else {
      app.notices.save_error.reset();
    }
  }
  if (app.notices.save_error) {
    ImGui::SameLine();
    error_text(*app.notices.save_error);
  } else if (app.settings_unsaved) {
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kSaveButtonSize - ImGui::GetTextLineHeight()) / 2);
    text("Unsaved changes");
  }
}

void update(UiApp& app) {
  const KeyboardFrame keyboard;
  const ImVec2 display = ImGui::GetIO().DisplaySize;

  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(kSidePanelMinWidth, display.y), ImGuiCond_Once);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kSidePanelMinWidth, display.y),
                                      ImVec2(std::max(kSidePanelMinWidth, display.x - 100.f), display.y));
  // A small margin keeps the logo and the menu off the window's edge.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kSidePanelMargin, kSidePanelMargin));
  // The panel itself never scrolls: the logo, the menu and the import button
  // keep their place, and the failure lines scroll in an area of their own.
  // The panels' names before "##" are what Ctrl+Tab lists when held.
  ImGui::Begin("Menu##side", nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  const float side_width = ImGui::GetWindowWidth();
  side_menu(app);
  ImGui::End();

  float bottom_height = 0;
  if (app.page == MenuPage::Settings) {
    const ImGuiStyle& style = ImGui::GetStyle();
    bottom_height = kSaveButtonSize + style.WindowPadding.y * 2;
    ImGui::SetNextWindowPos(ImVec2(side_width, display.y - bottom_height), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(display.x - side_width, bottom_height), ImGuiCond_Always);
    // The bar holds one row; a scroll bar beside it would only hide part of it.
    // It shows with the page and leaves the keyboard focus where it was (on
    // the menu entry that opened the page).
    ImGui::Begin("Save settings##bottom", nullptr,
                 kPanelFlags | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoFocusOnAppearing);
    save_settings_bar(app);
    keep_last_for_ctrl_tab();
    ImGui::End();
    panel_edge(ImVec2(side_width, display.y - bottom_height), ImVec2(display.x, display.y - bottom_height));
  }

  ImGui::SetNextWindowPos(ImVec2(side_width, 0), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(display.x - side_width, display.y - bottom_height), ImGuiCond_Always);
  ImGui::Begin("Page##central", nullptr, kPanelFlags | ImGuiWindowFlags_NoResize);
  central_panel(app);
  ImGui::End();
  panel_edge(ImVec2(side_width, 0), ImVec2(side_width, display.y));
}

}  // namespace kelpo::ui

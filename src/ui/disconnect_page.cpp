/*
 * Draws the Disconnect page: every Steam user's shortcuts file is read once and kept in the app
 * until a disconnect clears it, and each shortcut carrying Kelpo's marker becomes a button. A
 * click backs up and rewrites the files through disconnect_shortcut. After the scroll area ends, a
 * successful disconnect adds the app id to the left-out games and saves the settings at once.
 */
#include "ui/disconnect_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include "app/backups.h"
#include "app/save_settings.h"
#include "core/text.h"
#include "settings/config_paths.h"
#include "sync/disconnect.h"
#include "sync/synchronization.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

// Only a failure to find the users becomes the page's message; a user whose file does not read is
// left out of the list, so the other users still show.
DisconnectList read_disconnect_list(const SteamSettings& steam) {
  auto users = find_steam_users(steam);
  if (!users) return fmt::format("Getting shortcut paths failed: {}", users.error().plain());
  std::vector<UserShortcuts> list;
  for (const SteamUser& user : *users) {
    if (auto shortcuts = read_user_shortcuts(user)) list.push_back(std::move(*shortcuts));
  }
  return list;
}

}  // namespace

void disconnect_rows(const std::vector<UserShortcuts>& users, bool show_paths, const Settings& settings,
                     bool import_running, std::uint32_t& disconnected, std::optional<std::string>& error) {
  // Gives each user's block its own ImGui id, so row ids that restart at 0 for every user do not
  // clash.
  int user_row = 0;
  for (const UserShortcuts& user : users) {
    ImGui::PushID(user_row++);
    // Whole: two users' paths differ only near their end.
    if (show_paths) path_heading(path_text(user.path));
    // Pointers into `users`, rebuilt every frame; the clipper indexes this filtered list, not the
    // file's order.
    std::vector<const ShortcutRecord*> own;
    for (const ShortcutRecord& shortcut : user.shortcuts) {
      if (is_own_shortcut(shortcut)) own.push_back(&shortcut);
    }
    // Only the rows in view are laid out, however many shortcuts a user has.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(own.size()), ImGui::GetFrameHeightWithSpacing());
    while (clipper.Step()) {
      for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
        const ShortcutRecord& shortcut = *own[static_cast<std::size_t>(row)];
        ImGui::PushID(row);
        const bool clicked = button(shortcut.app_name);
        if (clicked && import_running) {
          error = kWaitForImport;
        } else if (clicked) {
          const auto now = std::chrono::system_clock::now();
          // Handed to disconnect_shortcut to copy a user's file before it is rewritten; every copy
          // from this click shares the same `now`.
          auto keep_copy = [&](const SteamUser& user) { return backup_user_file(user, backups_folder_path(), now); };
          if (auto released = disconnect_shortcut(settings, shortcut.app_id, keep_copy)) {
            // Only recorded here; the settings are saved after EndChild, outside the row loop.
            disconnected = shortcut.app_id;
            error.reset();
          } else {
            error = fmt::format("Could not disconnect {}: {}", shortcut.app_name, released.error());
          }
        }
        ImGui::PopID();
      }
    }
    ImGui::PopID();
  }
}

void disconnect_page(UiApp& app) {
  if (!app.disconnect_list) app.disconnect_list = read_disconnect_list(app.settings.steam);
  heading("Add a disconnected Shortcuts");
  wrapped_text("In this section you can add a shortcut that Kelpo is not in control of.");
  wrapped_text("This prevents Kelpo from deleting or updating a shortcut it orignally added.");
  wrapped_text("This is useful if you want to manully edit a shortcut after Kelpo has imported it.");
  space(25.f);
  // A failed read shows only its message, and it is not retried until `disconnect_list` is reset.
  if (const auto* failure = std::get_if<std::string>(&*app.disconnect_list)) {
    wrapped_text(*failure);
    return;
  }
  const auto& users = std::get<std::vector<UserShortcuts>>(*app.disconnect_list);
  if (app.notices.disconnect_error) error_text(*app.notices.disconnect_error);
  std::uint32_t disconnected = 0;  // app ids have their top bit set: 0 is none

  // The page's colours reach only the scroll area's own drawing.
  ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, kBackground);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, kDarkerBackground);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, kDarkerBackground);
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, kDarkerBackground);
  begin_scroll_area("shortcuts");
  ImGui::PopStyleColor(4);
  disconnect_rows(users, users.size() > 1, app.settings, app.import_running->load(), disconnected,
                  app.notices.disconnect_error);
  ImGui::EndChild();

  if (disconnected == 0) return;
  // Clearing the list makes the next frame read the files again, so the released shortcut, now
  // without its marks, leaves the page.
  app.disconnect_list.reset();
  // Written now: the shortcut has lost its marks already, and a later import
  // without the left-out id would take it back.
  if (Status saved = save_left_out_game(app, disconnected); !saved) {
    // Standard error gets the detailed report, the page the plain one.
    fmt::print(stderr, "Failed to save settings: {}\n", saved.error().detailed());
    app.notices.disconnect_error =
        fmt::format("The shortcut was disconnected, but the settings could not be saved: {}",
                    saved.error().plain());
  }
}

}  // namespace kelpo::ui

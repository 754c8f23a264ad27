/*
 * Draws the Settings page top to bottom: SteamGridDB, Steam, each platform's panel, then the
 * version line. All sections share one PanelContext whose changed flag collects the frame's edits,
 * and only when it is set does the page ask differs_from_saved whether the settings now differ
 * from the saved ones. The key and Steam location fields report a change by comparing the optional
 * before and after, so an edit that ends where it began returns false.
 */
#include "ui/settings_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include "ui/form_widgets.h"
#include "ui/panel_context.h"
#include "ui/settings/platform_panels.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

constexpr float kSectionSpace = 25.f;
constexpr const char* kApiKeyPage = "https://www.steamgriddb.com/profile/preferences/api";

void steamgrid_db_section(SteamGridDbSettings& settings, PanelContext& area) {
  heading("SteamGridDB");
  setting_box("Download images", settings.enabled, area);
  // With the switch off, the key and image options are hidden but keep their values.
  if (!settings.enabled) return;
  if (auth_key_field(settings.auth_key)) area.changed = true;
  auth_key_hint();
  setting_box("Prefer animated images", settings.prefer_animated, area,
              "Prefer downloading animated images over static images (this can slow Steam down but looks neat)");
  setting_box("Only download images for Kelpo shortcuts", settings.only_download_kelpo_images, area);
  setting_box("Allow NSFW images", settings.allow_nsfw, area);
}

void steam_section(SteamSettings& settings, PanelContext& area) {
  heading("Steam");
  if (steam_location_field(settings.location)) area.changed = true;
  setting_box("Create collections", settings.create_collections, area,
              "Tries to create a games collection for each platform");
  setting_box("Optimize for big picture", settings.optimize_for_big_picture, area,
              "Set icons to be larger horizontal images, this looks nice in steam big picture mode, but a bit "
              "off in desktop mode");
  setting_box("Stop Steam before import", settings.stop_steam, area,
              "Stops Steam if it is running when import starts");
  setting_box("Start Steam after import", settings.start_steam, area,
              "Starts Steam is it is not running after the import");
}

}  // namespace

bool auth_key_field(std::optional<std::string>& auth_key) {
  // The optional is copied first so that both a typed edit and a paste show up in the returned
  // comparison.
  const std::optional<std::string> before = auth_key;
  std::string copy = auth_key.value_or("");
  text("Authentication key: ");
  ImGui::SameLine();
  if (secret_field("Authentication key", copy)) {
    // A blank entry clears the key and also empties the local copy, so the paste button shows in
    // this same frame.
    if (is_blank(copy)) {
      auth_key.reset();
      copy.clear();
    } else {
      auth_key = copy;
    }
  }
  if (copy.empty()) {
    // Beside the field where the row has room for it, else under it.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right = ImGui::GetItemRectMax().x + style.ItemSpacing.x +
                        ImGui::CalcTextSize("Paste from clipboard").x + style.FramePadding.x * 2;
    // For example, if the field ends at x 400, with spacing 8, text width 130 and padding 4 on
    // each side, the button needs up to 546; when the content region ends at 540, it drops to the
    // next row.
    if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine();
    if (button("Paste from clipboard")) {
      // Unreadable or empty clipboard: nothing happens, nothing is said.
      const char* pasted = ImGui::GetClipboardText();
      if (pasted && !is_blank(pasted)) auth_key = std::string(pasted);
    }
  }
  // This is also true when a paste filled the key, even though the field itself reported no edit.
  return auth_key != before;
}

void auth_key_hint() {
  const TextPiece sentence[] = {
      {"To download images you need an API Key from SteamGridDB, you can find yours "},
      {"here", kApiKeyPage},
  };
  text_with_links(sentence);
}

bool steam_location_field(std::optional<std::string>& location) {
  const std::optional<std::string> before = location;
  std::string shown = location.value_or("");
  text("Steam Location: ");
  ImGui::SameLine();
  if (text_field("Steam Location", shown)) {
    // A blank path resets the optional, so a whitespace-only location is never stored.
    if (is_blank(shown)) {
      location.reset();
    } else {
      location = shown;
    }
  }
  if (location) folder_check(*location);
  return location != before;
}

void settings_page(UiApp& app) {
  PanelContext area;
  steamgrid_db_section(app.settings.steamgrid_db, area);
  space(kSectionSpace);
  steam_section(app.settings.steam, area);
  space(kSectionSpace);
  for (const std::unique_ptr<GameSource>& platform : app.platforms) {
    const std::string_view code = platform->code_name();
    // Each panel's IDs are scoped by the platform's code name, so identical labels in different
    // panels stay apart.
    ImGui::PushID(code.data(), code.data() + code.size());
    settings_ui(*platform, area);
    ImGui::PopID();
    space(kSectionSpace);
  }
  text(fmt::format("Version: {}", kVersionText));
  // Compared once per change, not per frame: the platforms' sections are
  // rendered as text for it.
  if (area.changed) app.settings_unsaved = differs_from_saved(app);
}

}  // namespace kelpo::ui

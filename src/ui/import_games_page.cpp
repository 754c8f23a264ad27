#include "ui/import_games_page.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "core/text.h"
#include "settings/config_paths.h"
#include "sync/left_out.h"
#include "ui/keyboard.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

struct GameRowState {
  std::vector<std::uint32_t>& blacklisted_games;
  RenameMap& renames;
  std::optional<std::uint32_t>& renaming;
  std::optional<std::string>& rename_error;
};

// A click on a game's box: a game left out (by either of its ids) comes
// back, any other is left out.
void flip_left_out(std::vector<std::uint32_t>& blacklisted, const GameAppIds& ids) {
  if (is_left_out(ids, blacklisted)) {
    bring_back(ids, blacklisted);
  } else {
    leave_out(ids, blacklisted);
  }
}

void confirm_rename(GameRowState& state, const ShortcutRecord& game, std::string& name) {
  if (name.empty()) name = game.app_name;
  state.renaming.reset();
  const auto written = write_renames_file(state.renames);
  fmt::print("Write rename file at {} with result: {}\n", quote_path(renames_file_path()),
             written ? std::string("Ok(())") : fmt::format("Err({})", os_error_debug(written.error())));
  if (written) {
    state.rename_error.reset();
  } else {
    state.rename_error = fmt::format("Could not save the new names to {}: {}", quote_path(renames_file_path()),
                                     os_error_text(written.error()));
  }
}

// Whether the name was edited since its field opened, kept from frame to
// frame in the window's ImGui storage: a name confirmed as it opened is no
// rename, and writing it anyway would turn a shortcut's name into whatever
// the field made of it.
ImGuiID edited_key() { return ImGui::GetID("##name-edited"); }

void rename_row(GameRowState& state, const ShortcutRecord& game) {
  auto entry = state.renames.find(game.app_id);
  if (entry == state.renames.end()) return;
  const ImGuiID field = ImGui::GetID("##name");
  const ImGuiID opener = ImGui::GetID("##tick");
  const bool was_active = ImGui::GetActiveID() == field;
  // The field takes the keyboard in the frame of the double click, so every
  // key typed after it lands in the field: a field activated in a frame drops
  // that frame's keys, and ImGui's focus request would lose one frame more.
  // It never takes the keyboard from another item being clicked (the Rename
  // button needs its release); the press that opened the edit does not count.
  if (!was_active && (!ImGui::IsAnyItemActive() || ImGui::GetActiveID() == opener)) {
    ImGui::GetCurrentContext()->NavActivateInputId = field;
  }
  // The field gives way to the Rename button, whose caption stays whole.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float button_width = ImGui::CalcTextSize("Rename").x + style.FramePadding.x * 2;
  const float room = ImGui::GetContentRegionAvail().x - button_width - style.ItemSpacing.x;
  ImGui::SetNextItemWidth(std::max(std::min(std::max(200.f, ImGui::GetFontSize() * 24), room), ImGui::GetFontSize() * 4));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, kDarkerBackground);
  const bool entered = ImGui::InputText("##name", &entry->second, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::PopStyleColor();
  if (ImGui::IsItemEdited()) ImGui::GetStateStorage()->SetBool(edited_key(), true);
  note_glyphs(entry->second);
  note_item("##name");
  // Escape has put back the text the field opened with: the edit closes and
  // nothing is recorded (an entry that only repeats the game's name goes).
  if (was_active && ImGui::GetActiveID() != field && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    state.renaming.reset();
    if (entry->second == game.app_name) state.renames.erase(entry);
    // The focus goes back to the game, so the keyboard carries on from it.
    move_focus_to(opener, true);
    return;
  }
  ImGui::SameLine();
  const bool clicked = button("Rename");
  if (clicked || entered) {
    if (ImGui::GetStateStorage()->GetBool(edited_key())) {
      confirm_rename(state, game, entry->second);
    } else {
      // Kept as it opened: nothing is written, and as with Escape an entry
      // that only repeats the game's name goes.
      state.renaming.reset();
      if (entry->second == game.app_name) state.renames.erase(entry);
    }
    move_focus_to(opener, entered);
  }
}

// Opens the name field over the game's check box, at once.
void open_rename(GameRowState& state, const ShortcutRecord& game) {
  state.renames.try_emplace(game.app_id, game.app_name);
  state.renaming = game.app_id;
  ImGui::GetStateStorage()->SetBool(edited_key(), false);
  ImGui::SetCursorScreenPos(ImGui::GetItemRectMin());
  rename_row(state, game);
}

void tick_row(GameRowState& state, const ShortcutRecord& game) {
  const std::uint32_t app_id = game.app_id;
  // Ticked exactly when the import would bring the game in.
  const GameAppIds ids = game_app_ids(game, state.renames);
  const bool ticked = !is_left_out(ids, state.blacklisted_games);
  auto renamed = state.renames.find(app_id);
  const std::string& shown = renamed != state.renames.end() ? renamed->second : game.app_name;
  const bool clicked = tick_box(shown, ticked);
  // F2 renames the game in focus, as a file manager renames a file: a
  // double click has no key.
  const bool rename_key = ImGui::GetFocusID() == ImGui::GetItemID() && !ImGui::IsAnyItemActive() && rename_key_pressed();
  // Where the double click landed decides, not ImGui's hover state, which
  // lags a pointer that has just moved.
  const bool double_clicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) &&
                              ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()) &&
                              ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  if (clicked) flip_left_out(state.blacklisted_games, ids);
  if (double_clicked) {
    // The first click of the pair has flipped the tick; a double click means
    // "rename", so the tick goes back. The second click's release lands on
    // the name field, which replaces the check box from the next frame on.
    flip_left_out(state.blacklisted_games, ids);
    open_rename(state, game);
  } else if (rename_key) {
    open_rename(state, game);
  }
}

void game_row(GameRowState& state, const ShortcutRecord& game) {
  if (state.renaming == game.app_id) {
    rename_row(state, game);
  } else {
    tick_row(state, game);
  }
}

void scan_section(GameRowState& state, const ScanState& scan) {
  if (std::holds_alternative<LoadIdle>(scan)) {
    text("Need to find games");
    return;
  }
  if (std::holds_alternative<LoadLoading>(scan)) {
    finding_games_spinner();
    return;
  }
  const ScanResult& result = std::get<Loaded<ScanResult>>(scan).result;
  if (!result) {
    text("Failed finding games");
    hover_text(fmt::format("Error message: {}", result.error().plain()));
    return;
  }
  if (result->empty()) {
    text("Did not find any games");
    return;
  }
  // Only the rows in view are laid out: a long list costs no more per frame
  // than a short one, and stays within ImGui's 16-bit vertex indices.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(result->size()), ImGui::GetFrameHeightWithSpacing());
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      ImGui::PushID(row);
      game_row(state, (*result)[static_cast<std::size_t>(row)].shortcut);
      ImGui::PopID();
    }
  }
}

}  // namespace

void finding_games_spinner() {
  spinner(ImGui::GetTextLineHeight() / 2);
  ImGui::SameLine(0.f, ImGui::GetStyle().ItemInnerSpacing.x);
  text("Finding installed games");
}

void import_games_page(std::vector<std::uint32_t>& blacklisted_games,
                       const std::vector<PlatformScan>& platform_scans, RenameMap& renames,
                       std::optional<std::uint32_t>& renaming, std::optional<std::string>& rename_error) {
  GameRowState state{blacklisted_games, renames, renaming, rename_error};
  text("Select the games you want to import into steam");
  int section = 0;
  for (const PlatformScan& scan : platform_scans) {
    ImGui::PushID(section++);
    heading(scan.name);
    // Drawn under the channel's read lock: the list is not copied every frame.
    scan.games_rx.inspect([&](const ScanState& state_now) { scan_section(state, state_now); });
    ImGui::PopID();
  }
  space(25.f);
  wrapped_text("Check the settings if Kelpo didn't find the game you where looking for");
  if (rename_error) error_text(*rename_error);
}

}  // namespace kelpo::ui

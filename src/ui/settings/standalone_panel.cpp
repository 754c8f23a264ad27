// The standalone panel: the on/off switch, the folders to search, and the
// executable overrides chosen from the unmatched executables of those
// folders. What it decides lives in candidate_view.h; this file only draws.
#include <imgui.h>

#include "core/text.h"
#include "platforms/standalone/platform.h"
#include "ui/form_widgets.h"
#include "ui/settings/platform_panels.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

// The folder rows and "Add folder". True when the folder list changed.
bool folder_list(StandaloneSettings& settings, std::string& folder_entry) {
  // An edit to a row's text counts as a change, but a Remove click is only recorded during the
  // loop and applied after it, so the vector never shrinks while it is being indexed.
  bool changed = false;
  std::optional<std::size_t> removed;
  for (std::size_t i = 0; i < settings.scan_directories.size(); ++i) {
    // Each row takes its index as ID, so equal folder texts and the repeated labels do not clash.
    ImGui::PushID(static_cast<int>(i));
    std::string& folder = settings.scan_directories[i];
    if (ui::text_field("Folder entry", folder, {}, ui::button_room("Remove"))) changed = true;
    ImGui::SameLine();
    if (ui::button("Remove")) removed = i;
    ui::folder_check(folder);
    ImGui::PopID();
  }
  if (removed && remove_scan_folder(settings, *removed)) changed = true;
  ui::text("Folder:");
  ImGui::SameLine();
  // Enter in the field adds the folder as the button does.
  const bool entered = ui::entry_field("New folder", folder_entry, ui::button_room("Add folder"));
  ImGui::SameLine();
  const bool clicked = ui::button("Add folder");
  // add_scan_folder decides whether the entry is taken; only its true return marks the list
  // changed.
  if ((entered || clicked) && add_scan_folder(settings, folder_entry)) changed = true;
  return changed;
}

// Draws one game folder's candidates as a collapsible section of radio choices; the current choice
// is whichever group path group_selection finds among selected_executables.
void candidate_group(const CandidateGroup& group, std::size_t group_count, StandaloneSettings& settings,
                     PanelContext& area) {
  const std::vector<std::string> paths = candidate_path_texts(group);
  const std::optional<std::string> selection = group_selection(paths, settings.selected_executables);
  // The section header sits in a fixed ID scope, apart from the folder-keyed scope the rows use
  // below.
  ImGui::PushID("standalone-executables");
  const bool open = ui::collapsing_section(group_title(group, selection), path_text(group.game_folder),
                                           group_open_by_default(selection.has_value(), group_count));
  ImGui::PopID();
  if (!open) return;
  const std::string folder = path_text(group.game_folder);
  ImGui::PushID(folder.data(), folder.data() + folder.size());
  ui::weak_path(folder);
  for (std::size_t i = 0; i < group.candidates.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const bool chosen = selection == paths[i];
    // Clicking the choice already selected does nothing; otherwise choose_executable records this
    // path, given all of the group's paths.
    if (ui::radio(candidate_label(*group.candidates[i]), chosen) && !chosen) {
      choose_executable(settings.selected_executables, paths, paths[i]);
      area.changed = true;
    }
    ImGui::Indent();
    ui::weak_path(paths[i]);
    ImGui::Unindent();
    ImGui::PopID();
  }
  // The clear button appears only while the group has a selection, and drop_game_selections gets
  // every path of the group.
  if (selection && ui::button("Clear selection for this game")) {
    drop_game_selections(settings.selected_executables, paths);
    area.changed = true;
  }
  ImGui::PopID();
}

void candidate_view(const std::vector<StandaloneCandidate>& candidates, std::string& filter_text,
                    StandaloneSettings& settings, PanelContext& area) {
  ui::text("Filter:");
  ImGui::SameLine();
  ui::text_field("Filter", filter_text, "Game, executable, or path");
  // Groups are rebuilt from the candidates and the filter each frame, so a filter edit shows at
  // once without marking the settings changed.
  const std::vector<CandidateGroup> groups = group_candidates(candidates, filter_text);
  ui::text(candidate_summary(groups, settings.selected_executables));
  if (groups.empty()) {
    ui::text("No candidates match the filter");
    return;
  }
  // Each group gets the total group count, which group_open_by_default weighs together with
  // whether that group has a selection.
  for (const CandidateGroup& group : groups) candidate_group(group, groups.size(), settings, area);
}

}  // namespace

void settings_ui(StandalonePlatform& platform, PanelContext& area) {
  auto& settings = platform.settings();
  ui::heading("Standalone / Loose Folders");
  ui::setting_box("Import standalone games", settings.enabled, area);
  if (!settings.enabled) return;
  ui::wrapped_text("Recursively imports .exe files whose names match an ancestor folder name.");
  // A changed folder list puts the candidate state back to not scanned, since the executables
  // found came from the old folders.
  if (folder_list(settings, platform.folder_entry())) {
    platform.candidate_state() = CandidatesNotScanned{};
    area.changed = true;
  }
  ImGui::Dummy(ImVec2(0.f, 6.f));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0.f, 6.f));
  ui::text("Executable overrides");
  ui::wrapped_text(
      "Choose an executable when its name does not match the game folder, such as Death Stranding 2 / DS2.exe.");
  // The scan runs here, in the frame: the window waits for the folder walk.
  if (ui::button(scan_button_label(platform.candidate_state()))) platform.candidate_state() = run_candidate_scan(settings);
  if (!settings.selected_executables.empty()) {
    ImGui::SameLine();
    if (ui::button("Clear all selections")) {
      settings.selected_executables.clear();
      area.changed = true;
    }
  }
  // A failed scan shows its message and an empty result says so; any other state, such as not
  // scanned, shows nothing below the buttons.
  if (const auto* failed = std::get_if<CandidatesFailed>(&platform.candidate_state())) {
    ui::error_text(failed->message);
  } else if (const auto* found = std::get_if<CandidatesFound>(&platform.candidate_state())) {
    if (found->candidates.empty()) {
      ui::text("No unmatched executables found");
    } else {
      candidate_view(found->candidates, platform.filter_text(), settings, area);
    }
  }
}

}  // namespace kelpo::ui

// What the standalone settings panel shows and does, without drawing: the
// folder list's edits, the candidate scan's state, the filter, the grouping
// of candidates by game folder, the counts and titles, and the changes of the
// selected executables. The panel draws these every frame from the stored
// candidate list and settings; nothing here is kept between frames.
//
// Pure functions apart from run_candidate_scan, which walks the folders.
// Main thread, like the panel.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platforms/platform_settings.h"
#include "platforms/standalone/standalone_game.h"

namespace kelpo {

// No candidate scan since load, or the folder list changed since the last.
struct CandidatesNotScanned {
  bool operator==(const CandidatesNotScanned&) const = default;
};
// The list of the last candidate scan, in the scan's order.
struct CandidatesFound {
  std::vector<StandaloneCandidate> candidates;
  bool operator==(const CandidatesFound&) const = default;
};
// The message of the last candidate scan's error report (shown in red).
struct CandidatesFailed {
  std::string message;
  bool operator==(const CandidatesFailed&) const = default;
};
using CandidateState = std::variant<CandidatesNotScanned, CandidatesFound, CandidatesFailed>;

// "Add folder": appends `folder_entry`, trimmed, to the folders and empties
// the field. A blank text, or one already in the list exactly, changes
// nothing (the field keeps its text). True when the list changed.
bool add_scan_folder(StandaloneSettings& settings, std::string& folder_entry);

// "Remove": removes the folder at `position`. True when it was in the list.
bool remove_scan_folder(StandaloneSettings& settings, std::size_t position);

// The label of the scan button: "Find unmatched executables" before the
// first scan, "Refresh candidates" after.
std::string_view scan_button_label(const CandidateState& state);

// Runs the candidate scan over the current folders: its list, or the top
// message of its error report.
CandidateState run_candidate_scan(const StandaloneSettings& settings);

// The candidates of one game folder that pass the filter, in list order.
struct CandidateGroup {
  std::filesystem::path game_folder;
  std::vector<const StandaloneCandidate*> candidates;  // never empty
};

// The candidates that pass the filter, grouped by game folder; groups are
// ordered by their folder paths component by component, each component's
// text byte by byte. The needle is `filter_text` trimmed and lower-cased; a
// candidate passes when it is empty or the lower-cased "{name} {executable}
// {game folder}" contains it. The groups point into `candidates`.
std::vector<CandidateGroup> group_candidates(const std::vector<StandaloneCandidate>& candidates,
                                             std::string_view filter_text);

// "{} candidate{} in {} game folder{}; {} selected".
std::string candidate_summary(const std::vector<CandidateGroup>& groups,
                              const std::vector<std::string>& selected_executables);

// The path texts of a group's executables, in order.
std::vector<std::string> candidate_path_texts(const CandidateGroup& group);

// The group's selection: the first of its path texts that equals (exactly,
// letter case included) an entry of the selected executables.
std::optional<std::string> group_selection(const std::vector<std::string>& paths,
                                           const std::vector<std::string>& selected_executables);

// The section title: "{name} — selected: {file name}" with a selection,
// "{name} — {n} candidate{s}" without.
std::string group_title(const CandidateGroup& group, const std::optional<std::string>& selection);

// A section starts open when it has a selection or the view has fewer than
// five groups.
bool group_open_by_default(bool has_selection, std::size_t group_count);

// The radio button's label: the executable's file name (the whole path text
// when it has none).
std::string candidate_label(const StandaloneCandidate& candidate);

// Removes every entry equal to one of `paths`, keeping the others' order.
void drop_game_selections(std::vector<std::string>& selected_executables,
                          const std::vector<std::string>& paths);

// Picks `chosen` for its game: the group's other entries are dropped and
// `chosen` goes to the end. Choosing the current selection changes nothing.
void choose_executable(std::vector<std::string>& selected_executables,
                       const std::vector<std::string>& group_paths, const std::string& chosen);

}  // namespace kelpo

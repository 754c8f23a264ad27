/*
 * Turns the standalone panel's actions into changes of the settings and the candidate state, and
 * its stored candidate list into what it shows. group_candidates filters the candidates and groups
 * them by game folder in FolderOrder. The summary, titles, labels and selection functions read
 * those groups, and the selected executables are changed only through drop_game_selections and
 * choose_executable, which keep at most one entry per group's paths.
 */
#include "platforms/standalone/candidate_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "core/text.h"
#include "platforms/standalone/executable_names.h"
#include "platforms/standalone/scanner.h"

namespace kelpo {

namespace fs = std::filesystem;

namespace {

// A count of 1 takes no "s"; every other count, zero included, takes one: "1 candidate in 1 game
// folder; 0 selected".
std::string_view plural(std::size_t count) { return count == 1 ? "" : "s"; }

// Folder paths component by component, each component's text byte by byte;
// a path whose components all begin another comes first.
struct FolderOrder {
  // Compares component by component, so "a/b" sorts before "a-c" even though '/' would sort after
  // '-' in a whole-text comparison.
  bool operator()(const fs::path& a, const fs::path& b) const {
    auto a_at = a.begin();
    auto b_at = b.begin();
    for (; a_at != a.end() && b_at != b.end(); ++a_at, ++b_at) {
      const std::string a_text = path_text(*a_at);
      const std::string b_text = path_text(*b_at);
      if (a_text != b_text) return a_text < b_text;
    }
    // All shared components are equal, so the shorter path comes first: "Games" before
    // "Games/Alpha". Paths with equal components are equivalent, so the map gives them one group.
    return a_at == a.end() && b_at != b.end();
  }
};

}  // namespace

bool add_scan_folder(StandaloneSettings& settings, std::string& folder_entry) {
  // The duplicate test compares the trimmed text exactly, so "D:\Games" and "D:\Games\" can both
  // be added.
  const std::string folder(trim_white_space(folder_entry));
  if (folder.empty() || std::ranges::find(settings.scan_directories, folder) !=
                            settings.scan_directories.end()) {
    return false;
  }
  settings.scan_directories.push_back(folder);
  folder_entry.clear();
  return true;
}

bool remove_scan_folder(StandaloneSettings& settings, std::size_t position) {
  if (position >= settings.scan_directories.size()) return false;
  // The cast is sound because position was checked against size just above.
  settings.scan_directories.erase(settings.scan_directories.begin() +
                                  static_cast<std::ptrdiff_t>(position));
  return true;
}

std::string_view scan_button_label(const CandidateState& state) {
  return std::holds_alternative<CandidatesNotScanned>(state) ? "Find unmatched executables"
                                                             : "Refresh candidates";
}

CandidateState run_candidate_scan(const StandaloneSettings& settings) {
  auto candidates = scan_standalone_candidates(settings.scan_directories);
  if (!candidates) return CandidatesFailed{candidates.error().plain()};
  return CandidatesFound{std::move(*candidates)};
}

std::vector<CandidateGroup> group_candidates(const std::vector<StandaloneCandidate>& candidates,
                                             std::string_view filter_text) {
  const std::string needle = lower_case(trim_white_space(filter_text));
  // The map both groups by folder and orders the groups through FolderOrder. Each member points
  // into `candidates`, which must outlive the returned groups.
  std::map<fs::path, std::vector<const StandaloneCandidate*>, FolderOrder> by_folder;
  for (const StandaloneCandidate& candidate : candidates) {
    if (!needle.empty()) {
      const std::string haystack =
          lower_case(fmt::format("{} {} {}", candidate.name, path_text(candidate.executable),
                                 path_text(candidate.game_folder)));
      // Candidates that fail the filter never create a key, so every group holds at least one
      // candidate.
      if (haystack.find(needle) == std::string::npos) continue;
    }
    by_folder[candidate.game_folder].push_back(&candidate);
  }
  std::vector<CandidateGroup> groups;
  groups.reserve(by_folder.size());
  for (auto& [folder, members] : by_folder) groups.push_back({folder, std::move(members)});
  return groups;
}

std::string candidate_summary(const std::vector<CandidateGroup>& groups,
                              const std::vector<std::string>& selected_executables) {
  std::size_t passing = 0;
  // Counts only the candidates that passed the filter, while the selected count covers every
  // stored entry, including ones hidden by the filter.
  for (const CandidateGroup& group : groups) passing += group.candidates.size();
  return fmt::format("{} candidate{} in {} game folder{}; {} selected", passing, plural(passing),
                     groups.size(), plural(groups.size()), selected_executables.size());
}

std::vector<std::string> candidate_path_texts(const CandidateGroup& group) {
  return candidate_executables(group.candidates);
}

std::optional<std::string> group_selection(const std::vector<std::string>& paths,
                                           const std::vector<std::string>& selected_executables) {
  for (const std::string& path : paths) {
    if (std::ranges::find(selected_executables, path) != selected_executables.end()) return path;
  }
  return std::nullopt;
}

std::string group_title(const CandidateGroup& group, const std::optional<std::string>& selection) {
  // front() relies on group_candidates never making an empty group.
  const std::string& name = group.candidates.front()->name;
  if (selection) {
    const fs::path file_name = path_from_text(*selection).filename();
    // A selection with no file name falls back to the count title.
    if (!file_name.empty()) {
      return fmt::format("{} \u2014 selected: {}", name, path_text(file_name));
    }
  }
  return fmt::format("{} \u2014 {} candidate{}", name, group.candidates.size(),
                     plural(group.candidates.size()));
}

bool group_open_by_default(bool has_selection, std::size_t group_count) {
  // With no selection, 4 groups start open and 5 start closed.
  return has_selection || group_count < 5;
}

std::string candidate_label(const StandaloneCandidate& candidate) {
  const fs::path file_name = candidate.executable.filename();
  return file_name.empty() ? path_text(candidate.executable) : path_text(file_name);
}

void drop_game_selections(std::vector<std::string>& selected_executables,
                          const std::vector<std::string>& paths) {
  std::erase_if(selected_executables, [&](const std::string& entry) {
    return std::ranges::find(paths, entry) != paths.end();
  });
}

void choose_executable(std::vector<std::string>& selected_executables,
                       const std::vector<std::string>& group_paths, const std::string& chosen) {
  // The optional compares unequal to any string when the group has no selection, so a first choice
  // always goes on. For example, with selected ["A/x.exe", "B/y.exe"], group ["A/x.exe",
  // "A/z.exe"] and chosen "A/z.exe", the result is ["B/y.exe", "A/z.exe"].
  if (group_selection(group_paths, selected_executables) == chosen) return;
  drop_game_selections(selected_executables, group_paths);
  selected_executables.push_back(chosen);
}

}  // namespace kelpo

// The standalone panel's logic without drawing: folder edits, the candidate
// scan's state, the filter and grouping, the counts and titles, and how
// choosing and clearing executables change the selections.
#include "platforms/standalone/candidate_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "native_path.h"
#include "standalone_fixture.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

using testing::p;
// Turns a '/'-written path into the text the code under test produces, so expectations match on
// any system.
std::string t(std::string_view text) { return path_text(p(text)); }

TEST(StandalonePanelFolders, AddTrimsRefusesBlanksAndRepeatsRemoveByPosition) {
  StandaloneSettings settings;
  std::string entry = " C:\\Games ";
  // Blanks at both ends are trimmed before the folder is stored, and a successful add empties the
  // entry field.
  EXPECT_TRUE(add_scan_folder(settings, entry));
  EXPECT_EQ(settings.scan_directories, std::vector<std::string>{"C:\\Games"});
  EXPECT_EQ(entry, "");

  entry = "C:\\Games";  // already there: nothing changes, the field keeps its text
  EXPECT_FALSE(add_scan_folder(settings, entry));
  EXPECT_EQ(entry, "C:\\Games");
  entry = "   ";
  EXPECT_FALSE(add_scan_folder(settings, entry));
  EXPECT_EQ(entry, "   ");
  // Non-ASCII white space at either end, here an ideographic and a no-break space, is trimmed the
  // same way.
  entry = "\u3000D:\\More\u00a0";
  EXPECT_TRUE(add_scan_folder(settings, entry));
  settings.scan_directories.push_back("");  // an edited-away entry stays in the list
  EXPECT_EQ(settings.scan_directories, (std::vector<std::string>{"C:\\Games", "D:\\More", ""}));

  // Index 3 is past the end of the three-entry list, so nothing is removed and false comes back.
  // Removal goes by position, not by text.
  EXPECT_FALSE(remove_scan_folder(settings, 3));
  EXPECT_TRUE(remove_scan_folder(settings, 0));
  EXPECT_EQ(settings.scan_directories, (std::vector<std::string>{"D:\\More", ""}));
}

TEST(StandalonePanelScan, ButtonLabelAndScanResultOrMessage) {
  // The label depends only on whether a scan has run: a failed scan shows the same refresh label
  // as a successful one.
  EXPECT_EQ(scan_button_label(CandidatesNotScanned{}), "Find unmatched executables");
  EXPECT_EQ(scan_button_label(CandidatesFound{}), "Refresh candidates");
  EXPECT_EQ(scan_button_label(CandidatesFailed{"x"}), "Refresh candidates");

  StandaloneSettings settings;
  // A list holding only blanks counts as no folders configured. The failure comes back as a
  // CandidatesFailed state, not as an error.
  settings.scan_directories = {"  "};
  EXPECT_EQ(run_candidate_scan(settings),
            CandidateState(CandidatesFailed{"No standalone scan directories configured"}));

  testing::StandaloneTree tree;
  // This folder's single executable gives one candidate, whose game name is the folder's name.
  settings.scan_directories = {tree.text("Games/Death Stranding 2")};
  EXPECT_EQ(run_candidate_scan(settings),
            CandidateState(CandidatesFound{{{"Death Stranding 2", tree.path("Games/Death Stranding 2"),
                                             tree.path("Games/Death Stranding 2/DS2.exe")}}}));
}

// Six games, two of them with two executables, as the candidate scan orders them.
std::vector<StandaloneCandidate> six_games() {
  // The seven candidates lie in five distinct folders. "/G/Game" and "/G/Game Two" share the name
  // "Game" but form separate groups, because grouping goes by folder.
  return {
      {"Death Stranding 2", p("/G/Death Stranding 2"), p("/G/Death Stranding 2/ds2.exe")},
      {"Death Stranding 2", p("/G/Death Stranding 2"), p("/G/Death Stranding 2/tools/DS2Tool.exe")},
      {"Game", p("/G/Game"), p("/G/Game/other.exe")},
      {"Game", p("/G/Game"), p("/G/Game/x64/Game-Win64.exe")},
      {"Game", p("/G/Game Two"), p("/G/Game Two/run.exe")},
      {"Ghost", p("/G/Ghost"), p("/G/Ghost/g.exe")},
      {"Zed", p("/A/Zed"), p("/A/Zed/zz.exe")},
  };
}

// Collects each group's folder as text, keeping group order, for list comparison.
std::vector<std::string> folders_of(const std::vector<CandidateGroup>& groups) {
  std::vector<std::string> folders;
  for (const CandidateGroup& group : groups) folders.push_back(path_text(group.game_folder));
  return folders;
}

TEST(StandalonePanelView, FilterGroupsAndCounts) {
  const std::vector<StandaloneCandidate> candidates = six_games();
  struct Case {
    std::string filter;
    std::vector<std::string> folders;  // groups in order
    std::string summary;
  };
  const Case cases[] = {
      // Folders by components, so "/G/Game" comes before "/G/Game Two".
      {"", {t("/A/Zed"), t("/G/Death Stranding 2"), t("/G/Game"), t("/G/Game Two"), t("/G/Ghost")},
       "7 candidates in 5 game folders; 2 selected"},
      {"   ", {t("/A/Zed"), t("/G/Death Stranding 2"), t("/G/Game"), t("/G/Game Two"), t("/G/Ghost")},
       "7 candidates in 5 game folders; 2 selected"},
      {" DS2 ", {t("/G/Death Stranding 2")}, "2 candidates in 1 game folder; 2 selected"},
      {"ZZ.EXE", {t("/A/Zed")}, "1 candidate in 1 game folder; 2 selected"},
      {"two", {t("/G/Game Two")}, "1 candidate in 1 game folder; 2 selected"},
      {"nothing like it", {}, "0 candidates in 0 game folders; 2 selected"},
  };
  // Entries that belong to no shown game still count as selected.
  const std::vector<std::string> selected = {"/elsewhere/a.exe", "/elsewhere/b.exe"};
  // The filter is trimmed and matched against path text with case ignored. "two" appears only in
  // /G/Game Two, and " DS2 " matches both executables under Death Stranding 2. Counts in the
  // summary switch to the singular at one.
  for (const Case& c : cases) {
    const std::vector<CandidateGroup> groups = group_candidates(candidates, c.filter);
    EXPECT_EQ(folders_of(groups), c.folders) << c.filter;
    EXPECT_EQ(candidate_summary(groups, selected), c.summary) << c.filter;
  }
  // In unfiltered order, index 2 is /G/Game, after /A/Zed and /G/Death Stranding 2. Its paths keep
  // the candidates' own order.
  const std::vector<CandidateGroup> all = group_candidates(candidates, "");
  EXPECT_EQ(candidate_path_texts(all[2]),
            (std::vector<std::string>{t("/G/Game/other.exe"), t("/G/Game/x64/Game-Win64.exe")}));
}

TEST(StandalonePanelView, TitlesSelectionsAndOpenSections) {
  const std::vector<StandaloneCandidate> candidates = six_games();
  const std::vector<CandidateGroup> groups = group_candidates(candidates, "");
  // The /G/Game group, the one with two candidates.
  const CandidateGroup& game = groups[2];
  const std::vector<std::string> paths = candidate_path_texts(game);

  // Selections are matched by exact text, so a path that differs only in case selects nothing and
  // the title falls back to the candidate count.
  std::vector<std::string> selected = {t("/G/GAME/OTHER.EXE")};  // case differs: no selection
  EXPECT_EQ(group_selection(paths, selected), std::nullopt);
  EXPECT_EQ(group_title(game, std::nullopt), "Game \u2014 2 candidates");
  EXPECT_EQ(group_title(groups[0], std::nullopt), "Zed \u2014 1 candidate");

  selected.push_back(paths[1]);
  // Returns the entry of the selected list that belongs to this group's paths.
  EXPECT_EQ(group_selection(paths, selected), paths[1]);
  EXPECT_EQ(group_title(game, paths[1]), "Game \u2014 selected: Game-Win64.exe");
  EXPECT_EQ(candidate_label(*game.candidates[1]), "Game-Win64.exe");

  // With the first argument false, 4 opens by default and 5 does not; with it true, 5 opens too.
  EXPECT_TRUE(group_open_by_default(false, 4));
  EXPECT_FALSE(group_open_by_default(false, 5));
  EXPECT_TRUE(group_open_by_default(true, 5));
}

TEST(StandalonePanelSelections, ChoosingReplacesOnlyThatGamesEntry) {
  const std::vector<std::string> game = {t("/G/Game/other.exe"), t("/G/Game/x64/Game-Win64.exe")};
  // One entry belongs to this game and two to other games, which must keep their places.
  std::vector<std::string> selected = {t("/G/Game/other.exe"), "/G/Zed/zz.exe", "/G/Ghost/g.exe"};

  choose_executable(selected, game, game[1]);  // the new one goes to the end
  // The game's earlier entry is removed and the chosen one is appended, while the other games'
  // entries keep their relative order.
  EXPECT_EQ(selected, (std::vector<std::string>{"/G/Zed/zz.exe", "/G/Ghost/g.exe", game[1]}));
  choose_executable(selected, game, game[1]);  // the selected one again: no change
  EXPECT_EQ(selected, (std::vector<std::string>{"/G/Zed/zz.exe", "/G/Ghost/g.exe", game[1]}));

  drop_game_selections(selected, game);  // "Clear selection for this game"
  EXPECT_EQ(selected, (std::vector<std::string>{"/G/Zed/zz.exe", "/G/Ghost/g.exe"}));
  // Dropping works from any list of paths: each matching entry is removed wherever it sits.
  drop_game_selections(selected, {"/G/Ghost/g.exe", "/G/Zed/zz.exe"});
  EXPECT_TRUE(selected.empty());
}

}  // namespace
}  // namespace kelpo

// The standalone platform: the exact shortcuts of an import scan, the
// conversion of one game, the scans' order, and what the platform object
// copies and passes through.
#include "platforms/standalone/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.h"
#include "imported_shortcut.h"
#include "native_path.h"
#include "platforms/standalone/standalone_game.h"
#include "standalone_fixture.h"
#include "test_support.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::StandaloneTree;

using testing::p;

// Every expected standalone shortcut has no launch options and the same three tags. The app id is
// derived from the exe text and the name.
ShortcutRecord standalone_shortcut(const std::string& name, const std::string& exe,
                                   const std::string& start_dir, const std::string& icon) {
  return testing::imported_shortcut(testing::independent_app_id(exe, name), name, exe, start_dir,
                                    icon, "", {"Standalone", "Ready TO Play", "Installed"});
}

TEST(StandaloneGameShortcut, QuotesExeAndStartFolderAlwaysAndTagsTheGame) {
  struct Case {
    std::string executable;
    std::string exe;        // '/'-separated; compared in the system's form
    std::string start_dir;
  };
  const Case cases[] = {
      {"/Games/Foo Bar/bin/foo.exe", "\"/Games/Foo Bar/bin/foo.exe\"", "\"/Games/Foo Bar/bin\""},
      {"/Games/Alpha/Alpha.exe", "\"/Games/Alpha/Alpha.exe\"", "\"/Games/Alpha\""},
      {"/game.exe", "\"/game.exe\"", "\"/\""},
      {"game.exe", "\"game.exe\"", ""},  // no containing folder
  };
  // The expected exe is the executable's system-form text in double quotes, with the icon being
  // the same text unquoted.
  for (const Case& c : cases) {
    const std::string icon = path_text(p(c.executable));
    const std::string exe = "\"" + icon + "\"";
    // A bare file name has an empty parent; then the start dir stays empty rather than becoming a
    // quoted empty string.
    const std::string start_dir =
        c.start_dir.empty() ? "" : "\"" + path_text(p(c.executable).parent_path()) + "\"";
    // Checks the table row itself: the '/'-written exe must convert to the same quoted text the
    // loop derives.
    ASSERT_EQ(path_text(fs::path(c.exe).make_preferred()), exe) << c.executable;
    EXPECT_EQ(StandaloneGame({"Foo Bar", p(c.executable)}).to_shortcut(),
              standalone_shortcut("Foo Bar", exe, start_dir, icon))
        << c.executable;
  }
}

TEST(StandalonePlatform, GetShortcutsGivesTheExactShortcutOfEveryGame) {
  StandaloneTree tree;
  StandaloneSettings settings;
  settings.enabled = false;  // collect_platform_games looks at it, not the scan
  // The roots are listed out of name order, and the selected executable replaces the file Unreal
  // would get by default.
  settings.scan_directories = {tree.text("More"), tree.text("Games/Star Raider"),
                               tree.text("Games/Unreal")};
  settings.selected_executables = {tree.text("Games/Unreal/Binaries/Win64/Unreal-Win64-Shipping.exe")};
  const auto shortcuts = StandalonePlatform(settings).get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();

  // Builds the expected import entry from a tree-relative path, with the exe and start dir quoted
  // and the icon unquoted.
  auto expected = [&](const std::string& name, std::string_view exe) {
    const std::string text = tree.text(exe);
    return ShortcutToImport{standalone_shortcut(
        name, "\"" + text + "\"", "\"" + path_text(tree.path(exe).parent_path()) + "\"", text)};
  };
  // The result is sorted by name (Omega, Star Raider, Unreal), not by the order of the roots.
  const std::vector<ShortcutToImport> wanted = {
      expected("Omega", "More/Omega/Omega.exe"),
      expected("Star Raider", "Games/Star Raider/star_raider.exe"),
      expected("Unreal", "Games/Unreal/Binaries/Win64/Unreal-Win64-Shipping.exe"),
  };
  EXPECT_EQ(*shortcuts, wanted);
}

TEST(StandalonePlatform, AFailedScanPassesItsReportThrough) {
  StandaloneSettings settings;
  settings.enabled = true;
  // A blank-only list makes the scan fail, and the platform passes that plain message through
  // unchanged.
  settings.scan_directories = {" "};
  const auto shortcuts = StandalonePlatform(settings).get_shortcuts();
  ASSERT_FALSE(shortcuts);
  EXPECT_EQ(shortcuts.error().plain(), "No standalone scan directories configured");
}

TEST(StandalonePlatform, CloneCopiesSettingsAndPanelState) {
  // Candidate state, folder entry and filter text are not part of the settings, so clone_box has
  // to copy them as well.
  StandaloneSettings settings{true, {"/g"}, {"/g/x.exe"}};
  StandalonePlatform platform(settings);
  platform.candidate_state() = CandidatesFailed{"gone"};
  platform.folder_entry() = "/h";
  platform.filter_text() = "ds2";
  const auto copy = platform.clone_box();
  // clone_box hands back a base-class box; a reference dynamic_cast throws std::bad_cast if the
  // copy has another type, which fails the test.
  auto& standalone = dynamic_cast<StandalonePlatform&>(*copy);
  EXPECT_EQ(standalone.settings(), settings);
  EXPECT_EQ(standalone.candidate_state(), CandidateState(CandidatesFailed{"gone"}));
  EXPECT_EQ(standalone.folder_entry(), "/h");
  EXPECT_EQ(standalone.filter_text(), "ds2");
  EXPECT_TRUE(standalone.is_enabled());
  EXPECT_EQ(standalone.code_name(), "standalone");
  EXPECT_EQ(standalone.platform_name(), "Standalone");
}

TEST(StandaloneOrder, NameThenExecutableByLowerCasedUtf8Bytes) {
  // Each row sorts strictly before the next.
  const std::vector<StandaloneGame> ordered = {
      {"alpha", p("/z/alpha.exe")},
      {"Beta", p("/a/beta.exe")},
      {"gamma", p("/a/gamma.exe")},
      {"Half-Life", p("/z/hl.exe")},   // a proper prefix comes first
      {"Half-Life 2", p("/a/hl2.exe")},
      {"Twin", p("/a/A/twin.exe")},    // equal names: the executables decide
      {"twin", p("/a/b/twin.exe")},
      {"Zeta", p("/a/zeta.exe")},
      {"Ärger", p("/a/x.exe")},         // beyond ASCII as UTF-8 bytes
  };
  // Checking each adjacent pair both ways shows a strict order with no ties between neighbouring
  // rows.
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(compare_standalone_games(ordered[i], ordered[i + 1])) << ordered[i].name;
    EXPECT_FALSE(compare_standalone_games(ordered[i + 1], ordered[i])) << ordered[i].name;
  }
  // A fixed permutation of the nine rows; sorting must restore exactly the listed order.
  std::vector<StandaloneGame> shuffled = {ordered[8], ordered[6], ordered[1], ordered[4], ordered[0],
                                          ordered[7], ordered[3], ordered[5], ordered[2]};
  sort_standalone_games(shuffled);
  EXPECT_EQ(shuffled, ordered);

  // Fully equal keys keep their order.
  std::vector<StandaloneCandidate> candidates = {{"Game", p("/g/2"), p("/g/GAME.exe")},
                                                 {"game", p("/g/1"), p("/g/game.exe")},
                                                 {"Ace", p("/g/3"), p("/g/z.exe")}};
  // "Game" and "game" are equal once lower-cased, and so are GAME.exe and game.exe. Only a stable
  // sort therefore keeps /g/2 ahead of /g/1, while "Ace" moves to the front.
  sort_standalone_candidates(candidates);
  EXPECT_EQ(candidates[0].game_folder, p("/g/3"));
  EXPECT_EQ(candidates[1].game_folder, p("/g/2"));
  EXPECT_EQ(candidates[2].game_folder, p("/g/1"));
  // Neither compares before the other, so the two keys are equal.
  EXPECT_FALSE(compare_standalone_candidates(candidates[1], candidates[2]));
  EXPECT_FALSE(compare_standalone_candidates(candidates[2], candidates[1]));
}

}  // namespace
}  // namespace kelpo

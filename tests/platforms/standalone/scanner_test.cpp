// Both standalone scans over one fixture tree: what each finds and in which
// order, the depth and tie rules, skipped folders, links, the depth limit,
// roots given twice, the root errors and the whole-scan failures, and the
// selected executables the import accepts and rejects.
#include "platforms/standalone/scanner.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "os/path_identity.h"
#include "standalone_fixture.h"
#include "test_support.h"
#include "tree_snapshot.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::StandaloneTree;

// A game as its name plus its executable relative to the tree root, so expectations do not depend
// on the temporary folder.
struct GameRow {
  std::string name;
  std::string executable;  // relative to the tree
};

// lexically_relative works on the text alone, so each executable must be written under tree.root()
// for the row to come out relative.
std::vector<GameRow> rows_of(const StandaloneTree& tree, const std::vector<StandaloneGame>& games) {
  std::vector<GameRow> rows;
  for (const StandaloneGame& game : games) {
    rows.push_back({game.name, path_text(game.executable.lexically_relative(tree.root()))});
  }
  return rows;
}

// Expected rows are written with '/'; converting them gives the system form that rows_of produces.
std::vector<GameRow> expected_rows(std::vector<GameRow> rows) {
  for (GameRow& row : rows) row.executable = path_text(fs::path(row.executable).make_preferred());
  return rows;
}

// This equality operator and PrintTo, in the same namespace as GameRow, let gtest compare vectors
// of rows and print them on failure.
bool operator==(const GameRow& a, const GameRow& b) {
  return a.name == b.name && a.executable == b.executable;
}

void PrintTo(const GameRow& row, std::ostream* out) { *out << row.name << " @ " << row.executable; }

// The games of the whole Games folder, in the scan's order.
const std::vector<GameRow> kGamesOfTheTree = {
    {"Alpha", "Games/Alpha/Alpha.exe"},
    {"beta", "Games/beta/BETA.EXE"},
    {"Deep", "Games/Deep/1/2/3/4/5/6/7/Deep.exe"},
    {"Game", "Games/Game/Game.exe"},  // beats tools/Game.exe, one folder deeper
    {"Gamma", "Games/Gamma/gamma.exe"},
    {"Star Raider", "Games/Star Raider/star_raider.exe"},
    {"Tie", "Games/Tie/a/tie.exe"},  // "a" before "b" once lower-cased, though "B" < "a" as bytes
    {"Unreal", "Games/Unreal/Binaries/Win64/Unreal.exe"},
};

// Defaults to the real disk; tests pass failing_system to inject root and listing errors.
Result<std::vector<StandaloneGame>> import_scan(const std::vector<std::string>& folders,
                                                const std::vector<std::string>& selected = {},
                                                const WalkSystem& system = real_walk_system()) {
  return scan_standalone_for_import(folders, selected, system);
}

TEST(StandaloneImportScan, OneExecutablePerGameFolderInNameOrder) {
  StandaloneTree tree;
  ::testing::internal::CaptureStderr();
  const auto games = import_scan({tree.text("Games")});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(games) << games.error().detailed();
  // Not found: the unmatched, the filtered, anything in SteamApps,
  // compatdata or a dot folder, nine folders down, or behind a link.
  EXPECT_EQ(rows_of(tree, *games), expected_rows(kGamesOfTheTree));
}

TEST(StandaloneCandidateScan, UnmatchedExecutablesWithTheirGuessedFolders) {
  StandaloneTree tree;
  // Gives the executables no game folder claimed, each with the folder it guesses. The list is
  // sorted by name, then executable, and Unreal has two entries.
  const auto candidates = scan_standalone_candidates({tree.text("Games")});
  ASSERT_TRUE(candidates) << candidates.error().detailed();
  const std::vector<StandaloneCandidate> expected = {
      {"Death Stranding 2", tree.path("Games/Death Stranding 2"),
       tree.path("Games/Death Stranding 2/DS2.exe")},
      {"Game", tree.path("Games/Game"), tree.path("Games/Game/other.exe")},
      // Past the wrapper folders to the game folder.
      {"Unreal", tree.path("Games/Unreal"),
       tree.path("Games/Unreal/Binaries/Win64/Unreal-Win64-Shipping.exe")},
      {"Unreal", tree.path("Games/Unreal"), tree.path("Games/Unreal/UnityCrashHandler64.exe")},
  };
  EXPECT_EQ(*candidates, expected);
  // Takes pointers to candidates and gives their executables' text in the order given.
  EXPECT_EQ(candidate_executables({&(*candidates)[0], &(*candidates)[2]}),
            (std::vector<std::string>{tree.text("Games/Death Stranding 2/DS2.exe"),
                                      tree.text("Games/Unreal/Binaries/Win64/Unreal-Win64-Shipping.exe")}));
}

TEST(StandaloneScans, OnlyReadTheTreeAndGiveEqualListsEachTime) {
  StandaloneTree tree;
  const auto before = testing::tree_snapshot(tree.root());
  const std::vector<std::string> folders = {tree.text("Games"), tree.text("More")};
  const std::vector<std::string> selected = {tree.text("Games/Death Stranding 2/DS2.exe")};
  // Runs both scans twice over two roots with one selection. Equal results and an unchanged
  // snapshot show the results repeat and the tree is never written.
  const auto first = import_scan(folders, selected);
  const auto candidates = scan_standalone_candidates(folders);
  ASSERT_TRUE(first && candidates);
  const auto again = import_scan(folders, selected);
  const auto candidates_again = scan_standalone_candidates(folders);
  ASSERT_TRUE(again && candidates_again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(*candidates_again, *candidates);
  EXPECT_EQ(testing::tree_snapshot(tree.root()), before);
}

TEST(StandaloneImportScan, RootsMayBeGameFoldersRelativeOrNamedSteamapps) {
  StandaloneTree tree;
  // Relative roots resolve against the working folder, here set to the tree root for the test's
  // duration.
  testing::ScopedCwd cwd(tree.root());
  // "steamapps" given as a root is walked, although such folders are skipped beneath a root. "
  // More/ " is trimmed and its trailing separator does not matter. The result comes back sorted by
  // name: Alpha, Omega, Sim.
  const auto games = import_scan({tree.text("Games/Alpha"), "steamapps", " More/ "});
  ASSERT_TRUE(games) << games.error().detailed();
  // A relative root is joined to the working folder: shortcuts need whole paths.
  const std::vector<StandaloneGame> expected = {
      {"Alpha", tree.path("Games/Alpha/Alpha.exe")},
      {"Omega", tree.path("More") / "Omega" / "Omega.exe"},
      {"Sim", tree.path("steamapps/Sim/Sim.exe")},
  };
  EXPECT_EQ(*games, expected);
}

TEST(StandaloneWalk, EachFolderIsWalkedOnceHoweverItIsWritten) {
  StandaloneTree tree;
  const fs::path games = tree.path("Games");
  std::size_t found_once = 0;
  auto count_once = [&](const fs::path&, const fs::path&, const std::string&) { ++found_once; };
  // The count from one plainly written root is the baseline for the repeated roots below.
  ASSERT_TRUE(walk_scan_directories({tree.text("Games")}, count_once));

  // The same folder is written with a trailing separator, with blanks and "./", through "..", and
  // then relatively. All of these must collapse into one walked root.
  std::vector<std::string> folders = {tree.text("Games"), tree.text("Games") + "/",
                                      "  " + path_text(games / "." / "") + " ",
                                      path_text(games / ".." / "Games")};
  testing::ScopedCwd cwd(tree.root());
  folders.push_back("Games");
  // On accounts that cannot make symlinks the link spelling is left out and the rest of the test
  // still runs.
  if (tree.links_made()) {
    fs::create_directory_symlink(games, tree.path("Games link"));
    folders.push_back(tree.text("Games link"));
  }
  std::size_t found = 0;
  auto count = [&](const fs::path&, const fs::path&, const std::string&) { ++found; };
  ::testing::internal::CaptureStderr();
  const auto walked = walk_scan_directories(folders, count);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(walked) << walked.error().detailed();
  // The walk returns the roots it walked; only one remains, equal to the path tree.path gives.
  EXPECT_EQ(*walked, std::vector<fs::path>{games});
  // Matching the baseline shows that no executable was reported twice across the duplicate roots.
  EXPECT_EQ(found, found_once);
}

TEST(StandaloneWalk, LinksAreNeverFollowed) {
  StandaloneTree tree;
  if (!tree.links_made()) GTEST_SKIP() << "this account cannot make links";
  // A link back up to the root would be a cycle if the walk followed it.
  fs::create_directory_symlink(tree.path("Games"), tree.path("Games/Alpha/Loop"));
  std::vector<fs::path> executables;
  auto record = [&](const fs::path&, const fs::path& executable, const std::string&) {
    executables.push_back(executable);
  };
  ASSERT_TRUE(walk_scan_directories({tree.text("Games")}, record));
  // No reported path may contain these names: because links are not followed, the walk never
  // enters them from Games.
  for (const fs::path& executable : executables) {
    const std::string text = path_text(executable);
    EXPECT_EQ(text.find("Escape"), std::string::npos) << text;
    EXPECT_EQ(text.find("Portal"), std::string::npos) << text;
    EXPECT_EQ(text.find("Loop"), std::string::npos) << text;
  }
  // The same folder is found when it is a root of its own.
  const auto games = import_scan({tree.text("Games/Escape")});
  ASSERT_TRUE(games) << games.error().detailed();
  EXPECT_EQ(*games, (std::vector<StandaloneGame>{{"Escape", tree.path("Games/Escape/Escape.exe")}}));
}

// The folders open under `root` right now, as the system's list of this
// process's open files shows them; nothing when the system has no such list.
std::optional<std::size_t> open_folders_under(const fs::path& root) {
  // Each entry under /proc/self/fd is a link to one of this process's open files. Where that
  // folder cannot be listed, nullopt tells the caller the check cannot run.
  std::error_code error;
  fs::directory_iterator files("/proc/self/fd", error);
  if (error) return std::nullopt;
  std::size_t count = 0;
  for (const fs::directory_entry& file : files) {
    std::error_code link_error;
    const fs::path target = fs::read_symlink(file.path(), link_error);
    // Matching is a plain text prefix, so anything open under the root counts. Entries that cannot
    // be read, such as files closed meanwhile, are passed over.
    if (!link_error && path_text(target).starts_with(path_text(root))) ++count;
  }
  return count;
}

TEST(StandaloneWalk, HoldsOneListingOpenAtATime) {
  StandaloneTree tree;
  if (!open_folders_under(tree.root())) GTEST_SKIP() << "no list of open files here";
  std::size_t most_open = 0;
  std::size_t calls = 0;
  auto look = [&](const fs::path&, const fs::path&, const std::string&) {
    ++calls;
    // Samples at every callback and keeps the highest number of open handles under the root seen
    // during the walk.
    most_open = std::max(most_open, open_folders_under(tree.root()).value_or(0));
  };
  ASSERT_TRUE(walk_scan_directories({tree.text("Games")}, look));
  // More than ten callbacks makes sure the sampling covered many points of the walk.
  EXPECT_GT(calls, 10u);
  EXPECT_EQ(most_open, 1u);  // the listing of the executable's own folder
}

TEST(StandaloneWalk, NoBlankFolderListFailsBeforeAnythingElse) {
  // Both an empty list and a list of blanks only, including a tab and an ideographic space, count
  // as no folders.
  for (const std::vector<std::string>& folders :
       {std::vector<std::string>{}, std::vector<std::string>{"", "   ", "\t\u3000"}}) {
    ::testing::internal::CaptureStderr();
    const auto games = import_scan(folders, {"/nowhere/Game.exe"});
    // Empty stderr shows the selection, a path that does not exist, is never checked; otherwise an
    // unavailable line would be printed before the failure.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the selections are not looked at";
    ASSERT_FALSE(games);
    EXPECT_EQ(games.error().plain(), "No standalone scan directories configured");
    // The candidate scan fails the same way, with the same message.
    const auto candidates = scan_standalone_candidates(folders);
    ASSERT_FALSE(candidates);
    EXPECT_EQ(candidates.error().plain(), "No standalone scan directories configured");
  }
}

// A system whose working folder cannot be read and whose listings of the
// given folders fail: the two root failures a real disk seldom shows.
WalkSystem failing_system(std::vector<fs::path> unlistable) {
  // Starts from the real system and replaces two hooks; every other hook keeps its real behaviour.
  WalkSystem system = real_walk_system();
  // Every call fails, so any relative root cannot be resolved.
  system.working_directory = []() -> std::expected<fs::path, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  };
  // Keeps the real open_listing by value and refuses only the listed folders, compared as exact
  // paths, with permission denied.
  system.open_listing = [real = system.open_listing, unlistable = std::move(unlistable)](
                            const fs::path& folder, os::FolderListing& listing) {
    if (std::ranges::find(unlistable, folder) != unlistable.end()) {
      return std::make_error_code(std::errc::permission_denied);
    }
    return real(folder, listing);
  };
  return system;
}

TEST(StandaloneWalk, RootErrorsArePrintedAndEndTheScanOnlyWhenNoRootWasWalked) {
  StandaloneTree tree;
  testing::ScopedCwd cwd(tree.root());
  // Four roots, each failing in its own way: missing, a file, relative with no working folder, and
  // refused listing.
  const std::string missing = tree.text("Missing");
  std::error_code missing_error;
  // Resolving the missing path here yields the same OS error the scanner meets, so the expected
  // text matches this system.
  os::canonical_path(tree.path("Missing"), missing_error);
  const std::string denied = os_error_text(std::make_error_code(std::errc::permission_denied));
  const std::string no_cwd = os_error_text(std::make_error_code(std::errc::no_such_file_or_directory));
  // One printed line per root, in the order the roots are given.
  const std::vector<std::string> root_errors = {
      fmt::format("Could not access standalone scan path {}: {}. If running in Flatpak, use: "
                  "flatpak override --filesystem=<path> io.github.kelpo.Kelpo",
                  missing, os_error_text(missing_error)),
      fmt::format("Standalone scan path is not a directory: {}", tree.text("Games/Alpha/Alpha.exe")),
      fmt::format("Could not resolve standalone scan path Games: {}", no_cwd),
      fmt::format("Could not scan standalone directory {}: {}", tree.text("More"), denied),
  };
  // The missing path is padded with blanks; the printed message shows it trimmed.
  const std::vector<std::string> folders = {" " + missing + " ", tree.text("Games/Alpha/Alpha.exe"),
                                            "Games", tree.text("More")};
  const WalkSystem system = failing_system({tree.path("More")});

  ::testing::internal::CaptureStderr();
  // A valid selection is passed, yet with no root walked the whole scan still fails.
  const auto games = import_scan(folders, {tree.text("Games/Alpha/Alpha.exe")}, system);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), fmt::format("{}\n", fmt::join(root_errors, "\n")));
  ASSERT_FALSE(games);
  // The whole-scan error joins the same root errors with "; " after a fixed prefix.
  EXPECT_EQ(games.error().plain(),
            "None of the configured standalone directories could be scanned: " +
                fmt::format("{}", fmt::join(root_errors, "; ")));
  const auto candidates = scan_standalone_candidates(folders, system);
  ASSERT_FALSE(candidates);
  EXPECT_EQ(candidates.error().plain(), games.error().plain());

  // With one folder that can be walked the scan goes on; the errors were printed.
  std::vector<std::string> with_one_good = folders;
  // Adding one walkable root: the four errors are still printed, but the scan succeeds with that
  // root's game only.
  with_one_good.push_back(tree.text("steamapps"));
  ::testing::internal::CaptureStderr();
  const auto found = import_scan(with_one_good, {}, system);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), fmt::format("{}\n", fmt::join(root_errors, "\n")));
  ASSERT_TRUE(found) << found.error().detailed();
  EXPECT_EQ(*found, (std::vector<StandaloneGame>{{"Sim", tree.path("steamapps/Sim/Sim.exe")}}));
}

TEST(StandaloneWalk, AFolderThatCannotBeListedIsPassedOver) {
  StandaloneTree tree;
  // Only the Games/Game folder refuses listing; the walk prints one line for it and carries on
  // with its siblings.
  const WalkSystem system = failing_system({tree.path("Games/Game")});
  ::testing::internal::CaptureStderr();
  const auto games = import_scan({tree.text("Games")}, {}, system);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            fmt::format("Could not read standalone subdirectory {}: {}\n", tree.text("Games/Game"),
                        os_error_text(std::make_error_code(std::errc::permission_denied))));
  ASSERT_TRUE(games) << games.error().detailed();
  std::vector<GameRow> expected = kGamesOfTheTree;
  // Game's own folder was never listed, so its row drops out while every other game is still
  // found.
  std::erase_if(expected, [](const GameRow& row) { return row.name == "Game"; });
  EXPECT_EQ(rows_of(tree, *games), expected_rows(expected));
}

TEST(StandaloneImportScan, SelectedExecutablesReplaceOrAddTheirGame) {
  StandaloneTree tree;
  const std::vector<std::string> selected = {
      "  " + tree.text("Games/Death Stranding 2/DS2.exe") + "\t",          // adds a game
      tree.text("Games/Game/other.exe"),                                   // replaces Game.exe
      tree.text("Games/Unreal/Binaries/Win64/Unreal-Win64-Shipping.exe"),  // past the wrappers
      tree.text("Games/Unreal/UnityCrashHandler64.exe"),                   // the later one wins
  };
  ::testing::internal::CaptureStderr();
  const auto games = import_scan({tree.text("Games")}, selected);
  // Nothing is printed, so all four selections are accepted. Of the two Unreal selections, the
  // later one wins.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(games) << games.error().detailed();
  // Index 3 is Game and index 7 is Unreal. The added game goes in at index 2, between "beta" and
  // "Deep", keeping the case-ignoring name order.
  std::vector<GameRow> expected = kGamesOfTheTree;
  expected[3].executable = "Games/Game/other.exe";
  expected[7].executable = "Games/Unreal/UnityCrashHandler64.exe";
  expected.insert(expected.begin() + 2, {"Death Stranding 2", "Games/Death Stranding 2/DS2.exe"});
  EXPECT_EQ(rows_of(tree, *games), expected_rows(expected));
}

TEST(StandaloneImportScan, UnusableSelectionsArePrintedAndIgnored) {
  StandaloneTree tree;
  std::vector<std::string> rejected = {
      tree.text("Outside/Escape/Escape.exe"),      // outside every folder scanned
      tree.text("Games/Missing/Missing.exe"),      // no such file
      tree.text("Games/Unreal/GameLauncher.exe"),  // a launcher, not the game
      tree.text("Games/Alpha/readme.txt"),         // no program
      tree.text("Games/Deep"),                     // a folder
      tree.text("Games/Alpha/unins000.exe"),
      "",
      // The system would see an existing game before the NUL.
      tree.text("Games/Alpha/Alpha.exe") + std::string("\0/x.exe", 7),
  };
  // Where links can be made, a selection through a link leading out of the scanned folders is
  // rejected too.
  if (tree.links_made()) rejected.push_back(tree.text("Games/Portal.exe"));  // leads outside
  std::vector<std::string> selected;
  std::string expected_lines;
  for (const std::string& text : rejected) {
    // Each selection is padded with blanks, and the printed line shows the text trimmed. The empty
    // entry prints the prefix with nothing after it.
    selected.push_back(" " + text + " ");
    expected_lines += fmt::format("Selected standalone executable is unavailable: {}\n", text);
  }
  ::testing::internal::CaptureStderr();
  const auto games = import_scan({tree.text("Games")}, selected);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected_lines);
  ASSERT_TRUE(games) << games.error().detailed();
  // Rejected selections leave the result exactly as a scan with no selections.
  EXPECT_EQ(rows_of(tree, *games), expected_rows(kGamesOfTheTree));
}

}  // namespace
}  // namespace kelpo

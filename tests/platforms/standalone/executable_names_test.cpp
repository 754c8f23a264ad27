// The standalone scanner's naming rules: name normalising, the executable and
// folder filters, the guessed game folder and the matching folder above an
// executable. Pure functions, so plain tables of paths.
#include "platforms/standalone/executable_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "native_path.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

using testing::p;

TEST(NormalizeName, KeepsUnicodeLettersAndDigitsLowerCased) {
  struct Case {
    std::string text;
    std::string normalized;
  };
  const Case cases[] = {
      {"Death Stranding 2", "deathstranding2"},
      {"star_raider", "starraider"},
      {"Game-Win64-Shipping", "gamewin64shipping"},
      {"vc_redist.x64", "vcredistx64"},
      {"___", ""},
      {"", ""},
      // Letters of other scripts are letters; the symbols beside them are not.
      {"Ōkami HD™", "ōkamihd"},
      {"ΟΔΥΣΣΕΙΑ", "οδυσσεια"},  // each capital sigma alone: no final form
      {"Straße", "straße"},
      {"İstanbul", "i\u0307stanbul"},  // the full mapping: one letter becomes two
      {"Ⅻ ½ ٣", "ⅻ½٣"},                // letter, other and decimal numbers
      {"東方 Project", "東方project"},
      {"Bad\xff" "Byte", "badbyte"},  // not UTF-8: dropped with the rest
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_name(c.text), c.normalized) << c.text;
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  C:\\Games  ", "C:\\Games"},
      {"\t\r\n/g\n", "/g"},
      {"\u00a0\u3000/g\u2003\u0085", "/g"},  // no-break, ideographic, em space, next line
      {"/My Games", "/My Games"},
      {"\u200b/g", "\u200b/g"},  // a zero-width space is no white space
      {"   ", ""},
      {"\xff /g \xff", "\xff /g \xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;

  const std::vector<std::string> folders = {" /a ", "", "\u3000", "/b", "\t/c d\t"};
  EXPECT_EQ(trim_scan_directories(folders), (std::vector<std::string_view>{"/a", "/b", "/c d"}));
}

TEST(CandidateExecutable, ExeExtensionAndNoExcludedWordAtEitherEnd) {
  struct Case {
    std::string name;
    bool candidate;
  };
  const Case cases[] = {
      {"Game.exe", true},
      {"GAME.EXE", true},
      {"game.eXe", true},
      {"UnityCrashHandler64.exe", true},  // the word stands in the middle
      {"Reinstallation.exe", true},
      {"Installation Guide.exe", false},  // begins with "install"
      {"game.exe.bak", false},
      {"game.exe ", false},
      {"game.exee", false},
      {"game.ex", false},
      {"game", false},
      {".exe", false},  // a leading full stop is no extension
      {"___.exe", false},
      {"unins000.exe", false},
      {"GameLauncher.exe", false},
      {"vc_redist.x64.exe", false},
      {"Setup-en.exe", false},
      {"setup.exe", false},
      {"Updater.exe", false},
      {"GameUpdate.exe", false},
      {"CrashReporter.exe", false},
      {"crashpad_handler.exe", false},
      {"DXSETUP.exe", false},
      {"Helper.exe", false},
      {"Redistributable Package.exe", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_candidate_executable(p("/Games/Game") / c.name), c.candidate) << c.name;
  }
}

TEST(SkippedDirectory, DotFoldersAndSteamLibraries) {
  struct Case {
    std::string name;
    bool skipped;
  };
  const Case cases[] = {
      {".git", true},         {".hidden game", true}, {"steamapps", true}, {"SteamApps", true},
      {"COMPATDATA", true},   {"steamapps2", false},  {"My steamapps", false},
      {"Games", false},       {"a.b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_skipped_directory(p("/lib") / c.name), c.skipped) << c.name;
  }
  EXPECT_FALSE(is_skipped_directory(p("/lib/")));  // no name of its own
}

TEST(GuessGameFolder, ClimbsPastProgramSubfolders) {
  struct Case {
    std::string executable;
    std::optional<GameFolder> guess;
  };
  const Case cases[] = {
      {"/G/Game/Binaries/Win64/Game-Win64-Shipping.exe", GameFolder{p("/G/Game"), "Game"}},
      {"/G/Tools/x64/tool.exe", GameFolder{p("/G/Tools"), "Tools"}},
      {"/G/Old Game/bin/retail/run.exe", GameFolder{p("/G/Old Game"), "Old Game"}},
      {"/G/Death Stranding 2/DS2.exe", GameFolder{p("/G/Death Stranding 2"), "Death Stranding 2"}},
      {"/G/Game/tools/x.exe", GameFolder{p("/G/Game/tools"), "tools"}},
      {"/G/BIN_64/x.exe", GameFolder{p("/G"), "G"}},  // compared in normalised form
      // A drive root has no name of its own: the game takes the stem.
      {"/game.exe", GameFolder{p("/"), "game"}},
      {"/bin/x64/game.exe", GameFolder{p("/"), "game"}},
      // A relative path stops climbing at its first folder.
      {"bin/game.exe", GameFolder{p("bin"), "bin"}},
      {"game.exe", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guess_game_folder(p(c.executable)), c.guess) << c.executable;
  }
}

TEST(FindMatchingAncestor, NearestMatchingFolderUpToTheRootOnly) {
  struct Case {
    std::string root;
    std::string executable;
    std::optional<GameFolder> match;
  };
  const Case cases[] = {
      {"/G", "/G/Alpha/Alpha.exe", GameFolder{p("/G/Alpha"), "Alpha"}},
      {"/G", "/G/Star Raider/star_raider.exe", GameFolder{p("/G/Star Raider"), "Star Raider"}},
      {"/G", "/G/Death Stranding 2/DS2.exe", std::nullopt},
      {"/G", "/G/Game/Binaries/Win64/Game.exe", GameFolder{p("/G/Game"), "Game"}},
      {"/G", "/G/Game/Binaries/Win64/Game-Win64-Shipping.exe", std::nullopt},
      // The nearest of two matching folders.
      {"/G", "/G/Game/Game/Game.exe", GameFolder{p("/G/Game/Game"), "Game"}},
      // The root itself may be the game folder; folders above it never are.
      {"/G/Alpha", "/G/Alpha/Alpha.exe", GameFolder{p("/G/Alpha"), "Alpha"}},
      {"/G/Alpha/", "/G/Alpha/Alpha.exe", GameFolder{p("/G/Alpha"), "Alpha"}},
      {"/G/Alpha/x", "/G/Alpha/x/Alpha.exe", std::nullopt},
      {"/G/Alpha/x/", "/G/Alpha/x/Alpha.exe", std::nullopt},
      {"/G/Alpha/./x", "/G/Alpha/./x/Alpha.exe", std::nullopt},
      {"/", "/Alpha/Alpha.exe", GameFolder{p("/Alpha"), "Alpha"}},
  };
  for (const Case& c : cases) {
    const fs::path executable = p(c.executable);
    EXPECT_EQ(find_matching_ancestor(p(c.root), executable, *normalized_stem(executable)), c.match)
        << c.root << " " << c.executable;
  }
}

TEST(NormalizedStem, SplitsAtTheLastFullStop) {
  EXPECT_EQ(normalized_stem(p("/g/My.Game.v2.exe")), "mygamev2");
  EXPECT_EQ(normalized_stem(p("/g/.exe")), "exe");
  EXPECT_EQ(normalized_stem(p("/g/..")), "");
  EXPECT_EQ(normalized_stem(p("/g/")), std::nullopt);
}

}  // namespace
}  // namespace kelpo

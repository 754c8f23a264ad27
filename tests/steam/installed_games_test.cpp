/*
 * Checks find_installed_steam_games against Steam folders built on disk in a fresh temporary
 * directory. Helpers write app manifests and library-folder files in Steam's quoted key-value
 * text. describe renders the result as "name=id " pairs, so one string comparison covers both
 * content and order. The table test builds each layout, points SteamSettings.location at the Steam
 * folder and compares. The second test leaves location unset and relies on the Steam folder under
 * PROGRAMFILES(X86).
 */
#include "steam/installed_games.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/text.h"
#include "test_support.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// Minimal manifest with appid, Universe and name, where the doubled braces are literal braces for
// fmt. Both values go in unescaped, so a case that wants a quote in the name passes it already
// escaped, and the file then holds Say \"Hi\".
std::string manifest(std::string_view app_id, std::string_view name) {
  return fmt::format("\"AppState\"\n{{\n\t\"appid\"\t\t\"{}\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"{}\"\n}}\n",
                     app_id, name);
}

// Steam's current layout: one block per library with its path.
std::string library_file(const std::vector<fs::path>& libraries) {
  std::string text = "\"libraryfolders\"\n{\n";
  // Each path is escaped for the quoted-string format: a backslash or quote gets a backslash
  // before it, so the folder Lib\B is written as Lib\\B. Blocks are keyed by their index, and
  // every block lists app 440 under apps, yet the expected results only hold games that have
  // manifests.
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    std::string escaped;
    for (char c : path_text(libraries[i])) {
      if (c == '\\' || c == '"') escaped += '\\';
      escaped += c;
    }
    text += fmt::format("\t\"{}\"\n\t{{\n\t\t\"path\"\t\t\"{}\"\n\t\t\"label\"\t\t\"\"\n"
                        "\t\t\"apps\"\n\t\t{{\n\t\t\t\"440\"\t\t\"1\"\n\t\t}}\n\t}}\n",
                        i, escaped);
  }
  return text + "}\n";
}

// An empty list gives an empty string; the trailing space after every pair is part of what the
// expected strings match.
std::string describe(const std::vector<SteamGame>& games) {
  std::string text;
  for (const auto& game : games) text += fmt::format("{}={} ", game.name, game.app_id);
  return text;
}

TEST(FindInstalledSteamGames, Table) {
  struct Case {
    const char* name;
    // Builds the Steam folder `steam` (and libraries beside it in `root`).
    std::function<void(const fs::path& root, const fs::path& steam)> build;
    std::string games;  // "name=id " in result order
  };
  const std::vector<Case> cases = {
      {"without a library file the Steam folder's own library",
       [](const fs::path&, const fs::path& steam) {
         // 440 is written first, yet Counter-Strike is expected first: results are sorted by name,
         // not by file order.
         write_file(steam / "steamapps" / "appmanifest_440.acf", manifest("440", "Team Fortress 2"));
         write_file(steam / "steamapps" / "appmanifest_10.acf", manifest("10", "Counter-Strike"));
       },
       "Counter-Strike=10 Team Fortress 2=440 "},
      {"a library file that is not UTF-8 lists nothing",
       [](const fs::path&, const fs::path& steam) {
         // The path value is a byte that is not valid UTF-8. The expected empty result shows that
         // an unreadable library file is not replaced by the Steam folder's own library, though
         // that folder has a manifest.
         write_file(steam / "steamapps" / "libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" \"\xFF\" } }");
         write_file(steam / "steamapps" / "appmanifest_440.acf", manifest("440", "Team Fortress 2"));
       },
       ""},
      {"libraries the file lists, each once; the Steam folder only when listed",
       [](const fs::path& root, const fs::path& steam) {
         // Only listed libraries count, so the Steam folder's own game is left out. LibA is listed
         // twice but gives From A once, and Missing does not exist yet does not stop the others
         // from being read.
         write_file(steam / "steamapps" / "appmanifest_1.acf", manifest("1", "Not listed"));
         write_file(root / "LibA" / "steamapps" / "appmanifest_2.acf", manifest("2", "From A"));
         write_file(root / "Lib\\B" / "steamapps" / "appmanifest_3.acf", manifest("3", "From B"));
         // The escaped backslash of the file names a folder with a backslash.
         write_file(steam / "steamapps" / "libraryfolders.vdf",
                    library_file({root / "LibA", root / "Lib\\B", root / "LibA", root / "Missing"}));
       },
       "From A=2 From B=3 "},
      {"the older library layout of numbered paths",
       [](const fs::path& root, const fs::path& steam) {
         // The old root key is LibraryFolders, with numbered keys holding paths directly; keys
         // such as TimeNextStatsReport and ContentStatsID sit beside them and are not taken for
         // libraries.
         write_file(root / "Old" / "steamapps" / "appmanifest_5.acf", manifest("5", "Old Library Game"));
         write_file(steam / "steamapps" / "libraryfolders.vdf",
                    fmt::format("\"LibraryFolders\"\n{{\n\t\"TimeNextStatsReport\"\t\t\"1\"\n"
                                "\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"{}\"\n}}\n",
                                path_text(root / "Old")));
       },
       "Old Library Game=5 "},
      {"app id forms",
       [](const fs::path&, const fs::path& steam) {
         // File names need not follow appmanifest_<id>.acf. A leading plus is accepted and
         // 4294967295 is the largest id kept. 4294967296, one past it, is dropped, as are a minus
         // sign, an empty id and trailing letters.
         const fs::path apps = steam / "steamapps";
         write_file(apps / "a.acf", manifest("+440", "Plus"));
         write_file(apps / "b.acf", manifest("-440", "Minus"));
         write_file(apps / "c.acf", manifest("4294967296", "Too big"));
         write_file(apps / "d.acf", manifest("4294967295", "Largest"));
         write_file(apps / "e.acf", manifest("", "Empty"));
         write_file(apps / "f.acf", manifest("12a", "Letters"));
       },
       "Largest=4294967295 Plus=440 "},
      {"manifests read by structure, not by column",
       [](const fs::path&, const fs::path& steam) {
         // Keys are found whatever the whitespace or key order, and an escaped quote in a name is
         // unescaped in the result. Dropped are a manifest without a name, one cut off inside a
         // string, the .ACF and .txt files, and a name holding a byte that is not valid UTF-8.
         const fs::path apps = steam / "steamapps";
         write_file(apps / "indented.acf", "\"AppState\"\n{\n\t\t\"appid\"  \"7\"\n  \"name\" \"Indented\"\n}\n");
         write_file(apps / "name_first.acf", "\"AppState\"\n{\n\t\"name\"\t\t\"Name First\"\n\t\"appid\"\t\t\"8\"\n}\n");
         write_file(apps / "escaped.acf", manifest("9", "Say \\\"Hi\\\""));
         write_file(apps / "no_name.acf", "\"AppState\"\n{\n\t\"appid\"\t\t\"11\"\n}\n");
         write_file(apps / "broken.acf", "\"AppState\"\n{\n\t\"appid\"\t\t\"12\"\n\t\"name\"\t\t\"Broken");
         write_file(apps / "upper.ACF", manifest("13", "Upper Extension"));
         write_file(apps / "other.txt", manifest("14", "Text File"));
         write_file(apps / "latin1.acf", manifest("15", "Caf\xE9"));
       },
       "Indented=7 Name First=8 Say \"Hi\"=9 "},
      {"sorted byte by byte, equal names in library order",
       [](const fs::path& root, const fs::path& steam) {
         // Byte order puts capitals before lowercase (Zelda before apple) and a prefix before its
         // extension (Alph before Alpha). The two Same games keep library order: L1's id 3 comes
         // before L2's id 5.
         write_file(root / "L1" / "steamapps" / "appmanifest_1.acf", manifest("1", "apple"));
         write_file(root / "L1" / "steamapps" / "appmanifest_2.acf", manifest("2", "Zelda"));
         write_file(root / "L1" / "steamapps" / "appmanifest_3.acf", manifest("3", "Same"));
         write_file(root / "L2" / "steamapps" / "appmanifest_4.acf", manifest("4", "Alpha"));
         write_file(root / "L2" / "steamapps" / "appmanifest_5.acf", manifest("5", "Same"));
         write_file(root / "L2" / "steamapps" / "appmanifest_6.acf", manifest("6", "Alph"));
         write_file(steam / "steamapps" / "libraryfolders.vdf", library_file({root / "L1", root / "L2"}));
       },
       "Alph=6 Alpha=4 Same=3 Same=5 Zelda=2 apple=1 "},
  };
  // Every case gets its own TempDir, and the Steam folder is always temp/Steam, whatever build
  // writes beside it.
  for (const Case& c : cases) {
    TempDir temp;
    c.build(temp.path(), temp / "Steam");
    SteamSettings settings;
    settings.location = path_text(temp / "Steam");
    // The case name is streamed so a failure says which row broke.
    EXPECT_EQ(describe(find_installed_steam_games(settings)), c.games) << c.name;
  }
}

TEST(FindInstalledSteamGames, NoSteamFolderGivesNothing) {
  // With no location and PROGRAMFILES(X86) given no value, there is no folder to search, so the
  // result is empty.
  ScopedEnv no_program_files("PROGRAMFILES(X86)", std::nullopt);
  EXPECT_TRUE(find_installed_steam_games(SteamSettings{}).empty());

  TempDir temp;
  write_file(temp / "Steam" / "steamapps" / "appmanifest_1.acf", manifest("1", "Default Folder Game"));
  // Now PROGRAMFILES(X86) names the temp directory. Its Steam subfolder has no library file, so
  // that folder's own library is read.
  ScopedEnv program_files("PROGRAMFILES(X86)", path_text(temp.path()));
  EXPECT_EQ(describe(find_installed_steam_games(SteamSettings{})), "Default Folder Game=1 ");
}

}  // namespace
}  // namespace kelpo

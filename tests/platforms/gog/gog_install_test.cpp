// The conversion of a GOG Galaxy game into a shortcut: quoting, the icon
// probe and the fixed texts.
#include "platforms/gog/gog_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/text.h"
#include "test_support.h"
#include "imported_shortcut.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Builds the expected record with the three fixed GOG tags. The app id is taken as given rather
// than derived, so each case below writes it out for its POSIX texts.
ShortcutRecord gog_record(std::uint32_t app_id, std::string name, std::string exe,
                          std::string start_dir, std::string icon, std::string launch_options) {
  return testing::imported_shortcut(app_id, std::move(name), std::move(exe), std::move(start_dir),
                                    std::move(icon), std::move(launch_options),
                                    {"Gog", "Ready TO Play", "Installed"});
}

// A path text written with "/" in the system's own form.
std::string native(std::string text) {
#ifdef _WIN32
  // Only on Windows is each "/" turned into "\", so "/g/Witcher/bin" becomes "\g\Witcher\bin";
  // elsewhere the text comes back unchanged.
  std::ranges::replace(text, '/', '\\');
#endif
  return text;
}

TEST(GogShortcut, QuotesBlankPathsAndPassesArgumentsAsTheyAre) {
  struct Case {
    const char* name;
    GogInstall install;  // paths with "/", given in the system's form
    ShortcutRecord expected;  // likewise; its app id is the one of the POSIX texts
  };
  // Every expected icon is empty because none of these folders exists on disk, so the icon probe
  // finds nothing. The first two cases give the same record: "bin/witcher3.exe" joined onto
  // "/g/Witcher" is the absolute path of the first case. In the third case the arguments, inner
  // quotes included, pass through untouched; only the program and start folder are quoted.
  const Case cases[] = {
      {"no blanks: bare",
       {"The Witcher 3", "/g/Witcher", "/g/Witcher/bin/witcher3.exe", "/g/Witcher/bin", "1207664643",
        ""},
       gog_record(0x86bbe2d5, "The Witcher 3", "/g/Witcher/bin/witcher3.exe", "/g/Witcher/bin", "",
                  "")},
      {"relative program path is joined onto the game folder",
       {"The Witcher 3", "/g/Witcher", "bin/witcher3.exe", "/g/Witcher/bin", "1207664643", ""},
       gog_record(0x86bbe2d5, "The Witcher 3", "/g/Witcher/bin/witcher3.exe", "/g/Witcher/bin", "",
                  "")},
      {"blank in a folder: program and start folder quoted, app id over the quotes",
       {"My Game", "/g/My Game", "/g/My Game/bin/game.exe", "/g/My Game/bin", "42",
        "-skip intro \"x y\""},
       gog_record(0xc0b29fec, "My Game", "\"/g/My Game/bin/game.exe\"", "\"/g/My Game/bin\"", "",
                  "-skip intro \"x y\"")},
      {"start folder quoted on its own",
       {"The Witcher 3", "/g/Witcher", "/g/Witcher/bin/witcher3.exe", "/g/Witcher/save games",
        "1207664643", ""},
       gog_record(0x86bbe2d5, "The Witcher 3", "/g/Witcher/bin/witcher3.exe",
                  "\"/g/Witcher/save games\"", "", "")},
  };
  for (const Case& c : cases) {
    GogInstall install = c.install;
    // Only the three path fields are put in native form. The name, game id and arguments stay as
    // written, so the relative program path is joined onto a native game folder.
    for (std::string* text : {&install.game_folder, &install.exe_path, &install.working_dir}) {
      *text = native(*text);
    }
    // The expected texts are converted the same way; surrounding quotes survive because only '/'
    // is replaced.
    ShortcutRecord expected = c.expected;
    expected.exe = native(expected.exe);
    expected.start_dir = native(expected.start_dir);
#ifdef _WIN32
    // On Windows the backslash texts differ from the POSIX ones the literal app id was written
    // for, so the id is recomputed over the native program text (quotes included) and the name.
    expected.app_id = testing::independent_app_id(expected.exe, expected.app_name);
#endif
    // to_shortcut is called on an rvalue, which is why each case works on its own copy of the
    // install.
    EXPECT_EQ(std::move(install).to_shortcut(), expected) << c.name;
  }
}

TEST(GogShortcut, QuotingRule) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A text is wrapped in double quotes only when it holds a space; a tab does not count. A text
  // that already starts with a quote is left alone, a quote elsewhere does not stop the wrapping,
  // and an empty text stays empty.
  const Case cases[] = {
      {"C:\\My Game\\a.exe", "\"C:\\My Game\\a.exe\""},
      {"C:\\Game\\a.exe", "C:\\Game\\a.exe"},
      {"", ""},
      {"\"C:\\My Game\\a.exe", "\"C:\\My Game\\a.exe"},
      {"C:\\My \"Game\\a.exe", "\"C:\\My \"Game\\a.exe\""},
      {"C:\\Tab\tGame", "C:\\Tab\tGame"},
      {" ", "\" \""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_if_blank(c.text), c.expected) << c.text;
}

TEST(GogShortcut, IconIsTheGalaxyIconBesideTheGameWhenSomethingIsThere) {
  TempDir temp;
  const fs::path folder = temp / "Game";
  fs::create_directories(folder);
  write_file(folder / "goggame-1.ico", "icon");
  // A folder named like the icon file, for the case that expects any existing entry to count.
  fs::create_directories(folder / "goggame-2.ico");
  // The link keeps its own name, so the expected icon for id "3" is the link's path, not its
  // target's.
  fs::create_symlink(folder / "goggame-1.ico", folder / "goggame-3.ico");
  fs::create_symlink(folder / "missing.ico", folder / "goggame-4.ico");
  write_file(folder / "goggame-5.png", "not an icon");
  // A folder literally named "goggame-..": for the id "../x", the name "goggame-" + "../x" +
  // ".ico" would reach "goggame-../x.ico" inside it, so a real file sits where a path-joined id
  // would land.
  fs::create_directories(folder / "goggame-..");
  write_file(folder / "goggame-.." / "x.ico", "outside");

  struct Case {
    const char* game_id;
    bool has_icon;
  };
  const Case cases[] = {
      {"1", true},   // a file
      {"2", true},   // a folder of that name counts as existing
      {"3", true},   // a link to a file
      {"4", false},  // a dangling link
      {"5", false},  // only the .ico name is tried
      {"6", false},  // nothing there
      {"../x", false},  // a game id never leads out of the folder
  };
  for (const Case& c : cases) {
    // The program path is absolute, so the game folder passed here matters only to the icon probe.
    GogInstall install{"Game", path_text(folder), "/g/a.exe", "/g", c.game_id, ""};
    const ShortcutRecord record = std::move(install).to_shortcut();
    // The expected icon is the game folder joined with "goggame-<id>.ico", e.g.
    // ".../Game/goggame-1.ico" for id "1", or empty when no icon is expected.
    const std::string expected =
        c.has_icon ? path_text(folder / ("goggame-" + std::string(c.game_id) + ".ico")) : "";
    EXPECT_EQ(record.icon, expected) << c.game_id;
    // The tags stay the same whether or not an icon was found.
    EXPECT_EQ(record.tags, (std::vector<std::string>{"Gog", "Ready TO Play", "Installed"}));
  }
}

}  // namespace
}  // namespace kelpo

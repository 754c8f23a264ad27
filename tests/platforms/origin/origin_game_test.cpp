#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "imported_shortcut.h"
#include "platforms/origin/origin_game.h"

namespace kelpo {
namespace {

const std::vector<std::string> kOriginTags = {"Origin/EA Desktop", "Ready TO Play", "Installed"};

TEST(OriginGameToShortcut, GivesTheExactShortcutForEachLauncher) {
  struct Case {
    const char* label;
    OriginGame game;
    ShortcutRecord expected;
  };
  const ShortcutRecord ea = testing::imported_shortcut(
      2849623890u, "Battlefield 1",
      "\"C:\\Program Files\\Electronic Arts\\EA Desktop\\EA Desktop\\EADesktop.exe\"", "", "",
      "\"link2ea://launchgame/Origin.OFR.50.0001%3a\"", kOriginTags);
  const ShortcutRecord origin = testing::imported_shortcut(
      3574403213u, "Mass Effect",
      "\"/opt/Origin/Origin.exe\"",  // quoted although it has no blank
      "", "",
      "\"origin2://game/launch?offerIds=OFB-EAST:109552316&autoDownload=1&authCode=&cmdParams=\"",
      kOriginTags);

  const std::vector<Case> cases = {
      {"EA Desktop; the id goes in verbatim, escapes and all",
       {"Origin.OFR.50.0001%3a", "Battlefield 1",
        "C:\\Program Files\\Electronic Arts\\EA Desktop\\EA Desktop\\EADesktop.exe"},
       ea},
      {"Origin keeps the address's empty parameters",
       {"OFB-EAST:109552316", "Mass Effect", "/opt/Origin/Origin.exe"},
       origin},
  };
  for (const Case& c : cases) {
    OriginGame game = c.game;
    EXPECT_EQ(std::move(game).to_shortcut(), c.expected) << c.label;
  }
}

TEST(OriginGameToShortcut, ChoosesTheAddressByTheLaunchersFileNameOnly) {
  const std::string link2ea = "\"link2ea://launchgame/71234\"";
  const std::string origin2 =
      "\"origin2://game/launch?offerIds=71234&autoDownload=1&authCode=&cmdParams=\"";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Program Files\\Electronic Arts\\EA Desktop\\EA Desktop\\EADesktop.exe", link2ea},
      {"/opt/ea/eadesktop.EXE", link2ea},
      {"/opt/ea/My-EaDeskTop-Launcher.exe", link2ea},
      {"C:EADesktop.exe", link2ea},
      {"EADESKTOP", link2ea},
      {"C:\\Program Files\\Origin\\Origin.exe", origin2},
      // Folders named after EA Desktop do not make Origin count as EA Desktop,
      // whichever slash separates them.
      {"C:\\Program Files\\EADesktop\\Origin.exe", origin2},
      {"/opt/EADesktop/Origin.exe", origin2},
      {"C:/EADesktop/Origin.exe", origin2},
      // The final component, not what follows the last separator: trailing
      // separators and "." are passed over, a final ".." leaves no name.
      {"C:\\EA\\EADesktop\\", link2ea},
      {"/opt/ea/EADesktop.exe/.", link2ea},
      {"C:\\Origin\\EADesktop.exe\\..", origin2},
      {"C:\\EADesktop\\..\\", origin2},
      {"C:\\", origin2},
      {"C:", origin2},
      {".", origin2},
      {"", origin2},
#ifndef _WIN32  // Windows file names are UTF-16 (see the unpaired surrogate below)
      {"/opt/ea/EADesktop\xff.exe", origin2},  // a name without a Unicode form
#endif
      {"/opt/ea/EADES\xe2\x84\xaaTOP.exe", origin2},  // Kelvin sign, not the letter K
      {"/opt/ea/\xc3\x89" "ADesktop.exe", origin2},   // only ASCII letters are lowered
  };
  for (const auto& [launcher, expected] : cases) {
    const ShortcutRecord record = OriginGame{"71234", "Game", path_from_text(launcher)}.to_shortcut();
    EXPECT_EQ(record.launch_options, expected) << launcher;
    EXPECT_EQ(record.start_dir, "") << launcher;
    EXPECT_EQ(record.icon, "") << launcher;
    EXPECT_EQ(record.tags, kOriginTags) << launcher;
  }
#ifdef _WIN32
  // A name without a Unicode form: an unpaired surrogate.
  const std::filesystem::path unpaired(L"C:\\ea\\EADesktop\xD800.exe");
  EXPECT_EQ(OriginGame({"71234", "Game", unpaired}).to_shortcut().launch_options, origin2);
#endif
}

TEST(OriginGameToShortcut, AnEmptyIdStillGivesAnAddress) {
  const ShortcutRecord record = OriginGame{"", "Game", "/opt/EADesktop.exe"}.to_shortcut();
  EXPECT_EQ(record.launch_options, "\"link2ea://launchgame/\"");
}

}  // namespace
}  // namespace kelpo

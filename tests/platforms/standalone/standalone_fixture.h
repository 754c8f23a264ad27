// One folder tree in a temp folder that shows every rule of the standalone
// scans: matched and unmatched executables, wrapper folders, the depth and
// tie rules, filtered names, skipped folders, links and the depth limit.
//
//   Games/                       the main scan root
//     Alpha/Alpha.exe            game Alpha (also unins000.exe, Alpha.exe.bak, readme.txt)
//     beta/BETA.EXE              game beta (extension in capitals)
//     Gamma/gamma.exe            game Gamma
//     Star Raider/star_raider.exe
//     Death Stranding 2/DS2.exe  no match: a candidate
//     Game/Game.exe              beats Game/tools/Game.exe (nearer)
//     Game/other.exe             a candidate of the folder Game
//     Tie/B/tie.exe, Tie/a/tie.exe   equal depth: the smaller lower-cased path wins (a)
//     Unreal/Binaries/Win64/Unreal.exe                 game Unreal, two folders down
//     Unreal/Binaries/Win64/Unreal-Win64-Shipping.exe  candidate of the folder Unreal
//     Unreal/UnityCrashHandler64.exe                   candidate of the folder Unreal
//     Unreal/GameLauncher.exe                          filtered out
//     Deep/1/…/7/Deep.exe        eight folders below the root: found
//     Deeper/1/…/8/Deeper.exe    nine folders below: not entered
//     Lib/SteamApps/Lib.exe, Proton/compatdata/Proton.exe, .hidden/Hidden/Hidden.exe: skipped
//     Escape -> ../Outside/Escape         a folder link: not entered
//     Portal.exe -> ../Outside/Escape/Escape.exe   a file link: ignored
//   Outside/Escape/Escape.exe    outside every root
//   steamapps/Sim/Sim.exe        a root may itself be named steamapps
//   More/Omega/Omega.exe         a second root
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "core/text.h"
#include "test_support.h"

namespace kelpo::testing {

class StandaloneTree {
 public:
  StandaloneTree() {
    for (const char* file :
         {"Games/Alpha/Alpha.exe", "Games/Alpha/unins000.exe", "Games/Alpha/Alpha.exe.bak",
          "Games/Alpha/readme.txt", "Games/beta/BETA.EXE", "Games/Gamma/gamma.exe",
          "Games/Star Raider/star_raider.exe", "Games/Death Stranding 2/DS2.exe",
          "Games/Game/Game.exe", "Games/Game/tools/Game.exe", "Games/Game/other.exe",
          "Games/Tie/B/tie.exe", "Games/Tie/a/tie.exe", "Games/Unreal/Binaries/Win64/Unreal.exe",
          "Games/Unreal/Binaries/Win64/Unreal-Win64-Shipping.exe",
          "Games/Unreal/UnityCrashHandler64.exe", "Games/Unreal/GameLauncher.exe",
          "Games/Deep/1/2/3/4/5/6/7/Deep.exe", "Games/Deeper/1/2/3/4/5/6/7/8/Deeper.exe",
          "Games/Lib/SteamApps/Lib.exe", "Games/Proton/compatdata/Proton.exe",
          "Games/.hidden/Hidden/Hidden.exe", "Outside/Escape/Escape.exe", "steamapps/Sim/Sim.exe",
          "More/Omega/Omega.exe"}) {
      write_file(path(file), "MZ");
    }
    std::error_code folder_link, file_link;
    std::filesystem::create_directory_symlink(path("Outside/Escape"), path("Games/Escape"),
                                              folder_link);
    std::filesystem::create_symlink(path("Outside/Escape/Escape.exe"), path("Games/Portal.exe"),
                                    file_link);
    // Windows lets only some accounts make links; those tests then skip.
    links_made_ = !folder_link && !file_link;
  }

  // A path below the tree from '/'-separated parts.
  std::filesystem::path path(std::string_view relative) const {
    return dir_.path() / std::filesystem::path(std::string(relative)).make_preferred();
  }
  // The text of that path, as settings hold it.
  std::string text(std::string_view relative) const { return path_text(path(relative)); }

  const std::filesystem::path& root() const { return dir_.path(); }
  bool links_made() const { return links_made_; }

 private:
  TempDir dir_;
  bool links_made_ = false;
};

}  // namespace kelpo::testing

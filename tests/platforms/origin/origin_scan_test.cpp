/*
 * Tests how the Origin platform finds its launcher and turns the game folders under LocalContent
 * into shortcuts. OriginFixture points PROGRAMDATA, PROGRAMFILES and PROGRAMFILES(X86) at a temp
 * folder and backs the registry with a file there. Through it, find_origin_launcher,
 * scan_origin_games and OriginPlatform::get_shortcuts see only fake machine state. Expected
 * shortcuts are built separately by origin_shortcut, and a full scan is also checked to write
 * nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platforms/origin/origin_scan.h"
#include "platforms/origin/platform.h"
#include "test_support.h"
#include "tree_snapshot.h"
#include "imported_shortcut.h"
#include "registry_file.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// The cases show the program is what remains after dropping the first byte and the last six (a
// quote, a blank and "%1" in quotes). The first byte goes even when it is not a quote: seven bytes
// give an empty program, and six or fewer give none. A cut that would land inside a multi-byte
// UTF-8 character gives none instead of a split string.
TEST(LauncherFromCommand, CutsTheQuotesAndThePercentOneArgument) {
  struct Case {
    std::string command;
    std::optional<std::string> program;
  };
  const std::vector<Case> cases = {
      {"\"C:\\Program Files\\Electronic Arts\\EA Desktop\\EA Desktop\\EADesktop.exe\" \"%1\"",
       "C:\\Program Files\\Electronic Arts\\EA Desktop\\EA Desktop\\EADesktop.exe"},
      {"\"/opt/ea/EADesktop.exe\" \"%1\"", "/opt/ea/EADesktop.exe"},
      {"\"x\" \"%1\"", "x"},
      {"x\" \"%1\"", ""},  // seven bytes: an empty program
      {"\" \"%1\"", std::nullopt},  // six bytes
      {"", std::nullopt},
      {"\xc3\xa9/EA.exe\" \"%1\"", std::nullopt},  // the first cut would split "é"
      {"\"/opt/EA.ex\xc3\xa9 \"%1\"", std::nullopt},  // so would the last
      {"\"/opt/\xc3\xa9/EA.exe\" \"%1\"", "/opt/\xc3\xa9/EA.exe"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> program = launcher_from_command(c.command);
    ASSERT_EQ(program.has_value(), c.program.has_value()) << c.command;
    if (program) {
      EXPECT_EQ(*program, *c.program) << c.command;
    }
  }
}

// Builds the record a scan must produce: the launcher in quotes as the program, an app id from
// independent_app_id over that quoted program and the name, an empty start folder and icon, the
// address in quotes and the three fixed tags.
ShortcutRecord origin_shortcut(const std::string& name, const fs::path& launcher,
                               const std::string& address) {
  const std::string exe = "\"" + launcher.string() + "\"";
  return testing::imported_shortcut(testing::independent_app_id(exe, name), name, exe, "", "",
                                    "\"" + address + "\"",
                                    {"Origin/EA Desktop", "Ready TO Play", "Installed"});
}

// A machine's folders in a temp folder: ProgramData, both Program Files
// folders and the registry keys, with every variable the scan reads set to
// them (or unset) for the fixture's lifetime.
struct OriginFixture {
  // Members are built in declaration order, so dir exists before the paths and variables derived
  // from it. On destruction the variables are restored and the registry released before the temp
  // folder goes.
  TempDir dir;
  fs::path program_data = dir / "ProgramData";
  fs::path program_files = dir / "Program Files";
  fs::path program_files_x86 = dir / "Program Files (x86)";
  ScopedEnv program_data_env{"PROGRAMDATA", program_data.string()};
  ScopedEnv program_files_env{"PROGRAMFILES", program_files.string()};
  ScopedEnv program_files_x86_env{"PROGRAMFILES(X86)", program_files_x86.string()};
  testing::ScopedRegistry registry{dir / "registry.reg"};

  // The folder whose sub-folders the scan reads as games, one per folder.
  fs::path local_content() const { return program_data / "Origin" / "LocalContent"; }
  static fs::path ea_desktop(const fs::path& base) {
    return base / "Electronic Arts" / "EA Desktop" / "EA Desktop" / "EADesktop.exe";
  }
  static fs::path origin(const fs::path& base) { return base / "Origin" / "Origin.exe"; }

  // Writes a small file at the program path, creating its folders; the launcher search below
  // depends on such files being present.
  static void install(const fs::path& program) { write_file(program, "MZ"); }
  // The folder name becomes the game's name; the manifest sits directly inside it.
  void game(const std::string& folder, const std::string& manifest) {
    write_file(local_content() / folder / "1234.mfst", manifest);
  }
  // The "eadm" address handler's command.
  void register_command(const std::string& command) {
    // Sets the key's default (unnamed) value, which is where the registered command is read from.
    registry.set(testing::RegistryFile()
                     .key("eadm\\shell\\open\\command", "HKEY_CLASSES_ROOT")
                     .value("", command));
  }
};

// The cases order the search: the program named by the eadm command first, then EA Desktop before
// Origin whichever Program Files folder each is in, then PROGRAMFILES before PROGRAMFILES(X86) for
// Origin. A registered program that does not exist, or an unusable command, falls through to the
// folders. With both variables unset nothing is found, even though programs are installed.
TEST(FindOriginLauncher, TriesTheRegistryThenTheDefaultFoldersInOrder) {
  enum Program { kEaFiles, kEaFilesX86, kOriginFiles, kOriginFilesX86, kRegistered };
  struct Case {
    const char* label;
    // Only the first %s is replaced, with the registered program's path.
    std::optional<std::string> command;  // %s stands for the registered program
    std::vector<Program> installed;
    std::vector<const char*> unset;
    std::optional<Program> expected;
  };
  const std::vector<Case> cases = {
      {"the registered program comes first",
       "\"%s\" \"%1\"",
       {kRegistered, kEaFiles, kEaFilesX86, kOriginFiles, kOriginFilesX86},
       {},
       kRegistered},
      {"EA Desktop under PROGRAMFILES beats Origin under PROGRAMFILES(X86)",
       std::nullopt, {kEaFiles, kOriginFilesX86}, {}, kEaFiles},
      {"a registered program that is gone: EA Desktop under PROGRAMFILES(X86) beats Origin",
       "\"%s\" \"%1\"", {kEaFilesX86, kOriginFiles}, {}, kEaFilesX86},
      {"a command of six bytes names nothing", "\"%1\" x", {kOriginFiles, kOriginFilesX86}, {},
       kOriginFiles},
      {"a registered command that is not quoted names nothing", "%s %1",
       {kRegistered, kOriginFilesX86}, {}, kOriginFilesX86},
      {"an unset variable passes its rows over", std::nullopt,
       {kEaFiles, kOriginFiles, kOriginFilesX86}, {"PROGRAMFILES"}, kOriginFilesX86},
      {"nothing installed", "\"%s\" \"%1\"", {}, {}, std::nullopt},
      {"no variables and no registry", std::nullopt, {kEaFiles, kOriginFiles},
       {"PROGRAMFILES", "PROGRAMFILES(X86)"}, std::nullopt},
  };
  for (const Case& c : cases) {
    OriginFixture fixture;
    const std::map<Program, fs::path> paths = {
        {kEaFiles, OriginFixture::ea_desktop(fixture.program_files)},
        {kEaFilesX86, OriginFixture::ea_desktop(fixture.program_files_x86)},
        {kOriginFiles, OriginFixture::origin(fixture.program_files)},
        {kOriginFilesX86, OriginFixture::origin(fixture.program_files_x86)},
        {kRegistered, fixture.dir / "EA App" / "EADesktop.exe"},
    };
    // kRegistered lies outside both Program Files folders, so it can only be found through the
    // registry.
    for (Program program : c.installed) OriginFixture::install(paths.at(program));
    if (c.command) {
      std::string command = *c.command;
      if (auto at = command.find("%s"); at != std::string::npos) {
        command.replace(at, 2, paths.at(kRegistered).string());
      }
      fixture.register_command(command);
    }
    // Declared after the fixture, so these are destroyed first and restore the fixture's own
    // values before the fixture restores the originals.
    std::vector<std::unique_ptr<ScopedEnv>> unset;
    for (const char* name : c.unset) unset.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));

    const std::optional<fs::path> launcher = find_origin_launcher();
    ASSERT_EQ(launcher.has_value(), c.expected.has_value()) << c.label;
    if (launcher) {
      EXPECT_EQ(*launcher, paths.at(*c.expected)) << c.label;
    }
  }
}

// Runs once per launcher: EA Desktop gives a link2ea address, Origin an origin2 address with fixed
// empty parameters. The expected order is taken from listing LocalContent here, so no order is
// assumed; the installing game and notes.txt must be left out.
TEST(OriginScan, GivesTheReadyGamesOfLocalContentInListingOrder) {
  struct Case {
    const char* label;
    bool ea_desktop;
    std::string address_prefix;
    std::string address_suffix;
  };
  const std::vector<Case> cases = {
      {"EA Desktop", true, "link2ea://launchgame/", ""},
      {"Origin", false, "origin2://game/launch?offerIds=",
       "&autoDownload=1&authCode=&cmdParams="},
  };
  for (const Case& c : cases) {
    OriginFixture fixture;
    // Only this program is installed and nothing is registered, so the search must settle on it.
    const fs::path launcher = c.ea_desktop ? OriginFixture::ea_desktop(fixture.program_files)
                                           : OriginFixture::origin(fixture.program_files_x86);
    OriginFixture::install(launcher);
    fixture.game("Battlefield 1", "?currentstate=kReadyToStart&id=Origin.OFR.50.0001&x=1");
    // The state is not the manifest's first parameter, and another parameter comes before it; the
    // id is still found.
    fixture.game("Mass Effect", "?dipinstallpath=C%3a&currentstate=kReadyToStart&id=OFB-EAST:1&");
    fixture.game("The Sims 4", "?currentstate=kInstalling&id=OFB-EAST:2&");
    write_file(fixture.local_content() / "notes.txt", "currentstate=kReadyToStart&id=3&");
    const std::map<std::string, std::string> ids = {{"Battlefield 1", "Origin.OFR.50.0001"},
                                                    {"Mass Effect", "OFB-EAST:1"}};
    std::vector<ShortcutToImport> expected;
    for (const auto& entry : fs::directory_iterator(fixture.local_content())) {
      const std::string name = entry.path().filename().string();
      if (!ids.contains(name)) continue;
      expected.push_back({origin_shortcut(
          name, launcher, c.address_prefix + ids.at(name) + c.address_suffix)});
    }

    // Snapshots the whole temp folder, registry file included, to prove the scan only reads.
    const auto before = kelpo::testing::tree_snapshot(fixture.dir.path());
    const auto shortcuts = OriginPlatform(EASettings{}).get_shortcuts();
    ASSERT_TRUE(shortcuts.has_value()) << c.label << ": " << shortcuts.error().detailed();
    EXPECT_EQ(*shortcuts, expected) << c.label;
    EXPECT_EQ(kelpo::testing::tree_snapshot(fixture.dir.path()), before) << c.label << ": a scan must only read";
  }
}

// An empty LocalContent is a success with no games, not an error; scan_origin_games is called
// directly.
TEST(OriginScan, AnEmptyLocalContentFolderGivesNoGames) {
  OriginFixture fixture;
  OriginFixture::install(OriginFixture::origin(fixture.program_files));
  fs::create_directories(fixture.local_content());
  const auto games = scan_origin_games();
  ASSERT_TRUE(games.has_value()) << games.error().detailed();
  EXPECT_TRUE(games->empty());
}

// A missing PROGRAMDATA, Origin folder or launcher all give "Default path not found". A missing or
// non-folder LocalContent gives the operating system's message with its error number appended.
TEST(OriginScan, FailsAsAWholeWithTheseTexts) {
  struct Case {
    const char* label;
    bool program_data_set;
    bool origin_folder;
    bool launcher;
    enum { kMissing, kFolder, kFile } local_content;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"PROGRAMDATA unset", false, true, true, Case::kFolder, "Default path not found"},
      {"no Origin folder", true, false, true, Case::kMissing, "Default path not found"},
      {"no launcher", true, true, false, Case::kFolder, "Default path not found"},
      {"no LocalContent folder", true, true, true, Case::kMissing,
       "No such file or directory (os error 2)"},
      {"LocalContent is a file", true, true, true, Case::kFile, "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    OriginFixture fixture;
    // Created apart from LocalContent so that the "no LocalContent folder" case still has
    // ProgramData's Origin folder.
    if (c.origin_folder) fs::create_directories(fixture.program_data / "Origin");
    if (c.launcher) OriginFixture::install(OriginFixture::ea_desktop(fixture.program_files));
    if (c.local_content == Case::kFolder) fixture.game("Game", "currentstate=kReadyToStart&id=1&");
    if (c.local_content == Case::kFile) write_file(fixture.local_content(), "not a folder");
    // Declared after the fixture so the unset is undone first, restoring the fixture's value
    // before the fixture restores the original.
    std::optional<ScopedEnv> unset;
    if (!c.program_data_set) unset.emplace("PROGRAMDATA", std::nullopt);

    const auto shortcuts = OriginPlatform(EASettings{}).get_shortcuts();
    ASSERT_FALSE(shortcuts.has_value()) << c.label;
    EXPECT_EQ(shortcuts.error().plain(), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace kelpo

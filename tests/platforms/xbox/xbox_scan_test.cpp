// The Xbox scan through a fake `powershell` first on PATH that checks the
// query script byte for byte and prints fixture JSON: the exact shortcuts,
// the name lookups, and every whole-scan failure.
#include "platforms/xbox/xbox_scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/text.h"
#include "imported_shortcut.h"
#include "os/process.h"
#include "platforms/xbox/platform.h"
#include "platforms/xbox/xbox_names.h"
#include "test_support.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// A stand-in PowerShell where the scan looks for it: on Windows the test
// programs' fake program copied to powershell.exe in the folder
// "{system folder}\WindowsPowerShell\v1.0" (it acts by its name),
// elsewhere a script in its own folder put first on PATH. It records its arguments in "arguments" (each
// followed by a NUL) and fails unless it gets exactly "/c" and the query
// script; then it prints "stdout", writes "stderr" to its standard error and
// exits with the code in "status".
class FakePowershell {
 public:
  // On Windows the fake lives in the real system folder, which the destructor removes. Elsewhere a
  // shell script is put first on PATH for the fixture's lifetime.
  FakePowershell() {
#ifdef _WIN32
    wchar_t system[MAX_PATH];
    // The returned length excludes the terminator, so the wstring holds exactly the folder's text.
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    bin_ = fs::path(std::wstring(system, length)) / "WindowsPowerShell" / "v1.0";
    fs::create_directories(bin_);
    fs::copy_file(testing::fake_program(), bin_ / "powershell.exe", fs::copy_options::overwrite_existing);
#else
    bin_ = dir_ / "bin";
    // Exits 90 on wrong arguments and 91 when $2 differs from expected-script; printf '%s' adds no
    // newline, so cmp compares exact bytes. In hang mode, the pid is written to a temp file and
    // renamed, so a reader never sees a partial pid. exec then keeps this process alive without
    // ending.
    write_file(bin_ / "powershell",
               "#!/bin/sh\n"
               "here=$(dirname \"$0\")\n"
               "printf '%s\\0' \"$@\" > \"$here/arguments\"\n"
               "if [ \"$#\" -ne 2 ] || [ \"$1\" != /c ]; then echo \"bad arguments\" >&2; exit 90; fi\n"
               "printf '%s' \"$2\" | cmp -s - \"$here/expected-script\" || { echo \"script differs\" >&2; exit 91; }\n"
               "if [ -f \"$here/hang\" ]; then\n"
               "  sleep 60 & echo $! > \"$here/grandchild-pid.tmp\"; mv \"$here/grandchild-pid.tmp\" \"$here/grandchild-pid\"\n"
               "  exec sleep 60\n"
               "fi\n"
               "cat \"$here/stdout\"\n"
               "cat \"$here/stderr\" >&2\n"
               "exit \"$(cat \"$here/status\")\"\n");
    // Sets only owner read, write and execute, enough for the script to be run.
    fs::permissions(bin_ / "powershell", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // Kept in an optional so remove() can replace it; emplace first destroys the previous
    // ScopedEnv, then sets the new value.
    path_.emplace("PATH", bin_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
#endif
    // By default the fake expects the real query and answers "[]" with status 0, so a scan finds
    // nothing.
    write_file(bin_ / "expected-script", std::string(kXboxPackageQuery));
    respond("[]", "", 0);
  }
  ~FakePowershell() {
#ifdef _WIN32
    std::error_code ignored;
    fs::remove_all(bin_, ignored);
#endif
  }

  // The fake reads these three files on every run, so a response lasts until the next call.
  void respond(std::string_view out, std::string_view err, int status) const {
    write_file(bin_ / "stdout", out);
    write_file(bin_ / "stderr", err);
    write_file(bin_ / "status", std::to_string(status));
  }
  void expect_script(std::string_view script) const { write_file(bin_ / "expected-script", script); }
  // The next runs never answer, and first start a program that holds their
  // standard output and error open until it is ended (end_grandchild).
  void hang() const { write_file(bin_ / "hang", ""); }
  // Ends the program that a hanging run started, once it has said who it is.
  void end_grandchild() const {
    // Polls every 20 ms for up to 30 s. The file appears only through the rename, so once it
    // exists its text is the whole pid.
    const fs::path pid_file = bin_ / "grandchild-pid";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(pid_file) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(pid_file)) << "the hanging run started no program";
    const std::string pid = testing::read_file(pid_file);
    ASSERT_TRUE(os::kill_process(static_cast<os::ProcessId>(std::stoul(pid))));
  }
  // The arguments of the last start.
  std::string arguments() const { return testing::read_file(bin_ / "arguments"); }
  // From now on there is no PowerShell where the scan looks.
  void remove() {
#ifdef _WIN32
    fs::remove(bin_ / "powershell.exe");
#else
    // PATH then lists only dir_/empty, where this fixture writes nothing, so no powershell is
    // found.
    path_.emplace("PATH", (dir_ / "empty").string());
#endif
  }
  // Gives paths under the temp folder itself, beside bin_ and not inside it.
  fs::path operator/(const fs::path& child) const { return dir_ / child; }

 private:
  TempDir dir_;
  fs::path bin_;
  std::optional<ScopedEnv> path_;
};

// Escapes only '"' and '\\', so C:\X becomes "C:\\X".
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string package(std::string_view kind, std::string_view display_name, const fs::path& folder,
                    std::string_view family) {
  return "{\r\n  \"kind\": " + std::string(kind) + ",\r\n  \"display_name\": " +
         json_string(display_name) + ",\r\n  \"install_location\": " + json_string(path_text(folder)) +
         ",\r\n  \"family_name\": " + json_string(family) + "\r\n}";
}

// Starts with a UTF-8 byte order mark and an XML declaration, and inserts the visuals text inside
// the Game element.
std::string game_config(std::string_view visuals) {
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<Game configVersion=\"1\" xmlns=\"http://config.mgc.xbox.com/2020\">\r\n"
         "  <Identity Name=\"X\" Publisher=\"CN=Y\" Version=\"1.0.0.0\"/>\r\n" +
         std::string(visuals) + "\r\n</Game>\r\n";
}

// Every expected shortcut starts explorer.exe from the Windows folder, with that folder as its
// start folder, no icon, and the shell:AppsFolder address as its launch options.
ShortcutRecord xbox_shortcut(const std::string& name, const std::string& launch,
                             const std::string& windows = "C:\\Windows") {
  const std::string exe = windows + "\\explorer.exe";
  return testing::imported_shortcut(testing::independent_app_id(exe, name), name, exe, windows, "",
                                    launch, {});
}

std::vector<ShortcutRecord> records_of(const std::vector<ShortcutToImport>& shortcuts) {
  std::vector<ShortcutRecord> records;
  for (const ShortcutToImport& s : shortcuts) records.push_back(s.shortcut);
  return records;
}

TEST(XboxScan, TheQueryScriptIsFixed) {
  EXPECT_EQ(kXboxPackageQuery.size(), 517u);
  EXPECT_TRUE(kXboxPackageQuery.starts_with("Get-AppxPackage |\r\nWhere-Object { -not $_.IsFramework } |\r\n"));
  EXPECT_TRUE(kXboxPackageQuery.ends_with("    catch {}\r\n} |\r\nConvertTo-Json -depth 5"));
}

TEST(XboxScan, GivesTheExactShortcutOfEachGamePackage) {
  FakePowershell powershell;
  // With WinDir unset, the scan uses C:\Windows.
  ScopedEnv windir("WinDir", std::nullopt);
  const fs::path apps = powershell / "XboxGames";
  write_file(apps / "Forza" / "MicrosoftGame.config",
             game_config("  <ShellVisuals DefaultDisplayName=\"Forza Horizon 5\" Square150x150Logo=\"x.png\"/>"));
  write_file(apps / "Prefixed" / "MicrosoftGame.config",
             game_config("  <mgc:ShellVisuals xmlns:mgc=\"urn:x\" DefaultDisplayName=\"Prefixed\"/>"));
  write_file(apps / "NoName" / "MicrosoftGame.config",
             game_config("  <ShellVisuals StoreLogo=\"x.png\"/>\r\n  <ShellVisuals DefaultDisplayName=\"Later\"/>"));
  write_file(apps / "Bad" / "MicrosoftGame.config", "<Game><ShellVisuals DefaultDisplayName=\"x\"></Game>");
  write_file(apps / "Empty" / "MicrosoftGame.config", game_config("<ShellVisuals DefaultDisplayName=\"\"/>"));
  write_file(apps / "Latin1" / "MicrosoftGame.config",
             game_config("<ShellVisuals DefaultDisplayName=\"Caf\xE9\"/>"));
  // Results keep package order. Halo uses its display name and the first kind entry. Res, Dn and
  // Calc give nothing. Forza's empty kind falls back to its config name and leaves the app part
  // empty ("!" then nothing). NoName gives nothing because only its first ShellVisuals is read.
  // Bad and Latin1 configs give nothing. Empty yields an empty name.
  const std::string packages =
      "[\r\n" + package("[\"App\", \"Game\"]", "Halo Infinite", apps / "Halo", "Halo_8wekyb3d8bbwe") +
      ",\r\n" + package("\"Game\"", "ms-resource:DisplayTitle", apps / "Res", "Res_1") +
      ",\r\n" + package("\"Game\"", "Has DisplayName In It", apps / "Dn", "Dn_1") +
      ",\r\n" + package("[]", "Forza", apps / "Forza", "Forza_8wekyb3d8bbwe") +
      ",\r\n" + package("null", "Calculator", apps / "Calc", "Calc_8wekyb3d8bbwe") +
      ",\r\n" + package("\"App\"", "Prefixed", apps / "Prefixed", "Pre_1") +
      ",\r\n" + package("\"App\"", "NoName", apps / "NoName", "No_1") +
      ",\r\n" + package("\"App\"", "Bad", apps / "Bad", "Bad_1") +
      ",\r\n" + package("\"App\"", "Empty", apps / "Empty", "Empty_1") +
      ",\r\n" + package("\"App\"", "Latin1", apps / "Latin1", "Latin_1") +
      ",\r\n" + package("\"Game\"", "Game \xC3\xA9", apps / "G", "G_1") + "\r\n]\r\n";
  powershell.respond(packages, "", 0);

  const auto shortcuts = XboxPlatform(XboxSettings{true}).get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();
  // Exactly two arguments, each followed by NUL as the fake records them: "/c" and the query.
  EXPECT_EQ(powershell.arguments(), "/c" + std::string(1, '\0') + std::string(kXboxPackageQuery) + '\0');
  EXPECT_EQ(records_of(*shortcuts),
            (std::vector<ShortcutRecord>{
                xbox_shortcut("Halo Infinite", "shell:AppsFolder\\Halo_8wekyb3d8bbwe!App"),
                xbox_shortcut("Forza Horizon 5", "shell:AppsFolder\\Forza_8wekyb3d8bbwe!"),
                xbox_shortcut("Prefixed", "shell:AppsFolder\\Pre_1!App"),
                xbox_shortcut("", "shell:AppsFolder\\Empty_1!App"),
                xbox_shortcut("Game \xC3\xA9", "shell:AppsFolder\\G_1!Game"),
            }));

  // With a trailing backslash, the exe becomes D:\Win\explorer.exe with no doubled separator,
  // while the start folder keeps "D:\Win\" as given.
  ScopedEnv set_windir("WinDir", "D:\\Win\\");
  const auto moved = XboxPlatform(XboxSettings{true}).get_shortcuts();
  ASSERT_TRUE(moved) << moved.error().detailed();
  EXPECT_EQ(moved->front().shortcut,
            testing::imported_shortcut(
                testing::independent_app_id("D:\\Win\\explorer.exe", "Halo Infinite"), "Halo Infinite",
                "D:\\Win\\explorer.exe", "D:\\Win\\", "", "shell:AppsFolder\\Halo_8wekyb3d8bbwe!App", {}));
}

TEST(XboxScan, WholeScanFailures) {
  FakePowershell powershell;
  const std::string halo = package("\"Game\"", "Halo", "/x", "Halo_1");
  struct Case {
    const char* name;
    std::string out;
    std::string err;
    int status;
    std::string expected;
  };
  // An error exit wins even over valid "[]" output. Its standard error becomes the message, with
  // the invalid byte \xFF replaced by U+FFFD (EF BF BD). Without any standard error, only the exit
  // code is reported.
  const Case cases[] = {
      {"empty output", "", "", 0, "EOF while parsing a value at line 1 column 0"},
      {"one object instead of an array", halo + "\r\n", "", 0,
       "invalid type: map, expected a sequence at line 6 column 1"},
      {"a kind of another shape", "[" + package("5", "Halo", "/x", "Halo_1") + "]", "", 0,
       "data did not match any variant of untagged enum Kind at line 2 column 11"},
      {"an error exit gives its standard error", "[]", "Get-AppxPackage : Access is denied.\xFF\r\n", 1,
       "Get-AppxPackage : Access is denied.\xEF\xBF\xBD\r\n"},
      {"an error exit without a message", "[]", "", 3, "PowerShell ended with exit code: 3"},
  };
  for (const Case& c : cases) {
    powershell.respond(c.out, c.err, c.status);
    const auto shortcuts = XboxPlatform(XboxSettings{true}).get_shortcuts();
    ASSERT_FALSE(shortcuts) << c.name;
    EXPECT_EQ(shortcuts.error().message(), c.expected) << c.name;
  }

  // The fake's own check: a different script is refused.
  powershell.respond("[]", "", 0);
  powershell.expect_script("Get-AppxPackage");
  const auto refused = XboxPlatform(XboxSettings{true}).get_shortcuts();
  ASSERT_FALSE(refused);
  // The fake's exit 91 with "script differs" on standard error comes back as the error message.
  EXPECT_EQ(refused.error().message(), "script differs\n");

  // A PowerShell that never answers is ended once its time is up, even when
  // a program it started holds its output open: the scan reads no further
  // than its time. 30 s is a bound far beyond the 0.3 s it takes.
  powershell.expect_script(kXboxPackageQuery);
  powershell.hang();
  // Runs on another thread so the test can bound its own wait even if the query never returns.
  auto hung = std::async(std::launch::async, [] { return query_xbox_packages(std::chrono::milliseconds(300)); });
  const bool in_time = hung.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // Ended before the checks, so a failed expectation does not leave the background sleep running.
  powershell.end_grandchild();
  const auto ended = hung.get();
  EXPECT_TRUE(in_time) << "the scan waited for the program that PowerShell started";
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message(), "PowerShell did not answer within 0.3 s");

  powershell.remove();
  const auto missing = XboxPlatform(XboxSettings{true}).get_shortcuts();
  ASSERT_FALSE(missing);
  // The start failure carries the system's own file-not-found text after the prefix.
  EXPECT_EQ(missing.error().message(), "Could not start PowerShell: " + testing::file_not_found_text());
}

// name_from_kind accepts only "Game", case-sensitive, as a string or within an array.
// name_from_game_config reads the install folder's config whatever the kind. xbox_game_name tries
// the kind first, then the config, and gives nullopt when the folder has no config.
TEST(XboxNames, KindAndGameConfigLookups) {
  TempDir dir;
  write_file(dir / "MicrosoftGame.config", game_config("<ShellVisuals DefaultDisplayName=\"Config\"/>"));
  const std::string folder = path_text(dir.path());
  auto app = [&](Kind kind) { return AppInfo{std::move(kind), "Display", folder, "F"}; };
  EXPECT_EQ(name_from_kind(app(std::string("Game"))).value(), "Display");
  EXPECT_EQ(name_from_kind(app(std::vector<std::string>{"App", "Game"})).value(), "Display");
  EXPECT_EQ(name_from_kind(app(std::string("game"))).error().message(), "Not a game type");
  EXPECT_EQ(name_from_kind(app(Kind{})).error().message(), "Not a game type");
  EXPECT_EQ(name_from_game_config(app(Kind{})).value(), "Config");
  EXPECT_EQ(xbox_game_name(app(std::string("Game"))), "Display");
  EXPECT_EQ(xbox_game_name(app(std::string("App"))), "Config");
  EXPECT_EQ(xbox_game_name(AppInfo{Kind{}, "D", path_text(dir / "none"), "F"}), std::nullopt);
}

}  // namespace
}  // namespace kelpo

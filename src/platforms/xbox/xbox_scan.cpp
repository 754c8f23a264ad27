/*
 * Lists the Windows app packages that can be named as games and turns each into a shortcut that
 * opens it through explorer.exe. scan_xbox_games first runs query_xbox_packages, which sends one
 * PowerShell script and parses its JSON output into AppInfo records. It then passes them, with the
 * Windows folder from xbox_windows_folder, to xbox_games. That step filters the packages and
 * builds an XboxGame per survivor, and to_shortcut later turns one game into a shortcut record.
 * Each call starts its own PowerShell process and keeps no state between calls.
 */
#include "platforms/xbox/xbox_scan.h"

#include <fmt/format.h>

#include "core/text.h"
#include "os/environment.h"
#include "os/process.h"
#include "os/system_programs.h"
#include "platforms/xbox/xbox_names.h"

namespace kelpo {

// Framework packages are dropped, and a package whose manifest cannot be read is dropped silently
// by the empty catch. Every other package yields one object with the four fields that AppInfo is
// parsed from.
const std::string_view kXboxPackageQuery =
    "Get-AppxPackage |\r\n"
    "Where-Object { -not $_.IsFramework } |\r\n"
    "ForEach-Object {\r\n"
    "    try {\r\n"
    "        $manifest = Get-AppxPackageManifest $_\r\n"
    "        $application = $manifest.Package.Applications.Application;\r\n"
    "        [PSCustomObject]@{\r\n"
    "            kind             = $application.Id\r\n"
    "            display_name     = $manifest.Package.Properties.DisplayName\r\n"
    "            install_location = $_.InstallLocation\r\n"
    "            family_name      = $_.PackageFamilyName\r\n"
    "        }\r\n"
    "    }\r\n"
    "    catch {}\r\n"
    "} |\r\n"
    "ConvertTo-Json -depth 5";

namespace {

// The explorer path as Windows text: it is only handed to Steam, never opened
// here, so it is joined by Windows rules on every system.
std::string explorer_path(const std::string& windows_folder) {
  // An empty folder gives the bare name, with no separator in front.
  if (windows_folder.empty()) return "explorer.exe";
  const char last = windows_folder.back();
  // Example: "C:\Windows" gives "C:\Windows\explorer.exe", while "C:\Windows\" or "C:\Windows/"
  // gets no second separator.
  return windows_folder + (last == '\\' || last == '/' ? "" : "\\") + "explorer.exe";
}

}  // namespace

// Callable only on an rvalue, as in std::move(game).to_shortcut().
ShortcutRecord XboxGame::to_shortcut() && {
  return to_shortcut_record(
      make_shortcut("0", name, explorer_path, windows_folder, "", "", launch_options));
}

std::string xbox_windows_folder() { return os::env_var("WinDir").value_or("C:\\Windows"); }

Result<std::vector<AppInfo>> query_xbox_packages(std::chrono::milliseconds timeout) {
  const auto program = os::powershell_program();
  // A missing PowerShell program is reported with the no-such-file error, so its message reads
  // like any other start failure.
  if (!program) {
    return fail(fmt::format("Could not start PowerShell: {}",
                            os_error_text(std::make_error_code(std::errc::no_such_file_or_directory))));
  }
  os::StartOptions options;
  options.no_window = true;
  options.timeout = timeout;
  // The whole script goes as a single argument after "/c".
  const auto run = os::run_captured(*program, {"/c", std::string(kXboxPackageQuery)}, options);
  if (!run) return fail(fmt::format("Could not start PowerShell: {}", os_error_text(run.error())));
  // The timeout is checked before the exit status, so a process that was ended is reported by its
  // time limit, not by how it ended. Example: the default 120000 ms prints "120 s".
  if (run->status.timed_out) {
    return fail(fmt::format("PowerShell did not answer within {} s",
                            std::chrono::duration<double>(timeout).count()));
  }
  if (!run->status.success()) {
    // Standard error is preferred as the message; lossy_utf8 keeps bytes that are not UTF-8 from
    // failing the report.
    std::string message = lossy_utf8(run->standard_error);
    if (message.empty()) message = fmt::format("PowerShell ended with {}", run->status.text());
    return fail(std::move(message));
  }
  return parse_app_infos(lossy_utf8(run->standard_output));
}

std::vector<XboxGame> xbox_games(const std::vector<AppInfo>& apps, const std::string& windows_folder) {
  const std::string explorer = explorer_path(windows_folder);
  std::vector<XboxGame> games;
  for (const AppInfo& app : apps) {
    // A display name still holding one of these markers was never resolved to a readable name, so
    // the package is skipped.
    if (app.display_name.find("DisplayName") != std::string::npos ||
        app.display_name.find("ms-resource") != std::string::npos) {
      continue;
    }
    auto name = xbox_game_name(app);
    if (!name) continue;
    games.push_back(XboxGame{
        std::move(*name),
        fmt::format("shell:AppsFolder\\{}", fmt::format("{}!{}", app.family_name, application_id(app.kind))),
        explorer, windows_folder});
  }
  return games;
}

Result<std::vector<XboxGame>> scan_xbox_games() {
  auto apps = query_xbox_packages();
  // The query's error is passed on unchanged.
  if (!apps) return std::unexpected(std::move(apps.error()));
  return xbox_games(*apps, xbox_windows_folder());
}

}  // namespace kelpo

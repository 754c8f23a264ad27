// The Xbox scan: the Windows app packages that can be named as games, each
// made into a shortcut that starts the package through explorer.exe and a
// "shell:AppsFolder" address.
//
// The packages come from one PowerShell query (Get-AppxPackage and the
// manifest of each package, as JSON). Runs on a scan worker and blocks it
// until PowerShell ends; shares nothing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"
#include "platforms/xbox/app_info.h"
#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

// The query script handed to PowerShell after "/c": sixteen lines joined by
// CR LF, without a line end after the last (517 bytes).
extern const std::string_view kXboxPackageQuery;

struct XboxGame {
  std::string name;
  std::string launch_options;  // "shell:AppsFolder\{family name}!{application id}"
  std::string explorer_path;   // the Windows folder's explorer.exe
  std::string windows_folder;

  bool operator==(const XboxGame&) const = default;

  // The shortcut: exe the explorer path, start folder the Windows folder,
  // launch options as they are, app name the name; no icon, no tags.
  ShortcutRecord to_shortcut() &&;
};

// The Windows folder: WinDir, or "C:\Windows" when it is unset.
std::string xbox_windows_folder();

// Runs the query and reads its output. Fails when PowerShell cannot be
// started ("Could not start PowerShell: {system message}"), when it ends with
// an error (its standard error, or "PowerShell ended with {status}" when that
// is empty), or when its output is not a JSON array of AppInfo (the JSON
// reader's text).
// PowerShell that has not answered in `timeout` is ended ("PowerShell did not
// answer within {} s"), so a hung query never holds up an import.
inline constexpr std::chrono::milliseconds kPowerShellTimeout = std::chrono::minutes(2);
Result<std::vector<AppInfo>> query_xbox_packages(std::chrono::milliseconds timeout = kPowerShellTimeout);

// The games among `apps`, in order: packages whose display name holds
// "DisplayName" or "ms-resource" are passed over, and so are those that no
// lookup can name (xbox_game_name).
std::vector<XboxGame> xbox_games(const std::vector<AppInfo>& apps, const std::string& windows_folder);

// The whole scan.
Result<std::vector<XboxGame>> scan_xbox_games();

}  // namespace kelpo

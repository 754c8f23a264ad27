// The Origin/EA Desktop scan: the launcher program and the games of the
// shared "LocalContent" folder.
//
// EA Desktop replaced Origin but kept Origin's data folder
// (%PROGRAMDATA%\Origin). The launcher is found from the "eadm" address
// handler's command in HKEY_CLASSES_ROOT, else in the launchers' default
// install folders, EA Desktop before Origin. The scan reads the registry, the
// environment and the file system only; it writes nothing and prints nothing.
//
// Runs on a background worker; shares nothing with other threads.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/report.h"
#include "platforms/origin/origin_game.h"

namespace kelpo {

// The program path inside the registry command `"<program>" "%1"`: the text
// without its first byte and its last six. Nothing when the text is shorter
// than seven bytes or a cut would split a UTF-8 character.
std::optional<std::string_view> launcher_from_command(std::string_view command);

// The launcher program: the registry command's program when it exists, else
// the first existing one of EADesktop.exe under PROGRAMFILES, under
// PROGRAMFILES(X86), Origin.exe under PROGRAMFILES, under PROGRAMFILES(X86)
// (an unset variable passes its rows over). Nothing when none exists.
std::optional<std::filesystem::path> find_origin_launcher();

// The ready games of PROGRAMDATA's "Origin\LocalContent", in listing order.
// Fails with "Default path not found" when PROGRAMDATA is unset, its "Origin"
// folder is missing or no launcher is found, and with the system's error text
// when "LocalContent" cannot be listed.
Result<std::vector<OriginGame>> scan_origin_games();

}  // namespace kelpo

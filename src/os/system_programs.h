// Where the system programs that Kelpo runs are.
//
// On Windows a system program is started by its absolute path under the
// system folder, never by a bare name: a program of that name earlier on PATH
// must not stand in for it. On other systems (tests, the demo) the bare name
// is looked up on PATH, so a test can put a stand-in first.
//
// Thread-safe; no state.
#pragma once

#include <filesystem>
#include <optional>

namespace kelpo::os {

// Windows PowerShell: "{system folder}\WindowsPowerShell\v1.0\powershell.exe";
// elsewhere the first "powershell" on PATH. nullopt when the system folder
// cannot be found or nothing is on PATH.
std::optional<std::filesystem::path> powershell_program();

}  // namespace kelpo::os

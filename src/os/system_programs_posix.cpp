/*
 * Finds PowerShell by its bare name on PATH, through find_program.
 */
#include "os/process.h"
#include "os/system_programs.h"

namespace kelpo::os {

std::optional<std::filesystem::path> powershell_program() { return find_program("powershell"); }

}  // namespace kelpo::os

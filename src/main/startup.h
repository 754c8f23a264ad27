// Start-up: the single-instance lock, the migration of an old configuration
// and the choice between the window and the window-less run.
#pragma once

#include <string>
#include <vector>

#include "core/report.h"

namespace kelpo {

// The program's entry, minus process details. Returns the exit status: 0 on
// success and when another instance holds the lock; 1 when the run fails or
// the lock cannot be taken (the report is printed as "Error: {}").
int kelpo_main(const std::vector<std::string>& arguments);

}  // namespace kelpo

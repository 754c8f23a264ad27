// Environment variables, read as UTF-8 text.
//
// Launcher folders are found through variables such as APPDATA, PROGRAMDATA,
// PROGRAMFILES(X86), WinDir and PATHEXT. A variable that is unset, or whose
// value has no Unicode form (bytes that are not UTF-8 on POSIX, an unpaired
// surrogate on Windows), counts as unset: a path built from a mangled value
// would name a folder that does not exist anyway.
//
// Safe to call from any thread as long as no thread changes the environment
// at the same time (only tests do, before they start work).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelpo::os {

// The value of the variable `name` (spelled as the caller needs it; on Windows
// names compare without regard to case), or nullopt when it is unset or not
// valid Unicode. An empty value is returned as an empty text.
std::optional<std::string> env_var(std::string_view name);

// Every variable as (name, value), both UTF-8, in the order the system lists
// them; variables without a Unicode form are left out, and so are Windows'
// hidden per-drive entries ("=C:=C:\Games").
std::vector<std::pair<std::string, std::string>> all_env_vars();

}  // namespace kelpo::os

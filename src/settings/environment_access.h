// The whole process environment, for the environment source of
// load_settings (variables named kelpo-...). Single variables are read with
// os::env_var; the operating-system layer has no listing, so this one small
// function lists them here.
//
// A variable whose name or value is not valid Unicode is left out, as
// everywhere in Kelpo. Safe to call from any thread as long as no thread
// changes the environment at the same time (only tests do).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelpo {

// Every variable as (name, value), both UTF-8, in the order the system lists
// them; variables without a Unicode form are left out.
std::vector<std::pair<std::string, std::string>> settings_env_vars();

}  // namespace kelpo

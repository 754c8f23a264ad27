/*
 * Reads variables through getenv and the environ array, and drops any name or value that is not
 * valid UTF-8.
 */
#include "os/environment.h"

#include <cstdlib>

#include "core/text.h"

extern char** environ;

namespace kelpo::os {

std::optional<std::string> env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::vector<std::pair<std::string, std::string>> all_env_vars() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view line(*entry);
    const size_t equals = line.find('=');
    // Entries with no '=' or an empty name are skipped; a value may itself contain '=', since only
    // the first one splits.
    if (equals == std::string_view::npos || equals == 0) continue;
    std::string_view name = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    if (is_valid_utf8(name) && is_valid_utf8(value)) out.emplace_back(name, value);
  }
  return out;
}

}  // namespace kelpo::os

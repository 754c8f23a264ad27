// Reading Kelpo's own small JSON files (renames.json, last_scan.json).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/report.h"

namespace kelpo {

// The JSON value of `text`. Fails with "it is not valid JSON (fault at byte
// {})" (or without the byte when the library gives none); never throws.
Result<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace kelpo

// AppInfo: one app package as the PowerShell package query reports it
// (ConvertTo-Json of objects with the members kind, display_name,
// install_location and family_name).
//
// Keys match exactly, case included; other members are skipped; a field given
// twice or missing fails; a record given as a JSON array of its four values in
// order is accepted. `kind` is JSON null, a string or an array of strings;
// anything else fails with "data did not match any variant of untagged enum
// Kind". Failures carry the JSON reader's text with line and column.
//
// Pure functions; call them from any thread.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/report.h"

namespace kelpo {

// The Id of the package manifest's application element: none, one, or one per
// application element.
using Kind = std::variant<std::monostate, std::string, std::vector<std::string>>;

struct AppInfo {
  Kind kind;
  std::string display_name;
  std::string install_location;
  std::string family_name;

  bool operator==(const AppInfo&) const = default;
};

// One AppInfo from the text of one JSON value.
Result<AppInfo> parse_app_info(std::string_view json);

// The query's whole output: a JSON array of AppInfo, white space around it
// allowed. An empty output, a single object, or any element that does not
// read fails the whole list.
Result<std::vector<AppInfo>> parse_app_infos(std::string_view json);

// The application id a shortcut starts: empty for no kind, the one id, or the
// first of several (empty for an empty list).
std::string application_id(const Kind& kind);

}  // namespace kelpo

/*
 * Converts the last-scan record between its map form and JSON text, and reads and writes
 * last_scan.json. load_last_scan reads the file and parses it with parse_last_scan_json; any fault
 * yields an empty record plus one error line. write_last_scan serialises with last_scan_json_text
 * and writes through write_config_folder_file.
 */
#include "settings/last_scan.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <system_error>

#include "core/text.h"
#include "os/read_file.h"
#include "settings/config_paths.h"
#include "settings/json_text.h"

namespace kelpo {
namespace fs = std::filesystem;

Result<LastScan> parse_last_scan_json(std::string_view text) {
  Result<nlohmann::json> parsed = parse_json_text(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const nlohmann::json& document = *parsed;
  if (!document.is_object()) return fail("it does not hold a JSON object");
  LastScan record;
  for (const auto& [name, ids] : document.items()) {
    if (!ids.is_array()) return fail(fmt::format("the member {} is not a list", quote(name)));
    // Indexing creates the entry before its ids are read, so a platform listed with an empty list
    // stays in the record.
    std::vector<std::uint32_t>& entry = record[name];
    entry.reserve(ids.size());
    for (const nlohmann::json& id : ids) {
      // A negative number is stored as a signed integer, never as unsigned.
      if (!id.is_number_unsigned() || id.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        return fail(fmt::format("the member {} holds something that is not an app id", quote(name)));
      }
      entry.push_back(static_cast<std::uint32_t>(id.get<std::uint64_t>()));
    }
  }
  return record;
}

std::string last_scan_json_text(const LastScan& record) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [name, ids] : record) object[name] = ids;
  // No indentation; the replace handler turns invalid UTF-8 in a name into U+FFFD instead of
  // throwing.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

LastScan load_last_scan(ErrorLines* errors) {
  const fs::path path = last_scan_file_path();
  auto bytes = os::read_file(path);
  if (!bytes) {
    // A missing file is the normal case before any scan has succeeded, so it is silent.
    if (bytes.error() == std::errc::no_such_file_or_directory) return {};
    print_error_line(errors, fmt::format("Could not read the last scans in {}: {}; reading it as absent",
                                         quote_path(path), os_error_text(bytes.error())));
    return {};
  }
  auto record = parse_last_scan_json(*bytes);
  if (!record) {
    print_error_line(errors, fmt::format("Could not read the last scans in {}: {}; reading it as absent",
                                         quote_path(path), record.error().message()));
    return {};
  }
  return std::move(*record);
}

Status write_last_scan(const LastScan& record) {
  // The record is written whole, replacing the file.
  return write_config_folder_file(last_scan_file_path(), last_scan_json_text(record));
}

}  // namespace kelpo

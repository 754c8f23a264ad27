// The record of the last scans: for each platform, the app ids (after
// renaming) that its last scan that succeeded gave, kept in last_scan.json in
// the configuration folder.
//
// When a platform's scan fails, the import keeps exactly the earlier
// shortcuts this record names for it, so a launcher that is briefly
// unreadable never costs the user those shortcuts, while the stale shortcuts
// of the platforms that scanned fine still go. The import reads the record
// before the synchronisation and writes the one the synchronisation returns
// once every user's file was written. Meant for the import's thread; the
// record itself is a plain value.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_lines.h"
#include "core/report.h"

namespace kelpo {

// Platform display name -> the app ids its last good scan gave, after
// renaming, left-out games included. A platform that never scanned well has
// no entry.
using LastScan = std::map<std::string, std::vector<std::uint32_t>, std::less<>>;

// Parses the text of last_scan.json: one JSON object whose members are lists
// of app ids (whole numbers from 0 to 4294967295). Anything else (bad JSON,
// another kind of value, a number out of range) fails the whole text with a
// report giving the byte offset or the member's name, never the text.
Result<LastScan> parse_last_scan_json(std::string_view text);

// The record as last_scan.json holds it: one JSON object, no blanks.
std::string last_scan_json_text(const LastScan& record);

// Reads last_scan_file_path(). A missing file is an empty record without a
// word; a file that cannot be read or parsed also counts as empty (as on the
// first run after an update), with one line on standard error (through
// `errors`, see print_error_line) naming the file and the fault. Never fails.
LastScan load_last_scan(ErrorLines* errors = nullptr);

// Writes last_scan_json_text to last_scan_file_path() whole (through the safe
// write), creating the configuration folder when it is missing. Fails,
// leaving the old file as it was, with a report naming the path and the
// system's error.
Status write_last_scan(const LastScan& record);

}  // namespace kelpo

// The rename map: the new names the user gave imported shortcuts, kept in
// renames.json in the configuration folder.
//
// The application state loads the map once at start (load_renames) and the
// Import Games page writes the whole map back after each confirmed rename
// (write_renames). Meant for the main thread; the map itself is a plain value
// that imports copy.
#pragma once

#include <cstdint>
#include <map>
#include <expected>
#include <string>
#include <system_error>
#include <string_view>

#include "core/report.h"

namespace kelpo {

// App id of a shortcut as its platform made it (before renaming) -> the name
// it gets in Steam.
using RenameMap = std::map<std::uint32_t, std::string>;

// What reading renames.json gave: the good members, and how many members
// were skipped with a description of the first fault (empty when none).
struct RenamesRead {
  RenameMap renames;
  std::size_t skipped = 0;
  std::string first_fault;
};

// Parses the text of renames.json: one JSON object whose member names are
// app ids in decimal (an optional "+" and leading zeros are accepted, as long
// as the number fits 32 bits) and whose values are texts. A member with
// another name or value is skipped and counted; of two members with one name
// the later wins. Fails when the text is not a JSON object as a whole (bad
// JSON, invalid UTF-8, anything but whitespace after the object); the report
// gives the byte offset, never the text.
Result<RenamesRead> parse_renames_json(std::string_view text);

// Reads renames_file_path(): a missing file gives an empty map without a
// word. Otherwise nothing the file holds is lost silently: when the file
// cannot be read or parsed as a whole, or when members had to be skipped, it
// is first copied to renames.json.bak beside it, and one line on standard
// error names the file, what was wrong and where the copy went. The good
// members are kept. Never fails.
RenameMap load_renames();

// The map as renames.json holds it: one JSON object, no blanks, app ids in
// decimal as member names. Invalid UTF-8 in a name becomes U+FFFD.
std::string renames_json_text(const RenameMap& renames);

// Writes renames_json_text to renames_file_path() whole (through the safe
// write), creating the configuration folder when it is missing. Fails, leaving
// the old file as it was, with a report naming the path and the system's error.
Status write_renames(const RenameMap& renames);

// write_renames with the system's error of a failure (making the folder or
// writing the file) as it is, for a caller that prints its diagnostic form.
std::expected<void, std::error_code> write_renames_file(const RenameMap& renames);

}  // namespace kelpo

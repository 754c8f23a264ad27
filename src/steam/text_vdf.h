// A reader for Steam's text KeyValues files ("VDF"), such as
// steamapps/libraryfolders.vdf and the app manifests appmanifest_<id>.acf.
//
// The format is a tree of "key" "value" pairs and "key" { ... } blocks, with
// quoted or bare tokens, // comments and the escapes \\ \" \n \t inside
// quoted tokens. Steam writes the files with tabs of varying depth and
// changes their key order between versions, so the reader goes by structure
// and never by column. Reading only: Kelpo never writes these files.
//
// Pure functions over text; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"

namespace kelpo {

// One key with either a text value or a block of children.
struct VdfNode {
  std::string key;
  std::string value;              // the unescaped text; empty for a block
  std::vector<VdfNode> children;  // in file order; empty for a text value
  bool is_block = false;

  // The first child whose key equals `key` without regard to ASCII case
  // (Steam's own lookups ignore case: older manifests spell "appID"), or
  // nullptr.
  const VdfNode* find(std::string_view key) const;
  // The value of the first text child named `key`, or nullptr when there is
  // none (a block of that name does not count).
  const std::string* find_value(std::string_view key) const;
};

// Parses a whole file. The result is a block without a key whose children are
// the file's top-level pairs (normally one, such as "AppState"). Fails with
// a Report naming the line of the first syntax error: a quoted token without
// its closing quote, a key without a value, an unmatched brace, or blocks
// nested deeper than any Steam file goes. A UTF-8 byte order mark at the
// start is skipped; "[$WIN32]"-style conditions after a token are ignored.
Result<VdfNode> parse_text_vdf(std::string_view text);

}  // namespace kelpo

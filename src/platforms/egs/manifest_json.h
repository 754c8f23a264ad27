// A fast reader for the form nearly every Epic manifest has: one JSON
// object whose known members hold strings, booleans and a map of booleans.
// The launcher's folder holds thousands of manifests and the strict record
// reader (core/json_reader) builds a tree of every value first; this reader
// walks the text once with simdjson's on-demand parser and builds only the
// item.
//
// It refuses (gives nothing) whatever it does not take in exactly the way the
// strict reader does: any error, a known member given twice or holding null,
// the array form, containers nested deeply, text after the object. The caller
// then reads the text with the strict reader, which gives the item or the
// error. For every text this reader takes, the strict reader gives the same
// item. Pure and thread-safe.
#pragma once

#include <optional>
#include <string_view>

#include "platforms/egs/manifest_item.h"

namespace kelpo {

std::optional<ManifestItem> read_plain_manifest(std::string_view json);

}  // namespace kelpo

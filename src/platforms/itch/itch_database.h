// The install records of the itch app's database, picked out of its raw
// bytes.
//
// The itch app keeps its installs in the SQLite database "butler.db" and its
// write-ahead log "butler.db-wal". Rather than opening a database that the
// running app holds, the scan searches the bytes of both files for the JSON
// text of each install record: the install folder between `{"basePath":"`
// and `","totalSize"`, and the candidate list between `"candidates":[` and
// `]}`. The log carries many copies of the same row, so records are made
// distinct afterwards.
//
// Pure functions; call them from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platforms/itch/itch_records.h"

namespace kelpo {

struct ItchInstall {
  // The install folder: the record's JSON string text decoded (so a stored
  // `C:\\Games` is `C:\Games`); the raw text, invalid UTF-8 replaced by
  // U+FFFD, when it does not decode.
  std::string base_path;
  // The record's executable candidates in record order; empty when the
  // candidates text is not a JSON list of candidates.
  std::vector<Candidate> candidates;

  bool operator==(const ItchInstall&) const = default;
};

// Every complete install record in `bytes`, in the order they stand. Bytes
// around and between records are ignored; an incomplete record at the end
// gives nothing. Never fails.
std::vector<ItchInstall> parse_itch_database(std::string_view bytes);

// `installs` with every repeat removed (same base path and same candidate
// paths in the same order), first occurrences kept in order.
std::vector<ItchInstall> distinct_itch_installs(std::vector<ItchInstall> installs);

}  // namespace kelpo

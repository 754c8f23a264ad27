// The games of Playnite's library file "games.db", picked out of its raw
// bytes.
//
// games.db is a LiteDB file: BSON documents in pages. Rather than decode the
// format, the scanner searches the bytes for a fixed sequence of key names
// and takes each value from the bytes next to its key: the record start
// "_id", the image path after "Image" (the game's id is the text before its
// first backslash), "IsInstalled", then "InstallSizeGroup" and the name after
// "Name". A document runs from its "_id" to the next "_id" that is a BSON
// key: a record whose keys are not all found inside one document is dropped
// (and the search goes on from the next document), so one game's name is
// never paired with another game's id. Where "Name" is the key of a BSON
// string element, the name is that element's whole text; elsewhere the bytes
// after the key up to the first letter or digit are skipped and the name
// runs to the next 0x00.
//
// Pure functions; call them from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelpo {

struct PlayniteDbGame {
  std::string name;
  std::string id;
  bool installed = false;  // the second byte after "IsInstalled" is 1

  bool operator==(const PlayniteDbGame&) const = default;
};

// One record scanned from `bytes` starting at `from`.
struct PlayniteRecordScan {
  std::optional<PlayniteDbGame> game;  // nothing when the document was dropped
  std::size_t next = 0;                // where the next search starts
};

// The next record from `from` on, or nothing when no "_id" follows. The
// keys of a record are looked for inside its document only (up to the next
// "_id" key), so scanning a whole file takes time in proportion to its size;
// a document that lacks one of them is dropped.
std::optional<PlayniteRecordScan> parse_playnite_record(std::string_view bytes, std::size_t from);

// Every game found in `bytes`, in the order they stand. Never fails.
std::vector<PlayniteDbGame> parse_playnite_database(std::string_view bytes);

}  // namespace kelpo

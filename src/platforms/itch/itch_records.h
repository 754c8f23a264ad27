// The JSON records of the itch app: an install's executable candidates (as
// its database stores them) and an install's receipt ("receipt.json.gz" in
// the install's ".itch" folder), whose game carries the title.
//
// Keys match exactly, case included; other members are skipped; a field given
// twice or missing fails; a record given as a JSON array of its one value is
// accepted. Failures carry the JSON reader's text ("missing field `title` at
// line 1 column 2"); the itch scan only uses them to drop a record.
//
// Pure functions; call them from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"

namespace kelpo {

// One executable the itch app lists for an install.
struct Candidate {
  std::string path;  // relative to the install folder

  bool operator==(const Candidate&) const = default;
};

struct Game {
  std::string title;

  bool operator==(const Game&) const = default;
};

struct Receipt {
  Game game;

  bool operator==(const Receipt&) const = default;
};

// One Candidate from the text of one JSON value.
Result<Candidate> parse_candidate(std::string_view json);
// A JSON array of Candidates; the first element that fails fails the list.
Result<std::vector<Candidate>> parse_candidates(std::string_view json);
// One Game from the text of one JSON value.
Result<Game> parse_game(std::string_view json);
// A whole receipt text; white space may surround the value.
Result<Receipt> parse_receipt(std::string_view json);

}  // namespace kelpo

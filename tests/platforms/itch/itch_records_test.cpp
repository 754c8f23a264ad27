// The JSON records of the itch app: which texts decode and the exact error
// texts of those that do not.
#include "platforms/itch/itch_records.h"

#include <gtest/gtest.h>

namespace kelpo {
namespace {

// A candidate is an object with "path" or a one-element array. Other members such as depth and
// flavor are ignored, and the key is case-sensitive. Duplicate, null or missing paths and a bare
// string are rejected, and each error text is compared exactly.
TEST(ItchRecords, CandidateDecodingAndItsErrors) {
  struct Case {
    const char* json;
    std::optional<std::string> path;
    const char* error;
  };
  const Case cases[] = {
      {R"({"path": "bin/game.exe", "depth": 1, "flavor": "windows"})", "bin/game.exe", ""},
      {R"(["bin/game.exe"])", "bin/game.exe", ""},
      {R"({"path": "a\\b.exe"})", "a\\b.exe", ""},
      {"[]", std::nullopt, "invalid length 0, expected struct Candidate with 1 element at line 1 column 2"},
      {R"(["a", "b"])", std::nullopt, "trailing characters at line 1 column 9"},
      {R"({"Path": "a.exe"})", std::nullopt, "missing field `path` at line 1 column 17"},
      {R"({"path": "a", "path": "b"})", std::nullopt, "duplicate field `path` at line 1 column 20"},
      {R"({"path": null})", std::nullopt, "invalid type: null, expected a string at line 1 column 13"},
      {R"("a.exe")", std::nullopt,
       "invalid type: string \"a.exe\", expected struct Candidate at line 1 column 7"},
  };
  for (const Case& c : cases) {
    const auto candidate = parse_candidate(c.json);
    // Cases with a path expect success; the others expect failure with the exact message.
    if (c.path) {
      ASSERT_TRUE(candidate) << c.json << ": " << candidate.error().message();
      EXPECT_EQ(candidate->path, *c.path);
    } else {
      ASSERT_FALSE(candidate) << c.json;
      EXPECT_EQ(candidate.error().message(), c.error) << c.json;
    }
  }
}

// A receipt needs "game" with a "title". The array form [["T"]] is accepted, as is trailing
// whitespace, but a second value is an error. Empty text fails at column 0.
TEST(ItchRecords, ReceiptAndGameDecodingAndTheirErrors) {
  struct Case {
    const char* json;
    std::optional<std::string> title;
    const char* error;
  };
  const Case cases[] = {
      {R"({"game": {"id": 7, "title": "Celeste Classic", "url": "x"}, "files": []})",
       "Celeste Classic", ""},
      {"{\"game\": {\"title\": \"T\"}}\n", "T", ""},
      {R"([["T"]])", "T", ""},
      {R"({"game": {}})", std::nullopt, "missing field `title` at line 1 column 11"},
      {R"({"game": {"title": "T"}} {"game": {"title": "U"}})", std::nullopt,
       "trailing characters at line 1 column 26"},
      {R"({"games": {"title": "T"}})", std::nullopt, "missing field `game` at line 1 column 25"},
      {"", std::nullopt, "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    const auto receipt = parse_receipt(c.json);
    if (c.title) {
      ASSERT_TRUE(receipt) << c.json << ": " << receipt.error().message();
      EXPECT_EQ(receipt->game.title, *c.title);
    } else {
      ASSERT_FALSE(receipt) << c.json;
      EXPECT_EQ(receipt.error().message(), c.error) << c.json;
    }
  }
  // Unknown members such as "n" are ignored when a game is parsed.
  EXPECT_EQ(parse_game(R"({"title": "G", "n": 1})").value(), Game{"G"});
  EXPECT_EQ(parse_game("[]").error().message(),
            "invalid length 0, expected struct Game with 1 element at line 1 column 2");
  EXPECT_EQ(parse_receipt("[]").error().message(),
            "invalid length 0, expected struct Receipt with 1 element at line 1 column 2");
}

}  // namespace
}  // namespace kelpo

/*
 * Tests a JSON reader that parses text into position-aware nodes, and decoders built from Record,
 * list, map, untagged and transform that turn those nodes into plain structs. Most tests build a
 * decoder and run a table of inputs. Each outcome becomes one string, either a summary of the
 * decoded value or the error text ending in "at line L column C". A Record accepts either an
 * object keyed by field name, where unknown keys are ignored and repeated ones rejected, or an
 * array holding one element per field in declaration order. The final tests call parse directly to
 * check syntax errors, the nesting limit, escapes, number kinds, byte offsets and member order.
 */
#include "core/json_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace kelpo::json {
namespace {

// Records shaped like the launcher records the scanners read.
struct Candidate {
  // The only field, and a required one, so the array form of a Candidate must have exactly one
  // element.
  std::string path;
};
struct Game {
  std::string title;
};
struct Receipt {
  Game game;
};
using Kind = std::variant<std::monostate, std::string, std::vector<std::string>>;
// All four fields are required, so the array form needs four elements in the order kind,
// display_name, install_location, family_name.
struct AppInfo {
  Kind kind;
  std::string display_name;
  std::string install_location;
  std::string family_name;
};

// The record name given here is what errors print, as in "expected struct Candidate".
Decoder<Candidate> candidate_decoder() {
  return Record<Candidate>("Candidate").required({"path"}, &Candidate::path, string()).decoder();
}

Decoder<Receipt> receipt_decoder() {
  // Passing the nested Game decoder as the field decoder means a non-object under "game" reports
  // "expected struct Game", and a missing title is reported at the inner object.
  const auto game = Record<Game>("Game").required({"title"}, &Game::title, string()).decoder();
  return Record<Receipt>("Receipt").required({"game"}, &Receipt::game, game).decoder();
}

Decoder<AppInfo> app_info_decoder() {
  // The untagged decoder accepts a value if any listed alternative decodes it. Otherwise it
  // reports "data did not match any variant of untagged enum Kind" at the value, not any one
  // alternative's error.
  const Decoder<Kind> kind = untagged<Kind>(
      "Kind", {[](const Node& node) -> Decoded<Kind> {
                 // This alternative accepts only null. Its "unit" error never reaches the caller,
                 // as the with_number case shows.
                 if (!node.is_null()) return node.invalid_type("unit");
                 return Kind{};
               },
               transform(string(), [](std::string id) { return Kind{std::move(id)}; }),
               transform(list(string()), [](std::vector<std::string> ids) { return Kind{ids}; })});
  return Record<AppInfo>("AppInfo")
      .required({"kind"}, &AppInfo::kind, kind)
      .required({"display_name"}, &AppInfo::display_name, string())
      .required({"install_location"}, &AppInfo::install_location, string())
      .required({"family_name"}, &AppInfo::family_name, string())
      .decoder();
}

// Result of a decode as one comparable text: the value's summary or the error text.
template <class T, class Show>
std::string outcome(std::string_view text, const Decoder<T>& decoder, Show show) {
  // decode parses and decodes in one step. A failed result carries an error whose text() appends
  // the position to the message.
  auto result = decode(text, decoder);
  if (!result) return "error: " + result.error().text();
  return show(*result);
}

struct Case {
  std::string_view input;
  std::string_view expected;
};

TEST(JsonReader, DecodesCandidates) {
  const auto show = [](const Candidate& c) { return "path=" + c.path; };
  const Case cases[] = {
      {R"({"path":"bin/game.exe","size":5,"other":"x"})", "path=bin/game.exe"},
      {R"(["bin/game.exe"])", "path=bin/game.exe"},
      {R"({"path":"a\\b\u00e9"})", "path=a\\b\xc3\xa9"},
      {R"([])", "error: invalid length 0, expected struct Candidate with 1 element at line 1 column 2"},
      {R"(["a","b"])", "error: trailing characters at line 1 column 8"},
      {R"({"Path":"x"})", "error: missing field `path` at line 1 column 12"},
      {R"({"path":"x","path":"y"})", "error: duplicate field `path` at line 1 column 18"},
      {R"({"path":5})", "error: invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"path":null})", "error: invalid type: null, expected a string at line 1 column 12"},
      {R"("bin/game.exe")",
       "error: invalid type: string \"bin/game.exe\", expected struct Candidate at line 1 column 14"},
      {R"(5)", "error: invalid type: integer `5`, expected struct Candidate at line 1 column 1"},
      {R"(-2.5)", "error: invalid type: floating point `-2.5`, expected struct Candidate at line 1 column 4"},
      {R"(true)", "error: invalid type: boolean `true`, expected struct Candidate at line 1 column 4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.input, candidate_decoder(), show), c.expected) << c.input;
  }
}

// Each list element may use either record form. One bad element fails the whole list. In the third
// case that is {"name":"b"}, whose closing brace is column 30.
TEST(JsonReader, DecodesCandidateListsWholeOrNotAtAll) {
  const auto show = [](const std::vector<Candidate>& list) {
    std::string out = "paths:";
    for (const auto& c : list) out += " " + c.path;
    return out;
  };
  // In the last case the list ends at column 18, so the first stray ] at column 19 is where
  // trailing characters are reported.
  const Case cases[] = {
      {R"([{"path":"a.exe"},["b.exe"]])", "paths: a.exe b.exe"},
      {R"([])", "paths:"},
      {R"([{"path":"a.exe"},{"name":"b"}])", "error: missing field `path` at line 1 column 30"},
      {R"({"path":"a.exe"})", "error: invalid type: map, expected a sequence at line 1 column 16"},
      {R"([{"path":"a.exe"}]]})", "error: trailing characters at line 1 column 19"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.input, list(candidate_decoder()), show), c.expected) << c.input;
  }
}

TEST(JsonReader, DecodesReceiptsWithOnlyWhiteSpaceAround) {
  const auto show = [](const Receipt& r) { return "title=" + r.game.title; };
  const Case cases[] = {
      {R"({"game":{"title":"Celeste","id":42},"files":["a","b"]})", "title=Celeste"},
      {"\n\t {\"game\":{\"title\":\"Celeste\"}}\r\n  \n", "title=Celeste"},
      {R"([["Celeste"]])", "title=Celeste"},
      {R"({"game":{}})", "error: missing field `title` at line 1 column 10"},
      {R"({"game":{"title":"A"}}{"game":{"title":"B"}})", "error: trailing characters at line 1 column 23"},
      {"{\"game\":{\"title\":\"A\"}}\n x", "error: trailing characters at line 2 column 2"},
      {R"({"game":5})", "error: invalid type: integer `5`, expected struct Game at line 1 column 9"},
      {R"({})", "error: missing field `game` at line 1 column 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.input, receipt_decoder(), show), c.expected) << c.input;
  }
}

TEST(JsonReader, DecodesAppInfoWithItsUntaggedKind) {
  const auto show = [](const AppInfo& info) {
    std::string kind;
    if (std::holds_alternative<std::monostate>(info.kind)) kind = "null";
    if (auto* one = std::get_if<std::string>(&info.kind)) kind = "one " + *one;
    if (auto* many = std::get_if<std::vector<std::string>>(&info.kind)) {
      kind = "many";
      for (const auto& id : *many) kind += " " + id;
    }
    return kind + " | " + info.display_name + " | " + info.install_location + " | " +
           info.family_name;
  };
  // The prefix {"kind": is 8 characters, so the kind value starts at column 9. A one-character
  // value such as 7 is reported at column 9.
  const auto app = [](std::string_view kind) {
    return std::string(R"({"kind":)") + std::string(kind) +
           R"(,"display_name":"Game","install_location":"C:\\G","family_name":"F_1"})";
  };
  const std::string with_string = app(R"("App")");
  const std::string with_null = app("null");
  const std::string with_list = app(R"(["App","Editor"])");
  const std::string with_number = app("7");
  const std::string with_mixed_list = app(R"(["App",1])");
  const Case cases[] = {
      {with_string, "one App | Game | C:\\G | F_1"},
      {with_null, "null | Game | C:\\G | F_1"},
      {with_list, "many App Editor | Game | C:\\G | F_1"},
      {with_number, "error: data did not match any variant of untagged enum Kind at line 1 column 9"},
      {with_mixed_list,
       "error: data did not match any variant of untagged enum Kind at line 1 column 17"},
      {R"({"display_name":"G","install_location":"L","family_name":"F"})",
       "error: missing field `kind` at line 1 column 61"},
      {R"({"kind":null,"display_name":null,"install_location":"L","family_name":"F"})",
       "error: invalid type: null, expected a string at line 1 column 32"},
      {R"({"kind":null,"Display_Name":"G","install_location":"L","family_name":"F"})",
       "error: missing field `display_name` at line 1 column 73"},
      {R"(["App","G","L","F"])", "one App | G | L | F"},
      {R"(["App","G","L"])",
       "error: invalid length 3, expected struct AppInfo with 4 elements at line 1 column 15"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.input, app_info_decoder(), show), c.expected) << c.input;
  }
  // A list of packages fails as a whole on its first bad element.
  const std::string two = "[" + with_string + "," + with_number + "]";
  auto listed = decode(two, list(app_info_decoder()));
  ASSERT_FALSE(listed);
  // message holds the bare text, without the " at line L column C" that text() adds.
  EXPECT_EQ(listed.error().message, "data did not match any variant of untagged enum Kind");
}

// A launcher manifest: aliases, optional and defaulted fields, maps.
struct Manifest {
  std::string display_name;
  bool is_managed = false;
  std::optional<std::vector<std::pair<std::string, bool>>> expected_dlc;
  bool safe_launch = false;
  std::optional<std::string> launcher_path;
};

// Each field accepts any listed alias, but only by exact match. An optional field becomes empty
// when absent or null. A defaulted field takes false when absent but still rejects null. The array
// form needs all five fields, optional ones included.
Decoder<Manifest> manifest_decoder() {
  return Record<Manifest>("ManifestItem")
      .required({"display_name", "DisplayName"}, &Manifest::display_name, string())
      .required({"is_managed", "bIsManaged"}, &Manifest::is_managed, boolean())
      .optional({"expected_dlc", "ExpectingDLCInstalled"}, &Manifest::expected_dlc, map(boolean()))
      .defaulted({"safe_launch"}, &Manifest::safe_launch, boolean())
      .optional({"launcher_path"}, &Manifest::launcher_path, string())
      .decoder();
}

TEST(JsonReader, MatchesAliasesExactlyAndRejectsAFieldGivenTwice) {
  const auto show = [](const Manifest& m) {
    std::string dlc = "absent";
    if (m.expected_dlc) {
      dlc = std::to_string(m.expected_dlc->size());
    }
    return m.display_name + " managed=" + (m.is_managed ? "1" : "0") + " dlc=" + dlc +
           " safe=" + (m.safe_launch ? "1" : "0") +
           " launcher=" + m.launcher_path.value_or("absent");
  };
  // The same field given twice under two aliases is a duplicate, reported under the first alias.
  // In the first duplicate case column 33 is the closing quote of the second key. "displayname"
  // matches no alias because case matters. The array case sets expected_dlc absent through null.
  const Case cases[] = {
      {R"({"DisplayName":"Fortnite","bIsManaged":true,"Extra":{"a":[1,{"b":null}]}})",
       "Fortnite managed=1 dlc=absent safe=0 launcher=absent"},
      {R"({"display_name":"A","is_managed":false,"ExpectingDLCInstalled":{"x":false},"safe_launch":true})",
       "A managed=0 dlc=1 safe=1 launcher=absent"},
      {R"({"display_name":"A","is_managed":false,"expected_dlc":null,"launcher_path":null})",
       "A managed=0 dlc=absent safe=0 launcher=absent"},
      {R"({"display_name":"A","is_managed":false,"expected_dlc":{}})",
       "A managed=0 dlc=0 safe=0 launcher=absent"},
      {R"(["A",true,null,false,"L"])", "A managed=1 dlc=absent safe=0 launcher=L"},
      {R"({"DisplayName":"A","display_name":"B","bIsManaged":true})",
       "error: duplicate field `display_name` at line 1 column 33"},
      {R"({"DisplayName":"A","bIsManaged":true,"bIsManaged":true})",
       "error: duplicate field `is_managed` at line 1 column 49"},
      {R"({"displayname":"A","bIsManaged":true})", "error: missing field `display_name` at line 1 column 37"},
      {R"({"DisplayName":"A","bIsManaged":true,"ExpectingDLCInstalled":{"x":"yes"}})",
       "error: invalid type: string \"yes\", expected a boolean at line 1 column 71"},
      {R"({"DisplayName":"A","bIsManaged":true,"safe_launch":null})",
       "error: invalid type: null, expected a boolean at line 1 column 55"},
      {R"(["A",true,null,false])",
       "error: invalid length 4, expected struct ManifestItem with 5 elements at line 1 column 21"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.input, manifest_decoder(), show), c.expected) << c.input;
  }
}

TEST(JsonReader, ChecksUnsignedRanges) {
  struct Image {
    std::uint32_t id = 0;
    std::optional<std::uint64_t> release_date;
  };
  // The text given to u64 names the expected type in its errors, which is why release_date reports
  // "expected usize".
  const auto decoder = Record<Image>("Image")
                           .required({"id"}, &Image::id, u32())
                           .optional({"release_date"}, &Image::release_date, u64("usize"))
                           .decoder();
  const auto show = [](const Image& image) {
    return std::to_string(image.id) + "/" +
           (image.release_date ? std::to_string(*image.release_date) : "none");
  };
  // A number out of the type's range is an "invalid value", while a number of the wrong kind is an
  // "invalid type". 1e3 counts as floating point even though its value is whole, and is shown as
  // `1000.0`.
  const Case cases[] = {
      {R"({"id":4294967295,"release_date":18446744073709551615})",
       "4294967295/18446744073709551615"},
      {R"({"id":4294967296})", "error: invalid value: integer `4294967296`, expected u32 at line 1 column 16"},
      {R"({"id":1.5})", "error: invalid type: floating point `1.5`, expected u32 at line 1 column 9"},
      {R"({"id":1e3})", "error: invalid type: floating point `1000.0`, expected u32 at line 1 column 9"},
      {R"({"id":-1})", "error: invalid value: integer `-1`, expected u32 at line 1 column 8"},
      {R"({"id":1,"release_date":-1})",
       "error: invalid value: integer `-1`, expected usize at line 1 column 25"},
      {R"({"id":"1"})", "error: invalid type: string \"1\", expected u32 at line 1 column 9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.input, decoder, show), c.expected) << c.input;
  }
}

TEST(JsonReader, ReportsSyntaxErrorsWithTheirPlace) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {R"({"path":)", "EOF while parsing a value at line 1 column 8"},
      {R"({"path":"x")", "EOF while parsing an object at line 1 column 11"},
      {R"(["x")", "EOF while parsing a list at line 1 column 4"},
      {R"({"path":"x)", "EOF while parsing a string at line 1 column 10"},
      {R"([1,])", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 7"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 10"},
      {R"([1 2])", "expected `,` or `]` at line 1 column 5"},
      {R"({1:2})", "key must be a string at line 1 column 3"},
      {R"(x)", "expected value at line 1 column 1"},
      {R"(trux)", "expected ident at line 1 column 4"},
      {R"([tru)", "EOF while parsing a value at line 1 column 4"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {R"("\q")", "invalid escape at line 1 column 3"},
      {R"({"a":1} x)", "trailing characters at line 1 column 9"},
      {"1-2", "trailing characters at line 1 column 2"},
      {"00", "trailing characters at line 1 column 2"},
      {"truex", "trailing characters at line 1 column 5"},
  };
  for (const auto& c : cases) {
    auto result = parse(c.input);
    ASSERT_FALSE(result) << c.input;
    EXPECT_EQ(result.error().text(), c.expected) << c.input;
  }
}

TEST(JsonReader, LimitsNestingDepth) {
  // 127 nested arrays are accepted and 128 are rejected, so the limit counts levels of nesting,
  // not brackets in the text.
  const std::string deep_ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(deep_ok)) << "127 levels";
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  auto result = parse(too_deep);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "recursion limit exceeded");
  // Far too deep input fails the same way instead of exhausting the stack.
  EXPECT_FALSE(parse(std::string(1'000'000, '[')));
}

// Every kind of value as a node shows it, read from any place in the text.
TEST(JsonReader, ReadsEveryValueWhereItStands) {
  // end() is the 0-based byte offset just past the value. A leading byte-order mark is skipped but
  // still counted, so "\xEF\xBB\xBF [1]" ends at 3+1+3 = 7. Trailing whitespace is not included.
  // Integers that fit neither 64-bit type become floating point. 1e-400 underflows to 0.0.
  const Case cases[] = {
      {"\xEF\xBB\xBF [1]", "sequence of 1 ending at 7"},
      {R"("a\"b\\c\/\b\f\n\r\t")", "string \"a\\\"b\\\\c/\\x08\\x0c\\n\\r\\t\" ending at 21"},
      {R"("\u00e9\u20ac\uD83D\uDE00")", "string \"é€😀\" ending at 26"},
      {R"("\u0000")", "string \"\\x00\" ending at 8"},
      {"-0", "integer `0` ending at 2"},
      {"-9223372036854775808", "integer `-9223372036854775808` ending at 20"},
      {"-9223372036854775809", "floating point `-9.223372036854776e+18` ending at 20"},
      {"18446744073709551615 ", "integer `18446744073709551615` ending at 20"},
      {"1e-400", "floating point `0.0` ending at 6"},
      {"-2.5E+3", "floating point `-2500.0` ending at 7"},
      {" [ ] ", "sequence of 0 ending at 4"},
      {R"({ "a" : [ 1 , { } , "]" ] , "b":{}})", "map of 2 ending at 35"},
  };
  for (const auto& c : cases) {
    auto node = parse(c.input);
    ASSERT_TRUE(node) << c.input << ": " << node.error().text();
    std::string shown = node->describe();
    if (node->is_array()) shown += " of " + std::to_string(node->elements().size());
    if (node->is_object()) shown += " of " + std::to_string(node->members().size());
    EXPECT_EQ(shown + " ending at " + std::to_string(node->end()), c.expected) << c.input;
  }

  // The "}" inside the string "\"}" must not close the object, so members are found by parsing,
  // not by scanning for braces.
  const std::string text = R"({ "list" : [ 1 , {"k":[true]} , "x" ] , "empty":{}, "s":"\"}"})";
  auto root = parse(text);
  ASSERT_TRUE(root);
  const Members members = root->members();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[2].key, "s");
  EXPECT_EQ(members[2].value.text(), "\"}");
  EXPECT_TRUE(members[1].value.members().empty());
  const Elements list = members[0].value.elements();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].unsigned_integer(), 1u);
  EXPECT_EQ(list[2].text(), "x");
  const Node inner = list[1];
  EXPECT_EQ(text.substr(inner.begin(), inner.end() - inner.begin()), R"({"k":[true]})");
  // key_end is the offset just past the key's closing quote. In "{ \"list\"" the quote sits at
  // offset 7, so key_end is 8.
  EXPECT_EQ(members[0].key_end, 8u);
  std::string walked;
  // elements() on members that are not arrays (the empty map, the string) yields nothing, so only
  // "list" adds elements to the walk.
  for (const Member& member : root->members()) {
    walked += member.key + ":";
    for (const Node& element : member.value.elements()) walked += element.describe() + ",";
  }
  EXPECT_EQ(walked, "list:integer `1`,map,string \"x\",empty:s:");
  // A node of another kind has no elements and no members.
  EXPECT_TRUE(list[0].elements().empty());
  EXPECT_TRUE(list[0].members().empty());
}

TEST(JsonReader, KeepsEveryMemberInTextOrder) {
  // At the node level a repeated key is kept as its own member, in text order. Rejecting
  // duplicates is left to Record decoding.
  auto node = parse(R"({"b":1,"a":[true,null],"b":"again"})");
  ASSERT_TRUE(node);
  ASSERT_EQ(node->members().size(), 3u);
  EXPECT_EQ(node->members()[0].key, "b");
  EXPECT_EQ(node->members()[1].value.elements().size(), 2u);
  EXPECT_EQ(node->members()[2].value.text(), "again");
}

}  // namespace
}  // namespace kelpo::json

// Picking the install records out of the itch database's raw bytes.
#include "platforms/itch/itch_database.h"

#include <gtest/gtest.h>

namespace kelpo {
namespace {

// The base path is inserted raw, so cases give any JSON escapes themselves. totalSize sits between
// basePath and candidates, as in the stored records.
std::string record(std::string_view base_path, std::string_view candidates) {
  return "{\"basePath\":\"" + std::string(base_path) + "\",\"totalSize\":1234,\"candidates\":[" +
         std::string(candidates) + "]}";
}

TEST(ItchDatabase, PicksOutEveryCompleteRecord) {
  using Installs = std::vector<ItchInstall>;
  const std::string game = R"({"path":"game.exe","depth":0,"flavor":"windows"})";
  struct Case {
    const char* name;
    std::string bytes;
    Installs expected;
  };
  // A record cut off before its end is dropped, and the records before it stay. When a record
  // lacks totalSize, its base path runs on to the next record's size tag: the whole span from "/a"
  // to "/b" becomes one folder text, carrying that record's candidates.
  const Case cases[] = {
      {"no record", "SQLite format 3\0 nothing here", {}},
      {"one record among page bytes",
       std::string("\x0d\x00\x00\x01", 4) + record("C:\\\\Games\\\\Blue", game) + "\x00\x17",
       {{"C:\\Games\\Blue", {{"game.exe"}}}}},
      {"the last record cut off before its end",
       record("/a", game) + "xx" + "{\"basePath\":\"/b\",\"totalSize\":1,\"candidates\":[" + game,
       {{"/a", {{"game.exe"}}}}},
      {"candidates in record order",
       record("/a", R"({"path":"launcher.exe"},{"path":"bin/game.exe","arch":"amd64"})"),
       {{"/a", {{"launcher.exe"}, {"bin/game.exe"}}}}},
      {"escapes in the folder are decoded", record(R"(D:\\My \"Games\"\\caf\u00e9)", game),
       {{"D:\\My \"Games\"\\caf\xC3\xA9", {{"game.exe"}}}}},
      {"a folder that is no JSON string text stays raw", record(R"(D:\x\q)", game),
       {{"D:\\x\\q", {{"game.exe"}}}}},
      {"invalid UTF-8 in the folder becomes U+FFFD", record("/g\xFF", game),
       {{"/g\xEF\xBF\xBD", {{"game.exe"}}}}},
      {"a nested ]} ends the list early: no candidates",
       record("/a", R"({"path":"a.exe","extra":{"x":[1]}})"), {{"/a", {}}}},
      {"a record without its size tag takes the next one",
       "{\"basePath\":\"/a\",\"candidates\":[]}" + record("/b", game),
       {{"/a\",\"candidates\":[]}{\"basePath\":\"/b", {{"game.exe"}}}}},
  };
  // Each case's bytes go to parse_itch_database, and the result is compared with the expected
  // installs in order.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_itch_database(c.bytes), c.expected) << c.name;
  }
}

// Each distinct record is kept at its first occurrence. a and a2 share "/a" but list other
// candidates, so a a b a a2 b a2 comes down to a, b, a2.
TEST(ItchDatabase, RepeatsAreRemovedButOtherCandidateListsStay) {
  const std::string a = record("/a", R"({"path":"a.exe"})");
  const std::string a2 = record("/a", R"({"path":"a64.exe"})");
  const std::string b = record("/b", R"({"path":"b.exe"})");
  const auto installs = distinct_itch_installs(parse_itch_database(a + a + b + a + a2 + b + a2));
  EXPECT_EQ(installs, (std::vector<ItchInstall>{
                          {"/a", {{"a.exe"}}}, {"/b", {{"b.exe"}}}, {"/a", {{"a64.exe"}}}}));
}

// Records are equal only when the folder and the whole candidate list match in order. [x, y] and
// [y, x] stay apart, and a folder text that equals a candidate text does not make two records
// equal.
TEST(ItchDatabase, RecordsMadeOfTheSameTextsInOtherOrderStayApart) {
  const std::vector<ItchInstall> installs = {
      {"/a", {{"x.exe"}, {"y.exe"}}}, {"/a", {{"y.exe"}, {"x.exe"}}}, {"/a", {{"x.exe"}, {"y.exe"}}},
      {"/a", {{"x.exe"}}},            {"/a", {}},                    {"/a", {{"x.exe"}, {"y.exe"}}},
      {"", {{"/a"}}},                 {"/a", {}},                    {"", {{"/a"}}},
  };
  EXPECT_EQ(distinct_itch_installs(installs),
            (std::vector<ItchInstall>{{"/a", {{"x.exe"}, {"y.exe"}}},
                                      {"/a", {{"y.exe"}, {"x.exe"}}},
                                      {"/a", {{"x.exe"}}},
                                      {"/a", {}},
                                      {"", {{"/a"}}}}));
}

}  // namespace
}  // namespace kelpo

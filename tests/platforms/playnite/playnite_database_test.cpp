// Finding Playnite's games in the raw bytes of its library file: the byte
// rules on plain bytes, and whole names and document bounds on BSON
// documents like those of games.db.
#include "platforms/playnite/playnite_database.h"

#include <gtest/gtest.h>

#include "playnite_bson.h"

namespace kelpo {
namespace {

using Games = std::vector<PlayniteDbGame>;
using namespace std::string_literals;

// Each result is {name, id, installed}. The cases show how a record is read: it begins at "_id";
// the id is taken before the backslash that follows "Image"; installed is true only when the
// second byte after "IsInstalled" is 1; the name comes after "Name", up to a 0x00 or the end of
// input. A record without "InstallSizeGroup" before its "Name", or cut short, gives nothing.
// Repeated documents are not merged, and ill-formed name bytes become the replacement character EF
// BF BD.
TEST(PlayniteDatabase, ByteRulesOnPlainBytes) {
  const std::string doc = "_id\0Image\0\0\0\0\0abc\\cover.jpg\0IsInstalled\0\1InstallSizeGroup\0Name\0\0\0\0\0Foo\0"s;
  struct Case {
    const char* name;
    std::string bytes;
    Games expected;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"no _id", "Image\\IsInstalled\0\1InstallSizeGroupName Foo\0"s, {}},
      {"one document", doc, {{"Foo", "abc", true}}},
      {"two documents, same id kept twice", doc + doc, {{"Foo", "abc", true}, {"Foo", "abc", true}}},
      {"cut off after InstallSizeGroup", doc + "_id\0Image\0x\\y IsInstalled\0\1InstallSizeGroup"s,
       {{"Foo", "abc", true}}},
      {"flag 0x00 0x00", "_id Image\0id\\ IsInstalled\0\0InstallSizeGroup Name Bar\0"s, {{"Bar", "id", false}}},
      {"flag 0x00 0x02", "_id Image\0id\\ IsInstalled\0\2InstallSizeGroup Name Bar\0"s, {{"Bar", "id", false}}},
      {"flag 0x07 0x01: the first byte is not looked at",
       "_id Image\0id\\ IsInstalled\7\1InstallSizeGroup Name Bar\0"s, {{"Bar", "id", true}}},
      {"no 0x00 before the backslash: the whole span",
       "_id Image=x\\ IsInstalled\0\1InstallSizeGroup Name Baz"s, {{"Baz", "Image=x", true}}},
      {"0x00 right before the backslash: empty id",
       "_id Image\0\\ IsInstalled\0\1InstallSizeGroup Name Baz\0"s, {{"Baz", "", true}}},
      {"name runs to the end", "_id Image\0i\\ IsInstalled\0\1InstallSizeGroup Name--[Demo] Star"s,
       {{"Demo] Star", "i", true}}},
      {"invalid UTF-8 in the name", "_id Image\0i\\ IsInstalled\0\1InstallSizeGroup Name A\xFF\0"s,
       {{"A\xEF\xBF\xBD", "i", true}}},
      {"IsInstalled at the very end", "_id Image\0i\\ IsInstalled"s, {}},
  };
  // Records are compared whole and in order.
  for (const Case& c : cases) EXPECT_EQ(parse_playnite_database(c.bytes), c.expected) << c.name;
}

// Every case expects the stored name back exactly, so a BSON name is read by its stored length and
// not by scanning its bytes. This holds for a 300-byte name, for names starting with punctuation
// or non-ASCII bytes, for names holding "_id" and for the empty name.
TEST(PlayniteDatabase, BsonNamesAreTakenWhole) {
  struct Case {
    const char* name;
    std::string stored;
  };
  const Case cases[] = {
      {"length byte is a letter (64 bytes, stored length 65 = 'A')", std::string(64, 'x')},
      {"length byte is a digit (48 bytes, stored length 49 = '1')", "A" + std::string(47, 'y')},
      {"a long name of 300 bytes", std::string(300, 'z')},
      {"starts with a non-ASCII letter", "\xC5\x8C" "kami HD"},
      {"starts with punctuation", "[Demo] Star Raider"},
      {"holds _id", "My_idea of fun"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    // Id and installed flag are the same in every case; only the name varies.
    const std::string bytes = testing::playnite_game("5b0f", c.stored, true);
    EXPECT_EQ(parse_playnite_database(bytes), (Games{{c.stored, "5b0f", true}})) << c.name;
  }
}

TEST(PlayniteDatabase, ARecordNeverSpansTwoDocuments) {
  // The second document has no InstallSizeGroup: its record would otherwise
  // be completed from the third document, pairing its id with the third's
  // name and losing the third game. A document without an image path is
  // passed over the same way.
  const std::string no_size_group = testing::bson_document(
      testing::bson_guid("_id", 0x40) + testing::bson_string("CoverImage", "bbbb\\cover.jpg") +
      testing::bson_bool("IsInstalled", true) + testing::bson_string("Name", "No Size"));
  // The length 15 is needed because the literal holds 0x00 bytes: 13 visible characters plus two
  // zeros, and without the length the constructor would stop at the first zero.
  const std::string bytes = std::string("LiteDB header\0\0", 15) +
                            testing::playnite_game("aaaa", "First", true, 0x10) + no_size_group +
                            testing::playnite_game("", "No Cover", true, 0x50) +
                            testing::playnite_game("cccc", "Third", false, 0x70) +
                            testing::bson_document(testing::bson_guid("_id", 0x90) +
                                                   testing::bson_string("Name", "Cut"));
  // Only the two complete documents give records, and the third keeps its own flag, false.
  EXPECT_EQ(parse_playnite_database(bytes),
            (Games{{"First", "aaaa", true}, {"Third", "cccc", false}}));
}

}  // namespace
}  // namespace kelpo

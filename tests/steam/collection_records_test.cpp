/*
 * Tests for reading and writing Steam collection records as JSON: single records in live or
 * deleted form, written as an object or a positional array; the cloud list of [entry key, record]
 * pairs; and the collection value and VDF collection maps. Each read returns an expected value
 * whose error carries a message. Each writer emits compact JSON with members in one fixed order.
 * Many tests read, write and read again, checking that the text or the record comes back the same.
 */
#include "steam/collection_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelpo {
namespace {

using namespace std::string_literals;

// The result a case expects from read_steam_collection: a live record, a deleted record, or a
// failed read.
enum class Form { Live, Deleted, Fails };

// One table row: an input text, the form it should read as, and the compact text expected when the
// read is written back (empty for failing rows, which never use it).
struct RecordCase {
  const char* name;
  std::string json;
  Form form;
  std::string written;  // write_steam_collection of what was read
};

// Live records are written as key, timestamp, value, then any set conflictResolutionMethod,
// strMethodId and version. Deleted ones are written as key, timestamp, is_deleted, version. A
// value member makes a record live, and its is_deleted is then dropped. Timestamps must be plain
// non-negative integers up to 2^64-1, so -0 and 1.0 fail. The positional live form needs all six
// slots, and the deleted form four.
TEST(CollectionRecords, ReadsEachFormAndWritesItBackCompact) {
  const std::vector<RecordCase> cases = {
      {"live with the three required members", R"({"key":"k","timestamp":1,"value":"v"})", Form::Live,
       R"({"key":"k","timestamp":1,"value":"v"})"},
      {"live with every member, blanks around", " \n{ \"key\" : \"k\", \"timestamp\" : 2, \"value\" : \"{}\", "
                                                "\"conflictResolutionMethod\" : \"custom\", \"strMethodId\" : "
                                                "\"union-collections\", \"version\" : \"9\" }\r\n\t",
       Form::Live,
       R"({"key":"k","timestamp":2,"value":"{}","conflictResolutionMethod":"custom","strMethodId":"union-collections","version":"9"})"},
      {"members in another order are written in declared order", R"({"value":"v","version":"3","timestamp":5,"key":"k"})",
       Form::Live, R"({"key":"k","timestamp":5,"value":"v","version":"3"})"},
      {"null optional member reads as absent", R"({"key":"k","timestamp":1,"value":"v","conflictResolutionMethod":null})",
       Form::Live, R"({"key":"k","timestamp":1,"value":"v"})"},
      {"unknown members are skipped whatever their value",
       R"({"key":"k","extra":{"a":[1,{"b":null}]},"timestamp":1,"value":"v","more":-2.5})", Form::Live,
       R"({"key":"k","timestamp":1,"value":"v"})"},
      {"live wins over is_deleted", R"({"key":"k","timestamp":1,"value":"v","is_deleted":true})", Form::Live,
       R"({"key":"k","timestamp":1,"value":"v"})"},
      {"largest timestamp", R"({"key":"k","timestamp":18446744073709551615,"value":"v"})", Form::Live,
       R"({"key":"k","timestamp":18446744073709551615,"value":"v"})"},
      {"deleted", R"({"key":"k","timestamp":2,"is_deleted":true,"version":"7"})", Form::Deleted,
       R"({"key":"k","timestamp":2,"is_deleted":true,"version":"7"})"},
      {"deleted in another order", R"({"version":"7","is_deleted":false,"timestamp":2,"key":"k"})", Form::Deleted,
       R"({"key":"k","timestamp":2,"is_deleted":false,"version":"7"})"},
      {"positional live, null for absent", R"(["k",1,"v",null,"union-collections",null])", Form::Live,
       R"({"key":"k","timestamp":1,"value":"v","strMethodId":"union-collections"})"},
      {"positional deleted", R"(["k",2,true,"7"])", Form::Deleted,
       R"({"key":"k","timestamp":2,"is_deleted":true,"version":"7"})"},
      {"positional live may not leave out optional members", R"(["k",1,"v"])", Form::Fails, ""},
      {"positional array too long", R"(["k",1,"v",null,null,null,null])", Form::Fails, ""},
      {"deleted without version", R"({"key":"k","timestamp":2,"is_deleted":true})", Form::Fails, ""},
      {"deleted with is_deleted not a boolean", R"({"key":"k","timestamp":2,"is_deleted":1,"version":"7"})",
       Form::Fails, ""},
      {"duplicate key", R"({"key":"a","key":"b","timestamp":1,"value":"v"})", Form::Fails, ""},
      {"duplicate unknown member", R"({"key":"a","x":1,"timestamp":1,"x":2,"value":"v"})", Form::Fails, ""},
      {"negative timestamp", R"({"key":"k","timestamp":-1,"value":"v"})", Form::Fails, ""},
      {"negative zero timestamp", R"({"key":"k","timestamp":-0,"value":"v"})", Form::Fails, ""},
      {"fractional timestamp", R"({"key":"k","timestamp":1.5,"value":"v"})", Form::Fails, ""},
      {"integral-valued fraction", R"({"key":"k","timestamp":1.0,"value":"v"})", Form::Fails, ""},
      {"timestamp beyond 64 bits", R"({"key":"k","timestamp":18446744073709551616,"value":"v"})", Form::Fails, ""},
      {"timestamp as text", R"({"key":"k","timestamp":"1","value":"v"})", Form::Fails, ""},
      {"null required member", R"({"key":null,"timestamp":1,"value":"v"})", Form::Fails, ""},
      {"optional member of the wrong type", R"({"key":"k","timestamp":1,"value":"v","version":5})", Form::Fails, ""},
      {"value that is an object, not a text", R"({"key":"k","timestamp":1,"value":{}})", Form::Fails, ""},
      {"not an object", "5", Form::Fails, ""},
      {"null", "null", Form::Fails, ""},
      {"followed by another value", R"({"key":"k","timestamp":1,"value":"v"} {})", Form::Fails, ""},
  };
  for (const RecordCase& c : cases) {
    auto read = read_steam_collection(c.json);
    // Failing rows are checked first and skipped, because the lines below dereference the result
    // and read its error message.
    if (c.form == Form::Fails) {
      EXPECT_FALSE(read) << c.name;
      continue;
    }
    ASSERT_TRUE(read) << c.name << ": " << read.error().message();
    // The read yields a variant, and the DeletedCollection alternative is what marks the deleted
    // form.
    EXPECT_EQ(std::holds_alternative<DeletedCollection>(*read), c.form == Form::Deleted) << c.name;
    EXPECT_EQ(write_steam_collection(*read), c.written) << c.name;
  }
}

// The form-specific readers report the member at fault, and for a wrong value also its kind and
// text, e.g. number -1.
TEST(CollectionRecords, FailureNamesTheMemberAndTheValue) {
  auto negative = read_actual_steam_collection(R"({"key":"k","timestamp":-1,"value":"v"})");
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.error().message(), R"(member "timestamp": expected a non-negative integer, found number -1)");
  auto missing = read_deleted_collection(R"({"key":"k","timestamp":1,"is_deleted":true})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), R"(missing member "version")");
  auto duplicate = read_actual_steam_collection(R"({"key":"a","key":"b","timestamp":1,"value":"v"})");
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message(), R"(duplicate member "key")");
}

TEST(CollectionRecords, WritesTextsWithJsonEscapesAndUtf8) {
  ActualSteamCollection record;
  record.key = "user-collections.kelpo-x";
  record.timestamp = 0;
  record.value = "quote \" backslash \\ slash / tab \t nul \x01 é 日本";
  EXPECT_EQ(write_actual_steam_collection(record),
            "{\"key\":\"user-collections.kelpo-x\",\"timestamp\":0,\"value\":\"quote \\\" backslash \\\\ slash / "
            "tab \\t nul \\u0001 é 日本\"}");
  auto back = read_actual_steam_collection(write_actual_steam_collection(record));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, record);
}

// Members are written as id, name, added and removed in that order. Added ids above 2^31, like
// 3000000001, are written unsigned, and empty texts and lists as "" and [].
TEST(CollectionRecords, CollectionValueIsCompactInOrder) {
  EXPECT_EQ(write_collection_value({"kelpo-RXBpYw", "Epic", {3000000001u, 7}, {}}),
            R"({"id":"kelpo-RXBpYw","name":"Epic","added":[3000000001,7],"removed":[]})");
  EXPECT_EQ(write_collection_value({"kelpo-", "", {}, {}}), R"({"id":"kelpo-","name":"","added":[],"removed":[]})");
}

// Unlike write_steam_collection, the list writer keeps each record as read. It keeps unknown
// members, is_deleted beside a live value, the positional form and numbers like 2.5, dropping only
// the whitespace.
TEST(CloudCollectionList, KeepsEveryRecordAsReadAndWritesCompact) {
  // Members unknown to the records, is_deleted on a live record and the
  // positional form all survive a read and a write.
  const std::string text =
      "[\n"
      "  [\"user-collections.uc-1\", {\"key\": \"user-collections.uc-1\", \"timestamp\": 1600000000, \"value\": "
      "\"{\\\"name\\\":\\\"Café\\\"}\", \"version\": \"4\", \"future\": {\"z\": [1, 2.5, -3]}}],\n"
      "  [\"entry key differs\", {\"key\": \"user-collections.uc-2\", \"timestamp\": 5, \"value\": \"{}\", "
      "\"is_deleted\": true}],\n"
      "  [\"user-collections.uc-3\", {\"key\": \"user-collections.uc-3\", \"timestamp\": 6, \"is_deleted\": true, "
      "\"version\": \"8\"}],\n"
      "  [\"user-collections.uc-4\", [\"user-collections.uc-4\", 7, \"{}\", null, null, \"2\"]]\n"
      "]\n";
  auto list = read_cloud_collection_list(text);
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 4u);
  // The entry key is stored apart from the record's own key and may differ from it.
  EXPECT_EQ((*list)[1].entry_key, "entry key differs");
  // A value member makes this record live even though it carries is_deleted true.
  EXPECT_TRUE(std::holds_alternative<ActualSteamCollection>((*list)[1].collection));
  EXPECT_TRUE(std::holds_alternative<DeletedCollection>((*list)[2].collection));
  EXPECT_EQ(std::get<ActualSteamCollection>((*list)[3].collection).version, "2");
  EXPECT_EQ(write_cloud_collection_list(*list),
            "[[\"user-collections.uc-1\",{\"key\":\"user-collections.uc-1\",\"timestamp\":1600000000,\"value\":"
            "\"{\\\"name\\\":\\\"Café\\\"}\",\"version\":\"4\",\"future\":{\"z\":[1,2.5,-3]}}],"
            "[\"entry key differs\",{\"key\":\"user-collections.uc-2\",\"timestamp\":5,\"value\":\"{}\","
            "\"is_deleted\":true}],"
            "[\"user-collections.uc-3\",{\"key\":\"user-collections.uc-3\",\"timestamp\":6,\"is_deleted\":true,"
            "\"version\":\"8\"}],"
            "[\"user-collections.uc-4\",[\"user-collections.uc-4\",7,\"{}\",null,null,\"2\"]]]");
}

// Entries built in code, with the last member left empty, are written from the record's fields.
// Only the optional members that are set appear, so strMethodId shows but version and
// conflictResolutionMethod do not.
TEST(CloudCollectionList, RecordsBuiltHereAreWrittenFromTheirFields) {
  CloudCollectionList list;
  list.push_back({"a", ActualSteamCollection{"a", 1, "v", std::nullopt, "s", std::nullopt}, {}});
  list.push_back({"b", DeletedCollection{"b", 2, true, "3"}, {}});
  EXPECT_EQ(write_cloud_collection_list(list),
            R"([["a",{"key":"a","timestamp":1,"value":"v","strMethodId":"s"}],["b",{"key":"b","timestamp":2,"is_deleted":true,"version":"3"}]])");
  // An empty list is written as [].
  EXPECT_EQ(write_cloud_collection_list({}), "[]");
}

// Each entry must be a two-element array whose first element is a text. A single bad record or
// duplicate member fails the whole list rather than being dropped.
TEST(CloudCollectionList, RejectsWhatIsNotAListOfPairs) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty text", ""},
      {"an object", "{}"},
      {"followed by another value", "[] []"},
      {"entry not a pair", R"([["k"]])"},
      {"entry with three elements", R"([["k",{"key":"k","timestamp":1,"value":"v"},1]])"},
      {"entry key not a text", R"([[1,{"key":"k","timestamp":1,"value":"v"}]])"},
      {"one bad record fails the list",
       R"([["a",{"key":"a","timestamp":1,"value":"v"}],["b",{"key":"b","timestamp":1,"is_deleted":true}]])"},
      {"duplicate member in a record", R"([["a",{"key":"a","timestamp":1,"timestamp":2,"value":"v"}]])"},
      // The JSON parser underneath stops at a NUL byte and skips a byte-order
      // mark; what followed the NUL would be lost on writing back.
      {"NUL byte and more after the list", "[]\0[[\"a\",{\"key\":\"a\",\"timestamp\":1,\"value\":\"v\"}]]"s},
      {"NUL byte alone after the list", "[]\0"s},
      {"byte-order mark before the list", "\xEF\xBB\xBF[]"},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(read_cloud_collection_list(text)) << name;
  // Whitespace around and inside the brackets is allowed and gives an empty list.
  auto empty = read_cloud_collection_list(" [ ] \n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(CloudCollectionList, NestingIsLimitedAndWhatFitsIsWrittenBackWhole) {
  // The list, the entry and the record take three levels; `depth` more are
  // nested inside a member unknown to the record.
  auto list_text = [](size_t depth) {
    // The unknown member x holds `depth` empty arrays nested one inside another, written as depth
    // '[' followed by depth ']'.
    return R"([["k",{"key":"k","timestamp":1,"value":"v","x":)" + std::string(depth, '[') + std::string(depth, ']') +
           "}]]";
  };
  struct Case {
    size_t depth;
    bool reads;
  };
  // 124 plus the three outer levels makes 127 and still reads. 125 makes 128 and hits the limit
  // named in the error. A million levels checks that the limit stops the read before deep
  // recursion.
  const std::vector<Case> cases = {{124, true}, {125, false}, {1000000, false}};
  for (const Case& c : cases) {
    const std::string text = list_text(c.depth);
    auto list = read_cloud_collection_list(text);  // must not overflow the stack either way
    ASSERT_EQ(list.has_value(), c.reads) << c.depth;
    if (list) {
      // Text that reads is already compact, so writing it back must reproduce it exactly, the
      // nested arrays included.
      EXPECT_EQ(write_cloud_collection_list(*list), text) << c.depth;
    } else {
      EXPECT_EQ(list.error().message(), "containers nested 128 deep or deeper") << c.depth;
    }
  }
}

// A VDF collection needs id, added and removed; extra members such as "extra" are ignored and not
// written. The positional form is a three-element array [id, added, removed].
TEST(VdfCollections, ReadObjectOrPositionalAndWriteCompact) {
  auto object = read_vdf_collection(R"({"removed":[2],"extra":"x","id":"kelpo-a","added":[1,3000000001]})");
  ASSERT_TRUE(object) << object.error().message();
  EXPECT_EQ(*object, (VdfCollection{"kelpo-a", {1, 3000000001u}, {2}}));
  EXPECT_EQ(write_vdf_collection(*object), R"({"id":"kelpo-a","added":[1,3000000001],"removed":[2]})");

  auto positional = read_vdf_collection(R"(["kelpo-a",[1],[]])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(*positional, (VdfCollection{"kelpo-a", {1}, {}}));

  // A missing removed member, a negative or fractional id, or a positional array short of three
  // elements each fail the read.
  EXPECT_FALSE(read_vdf_collection(R"({"id":"kelpo-a","added":[1]})"));
  EXPECT_FALSE(read_vdf_collection(R"({"id":"kelpo-a","added":[-1],"removed":[]})"));
  EXPECT_FALSE(read_vdf_collection(R"({"id":"kelpo-a","added":[1.5],"removed":[]})"));
  EXPECT_FALSE(read_vdf_collection(R"(["kelpo-a",[1]])"));

  // A map reads each value in either form under its key.
  auto map = read_vdf_collection_map(R"({"uc-1":{"id":"uc-1","added":[5],"removed":[6]},"kelpo-b":["kelpo-b",[],[]]})");
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_EQ(map->size(), 2u);
  // The output lists kelpo-b before uc-1, so the map is written in key order, not input order.
  EXPECT_EQ(write_vdf_collection_map(*map),
            R"({"kelpo-b":{"id":"kelpo-b","added":[],"removed":[]},"uc-1":{"id":"uc-1","added":[5],"removed":[6]}})");
  // Only a JSON object is accepted as a map. A top-level array, an entry missing a member, or text
  // in quoted VDF syntax all fail.
  EXPECT_FALSE(read_vdf_collection_map("[]"));
  EXPECT_FALSE(read_vdf_collection_map(R"({"a":{"id":"a","added":[]}})"));
  EXPECT_FALSE(read_vdf_collection_map("\"users\"\n{\n}\n"));
}

}  // namespace
}  // namespace kelpo

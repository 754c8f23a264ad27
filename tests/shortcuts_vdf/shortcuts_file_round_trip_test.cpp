// What a read and a write give back: an entry nobody changed keeps its own
// bytes (under its new position key), a changed or new one takes the fixed
// layout, and the choice follows the fields alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyvalues_tree.h"
#include "shortcuts_vdf/field_names.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "shortcut_printer.h"
#include "test_support.h"
#include "vdf_bytes.h"

namespace kelpo {
namespace {
using kelpo::testing::read_file;
using kelpo::testing::TempDir;
using namespace vdf_bytes;

const std::string kTwoEnds = "\x08\x08";

// One entry as Steam writes it today: "OpenVR" in its own spelling and
// "FlatpakAppID" after "LastPlayTime".
std::string steam_body(std::string_view name, std::uint32_t app_id) {
  return number("appid", app_id) + text("AppName", name) + text("Exe", "\"C:\\g.exe\"") +
         text("StartDir", "\"C:\\\"") + text("icon", "") + text("ShortcutPath", "") +
         text("LaunchOptions", "-x") + number("IsHidden", 0) + number("AllowDesktopConfig", 1) +
         number("AllowOverlay", 1) + number("OpenVR", 0) + number("Devkit", 0) +
         text("DevkitGameID", "") + number("DevkitOverrideAppID", 0) +
         number("LastPlayTime", 1700000000u) + text("FlatpakAppID", "") + tags({"favorite"});
}

// An entry with a value of every kind Kelpo carries but does not read, in
// both field lists, many of them holding 0x08 bytes: maps (nested, empty,
// and one under a known name), 64-bit numbers, a float and a colour.
std::string carried_body() {
  return number("appid", 5) + text("AppName", "Carried") +
         nested("Custom", text("k", "v") + nested("deeper", number("n", 0x08080808u) +
                                                             nested("deepest", ""))) +
         u64("Stamp", 0x0808080808080808u) + nested("Exe", text("x", "y")) + tags({"t", "u"}) +
         item('\x03', "Scale", u32(0x3F800000u)) + item('\x06', "Tint", u32(0x08080808u)) +
         item('\x0A', "Signed", u32(0xFFFFFFF8u) + u32(0xFFFFFFFFu)) + nested("empty", "");
}

// A file and the file written back when nothing changed (the same bytes,
// unless keys are renumbered or the closing bytes were not two).
struct RoundTripCase {
  std::string name;
  std::string file;
  std::string written;
};

std::vector<RoundTripCase> round_trip_cases() {
  std::vector<RoundTripCase> cases = {
      {"Steam's own layout with OpenVR and FlatpakAppID",
       root() + entry("0", steam_body("Game", 0x80000001u)) + entry("1", steam_body("Ünïcødé 游戏", 2)) + kTwoEnds,
       ""},
      {"known fields after the tag map",
       root() + entry("0", text("AppName", "a") + tags({"t"}) + number("appid", 7) +
                               text("AppName", "b") + number("LastPlayTime", 9)) +
           kTwoEnds,
       ""},
      {"known fields given twice, in other cases",
       root() + entry("0", text("AppName", "first") + text("APPNAME", "second") +
                               number("appid", 1) + number("AppId", 2) + tags({})) +
           kTwoEnds,
       ""},
      {"numbers stored as text, texts stored as numbers",
       root() + entry("0", text("appid", "123") + text("LastPlayTime", "5") + number("Exe", 4) +
                               tags({})) +
           kTwoEnds,
       ""},
      {"switches left out", root() + entry("0", number("appid", 3) + text("AppName", "x") + tags({})) + kTwoEnds,
       ""},
      {"root named Shortcuts", root("Shortcuts") + entry("0", steam_body("Game", 4)) + kTwoEnds, ""},
      {"unknown fields in odd places",
       root() + entry("0", number("zz", 1) + text("AppName", "x") + text("sortas", "y") +
                               tags({"t"}) + text("after", "z") + number("Custom", 2)) +
           kTwoEnds,
       ""},
      {"values Kelpo only carries, in both field lists",
       root() + entry("0", carried_body()) + kTwoEnds, ""},
      {"a tag holding 0x08", root() + entry("0", tags({"a\x08" "b"})) + kTwoEnds, ""},
      {"empty entries", root() + entry("0", tags({})) + entry("1", tags({})) + kTwoEnds, ""},
      {"no shortcuts", root() + kTwoEnds, ""},
      {"keys other than 0, 1, 2 are renumbered, the rest stays",
       root() + entry("5", steam_body("A", 1)) + entry("x", steam_body("B", 2)) + kTwoEnds,
       root() + entry("0", steam_body("A", 1)) + entry("1", steam_body("B", 2)) + kTwoEnds},
      {"closing bytes become two", root() + entry("0", steam_body("A", 1)),
       root() + entry("0", steam_body("A", 1)) + kTwoEnds},
  };
  for (RoundTripCase& c : cases) {
    if (c.written.empty()) c.written = c.file;
  }
  return cases;
}

TEST(ShortcutsRoundTrip, UnchangedFilesAreWrittenBackByteForByte) {
  for (const RoundTripCase& c : round_trip_cases()) {
    SCOPED_TRACE(c.name);
    auto views = parse_shortcuts_file(c.file);
    ASSERT_TRUE(views.has_value()) << views.error();
    EXPECT_EQ(serialize_shortcuts_file(*views), c.written) << "from the views";

    // The way the program writes: owned records, copied once more, through
    // the safe write.
    std::vector<ShortcutRecord> records;
    for (const ShortcutView& view : *views) records.push_back(to_shortcut_record(view));
    const std::vector<ShortcutRecord> copies = records;
    TempDir dir;
    ::testing::internal::CaptureStdout();
    auto written = write_shortcuts_file(copies, dir / "shortcuts.vdf");
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(read_file(dir / "shortcuts.vdf"), c.written) << "from the records";
  }
}

// The fixed layout of a shortcut: what the writer gives one without original
// bytes.
std::string fixed_entry(std::size_t position, ShortcutRecord record) {
  record.original = {};
  return write_shortcut_entry(position, as_shortcut_view(record));
}

TEST(ShortcutsRoundTrip, OnlyChangedEntriesTakeTheFixedLayout) {
  const std::string file = root() + entry("0", steam_body("A", 1)) +
                           entry("1", steam_body("B", 2) + text("sortas", "b")) +
                           entry("2", steam_body("C", 3)) + kTwoEnds;
  auto views = parse_shortcuts_file(file);
  ASSERT_TRUE(views.has_value()) << views.error();
  std::vector<ShortcutRecord> records;
  for (const ShortcutView& view : *views) records.push_back(to_shortcut_record(view));

  records[1].icon = "C:\\grid\\2_icon.png";
  std::vector<ShortcutView> changed;
  for (const ShortcutRecord& record : records) changed.push_back(as_shortcut_view(record));
  const std::string written = serialize_shortcuts_file(changed);
  EXPECT_EQ(written, root() + entry("0", steam_body("A", 1)) + fixed_entry(1, records[1]) +
                         entry("2", steam_body("C", 3)) + kTwoEnds);

  // The changed entry keeps every other field, its unknown one included.
  auto back = parse_shortcuts_file(written);
  ASSERT_TRUE(back.has_value()) << back.error();
  ShortcutRecord expected = records[1];
  EXPECT_EQ(to_shortcut_record((*back)[1]), expected);

  // Set back to what the file held, the entry is unchanged again: the choice
  // follows the fields, not a flag somebody must remember to set.
  records[1].icon = "";
  std::vector<ShortcutView> restored;
  for (const ShortcutRecord& record : records) restored.push_back(as_shortcut_view(record));
  EXPECT_EQ(serialize_shortcuts_file(restored), file);

  // Dropped from the list, the others move up and keep their bytes.
  records.erase(records.begin());
  std::vector<ShortcutView> fewer;
  for (const ShortcutRecord& record : records) fewer.push_back(as_shortcut_view(record));
  EXPECT_EQ(serialize_shortcuts_file(fewer),
            root() + entry("0", steam_body("B", 2) + text("sortas", "b")) +
                entry("1", steam_body("C", 3)) + kTwoEnds);
}

// Original bytes are written only when they read, on their own, as exactly
// the shortcut's fields; otherwise the fixed layout keeps the file readable.
TEST(ShortcutsRoundTrip, OriginalBytesThatDoNotHoldTheFieldsAreNotWritten) {
  struct Case {
    std::string name;
    ShortcutRecord record;
  };
  auto with_original = [](ShortcutRecord record, std::string bytes) {
    record.original = OriginalEntry{std::move(bytes), false};
    return record;
  };
  ShortcutRecord named;
  named.app_name = "x";
  ShortcutRecord bad_text;
  bad_text.app_name = "a\xFF";
  const Case cases[] = {
      {"not an entry", with_original(named, "garbage")},
      {"an entry of other fields", with_original(named, text("AppName", "y") + tags({}) + "\x08")},
      {"an entry and more bytes", with_original(named, text("AppName", "x") + tags({}) + "\x08\x08")},
      {"a text that is not UTF-8", with_original(bad_text, text("AppName", "a\xFF") + tags({}) + "\x08")},
      // Read alone, the tag is cut short by the end; with bytes after it,
      // it would read on into them.
      {"a reading that ran into the end",
       with_original(named, text("AppName", "x") + std::string("\0tags\0\x01" "0\0ab\x08\x08", 13))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string written = write_shortcut_entry(0, as_shortcut_view(c.record));
    EXPECT_EQ(written, fixed_entry(0, c.record));
    auto back = parse_shortcuts_file(root() + written + entry("1", tags({"next"})) + kTwoEnds);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->size(), 2u);
  }
}

// The entries of a file as a strict binary KeyValues reader reads them,
// after the root's 0x00 "shortcuts" 0x00.
std::vector<testing::KeyValue> strict_entries(std::string_view file) {
  std::size_t pos = root().size();
  auto entries = testing::read_map_items(file, pos);
  EXPECT_TRUE(entries.has_value()) << "a strict reader cannot read the entries";
  return entries.value_or(std::vector<testing::KeyValue>{});
}

// The written file as a strict reader reads it: the root map, whole, and
// nothing after it.
std::vector<testing::KeyValue> strict_written_entries(std::string_view written) {
  auto items = testing::read_keyvalues_file(written);
  EXPECT_TRUE(items.has_value()) << "a strict reader cannot read the written file";
  if (!items || items->size() != 1) return {};
  return items->front().items;
}

// An import adds shortcuts to a file it read and writes it back: a strict
// reader then reads every entry the file held exactly as before, and the
// added one after them. Each case holds the kind of value that once made an
// entry end early, at a 0x08 byte inside it.
TEST(ShortcutsRoundTrip, AStrictReaderReadsEveryEntryAsBeforeAndTheAddedOne) {
  const std::string carried = carried_body();
  const std::string files[] = {
      root() + entry("0", steam_body("A", 1)) + entry("1", carried) + kTwoEnds,
      root() + entry("0", carried) + entry("1", steam_body("A", 1)) + kTwoEnds,
      root() + entry("0", carried) + entry("1", carried) + kTwoEnds,
      root("Shortcuts") + entry("0", carried),
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(::testing::PrintToString(file));
    auto views = parse_shortcuts_file(file);
    ASSERT_TRUE(views.has_value()) << views.error();
    std::vector<ShortcutView> imported(views->begin(), views->end());
    imported.push_back(make_shortcut("0", "New", "\"C:\\new.exe\"", "", "", "", ""));
    const std::string written = serialize_shortcuts_file(imported);

    const auto before = strict_entries(file + kTwoEnds);
    const auto after = strict_written_entries(written);
    ASSERT_EQ(after.size(), before.size() + 1);
    for (std::size_t i = 0; i < before.size(); ++i) {
      testing::KeyValue expected = before[i];
      expected.name = std::to_string(i);
      EXPECT_EQ(after[i], expected) << "entry " << i;
    }
    EXPECT_EQ(after.back().name, std::to_string(before.size()));
  }
}

// A changed entry takes the fixed layout, and every value Kelpo carries goes
// with it, as the file held it, in file order (before the tag map).
TEST(ShortcutsRoundTrip, AChangedEntryKeepsEveryValueKelpoCarries) {
  const std::string file = root() + entry("0", carried_body()) + kTwoEnds;
  auto views = parse_shortcuts_file(file);
  ASSERT_TRUE(views.has_value()) << views.error();
  ShortcutRecord changed = to_shortcut_record((*views)[0]);
  changed.icon = "C:\\grid\\5_icon.png";
  const ShortcutView view = as_shortcut_view(changed);
  const std::string written = serialize_shortcuts_file(std::span(&view, 1));
  EXPECT_EQ(written, root() + fixed_entry(0, changed) + kTwoEnds);

  // The items under names Kelpo does not read, as a strict reader finds them.
  auto unknown_items = [](const testing::KeyValue& entry) {
    std::vector<testing::KeyValue> items;
    for (const testing::KeyValue& item : entry.items) {
      if (field_key(item.name) == FieldKey::Unknown && item.name != "tags") items.push_back(item);
    }
    return items;
  };
  const auto before = strict_entries(file);
  const auto after = strict_written_entries(written);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(unknown_items(after[0]), unknown_items(before[0]));
  EXPECT_EQ(unknown_items(before[0]).size(), 6u);
  auto back = parse_shortcuts_file(written);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(to_shortcut_record((*back)[0]), changed);
}

TEST(ShortcutsRoundTrip, RecordsKeepOriginalBytesThroughCopiesAndMadeOnesHaveNone) {
  const std::string body = steam_body("Game", 1);
  const std::string file = root() + entry("3", body);
  auto views = parse_shortcuts_file(file);
  ASSERT_TRUE(views.has_value()) << views.error();
  EXPECT_EQ((*views)[0].original.bytes, body + "\x08");
  const ShortcutRecord record = to_shortcut_record((*views)[0]);
  const ShortcutRecord copy = clone_shortcut_record(record);
  EXPECT_EQ(copy.original.bytes, body + "\x08");
  EXPECT_EQ(as_shortcut_view(copy).original.bytes, body + "\x08");

  const ShortcutView made = make_shortcut("0", "Game", "g.exe", "", "", "", "");
  EXPECT_TRUE(made.original.bytes.empty());
  EXPECT_TRUE(to_shortcut_record(made).original.bytes.empty());

  // Equal fields make equal records, whatever bytes they were read from.
  ShortcutRecord plain = record;
  plain.original = {};
  EXPECT_EQ(plain, record);
}

}  // namespace
}  // namespace kelpo

// What a read and a write give back: an entry nobody changed keeps its own
// bytes (under its new position key), a changed or new one takes the fixed
// layout, and the choice follows the fields alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shortcuts_vdf/shortcuts_file.h"
#include "shortcut_printer.h"
#include "test_support.h"
#include "vdf_bytes.h"

namespace kelpo {
namespace {
using kelpo::testing::read_file;
using kelpo::testing::TempDir;
using namespace vdf_bytes;

const std::string kEnd2 = "\x08\x08";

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
       root() + entry("0", steam_body("Game", 0x80000001u)) + entry("1", steam_body("Ünïcødé 游戏", 2)) + kEnd2,
       ""},
      {"known fields after the tag map",
       root() + entry("0", text("AppName", "a") + tags({"t"}) + number("appid", 7) +
                               text("AppName", "b") + number("LastPlayTime", 9)) +
           kEnd2,
       ""},
      {"known fields given twice, in other cases",
       root() + entry("0", text("AppName", "first") + text("APPNAME", "second") +
                               number("appid", 1) + number("AppId", 2) + tags({})) +
           kEnd2,
       ""},
      {"numbers stored as text, texts stored as numbers",
       root() + entry("0", text("appid", "123") + text("LastPlayTime", "5") + number("Exe", 4) +
                               tags({})) +
           kEnd2,
       ""},
      {"switches left out", root() + entry("0", number("appid", 3) + text("AppName", "x") + tags({})) + kEnd2,
       ""},
      {"root named Shortcuts", root("Shortcuts") + entry("0", steam_body("Game", 4)) + kEnd2, ""},
      {"unknown fields in odd places, bytes after the tag items",
       root() + entry("0", number("zz", 1) + text("AppName", "x") + text("sortas", "y") +
                               std::string("\0tags\0", 6) + text("0", "t") + "\x05junk\x08" +
                               text("after", "z") + number("Custom", 2)) +
           kEnd2,
       ""},
      {"a tag holding 0x08", root() + entry("0", tags({"a\x08" "b"})) + kEnd2, ""},
      {"empty entries", root() + entry("0", tags({})) + entry("1", tags({})) + kEnd2, ""},
      {"no shortcuts", root() + kEnd2, ""},
      {"keys other than 0, 1, 2 are renumbered, the rest stays",
       root() + entry("5", steam_body("A", 1)) + entry("x", steam_body("B", 2)) + kEnd2,
       root() + entry("0", steam_body("A", 1)) + entry("1", steam_body("B", 2)) + kEnd2},
      {"closing bytes become two", root() + entry("0", steam_body("A", 1)),
       root() + entry("0", steam_body("A", 1)) + kEnd2},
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
                           entry("2", steam_body("C", 3)) + kEnd2;
  auto views = parse_shortcuts_file(file);
  ASSERT_TRUE(views.has_value()) << views.error();
  std::vector<ShortcutRecord> records;
  for (const ShortcutView& view : *views) records.push_back(to_shortcut_record(view));

  records[1].icon = "C:\\grid\\2_icon.png";
  std::vector<ShortcutView> changed;
  for (const ShortcutRecord& record : records) changed.push_back(as_shortcut_view(record));
  const std::string written = serialize_shortcuts_file(changed);
  EXPECT_EQ(written, root() + entry("0", steam_body("A", 1)) + fixed_entry(1, records[1]) +
                         entry("2", steam_body("C", 3)) + kEnd2);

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
                entry("1", steam_body("C", 3)) + kEnd2);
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
    auto back = parse_shortcuts_file(root() + written + entry("1", tags({"next"})) + kEnd2);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->size(), 2u);
  }
}

// A file whose last tag runs into the end of the file reads so only there:
// rewritten with anything after it, it would read on. The writer gives it the
// fixed layout, and the new file reads as the same shortcuts.
TEST(ShortcutsRoundTrip, EntryReadUpToTheEndOfTheFileIsRewrittenInTheFixedLayout) {
  const std::string file = root() + std::string("\0" "0\0" "\0tags\0" "\x01" "0\0" "ab\x08\x08", 16);
  auto views = parse_shortcuts_file(file);
  ASSERT_TRUE(views.has_value()) << views.error();
  ASSERT_EQ(views->size(), 1u);
  const std::string written = serialize_shortcuts_file(*views);
  EXPECT_EQ(written, root() + fixed_entry(0, to_shortcut_record((*views)[0])) + kEnd2);
  auto back = parse_shortcuts_file(written);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(to_shortcut_record((*back)[0]), to_shortcut_record((*views)[0]));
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

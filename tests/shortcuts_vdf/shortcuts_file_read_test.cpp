// The reader's rules as one table:
// each case is a file and either the shortcuts it reads as or its error text.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "shortcuts_vdf/shortcuts_file.h"
#include "shortcut_printer.h"
#include "vdf_bytes.h"

// The expected records name only the fields a case sets; designated
// initializers leave the rest at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kelpo {
namespace {
using namespace vdf_bytes;

// Helpers to write the bytes for "no more input here".
const std::string kEnd2 = "\x08\x08";
// The smallest entry the reader takes: 00 '0' 00 (3 bytes), the tag map's 00 'tags' 00 (6) and its
// closing 08, then the entry's own 08, so 3 + 6 + 1 + 1.
const std::string kEmptyEntry = entry("0", tags({}));  // 11 bytes

// Builds the error for a shortcut that fails to read. The error names its place by the bytes from
// its first byte to the end of the input, not from the start. So the same broken tail gives the
// same text whatever precedes it, and refused can derive the count from the tail alone.
std::string not_parsed(std::size_t bytes_before_end) {
  return "Could not parse the shortcut starting " + std::to_string(bytes_before_end) +
         " bytes before the end of the file, the file may be corrupted";
}

// Every invalid UTF-8 row uses the text a FF b and expects this message, where the bad byte shows
// as U+FFFD (EF BF BD in UTF-8). The overlong row expects two of them, one for each of its two
// bytes.
const std::string kNotUtf8 = "Text is not valid UTF-8, the file may be corrupted: a\xEF\xBF\xBD" "b";

// One table row: the name is shown by SCOPED_TRACE, and bytes is the whole input, so each row is a
// complete file.
struct ReadCase {
  std::string name;
  std::string bytes;
  // The shortcuts read (as records, to compare every field), or the error.
  std::variant<std::vector<ShortcutRecord>, std::string> expected;
};

// A file whose entries from `rest` on cannot be read: the parse fails
// counting from the first byte of `rest`.
ReadCase refused(std::string name, const std::string& kept, const std::string& rest) {
  // The failing entry starts at the first byte of rest, and only rest and the two closing bytes
  // follow it, so the count is rest.size() + 2; for an 11-byte rest that gives not_parsed(13).
  // Entries in kept read fine on their own, yet the row expects an error, so one bad entry fails
  // the whole file.
  return {std::move(name), root() + kept + rest + kEnd2, not_parsed(rest.size() + kEnd2.size())};
}

// The low 32 bits go first, then the high 32, each written by u32; this is the byte form a carried
// 64-bit value is expected to keep.
std::string u64_bytes(std::uint64_t value) { return u32(value & 0xFFFFFFFFu) + u32(value >> 32); }

// The table pins these rules among others. Field names match in any letter case, with full Unicode
// lower-casing, and app_id beats appid unless it is 0. Before the tag map, a known name holding
// another kind clears the field. After it, a known field replaces only with a non-empty or
// non-zero value of its own kind. Unknown items, carried values included, are kept in file order,
// and text anywhere that is not UTF-8 fails the whole file.
std::vector<ReadCase> read_cases() {
  using Records = std::vector<ShortcutRecord>;
  // Counts in not_parsed run from the failing entry's first byte to the end. In the map left open
  // below, the entry is 00 '0' 00 (3 bytes), then a map item 00 'm' 00 holding 01 'k' 00 'v' 00 (8
  // bytes) with no 08 after it, so 11. With a 64-bit item instead, 07 'u' 00 and only four value
  // bytes, it is 3 + 7 = 10.
  return {
      // ---- Root forms ----
      {"empty file names no bytes", "",
       R"(Could not parse the shortcuts file (missing 0x00 byte) at the bytes "")"},
      {"capitalised root, closed", root("Shortcuts") + kEnd2, Records{}},
      {"root alone", root(), Records{}},
      {"root and five 0x08", root() + std::string(5, '\x08'), Records{}},
      {"root name in upper case", root("SHORTCUTS") + kEnd2,
       R"(Could not parse the shortcuts file (root name is neither "shortcuts" nor "Shortcuts") at the bytes "SHORTCUTS\x00\x08\x08")"},
      {"root name cut short", std::string("\0shortcut", 9),
       R"(Could not parse the shortcuts file (root name is neither "shortcuts" nor "Shortcuts") at the bytes "shortcut")"},
      {"root name with a suffix", root("shortcutsX"),
       R"(Could not parse the shortcuts file (missing 0x00 byte) at the bytes "X\x00")"},
      {"no 0x00 before the root name", root().substr(1),
       R"(Could not parse the shortcuts file (missing 0x00 byte) at the bytes "shortcuts\x00")"},

      // ---- Closing bytes ----
      {"file ends right after the last entry", root() + kEmptyEntry, Records{{.order = "0"}}},
      {"three closing 0x08", root() + kEmptyEntry + "\x08\x08\x08", Records{{.order = "0"}}},
      {"other bytes after the last entry", root() + kEmptyEntry + "\x08X", not_parsed(2)},
      {"entry name without its 0x00", root() + kEmptyEntry + std::string("\0abc", 4),
       not_parsed(4)},
      {"entry without its closing 0x08", root() + entry("0", tags({})).substr(0, 10), not_parsed(10)},

      // ---- Tag map ----
      // From the entry's first byte: 00 "0" 00, the AppName field (11 bytes),
      // 08, and the two closing 08 08: 17 bytes.
      {"entry without a tag map", root() + entry("0", text("AppName", "A")) + kEnd2,
       "Could not parse the shortcut starting 17 bytes before the end of the file, the file may "
       "be corrupted"},
      {"tag map named Tags", root() + entry("0", std::string("\0Tags\0\x08", 7)), not_parsed(11)},
      {"tag holding 0x08 stays whole", root() + entry("0", tags({"a\x08" "b", "c"})),
       Records{{.order = "0", .tags = {"a\x08" "b", "c"}}}},
      refused("bytes after the last tag item that start no item", "",
              entry("0", std::string("\0tags\0", 6) + text("0", "a") + "\x05\xFFjunk\x08")),
      {"tag item cut short by the end of the file",
       root() + std::string("\0" "0\0" "\0tags\0" "\x01" "0\0" "ab\x08\x08", 16), not_parsed(16)},
      {"tag positions are ignored", root() + entry("0", std::string("\0tags\0", 6) +
                                                            text("9", "x") + text("9", "y") + "\x08"),
       Records{{.order = "0", .tags = {"x", "y"}}}},

      // ---- Key case ----
      {"names match in any case",
       root() + entry("0", text("APPNAME", "n") + text("eXe", "e") + text("STARTDIR", "s") +
                               text("ICON", "i") + text("shortcutpath", "p") +
                               text("LAUNCHOPTIONS", "l") + number("ISHIDDEN", 1) +
                               number("allowdesktopconfig", 1) + number("ALLOWOVERLAY", 1) +
                               number("OpenVR", 2) + number("DEVKIT", 3) +
                               text("devkitgameid", "g") + number("devkitoverrideappid", 4) +
                               number("lastplaytime", 5) + tags({})),
       Records{{.order = "0", .app_name = "n", .exe = "e", .start_dir = "s", .icon = "i",
                .shortcut_path = "p", .launch_options = "l", .is_hidden = true,
                .allow_desktop_config = true, .allow_overlay = true, .open_vr = 2, .devkit = 3,
                .devkit_game_id = "g", .devkit_override_app_id = 4, .last_play_time = 5}}},
      {"full Unicode lower-casing (KELVIN SIGN in Devkit)",
       root() + entry("0", number("Dev\xE2\x84\xAAit", 7) + tags({})),
       Records{{.order = "0", .devkit = 7}}},
      {"app_id wins over appid", root() + entry("0", number("appid", 1) + number("app_id", 2) + tags({})),
       Records{{.order = "0", .app_id = 2}}},
      {"app_id 0 falls back to appid",
       root() + entry("0", number("app_id", 0) + number("appid", 3) + tags({})),
       Records{{.order = "0", .app_id = 3}}},
      {"only AppID", root() + entry("0", number("AppID", 0x80000005u) + tags({})),
       Records{{.order = "0", .app_id = 0x80000005u}}},

      // ---- Wrong kinds ----
      {"number named AppName, text named appid",
       root() + entry("0", number("AppName", 5) + text("appid", "7") + tags({})),
       Records{{.order = "0"}}},
      {"a later field of the other kind replaces an earlier one",
       root() + entry("0", text("AppName", "x") + number("appname", 1) + text("Exe", "a") +
                               text("EXE", "b") + tags({})),
       Records{{.order = "0", .exe = "b"}}},

      // ---- Fields after the tag map ----
      {"non-empty text after the tags replaces, empty does not",
       root() + entry("0", text("AppName", "a") + text("Exe", "e") + tags({}) +
                               text("AppName", "b") + text("Exe", "")),
       Records{{.order = "0", .app_name = "b", .exe = "e"}}},
      {"non-zero number after the tags replaces, zero does not",
       root() + entry("0", number("LastPlayTime", 5) + number("IsHidden", 1) + tags({}) +
                               number("LastPlayTime", 6) + number("IsHidden", 0)),
       Records{{.order = "0", .is_hidden = true, .last_play_time = 6}}},
      {"other kind after the tags does not replace",
       root() + entry("0", text("AppName", "a") + tags({}) + number("AppName", 3)),
       Records{{.order = "0", .app_name = "a"}}},
      {"app id after the tags is read, app_id winning there too",
       root() + entry("0", tags({}) + number("appid", 9) + number("app_id", 8)),
       Records{{.order = "0", .app_id = 8}}},
      {"non-zero app id after the tags replaces, zero does not",
       root() + entry("0", number("appid", 3) + tags({}) + number("appid", 0)) +
           entry("1", number("appid", 3) + tags({}) + number("AppID", 4)),
       Records{{.order = "0", .app_id = 3}, {.order = "1", .app_id = 4}}},

      // ---- Numbers and flags ----
      {"flags: 01 00 00 00 and 2^31 are true, missing is false",
       root() + entry("0", number("IsHidden", 1) + number("AllowOverlay", 0x80000000u) + tags({})),
       Records{{.order = "0", .is_hidden = true, .allow_desktop_config = false,
                .allow_overlay = true}}},
      {"numbers at and above 2^31",
       root() + entry("0", number("appid", 0xFFFFFFFFu) + number("openvr", 0x80000000u) +
                               number("Devkit", 0xFFFFFFFFu) +
                               number("DevkitOverrideAppID", 0x80000001u) +
                               number("LastPlayTime", 0x7FFFFFFFu) + tags({})),
       Records{{.order = "0", .app_id = 0xFFFFFFFFu, .open_vr = 0x80000000u, .devkit = 0xFFFFFFFFu,
                .devkit_override_app_id = 0x80000001u, .last_play_time = 0x7FFFFFFFu}}},
      {"number field cut short ends the fields and the entry",
       root() + std::string("\0" "0\0" "\x02" "appid\0" "\x01\x00", 12), not_parsed(12)},

      // ---- Extra fields ----
      {"unknown fields of both lists kept in file order, duplicates too",
       root() + entry("0", text("FlatpakAppID", "org.x") + number("appid", 1) + text("sortas", "a") +
                               tags({"t"}) + text("sortas", "b") + number("Custom", 4) +
                               text("AppName", "") + number("APPID", 5)),
       Records{{.order = "0", .app_id = 5, .tags = {"t"},
                .extra_fields = {{"FlatpakAppID", FieldKind::Text, "org.x", 0},
                                 {"sortas", FieldKind::Text, "a", 0},
                                 {"sortas", FieldKind::Text, "b", 0},
                                 {"Custom", FieldKind::Number, "", 4}}}}},

      // ---- Values walked by their type ----
      // Every item of an entry is read by its type byte, maps at any depth:
      // an entry is taken only whole, as any binary KeyValues reader reads
      // it, and never ends at a 0x08 byte inside a value.
      refused("a number whose bytes are 0x08 in the tag map, the last entry", kEmptyEntry,
              entry("1", std::string("\0tags\0", 6) + text("0", "t") + number("x", 0x08080808u) +
                             "\x08")),
      refused("a map in the tag map, the last entry", kEmptyEntry,
              entry("1", std::string("\0tags\0", 6) + text("0", "t") +
                             nested("sub", text("k", "v")) + "\x08")),
      refused("a map in the tag map, the first entry", "",
              entry("0", std::string("\0tags\0", 6) + nested("sub", "") + "\x08") + kEmptyEntry),
      {"maps at any depth and 64-bit numbers before the tag map kept as their bytes",
       root() + entry("0", number("appid", 1) +
                               nested("Custom", text("k", "v") +
                                                    nested("deeper", number("n", 0x08080808u))) +
                               u64("Stamp", 0x0808080808080808u) + nested("empty", "") +
                               text("AppName", "A") + tags({"t"})) +
           kEmptyEntry + kEnd2,
       Records{{.order = "0", .app_id = 1, .app_name = "A", .tags = {"t"},
                .extra_fields = {{"Custom", FieldKind::Map,
                                  text("k", "v") + nested("deeper", number("n", 0x08080808u)) +
                                      "\x08",
                                  0},
                                 {"Stamp", FieldKind::Uint64, u64_bytes(0x0808080808080808u), 0},
                                 {"empty", FieldKind::Map, "\x08", 0}}},
               {.order = "0"}}},
      {"a float, a colour and a signed 64-bit number after the tag map kept as their bytes",
       root() + entry("0", tags({}) + item('\x03', "f", u32(0x3F800000u)) +
                               item('\x06', "c", u32(0x08080808u)) +
                               item('\x0A', "i", u64_bytes(~0ull))),
       Records{{.order = "0",
                .extra_fields = {{"f", FieldKind::Float, u32(0x3F800000u), 0},
                                 {"c", FieldKind::Color, u32(0x08080808u), 0},
                                 {"i", FieldKind::Int64, u64_bytes(~0ull), 0}}}}},
      {"a known name holding a map or a 64-bit number reads as the field missing",
       root() + entry("0", text("AppName", "a") + nested("appname", text("x", "y")) +
                               number("LastPlayTime", 5) + text("Exe", "e") + tags({}) +
                               u64("LastPlayTime", 7) + nested("Exe", "")),
       Records{{.order = "0", .exe = "e", .last_play_time = 5}}},
      refused("a wide text (0x05)", "",
              entry("0", item('\x05', "w", std::string("a\0\0\0", 4)) + tags({}))),
      refused("a pointer (0x04)", "", entry("0", tags({}) + item('\x04', "p", u32(1)))),
      refused("type byte 0x09", "", entry("0", item('\x09', "x", u32(1)) + tags({}))),
      refused("type byte 0x0B", "", entry("0", item('\x0B', "x", u32(1)) + tags({}))),
      refused("type byte 0xFF", "", entry("0", item('\xFF', "x", u32(1)) + tags({}))),
      refused("a wide text inside a nested map", "",
              entry("0", nested("m", nested("n", item('\x05', "w", std::string("a\0\0\0", 4)))) +
                             tags({}))),
      // Steam finds "tags" in any case: another item of that name leaves open
      // which one it takes for the tag map.
      refused("a map named Tags before the tag map", "", entry("0", nested("Tags", "") + tags({}))),
      refused("a map named TAGS after the tag map", "", entry("0", tags({}) + nested("TAGS", ""))),
      refused("a text named tags before the tag map", "", entry("0", text("tags", "x") + tags({}))),
      refused("a number named tAgS after the tag map", "",
              entry("0", tags({}) + number("tAgS", 1))),
      refused("a 64-bit number named Tags", "", entry("0", u64("Tags", 1) + tags({}))),
      refused("a second tag map", "", entry("0", tags({}) + tags({}))),
      {"a map left open at the end of the file",
       root() + std::string("\0" "0\0", 3) + item('\0', "m", text("k", "v")), not_parsed(11)},
      {"a 64-bit number cut short by the end of the file",
       root() + std::string("\0" "0\0", 3) + item('\x07', "u", "\x08\x08\x08\x08"), not_parsed(10)},
      {"invalid UTF-8 in a nested map's name",
       root() + entry("0", nested("m", nested("a\xFF" "b", "")) + tags({})), kNotUtf8},
      {"invalid UTF-8 in a nested map's text",
       root() + entry("0", tags({}) + nested("m", text("k", "a\xFF" "b"))), kNotUtf8},

      // ---- Several entries ----
      {"entries in file order, order as read",
       root() + entry("7", text("AppName", "A") + tags({"x"})) + entry("x", tags({})) + kEnd2,
       Records{{.order = "7", .app_name = "A", .tags = {"x"}}, {.order = "x"}}},

      // ---- Invalid UTF-8 ----
      {"invalid UTF-8 in an entry name", root() + entry("a\xFF" "b", tags({})), kNotUtf8},
      {"invalid UTF-8 in a field name", root() + entry("0", text("a\xFF" "b", "") + tags({})), kNotUtf8},
      {"invalid UTF-8 in a number's name", root() + entry("0", number("a\xFF" "b", 1) + tags({})),
       kNotUtf8},
      {"invalid UTF-8 in a text value", root() + entry("0", text("Exe", "a\xFF" "b") + tags({})),
       kNotUtf8},
      {"invalid UTF-8 in a tag position",
       root() + entry("0", std::string("\0tags\0", 6) + text("a\xFF" "b", "t") + "\x08"), kNotUtf8},
      {"invalid UTF-8 in a tag", root() + entry("0", tags({"a\xFF" "b"})), kNotUtf8},
      {"invalid UTF-8 after the tags", root() + entry("0", tags({}) + text("x", "a\xFF" "b")), kNotUtf8},
      {"invalid UTF-8 in a later entry fails the whole file",
       root() + kEmptyEntry + entry("1", tags({"a\xFF" "b"})), kNotUtf8},
      {"invalid UTF-8 in trailing bytes that start an entry", root() + std::string("\0a\xFF" "b\0", 5),
       kNotUtf8},
      {"overlong encoding is invalid", root() + entry("0", tags({"a\xC0\xAF" "b"})),
       "Text is not valid UTF-8, the file may be corrupted: a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
  };
}

// Each row runs under SCOPED_TRACE so a failure names it. An ASSERT ends the whole test, so once a
// row reads wrongly in outcome or count, the later rows are not run. Field mismatches use EXPECT
// and let the loop go on.
TEST(ParseShortcutsFile, Table) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    auto result = parse_shortcuts_file(c.bytes);
    // A row holding a string expects failure; get_if selects that alternative without throwing
    // when the row holds records.
    if (const auto* error = std::get_if<std::string>(&c.expected)) {
      // The streamed message is built only when the assertion fails, that is when result holds
      // shortcuts, so result-> never touches an error there.
      ASSERT_FALSE(result.has_value()) << "read " << result->size() << " shortcuts";
      EXPECT_EQ(result.error(), *error);
      continue;
    }
    // Each view is turned into a record, so the comparison covers every field through the record's
    // equality, and failures print through PrintTo.
    const auto& expected = std::get<std::vector<ShortcutRecord>>(c.expected);
    ASSERT_TRUE(result.has_value()) << result.error();
    // Sizes first, so the index loop below stays inside result.
    ASSERT_EQ(result->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(to_shortcut_record((*result)[i]), expected[i]) << "shortcut " << i;
    }
  }
}

// parse_shortcuts_file returns views into the buffer it was given, so that buffer must outlive the
// result. The checks cover the order key, a known field, a tag and both parts of an extra field.
TEST(ParseShortcutsFile, ViewsBorrowTheInputBytes) {
  const std::string bytes =
      root() + entry("0", text("AppName", "Game") + tags({"t"}) + text("sortas", "x")) + kEnd2;
  auto result = parse_shortcuts_file(bytes);
  ASSERT_TRUE(result.has_value()) << result.error();
  const ShortcutView& view = result->front();
  // True only when the whole range of text lies inside bytes, not just its first character.
  auto inside = [&](std::string_view text) {
    return text.data() >= bytes.data() && text.data() + text.size() <= bytes.data() + bytes.size();
  };
  EXPECT_TRUE(inside(view.order));
  EXPECT_TRUE(inside(view.app_name));
  EXPECT_TRUE(inside(view.tags[0]));
  // sortas sits after the tag map and is not a known name, so it is extra field 0.
  EXPECT_TRUE(inside(view.extra_fields[0].name));
  EXPECT_TRUE(inside(view.extra_fields[0].text));
}

// Any prefix of a valid file is either read or rejected; never a crash.
TEST(ParseShortcutsFile, EveryPrefixOfAFileIsReadOrRejected) {
  // The file has numbers, texts, a two-tag map, an unknown field after it and a second, empty
  // entry, so its prefixes end inside each of these.
  const std::string bytes = root() +
                            entry("0", number("appid", 1) + text("AppName", "A") + tags({"a", "b"}) +
                                           text("sortas", "s")) +
                            entry("1", tags({})) + kEnd2;
  // n reaches the full size, so the empty input and the whole file are both included.
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    auto result = parse_shortcuts_file(std::string_view(bytes).substr(0, n));
    if (result) {
      // Only the count is bounded: as the table shows, a root alone and an entry without the
      // closing bytes both read, so some prefixes succeed with fewer shortcuts.
      EXPECT_LE(result->size(), 2u);
    }
  }
}

// The reader first compares each field name with the name the entry before
// had at that place. That guess must never change what an entry reads as:
// each entry after a first one reads exactly as it does alone in a file.
TEST(ParseShortcutsFile, AnEntryReadsAsItDoesAloneWhateverCameBefore) {
  // Builds an entry whose second field is the part under test, with every other field named as in
  // first, so a guess by position matches on all fields but that one.
  auto body = [](const std::string& second_field) {
    return number("appid", 1) + second_field + text("Exe", "e") + text("StartDir", "s") +
           number("LastPlayTime", 5) + text("FlatpakAppID", "") + tags({"t"});
  };
  // The entry every case follows, with AppName as its second field.
  const std::string first = body(text("AppName", "A"));
  struct Case {
    std::string name;
    std::string body;
  };
  // The bodies vary the name that stands where AppName is in first: longer, shorter, in another
  // case, or of another kind. They also try long names on both sides of 16 and 32 bytes, fields in
  // another order, and a name that is not UTF-8.
  const Case cases[] = {
      {"the same names", first},
      {"a longer name with the same start", body(text("AppNameX", "B"))},
      {"a shorter name", body(text("AppNam", "B"))},
      {"other letter case", body(text("appname", "B"))},
      {"the name as a number", body(number("AppName", 7))},
      {"names of 15, 16, 17, 31 and 32 bytes",
       body(text(std::string(15, 'a'), "1") + text(std::string(16, 'b'), "2") +
            text(std::string(17, 'c'), "3") + text(std::string(31, 'd'), "4") +
            text(std::string(32, 'e'), "5"))},
      {"fields in another order",
       text("Exe", "e") + number("appid", 2) + text("AppName", "C") + tags({})},
      {"a known name after the tag map", first.substr(0, first.size() - 1) + text("AppName", "Z") + "\x08"},
      {"a name that is not UTF-8", body(text("AppNam\xFF", "B"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case follows the first entry, and, to learn its own names, itself.
    const std::string file =
        root() + entry("0", first) + entry("1", c.body) + entry("2", c.body) + kEnd2;
    // The body as the only entry of a file: the reading each copy in the longer file must match.
    const std::string alone = root() + entry("0", c.body) + kEnd2;
    auto together = parse_shortcuts_file(file);
    auto by_itself = parse_shortcuts_file(alone);
    // Both reads must succeed or both fail; a body that fails, as the non-UTF-8 name does, must
    // give the same error text in both files.
    ASSERT_EQ(together.has_value(), by_itself.has_value());
    if (!by_itself) {
      EXPECT_EQ(together.error(), by_itself.error());
      continue;
    }
    // Entry 0 is first; entries 1 and 2 are the case body.
    ASSERT_EQ(together->size(), 3u);
    // Entry 1 follows first, whose names can differ at the tested place; entry 2 follows an entry
    // with its own names, so every guess there matches. Both must read as the baseline.
    for (std::size_t i : {1u, 2u}) {
      ShortcutRecord read = to_shortcut_record((*together)[i]);
      ShortcutRecord expected = to_shortcut_record(by_itself->front());
      // The order key is "1" or "2" here and "0" in the file alone, so it is copied from the
      // baseline before the records compare whole.
      read.order = expected.order;
      EXPECT_EQ(read, expected) << "entry " << i;
    }
  }
}

}  // namespace
}  // namespace kelpo

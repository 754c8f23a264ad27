/*
 * Checks the shortcut model apart from any file: the app id is the CRC-32 of the executable text
 * joined to the name, with the top bit forced on. It also checks that make_shortcut fills a view
 * with set defaults, and that records and views convert both ways without losing a field. A view
 * taken from a record points into that record's strings, so each view here is used only while its
 * source lives. clone_shortcut_record gives a record that shares no storage with its source.
 */
#include "shortcuts_vdf/shortcut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "shortcut_printer.h"

namespace kelpo {
namespace {

// Expected values computed independently with Python's zlib.crc32 | 0x80000000.
TEST(AppId, Table) {
  // One row: the two texts as they would be stored, and the id expected for them.
  struct Case {
    std::string_view exe;
    std::string_view app_name;
    std::uint32_t app_id;
  };
  const Case cases[] = {
      {"", "", 0x80000000u},  // the CRC of no bytes is 0
      {"abc", "", 0xb52441c2u},
      {"ab", "c", 0xb52441c2u},  // only the joined text counts
      {"", "abc", 0xb52441c2u},
      {"a.exe", "A", 0xc3d03c04u},
      {"b", "B", 0x8ec03b66u},
      {"\"C:\\Games\\x.exe\"", "X", 0x97d63190u},  // quotes and backslashes as stored
      {"", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9", 0xa1205f28u},  // "Ünïcødé" as UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calculate_app_id(c.exe, c.app_name), c.app_id)
        << "exe " << c.exe << ", name " << c.app_name;
  }
  // No case folding, trimming or path normalisation.
  EXPECT_NE(calculate_app_id("A.exe", "A"), calculate_app_id("a.exe", "A"));
  // Quotes around the path are hashed like any other bytes, so quoting the exe gives another id.
  EXPECT_NE(calculate_app_id("\"a.exe\"", "A"), calculate_app_id("a.exe", "A"));
  EXPECT_NE(calculate_app_id("a.exe ", "A"), calculate_app_id("a.exe", "A"));
}

// The stored app_id and shortcut_app_id are separate: the stored value stays as set, while
// shortcut_app_id hashes the exe and name held at the time of the call.
TEST(AppId, ShortcutAppIdUsesCurrentExeAndName) {
  ShortcutView view = make_shortcut("0", "A", "a.exe", "", "", "", "");
  // 7 has the top bit clear, so no hash can give it; the next line therefore shows that
  // shortcut_app_id does not return the stored field.
  view.app_id = 7;
  EXPECT_EQ(shortcut_app_id(view), 0xc3d03c04u);
  ShortcutRecord record = to_shortcut_record(view);
  record.app_name = "B";
  record.exe = "b";
  EXPECT_EQ(record.app_id, 7u);  // nothing recomputes it
  EXPECT_EQ(shortcut_app_id(record), 0x8ec03b66u);
}

TEST(MakeShortcut, BorrowsTextsWithSteamDefaults) {
  // Seven different texts, so a text stored in the wrong field shows.
  ShortcutView view =
      make_shortcut("0", "Game", "\"C:\\g.exe\"", "C:\\", "C:\\g.ico", "C:\\g.lnk", "-x");
  EXPECT_EQ(view.order, "0");
  EXPECT_EQ(view.app_id, calculate_app_id("\"C:\\g.exe\"", "Game"));
  EXPECT_NE(view.app_id & 0x80000000u, 0u);
  EXPECT_EQ(view.app_name, "Game");
  EXPECT_EQ(view.exe, "\"C:\\g.exe\"");
  EXPECT_EQ(view.start_dir, "C:\\");
  EXPECT_EQ(view.icon, "C:\\g.ico");
  EXPECT_EQ(view.shortcut_path, "C:\\g.lnk");
  EXPECT_EQ(view.launch_options, "-x");
  EXPECT_FALSE(view.is_hidden);
  EXPECT_TRUE(view.allow_desktop_config);
  EXPECT_TRUE(view.allow_overlay);
  EXPECT_EQ(view.open_vr, 0u);
  EXPECT_EQ(view.devkit, 0u);
  EXPECT_EQ(view.devkit_game_id, "");
  EXPECT_EQ(view.devkit_override_app_id, 0u);
  EXPECT_EQ(view.last_play_time, 0u);
  EXPECT_TRUE(view.tags.empty());
  EXPECT_TRUE(view.extra_fields.empty());
}

// Sets every field away from its default, so a conversion that drops or swaps a field breaks
// equality in the tests below.
ShortcutRecord every_field_set() {
  ShortcutRecord record;
  record.order = "3";
  record.app_id = 0x1234u;  // top bit clear, as a file may hold
  record.app_name = "Name";
  record.exe = "exe";
  record.start_dir = "dir";
  record.icon = "icon";
  record.shortcut_path = "path";
  record.launch_options = "opts";
  record.is_hidden = true;
  record.allow_desktop_config = false;
  record.allow_overlay = true;
  record.open_vr = 1;
  record.devkit = 2;
  record.devkit_game_id = "kelpo";
  record.devkit_override_app_id = 3;
  // All 32 bits set, so a value narrowed anywhere on the way compares unequal.
  record.last_play_time = 0xFFFFFFFFu;
  // The empty tag is a tag of its own and must survive as the third item.
  record.tags = {"kelpo", "Installed", ""};
  record.extra_fields = {{"FlatpakAppID", FieldKind::Text, "org.x", 0},
                         {"sortas", FieldKind::Number, "", 9}};
  return record;
}

TEST(Conversions, RecordToViewAndBackKeepsEveryField) {
  const ShortcutRecord record = every_field_set();
  ShortcutView view = as_shortcut_view(record);
  // Equal data pointers show the view points into the record's own string, so the record must
  // outlive the view.
  EXPECT_EQ(view.app_name.data(), record.app_name.data());  // borrowed, not copied
  ASSERT_EQ(view.tags.size(), 3u);
  EXPECT_EQ(view.tags[1].data(), record.tags[1].data());
  EXPECT_EQ(to_shortcut_record(view), record);
}

TEST(Conversions, MadeShortcutRoundTrips) {
  ShortcutView made = make_shortcut("0", "A", "a.exe", "s", "i", "", "l");
  ShortcutRecord record = to_shortcut_record(made);
  ShortcutView back = as_shortcut_view(record);
  EXPECT_EQ(to_shortcut_record(back), record);
  EXPECT_EQ(record.app_id, made.app_id);
  EXPECT_EQ(record.app_name, "A");
  EXPECT_TRUE(record.allow_overlay);
}

TEST(Conversions, CloneIsDeepAndIndependent) {
  ShortcutRecord original = every_field_set();
  ShortcutRecord copy = clone_shortcut_record(original);
  EXPECT_EQ(copy, original);
  // Writes into the copy that would show in the original if the two shared storage.
  copy.tags[0] = "changed";
  copy.extra_fields[0].text = "changed";
  EXPECT_EQ(original.tags[0], "kelpo");
  EXPECT_EQ(original.extra_fields[0].text, "org.x");
}

}  // namespace
}  // namespace kelpo

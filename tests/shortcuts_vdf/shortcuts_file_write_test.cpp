#include <gtest/gtest.h>
#include <signal.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <string>
#include <vector>

#include "shortcuts_vdf/shortcuts_file.h"
#include "test_support.h"
#include "shortcut_printer.h"
#include "vdf_bytes.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::read_file;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;
using namespace vdf_bytes;

// Two shortcuts made as a platform makes them, with a few fields changed.
// Texts borrow string literals, so the views stay valid.
std::vector<ShortcutView> two_shortcuts() {
  ShortcutView first = make_shortcut("5", "A", "a.exe", "C:", "", "", "-x");
  first.tags = {"t"};
  ShortcutView second = make_shortcut("0", "B", "b", "", "", "", "");
  second.is_hidden = true;
  second.allow_overlay = false;
  second.open_vr = 2;
  second.devkit_game_id = "kelpo";
  second.last_play_time = 0x80000001u;
  return {first, second};
}

// The file's fixed layout, field by field, written out by hand (the numbers
// count the rows of one shortcut).
const char* const kTwoShortcutsHex = R"(
  00 73686f727463757473 00                          # 1  root "shortcuts"
  00 30 00                                          # 2  shortcut 0 (order "5" is not written)
  02 6170706964 00 043cd0c3                         # 3  appid 0xc3d03c04 = crc32("a.exeA") | 2^31
  01 4170704e616d65 00 41 00                        # 4  AppName "A"
  01 457865 00 612e657865 00                        # 5  Exe "a.exe"
  01 5374617274446972 00 433a 00                    # 6  StartDir "C:"
  01 69636f6e 00 00                                 # 7  icon ""
  01 53686f727463757450617468 00 00                 # 8  ShortcutPath ""
  01 4c61756e63684f7074696f6e73 00 2d78 00          # 9  LaunchOptions "-x"
  02 497348696464656e 00 00000000                   # 10 IsHidden false
  02 416c6c6f774465736b746f70436f6e666967 00 01000000   # 11 AllowDesktopConfig true
  02 416c6c6f774f7665726c6179 00 01000000           # 12 AllowOverlay true
  02 6f70656e7672 00 00000000                       # 13 openvr 0
  02 4465766b6974 00 00000000                       # 14 Devkit 0
  01 4465766b697447616d654944 00 00                 # 15 DevkitGameID ""
  02 4465766b69744f766572726964654170704944 00 00000000 # 16 DevkitOverrideAppID 0
  02 4c617374506c617954696d65 00 00000000           # 17 LastPlayTime 0
  00 74616773 00                                    # 18 tags
  01 30 00 74 00                                    # 19 tag 0 "t"
  08                                                # 20 end of tags
  08                                                # 21 end of shortcut 0
  00 31 00                                          # 2  shortcut 1
  02 6170706964 00 663bc08e                         # 3  appid 0x8ec03b66 = crc32("bB") | 2^31
  01 4170704e616d65 00 42 00                        # 4  AppName "B"
  01 457865 00 62 00                                # 5  Exe "b"
  01 5374617274446972 00 00                         # 6  StartDir ""
  01 69636f6e 00 00                                 # 7  icon ""
  01 53686f727463757450617468 00 00                 # 8  ShortcutPath ""
  01 4c61756e63684f7074696f6e73 00 00               # 9  LaunchOptions ""
  02 497348696464656e 00 01000000                   # 10 IsHidden true
  02 416c6c6f774465736b746f70436f6e666967 00 01000000   # 11 AllowDesktopConfig true
  02 416c6c6f774f7665726c6179 00 00000000           # 12 AllowOverlay false
  02 6f70656e7672 00 02000000                       # 13 openvr 2
  02 4465766b6974 00 00000000                       # 14 Devkit 0
  01 4465766b697447616d654944 00 6b656c706f 00      # 15 DevkitGameID "kelpo"
  02 4465766b69744f766572726964654170704944 00 00000000 # 16 DevkitOverrideAppID 0
  02 4c617374506c617954696d65 00 01000080           # 17 LastPlayTime 0x80000001
  00 74616773 00                                    # 18 tags
  08                                                # 20 end of tags
  08                                                # 21 end of shortcut 1
  08 08                                             # 22 end of root, end of file
)";

TEST(SerializeShortcutsFile, TwoShortcutsMatchTheGoldenBytes) {
  const std::vector<ShortcutView> shortcuts = two_shortcuts();
  EXPECT_EQ(serialize_shortcuts_file(shortcuts), from_hex(kTwoShortcutsHex));
}

// Every field holds a value of its own, so a field written under another's
// key, or two fields swapped, shows; positions of two digits and more are
// written in full, whatever `order` holds.
TEST(SerializeShortcutsFile, EveryFieldUnderItsOwnKeyInTheFixedOrder) {
  ShortcutView view;
  view.order = "99";
  view.app_id = 0x01020304u;
  view.app_name = "name";
  view.exe = "\"C:\\g.exe\"";
  view.start_dir = "start";
  view.icon = "icon.ico";
  view.shortcut_path = "link.lnk";
  view.launch_options = "-opt";
  view.is_hidden = true;
  view.allow_desktop_config = false;
  view.allow_overlay = true;
  view.open_vr = 5;
  view.devkit = 6;
  view.devkit_game_id = "devkit id";
  view.devkit_override_app_id = 7;
  view.last_play_time = 0xA0B0C0D0u;
  std::vector<std::string_view> many_tags(12, "x");
  many_tags[11] = "last";
  view.tags.assign(many_tags.begin(), many_tags.end());

  std::string tag_items;
  for (std::size_t j = 0; j < many_tags.size(); ++j) {
    tag_items += text(std::to_string(j), many_tags[j]);
  }
  const std::string fields = number("appid", 0x01020304u) + text("AppName", "name") +
                             text("Exe", "\"C:\\g.exe\"") + text("StartDir", "start") +
                             text("icon", "icon.ico") + text("ShortcutPath", "link.lnk") +
                             text("LaunchOptions", "-opt") + number("IsHidden", 1) +
                             number("AllowDesktopConfig", 0) + number("AllowOverlay", 1) +
                             number("openvr", 5) + number("Devkit", 6) +
                             text("DevkitGameID", "devkit id") + number("DevkitOverrideAppID", 7) +
                             number("LastPlayTime", 0xA0B0C0D0u) + std::string("\0tags\0", 6) +
                             tag_items + "\x08";
  for (std::size_t position : {std::size_t{0}, std::size_t{10}, std::size_t{1234567}}) {
    EXPECT_EQ(write_shortcut_entry(position, view), entry(std::to_string(position), fields))
        << "position " << position;
  }
  const std::string file = root() + entry("0", fields);
  auto read = parse_shortcuts_file(file);
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read->size(), 1u);
  ShortcutRecord expected = to_shortcut_record(view);
  expected.order = "0";
  EXPECT_EQ(to_shortcut_record(read->front()), expected);
}

TEST(SerializeShortcutsFile, EmptyListIsThirteenBytes) {
  const std::string bytes = serialize_shortcuts_file({});
  EXPECT_EQ(bytes, std::string("\0shortcuts\0\x08\x08", 13));
  EXPECT_EQ(bytes.size(), 13u);
}

TEST(SerializeShortcutsFile, IsRootThenEntriesThenTwoEndBytes) {
  const std::vector<ShortcutView> shortcuts = two_shortcuts();
  EXPECT_EQ(serialize_shortcuts_file(shortcuts),
            root() + write_shortcut_entry(0, shortcuts[0]) + write_shortcut_entry(1, shortcuts[1]) +
                "\x08\x08");
  EXPECT_EQ(write_shortcut_entry(12, shortcuts[1]).substr(0, 4), std::string("\0" "12\0", 4));
}

TEST(SerializeShortcutsFile, ReadingBackGivesEveryFieldWithOrderAsPosition) {
  std::vector<ShortcutRecord> records;
  for (const ShortcutView& view : two_shortcuts()) records.push_back(to_shortcut_record(view));
  records[1].app_id = 0x1234;  // a file's number, top bit clear
  records[1].tags = {"kelpo", "a\x08" "b", "", "Ready TO Play"};
  records[1].extra_fields = {{"FlatpakAppID", FieldKind::Text, "org.x", 0},
                             {"sortas", FieldKind::Number, "", 0xFFFFFFFFu},
                             {"sortas", FieldKind::Text, "again", 0}};
  std::vector<ShortcutView> views;
  for (const ShortcutRecord& record : records) views.push_back(as_shortcut_view(record));

  const std::string bytes = serialize_shortcuts_file(views);
  auto read = parse_shortcuts_file(bytes);
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read->size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    ShortcutRecord expected = records[i];
    expected.order = std::to_string(i);
    EXPECT_EQ(to_shortcut_record((*read)[i]), expected) << "shortcut " << i;
  }
  EXPECT_EQ(serialize_shortcuts_file(*read), bytes);
}

// Extra fields go after LastPlayTime and before the tag map; one whose name
// reads as a known field would override that field when read back, so it is
// left out.
TEST(SerializeShortcutsFile, ExtraFieldsAfterLastPlayTimeAndKnownNamesLeftOut) {
  ShortcutView view = make_shortcut("0", "A", "a", "", "", "", "");
  view.extra_fields = {{"sortas", FieldKind::Text, "s", 0},
                       {"APPNAME", FieldKind::Text, "evil", 0},
                       {"app_id", FieldKind::Number, "", 1},
                       {"Dev\xE2\x84\xAAit", FieldKind::Number, "", 5},
                       {"flatpak", FieldKind::Number, "", 7}};
  const std::string bytes = write_shortcut_entry(0, view);
  const std::string expected_tail = number("LastPlayTime", 0) + text("sortas", "s") +
                                    number("flatpak", 7) + tags({}) + "\x08";
  ASSERT_GE(bytes.size(), expected_tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - expected_tail.size()), expected_tail);

  const std::string file = root() + bytes;
  auto read = parse_shortcuts_file(file);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ((*read)[0].app_name, "A");
  EXPECT_EQ((*read)[0].app_id, view.app_id);
  EXPECT_EQ((*read)[0].devkit, 0u);
  ASSERT_EQ((*read)[0].extra_fields.size(), 2u);
}

// A carried value is written as its bytes only when they are one whole
// value of its kind; a field named "tags" in any case, which Steam could
// take for the tag map, is left out too. Whatever a caller put in a record, the
// entry reads back.
TEST(SerializeShortcutsFile, CarriedValuesAreWrittenWholeOrLeftOut) {
  const std::string map_items =
      text("k", "v") + nested("deeper", number("n", 0x08080808u)) + "\x08";
  const std::string eight(8, '\x08');
  ShortcutRecord record = to_shortcut_record(make_shortcut("0", "A", "a", "", "", "", ""));
  record.extra_fields = {{"map", FieldKind::Map, map_items, 0},
                         {"open map", FieldKind::Map, text("k", "v"), 0},
                         {"map and more", FieldKind::Map, map_items + "\x01", 0},
                         {"wide text inside", FieldKind::Map, item('\x05', "w", "a\0") + "\x08", 0},
                         {"not UTF-8 inside", FieldKind::Map, text("k", "a\xFF") + "\x08", 0},
                         {"Tags", FieldKind::Map, "\x08", 0},
                         {"tags", FieldKind::Text, "t", 0},
                         {"TAGS", FieldKind::Number, "", 1},
                         {"stamp", FieldKind::Uint64, eight, 0},
                         {"short stamp", FieldKind::Int64, eight.substr(4), 0},
                         {"float", FieldKind::Float, eight.substr(4), 0},
                         {"long colour", FieldKind::Color, eight, 0},
                         {"wide", static_cast<FieldKind>(0x05), "a\0\0\0", 0},
                         {"pointer", static_cast<FieldKind>(0x04), "\x01\0\0\0", 0}};
  const ShortcutView view = as_shortcut_view(record);
  const std::string bytes = write_shortcut_entry(0, view);
  const std::string expected_tail = number("LastPlayTime", 0) + item('\0', "map", map_items) +
                                    item('\x07', "stamp", eight) +
                                    item('\x03', "float", eight.substr(4)) + tags({}) + "\x08";
  ASSERT_GE(bytes.size(), expected_tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - expected_tail.size()), expected_tail);

  // The parse's views point into the file, so it outlives them.
  const std::string file = root() + bytes + entry("1", tags({"next"}));
  auto read = parse_shortcuts_file(file);
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read->size(), 2u);
  ASSERT_EQ((*read)[0].extra_fields.size(), 3u);
  EXPECT_EQ((*read)[0].extra_fields[0].text, map_items);
}

// Unknown fields read from a file, from before and after the tag map, are
// written back, all of them and in their order, so whichever of two
// duplicates another reader takes, it takes the same one from the new file.
TEST(SerializeShortcutsFile, ExtraFieldsOfAFileSurviveARewrite) {
  const std::string original =
      root() + entry("0", number("appid", 1) + text("FlatpakAppID", "org.x") + text("sortas", "a") +
                              tags({"t"}) + text("sortas", "b") + number("AppName", 3)) +
      "\x08\x08";
  auto first = parse_shortcuts_file(original);
  ASSERT_TRUE(first.has_value()) << first.error();
  const std::string rewritten = serialize_shortcuts_file(*first);
  auto second = parse_shortcuts_file(rewritten);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(to_shortcut_record((*second)[0]), to_shortcut_record((*first)[0]));
  ASSERT_EQ((*second)[0].extra_fields.size(), 3u);
  EXPECT_EQ((*second)[0].extra_fields[1].text, "a");
  EXPECT_EQ((*second)[0].extra_fields[2].text, "b");
  EXPECT_EQ(serialize_shortcuts_file(*second), rewritten);
}

// The room set aside for the file comes from the entries' original bytes,
// so a shortcut that grew since it was read (a longer icon path, say) makes
// the buffer grow while it is written; every byte must still be the entry's.
// The unchanged second entry is large, so that for some lengths the first
// one's growth asks for less than twice the room there was.
TEST(SerializeShortcutsFile, ShortcutsThatGrewSinceTheyWereReadAreWrittenWhole) {
  const std::string original =
      root() + entry("0", text("AppName", "A") + text("icon", "a.ico") + tags({"t"})) +
      entry("1", text("AppName", "B") + text("sortas", std::string(400, 's')) + tags({})) +
      "\x08\x08";
  auto read = parse_shortcuts_file(original);
  ASSERT_TRUE(read.has_value()) << read.error();
  std::vector<ShortcutRecord> records;
  for (const ShortcutView& view : *read) records.push_back(to_shortcut_record(view));
  for (std::size_t length = 1; length < 1500; length += 7) {
    SCOPED_TRACE(length);
    records[0].icon = std::string(length, 'i');
    std::vector<ShortcutView> views;
    for (const ShortcutRecord& record : records) views.push_back(as_shortcut_view(record));
    std::string out;
    serialize_shortcuts_file(views, out);
    auto back = parse_shortcuts_file(out);
    ASSERT_TRUE(back.has_value()) << back.error();
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ(to_shortcut_record((*back)[0]), records[0]);
    EXPECT_EQ(to_shortcut_record((*back)[1]), records[1]);
  }
}

TEST(SerializeShortcutsFile, NulIsDroppedAndInvalidUtf8ReplacedSoOutputReadsBack) {
  ShortcutRecord record;
  record.app_name = std::string("a\0b", 3);
  record.exe = std::string("\0", 1);
  record.launch_options = "x\xFFy";
  record.devkit_game_id = std::string("kel\0po", 6);
  record.tags = {std::string("\0t\0", 3), "\xC0"};
  record.extra_fields = {{std::string("sor\0tas", 7), FieldKind::Text, std::string("v\0", 2), 0},
                         {std::string("App\0Name", 8), FieldKind::Text, "evil", 0}};
  const ShortcutView view = as_shortcut_view(record);
  const std::string bytes = serialize_shortcuts_file(std::span(&view, 1));
  auto read = parse_shortcuts_file(bytes);
  ASSERT_TRUE(read.has_value()) << read.error();
  const ShortcutView& back = (*read)[0];
  EXPECT_EQ(back.app_name, "ab");
  EXPECT_EQ(back.exe, "");
  EXPECT_EQ(back.launch_options, "x\xEF\xBF\xBDy");
  EXPECT_EQ(back.devkit_game_id, "kelpo");
  ASSERT_EQ(back.tags.size(), 2u);
  EXPECT_EQ(back.tags[0], "t");
  EXPECT_EQ(back.tags[1], "\xEF\xBF\xBD");
  ASSERT_EQ(back.extra_fields.size(), 1u);
  EXPECT_EQ(back.extra_fields[0].name, "sortas");
  EXPECT_EQ(back.extra_fields[0].text, "v");
}

// ---- write_shortcuts_file ----

std::vector<ShortcutRecord> two_records() {
  std::vector<ShortcutRecord> records;
  for (const ShortcutView& view : two_shortcuts()) records.push_back(to_shortcut_record(view));
  return records;
}

std::string check_steam_hint() {
  return ". Check that Steam is not running and you have write permissions to the Steam folder.";
}

TEST(WriteShortcutsFile, WritesTheSerialisedBytesAndSaysSo) {
  TempDir dir;
  write_file(dir / "shortcuts.vdf", "old contents");
  const std::vector<ShortcutRecord> records = two_records();
  ::testing::internal::CaptureStdout();
  auto result = write_shortcuts_file(records, dir / "shortcuts.vdf");
  std::fflush(stdout);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(printed, "Saved 2 shortcuts\n");
  EXPECT_EQ(read_file(dir / "shortcuts.vdf"), from_hex(kTwoShortcutsHex));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteShortcutsFile, MissingFolderFailsWithTheCreateText) {
  TempDir dir;
  const fs::path path = dir / "missing" / "shortcuts.vdf";
  auto result = write_shortcuts_file(two_records(), path);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Failed to create shortcuts file at " + path.string() + ": " +
                                kelpo::testing::path_not_found_text() + check_steam_hint());
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A folder where the file should be cannot be opened for writing, so the file
// cannot be created there. Windows refuses to replace a folder by a file as
// "access denied".
TEST(WriteShortcutsFile, FolderInPlaceOfTheFileFailsWithTheCreateTextAndStays) {
  TempDir dir;
  const fs::path path = dir / "shortcuts.vdf";
  fs::create_directory(path);
  auto result = write_shortcuts_file(two_records(), path);
  ASSERT_FALSE(result.has_value());
#ifdef _WIN32
  const std::string folder_text = std::system_category().message(ERROR_ACCESS_DENIED) + " (os error 5)";
#else
  const std::string folder_text = "Is a directory (os error 21)";
#endif
  EXPECT_EQ(result.error(),
            "Failed to create shortcuts file at " + path.string() + ": " + folder_text + check_steam_hint());
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A shortcuts.vdf that is a link to a file kept elsewhere stays a link.
TEST(WriteShortcutsFile, LinkedFileIsWrittenThroughTheLink) {
  TempDir dir;
  write_file(dir / "kept" / "shortcuts.vdf", "old contents");
  fs::create_directory(dir / "config");
  fs::create_symlink("../kept/shortcuts.vdf", dir / "config" / "shortcuts.vdf");
  ::testing::internal::CaptureStdout();
  auto result = write_shortcuts_file(two_records(), dir / "config" / "shortcuts.vdf");
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(fs::is_symlink(dir / "config" / "shortcuts.vdf"));
  EXPECT_EQ(read_file(dir / "kept" / "shortcuts.vdf"), from_hex(kTwoShortcutsHex));
}

#ifndef _WIN32  // a file-size limit in a forked child; on Windows see SafeWriteWindows
// A real failed write: a child process whose file size limit is smaller than
// the new file. It sends its error text back through a pipe (the limit only
// applies to regular files).
TEST(WriteShortcutsFile, FailedWriteLeavesTheOriginalByteIdentical) {
  TempDir dir;
  const fs::path path = dir / "shortcuts.vdf";
  const std::string original = from_hex(kTwoShortcutsHex);
  write_file(path, original);

  std::vector<ShortcutRecord> records = two_records();
  for (int i = 0; i < 50; ++i) records.push_back(records[0]);

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_ends[0]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto result = write_shortcuts_file(records, path);
    std::string message = result ? std::string("succeeded") : result.error();
    ssize_t ignored = write(pipe_ends[1], message.data(), message.size());
    (void)ignored;
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(message, "Failed to write shortcuts to " + path.string() +
                         ": File too large (os error 27)" + check_steam_hint());
  EXPECT_EQ(read_file(path), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
#endif

}  // namespace
}  // namespace kelpo

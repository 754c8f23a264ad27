/*
 * Tests how each platform's settings record turns into the TOML text of its config section and
 * back. settings_to_toml_text writes a record, and parse_platform_settings reads the text
 * strictly. load_platform_settings reads it for use: if the section cannot be taken it gives the
 * record's defaults and prints one line to standard error. The helpers run a load inside a stderr
 * capture, so each test can check both the record that came back and the exact text that was
 * printed.
 */
#include "platforms/platform_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/text.h"

namespace kelpo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// File path and section name handed to every load here; expect_load looks for exactly these two
// strings in the fallback line.
const SectionOrigin kOrigin{"/cfg/kelpo/config.toml", "test_section"};

// Loads `text` as a Record and returns what was printed on standard error.
template <typename Record>
std::string load_capturing(std::string_view text, Record& out) {
  ::testing::internal::CaptureStderr();
  // The load sits between starting and ending the capture, so any line it prints is caught;
  // GetCapturedStderr also ends the capture before the next test runs.
  out = load_platform_settings<Record>(text, kOrigin);
  return ::testing::internal::GetCapturedStderr();
}

// Checks three things in order: the written text equals the expected text byte for byte, key order
// included; strict parsing of that text gives an equal record; loading it prints nothing and gives
// an equal record. The ASSERTs leave the helper early, so an empty result is never dereferenced.
template <typename Record>
void expect_written_and_read_back(const Record& record, std::string_view expected_text) {
  auto text = settings_to_toml_text(record);
  ASSERT_TRUE(text.has_value()) << text.error().detailed();
  EXPECT_EQ(*text, expected_text);
  auto back = parse_platform_settings<Record>(*text);
  ASSERT_TRUE(back.has_value()) << quote(*text) << "\n" << back.error().message();
  EXPECT_TRUE(*back == record) << quote(*text);
  Record loaded;
  // An empty capture shows the written text loaded without falling back to defaults.
  EXPECT_EQ(load_capturing(*text, loaded), "");
  EXPECT_TRUE(loaded == record) << quote(*text);
}

// Each expected text lists the record's keys in its fixed order, one per line. Backslashes are
// doubled inside basic strings, so the folder D:\Amazon Games\App is written as "D:\\Amazon
// Games\\App".
TEST(PlatformSettingsText, EveryRecordWritesItsKeysInOrderAndReadsBack) {
  expect_written_and_read_back(AmazonSettings{}, "enabled = true\n");
  expect_written_and_read_back(AmazonSettings{false, "D:\\Amazon Games\\App"},
                               "enabled = false\nlauncher_location = \"D:\\\\Amazon Games\\\\App\"\n");
  // The default record writes safe_launch = [] instead of leaving it out; on load a missing
  // safe_launch is an error (see the first load test).
  expect_written_and_read_back(EpicGamesLauncherSettings{}, "enabled = true\nsafe_launch = []\n");
  expect_written_and_read_back(
      EpicGamesLauncherSettings{false, {"ns-item-App", "Say \"Hi\""}},
      "enabled = false\nsafe_launch = [\"ns-item-App\", \"Say \\\"Hi\\\"\"]\n");
  // Both folder fields are optional: absent means no line at all, so the default writes only
  // enabled.
  expect_written_and_read_back(GogSettings{}, "enabled = true\n");
  // A present but empty folder keeps its line: it is not the same as absent.
  expect_written_and_read_back(GogSettings{true, "", std::nullopt}, "enabled = true\nlocation = \"\"\n");
  expect_written_and_read_back(GogSettings{false, std::nullopt, "/home/u/.wine/drive_c"},
                               "enabled = false\nwine_c_drive = \"/home/u/.wine/drive_c\"\n");
  expect_written_and_read_back(GogSettings{true, "C:\\GOG", "Z:\\"},
                               "enabled = true\nlocation = \"C:\\\\GOG\"\nwine_c_drive = \"Z:\\\\\"\n");
  expect_written_and_read_back(ItchSettings{true, "E:\\itch"}, "enabled = true\nlocation = \"E:\\\\itch\"\n");
  expect_written_and_read_back(EASettings{false}, "enabled = false\n");
  expect_written_and_read_back(UbisoftSettings{}, "enabled = true\n");
  expect_written_and_read_back(PlayniteSettings{},
                               "enabled = true\ninstalled_only = true\nuse_portalbe_version = false\n"
                               "portable_launcher_path = \"\"\n");
  expect_written_and_read_back(PlayniteSettings{false, false, true, "D:\\Playnite\\Playnite.DesktopApp.exe"},
                               "enabled = false\ninstalled_only = false\nuse_portalbe_version = true\n"
                               "portable_launcher_path = \"D:\\\\Playnite\\\\Playnite.DesktopApp.exe\"\n");
  // Xbox is the one record in this test whose default writes enabled = false.
  expect_written_and_read_back(XboxSettings{}, "enabled = false\n");
  expect_written_and_read_back(StandaloneSettings{},
                               "enabled = false\nscan_directories = []\nselected_executables = []\n");
  // List entries are written in order and exactly as given, with the surrounding spaces and the
  // empty entry kept.
  expect_written_and_read_back(
      StandaloneSettings{true, {"D:\\Games", "  E:\\More  ", ""}, {"D:\\Games\\DS2\\DS2.exe"}},
      "enabled = true\nscan_directories = [\"D:\\\\Games\", \"  E:\\\\More  \", \"\"]\n"
      "selected_executables = [\"D:\\\\Games\\\\DS2\\\\DS2.exe\"]\n");
}

// The text mixes tab, newline, carriage return, other control bytes, DEL, multi-byte UTF-8, a
// backslash and both kinds of quote. "'''" is the delimiter of a TOML multi-line literal string,
// so it must not be written raw.
TEST(PlatformSettingsText, ControlCharactersAndUnicodeSurviveTheRoundTrip) {
  const std::string awkward = "tab\there\nline\r\x01\x1f\x7f \xC3\xA9\xF0\x9F\x8E\xAE \\ \" '";
  auto text = settings_to_toml_text(GogSettings{true, awkward, "'''"});
  ASSERT_TRUE(text.has_value());
  // Every field stays on one line whatever its text holds.
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 3) << quote(*text);
  auto back = parse_platform_settings<GogSettings>(*text);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(back->location, awkward);
  EXPECT_EQ(back->wine_c_drive, "'''");
}

// Writing requires well-formed UTF-8: a lone 0xFF byte fails, and so does a list holding a
// truncated sequence, even when the other entries are fine.
TEST(PlatformSettingsText, TextThatIsNotUtf8GivesTheEmptyText) {
  const GogSettings bad{true, std::string("C:\\G\xFFG"), std::nullopt};
  EXPECT_FALSE(settings_to_toml_text(bad).has_value());
  EXPECT_EQ(settings_toml_or_empty(bad), "");
  const StandaloneSettings bad_list{true, {"ok", "\xC3"}, {}};
  EXPECT_FALSE(settings_to_toml_text(bad_list).has_value());
  // An empty body loads back as the fallback without a line.
  StandaloneSettings loaded{true, {"x"}, {}};
  EXPECT_EQ(load_capturing("", loaded), "");
  EXPECT_EQ(loaded, StandaloneSettings{});
}

// When prints_line is set, the output must hold the fallback message naming kOrigin's file and
// section and exactly one newline, so a failed load prints one line; otherwise nothing may be
// printed.
template <typename Record>
void expect_load(std::string_view text, const Record& expected, bool prints_line) {
  Record loaded;
  const std::string printed = load_capturing(text, loaded);
  EXPECT_TRUE(loaded == expected) << quote(text);
  if (prints_line) {
    EXPECT_THAT(printed, HasSubstr("Error reading settings file \"/cfg/kelpo/config.toml\", section "
                                   "[test_section], using its defaults: TomlError {"))
        << quote(text);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  } else {
    EXPECT_EQ(printed, "") << quote(text);
  }
}

// Missing required keys, wrong types and duplicate keys each reject the whole section. Optional
// fields may be missing: the GOG folders, and Standalone's lists, which are always written but not
// required on load.
TEST(PlatformSettingsLoad, ASectionIsTakenWholeOrNotAtAll) {
  // A missing required key throws away the good `enabled = false`.
  expect_load("enabled = false\n", EpicGamesLauncherSettings{}, true);
  // With safe_launch present, the same enabled = false is kept.
  expect_load("enabled = false\nsafe_launch = []\n", EpicGamesLauncherSettings{false, {}}, false);
  expect_load("enabled = false\n", GogSettings{false, std::nullopt, std::nullopt}, false);
  expect_load("enabled = true\n", StandaloneSettings{true, {}, {}}, false);
  // Playnite fails without portable_launcher_path, even though its other three keys are valid.
  expect_load("enabled = false\ninstalled_only = false\nuse_portalbe_version = true\n", PlayniteSettings{},
              true);
  // A string where a boolean belongs is a type error, so the default stays.
  expect_load("enabled = \"yes\"\n", XboxSettings{}, true);
  expect_load("enabled = true\n", XboxSettings{true}, false);
  expect_load("enabled = true\nlocation = \"\"\n", ItchSettings{true, ""}, false);
  // An unknown key, even a misspelt copy of a real one, is ignored silently.
  expect_load(
      "enabled = false\ninstalled_only = false\ninstaled_only = true\nuse_portalbe_version = false\n"
      "portable_launcher_path = \"p\"\nuse_portable_version = 3\n",
      PlayniteSettings{false, false, false, "p"}, false);
  // Keys match exactly.
  expect_load("Enabled = false\n", UbisoftSettings{}, true);
  // Blank lines and comments are not an empty section: they have no `enabled`.
  expect_load("\n# nothing here\n\n", EASettings{}, true);
  // Truly empty text loads the defaults silently, unlike the comment-only text above it.
  expect_load("", EASettings{}, false);
  // A key repeated in one section is rejected.
  expect_load("enabled = true\nenabled = false\n", GogSettings{}, true);
  expect_load("enabled = tru\n", AmazonSettings{}, true);
  expect_load("enabled = false\nlauncher_location = 5\n", AmazonSettings{}, true);
  expect_load("enabled = true\nsafe_launch = [\"a\", 1]\n", EpicGamesLauncherSettings{}, true);
  expect_load("enabled = true\nscan_directories = \"D:\\\\Games\"\n", StandaloneSettings{}, true);
  // A nested table after the keys is ignored, like an unknown key, so enabled = false still
  // applies.
  expect_load("enabled = false\n[nested]\nx = 1\n", UbisoftSettings{false}, false);
}

TEST(PlatformSettingsLoad, TheLineShowsTheReadersFault) {
  struct Case {
    std::string_view text;
    std::string_view fault;
  };
  for (const Case& c : {Case{"enabled = false\n", "message: \"missing field `safe_launch`\""},
                        Case{"enabled = 1\nsafe_launch = []\n",
                             "message: \"invalid type: integer, expected a boolean\", keys: [\"enabled\"], "
                             "at: Some(line 1 column 11)"},
                        Case{"enabled = true\nsafe_launch = [\"a\", 1]\n",
                             "keys: [\"safe_launch[1]\"], at: Some(line 2 column 21)"},
                        Case{"enabled = [", "at: Some(line 1"}}) {
    EpicGamesLauncherSettings loaded;
    EXPECT_THAT(load_capturing(c.text, loaded), HasSubstr(c.fault)) << quote(c.text);
  }
}

// Each text has a fault that the reader reports with a position: a type error after an earlier key
// holding the marker word, an unquoted value of an unknown key, and an unterminated literal
// string. The marker word must never show up in the line.
TEST(PlatformSettingsLoad, TheLineNeverShowsTheSectionsText) {
  // A hand-edited file can put anything, the API key included, into a
  // platform's section; the error line names the fault, not the text.
  for (std::string_view text : {"safe_launch = [\"sekrit\"]\nenabled = 1\n",
                                "enabled = true\nsafe_launch = []\nauth_key = sekrit\n",
                                "enabled = 'sekrit\n"}) {
    EpicGamesLauncherSettings loaded;
    const std::string line = load_capturing(text, loaded);
    EXPECT_THAT(line, HasSubstr("at: Some(line")) << quote(text);
    EXPECT_THAT(line, Not(HasSubstr("sekrit"))) << quote(text);
  }
}

}  // namespace
}  // namespace kelpo

// config.toml: write_settings, read_settings_sections, backup_config_file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fmt/format.h>

#include "core/text.h"
#include "settings/config_paths.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings_fixture.h"

namespace kelpo {
namespace {

using testing::read_file;
using testing::SettingsWorld;
using testing::write_file;
namespace fs = std::filesystem;

// Every field is set, so the golden text covers each key; the auth key holds a quote and a
// backslash, and 4294967295 tests the top of the 32-bit id range.
Settings known_settings() {
  Settings s;
  s.debug = true;
  s.config_version = 1;
  s.blacklisted_games = {12, 4294967295u};
  s.steamgrid_db.enabled = false;
  s.steamgrid_db.auth_key = "abc\"def\\ghi";
  s.steamgrid_db.prefer_animated = true;
  s.steamgrid_db.banned_images = {"42-Wide Grid", "7-Icon"};
  s.steamgrid_db.only_download_kelpo_images = true;
  s.steamgrid_db.allow_nsfw = false;
  s.steam.location = "C:\\Program Files (x86)\\Steam";
  s.steam.create_collections = true;
  s.steam.optimize_for_big_picture = false;
  s.steam.stop_steam = true;
  s.steam.start_steam = false;
  return s;
}

// Section texts are passed through as given and written after the record's own tables.
const std::vector<std::pair<std::string, std::string>> kTwoSections = {
    {"epic_games", "enabled = true\nsafe_launch = []\n"},
    {"gog", "enabled = false\nlocation = \"C:\\\\GOG\"\n"},
};

constexpr std::string_view kGoldenText =
    "debug = true\n"
    "config_version = 1\n"
    "blacklisted_games = [12, 4294967295]\n"
    "\n"
    "[steamgrid_db]\n"
    "enabled = false\n"
    "auth_key = \"abc\\\"def\\\\ghi\"\n"
    "prefer_animated = true\n"
    "banned_images = [\"42-Wide Grid\", \"7-Icon\"]\n"
    "only_download_kelpo_images = true\n"
    "allow_nsfw = false\n"
    "\n"
    "[steam]\n"
    "location = \"C:\\\\Program Files (x86)\\\\Steam\"\n"
    "create_collections = true\n"
    "optimize_for_big_picture = false\n"
    "stop_steam = true\n"
    "start_steam = false\n"
    "\n"
    "[epic_games]\n"
    "enabled = true\n"
    "safe_launch = []\n"
    "\n"
    "[gog]\n"
    "enabled = false\n"
    "location = \"C:\\\\GOG\"\n";

class WriteSettings : public SettingsWorld {};

TEST_F(WriteSettings, KnownRecordAndTwoSectionsGiveTheGoldenTextAndReadBack) {
  ASSERT_TRUE(write_settings(known_settings(), kTwoSections));
  const fs::path file = config_folder() / "config.toml";
  EXPECT_EQ(read_file(file), kGoldenText);

  // The whole file must parse back to the record the write started from.
  auto loaded = load_settings();
  ASSERT_TRUE(loaded) << loaded.error().detailed();
  EXPECT_EQ(*loaded, known_settings());

  auto sections = read_settings_sections();
  ASSERT_TRUE(sections) << sections.error().detailed();
  // The epic_games text comes back with one more "\n" than was written: a section keeps all lines
  // up to the next header, including the blank line written before [gog], while the last section
  // has none after it.
  EXPECT_EQ(*sections, (SettingsSections{{"epic_games", "enabled = true\nsafe_launch = []\n\n"},
                                         {"gog", "enabled = false\nlocation = \"C:\\\\GOG\"\n"}}));
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // On POSIX systems only the owner may read or write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "config.toml holds the API key";
#endif
}

TEST_F(WriteSettings, DefaultsRoundTripWithTheKeyLeftOut) {
  ASSERT_TRUE(write_settings(Settings{}, {}));
  const std::string text = read_file(config_folder() / "config.toml");
  // config_version, auth_key and location are missing from this text, so with default values those
  // keys are left out rather than written empty.
  EXPECT_EQ(text,
            "debug = false\nblacklisted_games = []\n\n[steamgrid_db]\nenabled = true\n"
            "prefer_animated = false\nbanned_images = []\nonly_download_kelpo_images = false\n"
            "allow_nsfw = false\n\n[steam]\ncreate_collections = false\n"
            "optimize_for_big_picture = false\nstop_steam = false\nstart_steam = false\n");
  auto loaded = load_settings();
  ASSERT_TRUE(loaded) << loaded.error().detailed();
  EXPECT_EQ(*loaded, Settings{});
}

TEST_F(WriteSettings, ControlCharactersAndUnicodeRoundTrip) {
  Settings s;
  // Tab, newline, the control bytes 01 and 7F and multibyte UTF-8 must each be escaped or kept so
  // that parsing gives the same bytes back.
  s.steamgrid_db.auth_key = "tab\there\nnew\x01\x7F line \xC3\xA9 \xF0\x9F\x8E\xAE";
  s.steam.location = "'single' and \"double\"";
  // An empty image name and one with a quote check list items the same way.
  s.steamgrid_db.banned_images = {"1-Big Picture", "", "x\"y"};
  ASSERT_TRUE(write_settings(s, {}));
  auto loaded = load_settings();
  ASSERT_TRUE(loaded) << loaded.error().detailed();
  EXPECT_EQ(*loaded, s);
}

TEST_F(WriteSettings, SectionsAreAppendedAsGiven) {
  // An empty section text still gets its header after a blank line, and the file then ends there.
  ASSERT_TRUE(write_settings(Settings{}, {{"gog", ""}}));
  EXPECT_TRUE(
      read_file(config_folder() / "config.toml").ends_with("start_steam = false\n\n[gog]\n"));
}

TEST_F(WriteSettings, WithoutAppdataTheFileIsInTheWorkingDirectory) {
  // With APPDATA unset the folder path is empty, so both writing and reading use config.toml in
  // the working directory.
  set_env("APPDATA", std::nullopt);
  ASSERT_TRUE(write_settings(known_settings(), kTwoSections));
  EXPECT_EQ(read_file(work() / "config.toml"), kGoldenText);
  auto sections = read_settings_sections();
  ASSERT_TRUE(sections) << sections.error().detailed();
  EXPECT_EQ(sections->size(), 2u);
}

TEST_F(WriteSettings, TextThatIsNotUtf8IsRefusedAndNothingIsWritten) {
  write_file(config_folder() / "config.toml", "old");
  Settings s;
  s.steamgrid_db.auth_key = "sekrit\xFF";
  // The byte FF makes the key invalid UTF-8, so the whole write is refused before the file is
  // touched.
  auto written = write_settings(s, {});
  ASSERT_FALSE(written);
  const std::string report = written.error().detailed();
  EXPECT_NE(report.find("steamgrid_db.auth_key"), std::string::npos) << report;
  // The report names the field by its dotted path but never shows its value.
  EXPECT_EQ(report.find("sekrit"), std::string::npos) << report;
  EXPECT_EQ(read_file(config_folder() / "config.toml"), "old");
}

// TOML integers are signed 64-bit. config_version can hold more (a variable
// such as kelpo-config_version=18446744073709551615 loads), but a file with
// such a number would not parse at the next start, which would then fail.
TEST_F(WriteSettings, ConfigVersionWritesOnlyWhatTomlCanReadBack) {
  struct Case {
    std::uint64_t version;
    bool written;
  };
  // 9223372036854775807 is the largest signed 64-bit value and is written; one more, and the
  // largest unsigned 64-bit value, are refused.
  const Case cases[] = {
      {0, true},
      {1, true},
      {9223372036854775807u, true},
      {9223372036854775808u, false},
      {18446744073709551615u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // "old" is put back each pass so a refused write can be seen to leave the file alone.
    write_file(config_folder() / "config.toml", "old");
    Settings s;
    s.config_version = c.version;
    auto written = write_settings(s, kTwoSections);
    if (c.written) {
      ASSERT_TRUE(written) << written.error().detailed();
      auto loaded = load_settings();
      ASSERT_TRUE(loaded) << loaded.error().detailed();
      EXPECT_EQ(loaded->config_version, c.version);
    } else {
      ASSERT_FALSE(written);
      EXPECT_NE(written.error().message().find("config_version"), std::string::npos)
          << written.error().message();
      EXPECT_EQ(read_file(config_folder() / "config.toml"), "old");
    }
  }
}

TEST_F(WriteSettings, AFolderThatCannotBeCreatedIsReported) {
  // A file at appdata_ blocks creating the kelpo folder, so the write fails before any settings
  // text is written.
  write_file(appdata_, "a file where the folder should be");
  Settings s;
  s.steamgrid_db.auth_key = "sekrit";
  auto written = write_settings(s, {});
  ASSERT_FALSE(written);
  const std::string report = written.error().detailed();
  EXPECT_NE(report.find("Could not create the configuration folder"), std::string::npos) << report;
  // The detailed report must not echo the key it failed to save.
  EXPECT_EQ(report.find("sekrit"), std::string::npos) << report;
}

#ifndef _WIN32
// A config.toml with a typo holds the user's settings and key: the first
// write over it keeps a copy under a name no earlier copy has, or does not
// write at all.
TEST_F(WriteSettings, AFileThatDoesNotParseIsKeptBeforeItIsReplaced) {
  const fs::path file = config_folder() / "config.toml";
  const std::string typo = "[steamgrid_db]\nauth_key = \"k3y-S3CRET\"\n[steam]\nstop_steam = yse\n";
  write_file(file, typo);
  // An earlier copy takes the plain .bak name, so the new copy must go to the first free name,
  // config.toml.bak.1, leaving this one untouched.
  write_file(config_folder() / "config.toml.bak", "an earlier copy");

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(write_settings(Settings{}, kTwoSections)) << "a copy was kept, so the write goes on";
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The unparsable file is copied, then replaced, and the copy is reported in exactly this one
  // line.
  EXPECT_EQ(err, fmt::format("{} does not parse as TOML (line 4, column 14); kept a copy of it as {}\n",
                             quote_path(file), quote_path(config_folder() / "config.toml.bak.1")));
  EXPECT_EQ(read_file(config_folder() / "config.toml.bak.1"), typo);
  EXPECT_EQ(read_file(config_folder() / "config.toml.bak"), "an earlier copy");
  EXPECT_TRUE(load_settings()) << "the new file parses";

  // No copy can be made (the file-size limit of a child): the file stays as it is and the report says why, without its text.
  write_file(file, typo);
  // Writing a file inside config.toml.bak.2 makes that name a folder, so it is taken as well.
  write_file(config_folder() / "config.toml.bak.2" / "in_the_way", "");
  // Only the child gets the file-size limit, so the test process can still read and write files
  // afterwards.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, writing past the limit fails with an error instead of ending the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    // The limit is 8 bytes, far below the length of the typo text.
    rlimit limit{8, 8};  // the copy cannot be written
    setrlimit(RLIMIT_FSIZE, &limit);
    ::testing::internal::CaptureStderr();
    auto written = write_settings(Settings{}, kTwoSections);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The child reports by exit code alone; _exit skips destructors and test teardown the child
    // shares with the parent.
    if (written) _exit(2);
    const std::string report = written.error().detailed() + printed;
    // The report is the error text plus anything printed, so the key must appear in neither, and
    // the reason must come first.
    _exit(report.find("S3CRET") != std::string::npos ? 3 : report.find("Did not overwrite") == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: it wrote; 3: the key was shown; 4: the report did not say why";
  // Without a copy the file must not be touched.
  EXPECT_EQ(read_file(file), typo);
}

// The write fails half-way (a file-size limit in a child process): the old
// config.toml must stay byte for byte, and no temporary file may be left.
TEST_F(WriteSettings, AFailedWriteLeavesTheOldFileByteIdentical) {
  const fs::path file = config_folder() / "config.toml";
  const std::string old_text = "debug = true\n# the user's own file\n[gog]\nenabled = true\n";
  write_file(file, old_text);

  // 2000 image names make the text far larger than the 1024-byte limit below, so the write must
  // fail partway.
  Settings big;
  big.steamgrid_db.auth_key = "sekrit";
  for (int i = 0; i < 2000; ++i)
    big.steamgrid_db.banned_images.push_back(std::to_string(i) + "-Hero");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto written = write_settings(big, kTwoSections);
    if (written) _exit(0);
    const std::string report = written.error().detailed();
    // Exit 1 is the expected result: the write failed, and the report named config.toml and held
    // no key.
    _exit(report.find("sekrit") != std::string::npos        ? 3
          : report.find("config.toml") == std::string::npos ? 4
                                                            : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "0: the write did not fail; 3: the report held the key; "
                                       "4: the report did not name the file";
  EXPECT_EQ(read_file(file), old_text);
  // The old text is valid TOML, so no copy is expected either; any other entry would be a leftover
  // file.
  for (const auto& entry : fs::directory_iterator(config_folder())) {
    EXPECT_EQ(entry.path().filename(), "config.toml") << "left behind: " << entry.path();
  }
}
#endif

// One input text and the sections split_settings_sections must give for it.
struct SplitCase {
  std::string name;
  std::string text;
  SettingsSections expected;
};

TEST(SplitSettingsSections, TableOfCases) {
  // A header is a line starting with [ and ending with ] with nothing around it; its name is what
  // lies between the first and last bracket, so [[games]] names "[games]"; text before the first
  // header and the steam and steamgrid_db tables are dropped.
  const std::vector<SplitCase> cases = {
      {"text before the first header is dropped; steam tables are removed",
       "debug = true\n\n[steamgrid_db]\nenabled = true\n\n[steam]\nstop_steam = false\n\n"
       "[epic_games]\nenabled = true\n\n[gog]\nenabled = false\n",
       {{"epic_games", "enabled = true\n\n"}, {"gog", "enabled = false\n"}}},
      {"a section keeps its blank lines and ends with a line break",
       "[gog]\nenabled = true\n\n[itch]\n",
       {{"gog", "enabled = true\n\n"}, {"itch", ""}}},
      {"CR LF line ends give LF texts",
       "[gog]\r\nenabled = true\r\n\r\n[itch]\r\n",
       {{"gog", "enabled = true\n\n"}, {"itch", ""}}},
      {"a lone CR stays in the line", "[gog]\na\rb\n", {{"gog", "a\rb\n"}}},
      {"a last line without a line break", "[gog]\nenabled = true", {{"gog", "enabled = true\n"}}},
      {"a CR at the very end without LF stays", "[gog]\nx\r", {{"gog", "x\r\n"}}},
      {"a blank after the bracket makes an ordinary line",
       "[gog]\na\n[itch] \nb\n",
       {{"gog", "a\n[itch] \nb\n"}}},
      {"blanks before the bracket make an ordinary line",
       "[gog]\na\n  [itch]\nb\n",
       {{"gog", "a\n  [itch]\nb\n"}}},
      {"[] names the empty section", "[]\nx = 1\n", {{"", "x = 1\n"}}},
      {"[[games]] names the section [games]", "[[games]]\nx = 1\n", {{"[games]", "x = 1\n"}}},
      {"[a.b] names the section a.b", "[a.b]\nx = 1\n", {{"a.b", "x = 1\n"}}},
      {"an empty text", "", {}},
      {"a text without any header", "debug = true\nx = [1]\n", {}},
      {"a byte-order mark before a header on the first line",
       "\xEF\xBB\xBF[gog]\nenabled = true\n",
       {{"gog", "enabled = true\n"}}},
      {"a header twice keeps the later section",
       "[gog]\na = 1\n[itch]\n[gog]\nb = 2\n",
       {{"gog", "b = 2\n"}, {"itch", ""}}},
      {"a lone [ or ] is an ordinary line", "[gog]\n[\n]\n", {{"gog", "[\n]\n"}}},
  };
  // Each non-empty section text ends in "\n": CR LF becomes LF, a missing last break is added, and
  // a repeated header's later text replaces the earlier one.
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_settings_sections(c.text), c.expected);
  }
}

class ReadSettingsSections : public SettingsWorld {};

// A missing file is an error naming config.toml, not an empty result.
TEST_F(ReadSettingsSections, MissingOrNotUtf8IsAReadError) {
  auto missing = read_settings_sections();
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("config.toml"), std::string::npos);

  write_file(config_folder() / "config.toml", "[gog]\nlocation = \"sekrit\xFF\"\n");
  auto invalid = read_settings_sections();
  ASSERT_FALSE(invalid);
  EXPECT_NE(invalid.error().message().find("not valid UTF-8"), std::string::npos);
  // The UTF-8 error must not quote the text, which could hold the key.
  EXPECT_EQ(invalid.error().detailed().find("sekrit"), std::string::npos);
}

TEST_F(ReadSettingsSections, MalformedTomlIsNoErrorHere) {
  // Only header lines are looked at, so a line that is not TOML passes into its section as it
  // stands.
  write_file(config_folder() / "config.toml", "[gog]\nthis is = = not toml\n");
  auto sections = read_settings_sections();
  ASSERT_TRUE(sections) << sections.error().detailed();
  EXPECT_EQ(*sections, (SettingsSections{{"gog", "this is = = not toml\n"}}));
}

class BackupConfigFile : public SettingsWorld {};

TEST_F(BackupConfigFile, CopiesTheFileAndSaysWhere) {
  // "maybe" is not a TOML boolean, yet the copy is made: backing up does not depend on the file
  // parsing.
  const std::string text = "[gog]\nenabled = maybe\n";
  write_file(config_folder() / "config.toml", text);
  ::testing::internal::CaptureStderr();
  auto backup = backup_config_file();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(backup) << backup.error().detailed();
  // With no copy yet, the plain name config.toml.bak is used.
  EXPECT_EQ(*backup, config_folder() / "config.toml.bak");
  EXPECT_EQ(read_file(*backup), text);
  EXPECT_NE(printed.find("config.toml.bak"), std::string::npos) << printed;
  // Exactly one line is printed, naming where the copy went.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(stat(backup->c_str(), &info), 0);
  // The copy keeps owner-only access like config.toml.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
}

// Without config.toml there is nothing to copy, and the call returns an error.
TEST_F(BackupConfigFile, FailsWithoutAFile) { EXPECT_FALSE(backup_config_file()); }

}  // namespace
}  // namespace kelpo

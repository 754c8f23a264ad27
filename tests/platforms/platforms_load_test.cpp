/*
 * Tests the loading of the full platform list from config.toml and what follows from it.
 * load_platforms reads the file under APPDATA and builds nine platforms in a fixed order, each
 * holding a settings record taken from its section or from defaults. platform_settings_texts and
 * write_settings write those records back, and sections_lost_on_write and
 * backup_config_before_write decide when the file must be copied before a rewrite.
 * collect_platform_games runs one platform's scan and sorts the games; FakePlatform is a
 * GameSource with a scripted scan for those tests. Each test uses a ConfigFolder of its own, so
 * that APPDATA never points at a real configuration.
 */
#include "platforms/platforms_load.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/text.h"
#include "platforms/amazon/platform.h"
#include "platforms/egs/platform.h"
#include "platforms/gog/platform.h"
#include "platforms/playnite/platform.h"
#include "platforms/standalone/platform.h"
#include "settings/config_paths.h"
#include "settings/settings.h"
#include "test_support.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;
using kelpo::testing::read_file;
using kelpo::testing::write_file;

// Printed by each load in these tests, whether or not the file has such sections or exists at all,
// in this sorted order.
constexpr std::string_view kUnknownPlatformLines =
    "Could not load platform bottles, gave error: Unknown platform named bottles\n"
    "Could not load platform flatpak, gave error: Unknown platform named flatpak\n"
    "Could not load platform heroic, gave error: Unknown platform named heroic\n"
    "Could not load platform legendary, gave error: Unknown platform named legendary\n"
    "Could not load platform lutris, gave error: Unknown platform named lutris\n"
    "Could not load platform minigalaxy, gave error: Unknown platform named minigalaxy\n";

// A configuration folder of its own for one test: APPDATA points at a temp
// folder, so config.toml is <temp>/kelpo/config.toml.
class ConfigFolder {
 public:
  // dir_ is declared before appdata_, so the folder exists before APPDATA is pointed at it;
  // destruction runs the other way, restoring APPDATA before the folder is removed.
  ConfigFolder() : appdata_("APPDATA", dir_.path().string()) {}
  // The file load_platforms reads and write_settings writes while APPDATA points here.
  fs::path config() const { return dir_ / "kelpo" / "config.toml"; }
  // Where backup_config_before_write puts its copy.
  fs::path backup() const { return dir_ / "kelpo" / "config.toml.bak"; }
  void write_config(std::string_view text) const { write_file(config(), text); }

 private:
  TempDir dir_;
  ScopedEnv appdata_;
};

// Runs the load inside a stderr capture and hands back both the list and what was printed.
PlatformList load_list_capturing(std::string& printed) {
  ::testing::internal::CaptureStderr();
  PlatformList platforms = load_platforms();
  printed = ::testing::internal::GetCapturedStderr();
  return platforms;
}

std::vector<std::string> code_names(const PlatformList& platforms) {
  std::vector<std::string> names;
  for (const auto& platform : platforms) names.emplace_back(platform->code_name());
  return names;
}

// Sections in a shuffled order, with a header in the wrong case, unknown
// names, the core tables in between and Playnite's keys out of order.
constexpr std::string_view kScrambledConfig =
    "debug = false\n"
    "blacklisted_games = []\n"
    "[standalone]\n"
    "enabled = true\n"
    "scan_directories = [\"D:\\\\Games\", \"E:\\\\More Games\"]\n"
    "[GOG]\n"
    "enabled = true\n"
    "location = \"X:\\\\Wrong\"\n"
    "[heroic]\n"
    "enabled = true\n"
    "[gog]\n"
    "location = \"C:\\\\GOG Galaxy\"\n"
    "enabled = false\n"
    "\n"
    "[playnite]\n"
    "portable_launcher_path = \"P:\\\\Playnite\\\\Playnite.DesktopApp.exe\"\n"
    "use_portalbe_version = true\n"
    "installed_only = false\n"
    "enabled = true\n"
    "[steamgrid_db]\n"
    "enabled = false\n"
    "[epic_games]\n"
    "safe_launch = [\"ns-item-App\", \"Fortnite\"]\n"
    "enabled = true\n"
    "[amazon]\n"
    "launcher_location = \"C:\\\\Amazon Games\"\n"
    "enabled = false\n"
    "[itch]\n"
    "enabled = true\n"
    "location = \"\"\n"
    "[gamepass]\n"
    "enabled = true\n"
    "[Uplay]\n"
    "enabled = false\n"
    "[steam]\n"
    "stop_steam = true\n";

// What write_settings appends after the core text. Each section is preceded by a blank line,
// sections come in list order, and keys come in each record's fixed order. Defaults fill the gaps:
// [origin] and [uplay] appear with their defaults, because the scrambled file had no [origin] and
// only a wrongly cased [Uplay]. [gog] takes the values of the lowercase section, not [GOG].
constexpr std::string_view kWrittenPlatformSections =
    "\n[amazon]\n"
    "enabled = false\n"
    "launcher_location = \"C:\\\\Amazon Games\"\n"
    "\n[epic_games]\n"
    "enabled = true\n"
    "safe_launch = [\"ns-item-App\", \"Fortnite\"]\n"
    "\n[gog]\n"
    "enabled = false\n"
    "location = \"C:\\\\GOG Galaxy\"\n"
    "\n[itch]\n"
    "enabled = true\n"
    "location = \"\"\n"
    "\n[origin]\n"
    "enabled = true\n"
    "\n[uplay]\n"
    "enabled = true\n"
    "\n[playnite]\n"
    "enabled = true\n"
    "installed_only = false\n"
    "use_portalbe_version = true\n"
    "portable_launcher_path = \"P:\\\\Playnite\\\\Playnite.DesktopApp.exe\"\n"
    "\n[gamepass]\n"
    "enabled = true\n"
    "\n[standalone]\n"
    "enabled = true\n"
    "scan_directories = [\"D:\\\\Games\", \"E:\\\\More Games\"]\n"
    "selected_executables = []\n";

TEST(LoadPlatforms, ScrambledSectionsLoadAllNineAndAreWrittenBackInTheFixedOrder) {
  ConfigFolder folder;
  folder.write_config(kScrambledConfig);

  std::string printed;
  // The scrambled order still yields the fixed list, with each record read from its own exactly
  // named section.
  const PlatformList platforms = load_list_capturing(printed);
  // Only the six names without a platform are reported: the wrongly cased
  // [GOG] and [Uplay] and the unknown [heroic] are simply not read.
  EXPECT_EQ(printed, kUnknownPlatformLines);
  EXPECT_THAT(code_names(platforms), ElementsAre("amazon", "epic_games", "gog", "itch", "origin", "uplay",
                                                 "playnite", "gamepass", "standalone"));

  // One pair of code name and settings text per platform, the input write_settings takes for the
  // platform part.
  const auto texts = platform_settings_texts(platforms);
  ASSERT_TRUE(write_settings(Settings{}, texts).has_value());
  const auto core_text = settings_toml_text(Settings{});
  ASSERT_TRUE(core_text.has_value());
  // The core part comes from the Settings passed in, not from the file, so the scrambled core
  // tables are not copied back.
  EXPECT_EQ(read_file(folder.config()), *core_text + std::string(kWrittenPlatformSections));

  // What was written loads back to the same texts, without a line of its own.
  std::string printed_again;
  // Loading the written file again must give the same texts, so a write followed by a load changes
  // nothing.
  const PlatformList reloaded = load_list_capturing(printed_again);
  EXPECT_EQ(printed_again, kUnknownPlatformLines);
  EXPECT_EQ(platform_settings_texts(reloaded), texts);
}

// With no platform sections, each record takes its defaults: only gamepass and standalone start
// disabled. Index i of expected matches position i of the fixed list.
TEST(LoadPlatforms, EveryPlatformHasItsNamesAndFallbacks) {
  ConfigFolder folder;
  folder.write_config("debug = false\n[steam]\nstop_steam = false\n");
  std::string printed;
  const PlatformList platforms = load_list_capturing(printed);
  EXPECT_EQ(printed, kUnknownPlatformLines);

  struct Expected {
    std::string_view code_name, platform_name;
    bool enabled;
    std::string_view settings_text;
  };
  const Expected expected[] = {
      {"amazon", "Amazon", true, "enabled = true\n"},
      {"epic_games", "Epic", true, "enabled = true\nsafe_launch = []\n"},
      {"gog", "GOG", true, "enabled = true\n"},
      {"itch", "Itch", true, "enabled = true\n"},
      {"origin", "Origin/EA Desktop", true, "enabled = true\n"},
      {"uplay", "Ubisoft Connect", true, "enabled = true\n"},
      {"playnite", "Playnite", true,
       "enabled = true\ninstalled_only = true\nuse_portalbe_version = false\nportable_launcher_path = \"\"\n"},
      {"gamepass", "Xbox", false, "enabled = false\n"},
      {"standalone", "Standalone", false, "enabled = false\nscan_directories = []\nselected_executables = []\n"},
  };
  ASSERT_EQ(platforms.size(), std::size(expected));
  for (std::size_t i = 0; i < platforms.size(); ++i) {
    const GameSource& platform = *platforms[i];
    EXPECT_EQ(platform.code_name(), expected[i].code_name);
    EXPECT_EQ(platform.platform_name(), expected[i].platform_name) << expected[i].code_name;
    EXPECT_EQ(platform.is_enabled(), expected[i].enabled) << expected[i].code_name;
    EXPECT_EQ(platform.settings_toml(), expected[i].settings_text) << expected[i].code_name;
  }
}

// With no file there is one read-error line first, then the unknown-platform lines, and no
// per-section line, because no section was read.
TEST(LoadPlatforms, WithoutConfigFileTheReadErrorComesFirstThenDefaults) {
  ConfigFolder folder;
  std::string printed;
  const PlatformList platforms = load_list_capturing(printed);
  ASSERT_THAT(printed, ::testing::StartsWith("Could not load platform settings, using defaults: Error: "));
  EXPECT_THAT(printed, HasSubstr("config.toml"));
  EXPECT_THAT(printed, ::testing::EndsWith(std::string(kUnknownPlatformLines)));
  EXPECT_THAT(printed, Not(HasSubstr("Error reading settings file")));
  ASSERT_EQ(platforms.size(), 9u);
  for (const auto& platform : platforms) {
    const bool off_by_default = platform->code_name() == "gamepass" || platform->code_name() == "standalone";
    EXPECT_EQ(platform->is_enabled(), !off_by_default) << platform->code_name();
  }
}

// The broken epic_games section falls back on its own, while gog in the same file loads. Indexes 1
// and 2 rely on the fixed order amazon, epic_games, gog.
TEST(LoadPlatforms, ABrokenSectionFallsBackAndNamesTheFile) {
  ConfigFolder folder;
  folder.write_config("[epic_games]\nenabled = false\n[gog]\nenabled = false\n");
  std::string printed;
  const PlatformList platforms = load_list_capturing(printed);
  EXPECT_THAT(printed, HasSubstr("Error reading settings file " + quote_path(folder.config()) +
                                 ", section [epic_games], using its defaults: TomlError { message: "
                                 "\"missing field `safe_launch`\""));
  EXPECT_TRUE(platforms[1]->is_enabled()) << "epic_games falls back to enabled";
  EXPECT_FALSE(platforms[2]->is_enabled()) << "gog is read normally";
}

TEST(LoadPlatforms, ClonesAreIndependentCopies) {
  ConfigFolder folder;
  folder.write_config("[gog]\nenabled = true\nlocation = \"C:\\\\GOG\"\n");
  std::string printed;
  PlatformList platforms = load_list_capturing(printed);
  // A reference dynamic_cast throws std::bad_cast if index 2 is not a GogPlatform, which fails the
  // test.
  auto& gog = dynamic_cast<GogPlatform&>(*platforms[2]);
  std::unique_ptr<GameSource> copy = gog.clone_box();
  // Changes to the original after cloning must not reach the copy, which keeps the loaded location
  // and enabled.
  gog.settings().location = "D:\\Elsewhere";
  gog.settings().enabled = false;
  auto& gog_copy = dynamic_cast<GogPlatform&>(*copy);
  EXPECT_EQ(gog_copy.settings().location, "C:\\GOG");
  EXPECT_TRUE(gog_copy.is_enabled());
  EXPECT_EQ(copy->code_name(), "gog");
}

// The function appends to out: entries already there stay in front, and an empty list adds
// nothing.
TEST(PlatformSettingsTexts, AppendsOnePairPerPlatformInListOrder) {
  PlatformList platforms;
  std::vector<PlatformSettingsText> out{{"kept", "x = 1\n"}};
  push_platform_settings_text(platforms, out);
  EXPECT_EQ(out.size(), 1u) << "an empty list appends nothing";

  platforms.push_back(std::make_unique<PlaynitePlatform>(PlayniteSettings{}));
  platforms.push_back(std::make_unique<GogPlatform>(GogSettings{true, "", std::nullopt}));
  // A record that cannot be written still gives its pair, with an empty text.
  platforms.push_back(std::make_unique<AmazonPlatform>(AmazonSettings{true, std::string("\xFF")}));
  push_platform_settings_text(platforms, out);
  EXPECT_EQ(out, (std::vector<PlatformSettingsText>{
                     {"kept", "x = 1\n"},
                     {"playnite",
                      "enabled = true\ninstalled_only = true\nuse_portalbe_version = false\n"
                      "portable_launcher_path = \"\"\n"},
                     {"gog", "enabled = true\nlocation = \"\"\n"},
                     {"amazon", ""},
                 }));
}

// A platform whose scan returns games with the given names, in order; each
// game's exe is its position in the scan, so the test can see the order.
class FakePlatform final : public GameSource {
 public:
  // scans points at a counter owned by the caller and bumped by every get_shortcuts call. Clones
  // copy the pointer, so all of them count into the same int, and that int must outlive them.
  FakePlatform(bool enabled, Result<std::vector<std::string>> names, int* scans)
      : enabled_(enabled), names_(std::move(names)), scans_(scans) {}
  std::unique_ptr<GameSource> clone_box() const override { return std::make_unique<FakePlatform>(*this); }
  std::string_view platform_name() const override { return "Fake"; }
  std::string_view code_name() const override { return "fake"; }
  bool is_enabled() const override { return enabled_; }
  Result<std::vector<ShortcutToImport>> get_shortcuts() const override {
    ++*scans_;
    // A scripted failure is returned as the scan's own error, unchanged.
    if (!names_) return std::unexpected(names_.error());
    std::vector<ShortcutToImport> games;
    for (std::size_t i = 0; i < names_->size(); ++i) {
      // The name is the second argument and the position, as a string, the third, which
      // collected_positions reads back as shortcut.exe.
      games.push_back(ShortcutToImport{
          to_shortcut_record(make_shortcut("0", (*names_)[i], std::to_string(i), "", "", "", ""))});
    }
    return games;
  }
  std::string settings_toml() const override { return ""; }

 private:
  bool enabled_;
  Result<std::vector<std::string>> names_;
  int* scans_;
};

// The scan positions of the collected games, in the collected order.
std::vector<std::string> collected_positions(std::vector<std::string> names) {
  // The scan count is not checked here; it only needs a place to point.
  int scans = 0;
  auto games = collect_platform_games(std::make_unique<FakePlatform>(true, std::move(names), &scans));
  EXPECT_TRUE(games.has_value());
  std::vector<std::string> positions;
  // On failure the EXPECT above records it, and an empty list is returned so the comparison fails
  // too.
  if (games) {
    for (const auto& game : *games) positions.push_back(game.shortcut.exe);
  }
  return positions;
}

// Each sorted list holds scan positions. For {"Beta", "beta", "Alpha"}, "alpha" (2) comes first,
// then the two "beta" keys tie and keep scan order 0, 1, giving 2, 0, 1.
TEST(CollectPlatformGames, SortsByLowerCasedNameAsUtf8BytesKeepingScanOrderOnTies) {
  struct Case {
    std::string_view what;
    std::vector<std::string> names;          // in scan order
    std::vector<std::string> sorted;         // scan positions, sorted
  };
  const Case cases[] = {
      {"case-only differences keep the scan's order", {"alpha", "Alpha", "ALPHA"}, {"0", "1", "2"}},
      {"...in either direction", {"Beta", "beta", "Alpha"}, {"2", "0", "1"}},
      // The lower-cased É is the byte 0xC3, above every ASCII letter.
      {"non-ASCII after ASCII", {"Éclair", "Zork", "eclair"}, {"2", "1", "0"}},
      {"a prefix comes first", {"Half-Life 2", "Half-Life", "half-life: alyx"}, {"1", "0", "2"}},
      {"the empty name comes first", {"a", ""}, {"1", "0"}},
      // "[" and "_" lie between the upper- and lower-case ASCII letters, so
      // once names are lower-cased they come before every letter.
      {"digits and punctuation by byte", {"b", "2048", "[x]", "_y", "A"}, {"1", "2", "3", "4", "0"}},
      // Full lower-casing: capital I with dot becomes i + U+0307 (0xCC 0x87),
      // which sorts after "is"; the German sharp s stays one letter (0xC3 0x9F)
      // and does not turn into "ss".
      {"full mapping", {"\xC4\xB0stanbul", "Istanbul", "Stra\xC3\x9F" "e", "STRASSE"}, {"1", "0", "3", "2"}},
      // Greek capitals lower-case to 0xCE/0xCF bytes, after the Latin 0xC3 ones.
      {"scripts by their UTF-8 bytes", {"\xCE\xA9mega", "\xC3\x84rger", "Zulu"}, {"2", "1", "0"}},
      {"ill-formed text sorts as U+FFFD", {"\xFF" "a", "\xEF\xBF\xBD" "a", "zz"}, {"2", "0", "1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collected_positions(c.names), c.sorted) << c.what;
  }
}

// Seed 7 makes the 2000 names the same on every run. Each name joins two picks from a small pool,
// so ties are frequent. The expected order comes from std::stable_sort on lower_case keys,
// independent of collect_platform_games.
TEST(CollectPlatformGames, ManyGamesMatchAStableSortByKey) {
  std::mt19937 random(7);
  const std::vector<std::string> pool = {"a", "A", "b", "\xC3\x89", "\xC3\xA9", "ab", "Ab", "", "z", "\xCE\xA9"};
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    names.push_back(pool[random() % pool.size()] + pool[random() % pool.size()]);
  }
  std::vector<std::size_t> expected(names.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
    const std::string ka = lower_case(names[a]), kb = lower_case(names[b]);
    // Bytes are compared as unsigned; as plain char on a signed platform, bytes of 0x80 and above
    // would sort before ASCII.
    return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end(),
                                        [](char x, char y) { return static_cast<unsigned char>(x) <
                                                                    static_cast<unsigned char>(y); });
  });
  std::vector<std::string> expected_positions;
  for (std::size_t i : expected) expected_positions.push_back(std::to_string(i));
  EXPECT_EQ(collected_positions(names), expected_positions);
}

// A disabled platform gives an empty success without scanning, even when its scan would fail. An
// enabled platform with no games also gives an empty success.
TEST(CollectPlatformGames, DisabledEmptyAndFailedScans) {
  int scans = 0;
  auto disabled = collect_platform_games(
      std::make_unique<FakePlatform>(false, Result<std::vector<std::string>>(std::unexpected(Report("boom"))),
                                     &scans));
  ASSERT_TRUE(disabled.has_value());
  EXPECT_TRUE(disabled->empty());
  EXPECT_EQ(scans, 0) << "a disabled platform is not scanned";

  auto empty = collect_platform_games(
      std::make_unique<FakePlatform>(true, std::vector<std::string>{}, &scans));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  const Report failure = Report("Manifests not found").wrap("outer");
  auto failed = collect_platform_games(
      std::make_unique<FakePlatform>(true, Result<std::vector<std::string>>(std::unexpected(failure)), &scans));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().detailed(), failure.detailed()) << "the scan's report passes unchanged";
  // Two scans: the empty one and the failed one, each run once.
  EXPECT_EQ(scans, 2);
}

// Lists sections with non-blank text that a write would not keep: those that fail to load, those
// never read because of their case, and those without a platform. Blank and empty sections never
// count. The names come back sorted by byte, so uppercase "GOG" is first.
TEST(SectionsLostOnWrite, NamesSectionsWhoseTextAWriteWouldNotKeep) {
  const SettingsSections sections = {
      {"gog", "enabled = false\n"},                        // loads
      {"epic_games", "enabled = false\n"},                 // lacks safe_launch
      {"itch", "\n\n"},                                    // blank: nothing to keep
      {"origin", "# keep origin off\nenabled = false\n"},  // loads (comments are not kept, but the value is)
      {"uplay", "# just a note\n"},                        // fails: the note would be lost
      {"GOG", "enabled = true\n"},                         // wrong case: never read
      {"heroic", "enabled = true\n"},                      // no platform
      {"lutris", ""},                                      // no platform, nothing in it
      {"gamepass", "enabled = \"yes\"\n"},
  };
  EXPECT_EQ(sections_lost_on_write(sections),
            (std::vector<std::string>{"GOG", "epic_games", "gamepass", "heroic", "uplay"}));
}

TEST(BackupConfigBeforeWrite, KeepsTheUnreadableFileOnceBeforeTheFirstWrite) {
  ConfigFolder folder;
  // "flase" makes the gog section unreadable, so its text would be lost on a rewrite.
  const std::string original = "[gog]\nenabled = flase\nlocation = \"C:\\\\My GOG\"\n[itch]\nenabled = false\n";
  folder.write_config(original);
  std::string printed;
  // The list loaded from the broken file, with gog on its defaults, is what the write below uses.
  const PlatformList platforms = load_list_capturing(printed);

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(backup_config_before_write().has_value());
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines, fmt::format("Sections of {} that could not be read and would be lost by this write: [gog]\n"
                               "Kept a copy of {} as {} before rewriting it\n",
                               quote_path(folder.config()), quote_path(folder.config()),
                               quote_path(folder.backup())));
  // The copy holds the original bytes unchanged.
  EXPECT_EQ(read_file(folder.backup()), original);

  ASSERT_TRUE(write_settings(Settings{}, platform_settings_texts(platforms)).has_value());
  // The written file loads whole, so the next write keeps no copy and the
  // user's text stays in the backup.
  ::testing::internal::CaptureStderr();
  // After the rewrite every section loads, so no line is printed and the earlier copy is not
  // replaced.
  ASSERT_TRUE(backup_config_before_write().has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_file(folder.backup()), original);
}

// No backup is made when there is no file, or when every section is readable or blank.
TEST(BackupConfigBeforeWrite, NothingToKeep) {
  {
    ConfigFolder folder;  // no config.toml at all
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(backup_config_before_write().has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(folder.backup()));
  }
  {
    ConfigFolder folder;  // only good and blank sections
    folder.write_config("debug = true\n[gog]\nenabled = true\n[lutris]\n\n[steam]\nstop_steam = true\n");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(backup_config_before_write().has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(folder.backup()));
  }
}

// Bytes that are not UTF-8 make the file count as unreadable, and the copy is kept byte for byte.
TEST(BackupConfigBeforeWrite, KeepsAFileThatIsNotText) {
  ConfigFolder folder;
  const std::string original = "[gog]\nenabled = true\nlocation = \"C:\\\\G\xFFG\"\n";
  folder.write_config(original);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(backup_config_before_write().has_value());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("would be lost by this write"));
  EXPECT_EQ(read_file(folder.backup()), original);
}

// The wrongly cased [GOG] calls for a copy, but the backup path is a folder holding a file, so the
// copy cannot be placed. The call must then fail and leave config.toml untouched.
TEST(BackupConfigBeforeWrite, FailsWhenNoCopyCanBeKept) {
  ConfigFolder folder;
  folder.write_config("[GOG]\nenabled = false\n");
  // A folder where the copy should go: the copy cannot replace it.
  write_file(folder.backup() / "in_the_way", "x");
  ::testing::internal::CaptureStderr();
  auto kept = backup_config_before_write();
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(kept.error().message(),
            fmt::format("Did not overwrite {}: no copy of it could be kept", quote_path(folder.config())));
  EXPECT_EQ(read_file(folder.config()), "[GOG]\nenabled = false\n");
}

}  // namespace
}  // namespace kelpo

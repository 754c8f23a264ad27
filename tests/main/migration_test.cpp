/*
 * Exercises the version 0 to version 1 migration inside temporary working and configuration
 * folders, with APPDATA, RUN_MODE and the working directory set per case by scoped guards. Each
 * test lays out files, calls needs_migration and migrate_from_version_0 while capturing standard
 * output (and, in the last test, standard error), then checks which files moved, which copies were
 * written and what was printed. Every test ends by loading the settings to show the result is a
 * usable version 1 configuration. A parameterised table covers old, current and broken
 * configurations, a loop covers working-directory files that are not Kelpo's, and the last test
 * covers a current file that fails to parse.
 */
#include "main/migration.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "settings/settings.h"
#include "test_support.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::read_file;
using kelpo::testing::ScopedCwd;
using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// Has no config_version key, so it counts as version 0; debug = true lets a moved configuration be
// recognised in the loaded settings.
constexpr std::string_view kOldConfig = "debug = true\n";
// Version 1, but with a value of the wrong type: loading fails, so the
// migration runs and would replace it.
constexpr std::string_view kBrokenCurrentConfig = "config_version = 1\nblacklisted_games = \"oops\"\n";
// A loadable version 1 file; when it is the current configuration, `moved` below is false and the
// old file must be left where it is.
constexpr std::string_view kCurrentConfig = "config_version = 1\ndebug = false\n";
// An old configuration with a section no platform reads: rewriting it keeps a
// copy of it as config.toml.bak.
constexpr std::string_view kOldConfigWithLutris = "debug = true\n\n[lutris]\nenabled = true\n";

// Filled positionally: rows give every field up to bak_written, and only the last row overrides
// the three defaulted ones.
struct MigrationCase {
  const char* name;
  bool appdata_set;
  bool old_config;          // config.toml in the working directory
  const char* current_config;  // config.toml in the configuration folder, if any
  bool thumbnails;          // .thumbnails in the working directory
  bool cache;               // cache.json in the working directory
  // Expected afterwards:
  bool thumbnails_left;
  bool bak_written;
  // A string_view made from a string literal points into that literal, which ends in a null
  // character, so .data() is a valid C string here.
  const char* old_text = kOldConfig.data();
  // Where the current configuration is kept, and whether config.toml.bak
  // then holds the old configuration.
  const char* bak_name = "config.toml.bak";
  // Meant for the row whose current file is copied to config.toml.v1.bak: config.toml.bak then
  // holds old_text instead.
  bool old_kept = false;
};

class Migration : public ::testing::TestWithParam<MigrationCase> {};

TEST_P(Migration, MovesOnlyWhatBelongsToAnOldConfiguration) {
  const MigrationCase& c = GetParam();
  TempDir dir;
  fs::create_directories(dir / "work");
  ScopedCwd cwd(dir / "work");
  ScopedEnv appdata("APPDATA", c.appdata_set ? std::optional<std::string>((dir / "appdata").string())
                                             : std::nullopt);
  ScopedEnv run_mode("RUN_MODE", std::nullopt);
  // Without APPDATA the configuration folder is the working directory itself, so the old and the
  // current config.toml are one file.
  const fs::path folder = c.appdata_set ? dir / "appdata" / "kelpo" : dir / "work";
  fs::create_directories(folder);
  if (c.old_config) write_file(dir / "work" / "config.toml", c.old_text);
  if (c.current_config) write_file(folder / "config.toml", c.current_config);
  if (c.thumbnails) write_file(dir / "work" / ".thumbnails" / "a.png", "png");
  if (c.cache) write_file(dir / "work" / "cache.json", "{}");

  ::testing::internal::CaptureStdout();
  if (needs_migration()) migrate_from_version_0();
  const std::string out = ::testing::internal::GetCapturedStdout();

  // For example, "old config over broken current" gives true because the broken text differs from
  // kCurrentConfig, while "APPDATA unset: same file" gives false despite having an old
  // configuration.
  const bool moved = c.appdata_set && c.old_config &&
                     std::string_view(c.current_config ? c.current_config : "") != kCurrentConfig;
  if (moved) {
    EXPECT_TRUE(out.starts_with("Migrating from configuration version 0 to version 1\n"
                                "Your configuration file will be moved to " +
                                path_text(folder / "config.toml") + "\n"))
        << c.name << "\n" << out;
  } else {
    // This covers the APPDATA-unset row as well: the file is already in place, so nothing is
    // printed.
    EXPECT_EQ(out, "") << c.name << ": nothing moved, nothing to say";
  }
  if (moved) {
    EXPECT_FALSE(fs::exists(dir / "work" / "config.toml")) << c.name;
  }
  EXPECT_EQ(fs::exists(dir / "work" / ".thumbnails"), c.thumbnails_left) << c.name;
  EXPECT_EQ(fs::exists(folder / c.bak_name), c.bak_written) << c.name;
  if (c.bak_written) {
    // The copy holds the current configuration that was there before, not the old one that
    // replaced it.
    EXPECT_EQ(read_file(folder / c.bak_name), c.current_config) << c.name;
    EXPECT_NE(out.find("Your current configuration file was kept as " + path_text(folder / c.bak_name) + "\n"),
              std::string::npos)
        << c.name << "\n" << out;
  }
  if (c.old_kept) {
    EXPECT_EQ(read_file(folder / "config.toml.bak"), c.old_text) << c.name;
  }
  // The cache follows the configuration only when there is a separate configuration folder to move
  // it into.
  if (c.cache && c.appdata_set) {
    EXPECT_EQ(read_file(folder / "cache.json"), "{}") << c.name;
    EXPECT_FALSE(fs::exists(dir / "work" / "cache.json")) << c.name;
  }
  if (c.cache && !c.appdata_set) {
    EXPECT_EQ(read_file(dir / "work" / "cache.json"), "{}") << c.name;
  }

  // Whatever was there, the configuration now has version 1 and keeps the
  // old settings when there were any.
  Result<Settings> settings = load_settings();
  // error() is only evaluated when the assertion fails, that is, when there is an error to read.
  ASSERT_TRUE(settings) << c.name << ": " << settings.error().detailed();
  EXPECT_EQ(settings->config_version, std::optional<std::uint64_t>(1)) << c.name;
  if (moved) {
    EXPECT_TRUE(settings->debug) << c.name;
  }
  // A second start must find nothing left to migrate, whichever case ran.
  EXPECT_FALSE(needs_migration()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Migration,
    ::testing::Values(
        MigrationCase{"first start", true, false, nullptr, false, false, false, false},
        MigrationCase{"old config moved", true, true, nullptr, true, true, false, false},
        MigrationCase{"old config over broken current", true, true, kBrokenCurrentConfig.data(), false, false, false, true},
        MigrationCase{"current version 1 leaves old config alone", true, true, kCurrentConfig.data(), true, false, true, false},
        MigrationCase{"thumbnails without old config stay", true, false, nullptr, true, false, true, false},
        MigrationCase{"APPDATA unset: same file", false, true, nullptr, true, true, false, false},
        MigrationCase{"old config with unknown section over broken current", true, true,
                      kBrokenCurrentConfig.data(), false, false, false, true, kOldConfigWithLutris.data(),
                      "config.toml.v1.bak", true}),
    [](const auto& info) {
      // Parameter names may hold only letters, digits and underscores; "APPDATA unset: same file"
      // becomes "APPDATA_unset__same_file".
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// What the working directory and the configuration folder hold before one
// start, and what must hold after it.
struct ForeignFilesCase {
  const char* name;
  const char* working_config;  // config.toml in the working directory, if any
  const char* working_cache;   // cache.json there, if any
  bool taken;                  // both moved into the configuration folder
};

TEST(Migration, TakesOnlyKelposOwnFilesFromTheWorkingDirectory) {
  // Only the case with an old-shaped Kelpo configuration and the case with Kelpo's cache alone
  // expect the files to be taken; foreign, unparsable or version 1 files stay.
  const ForeignFilesCase cases[] = {
      {"another program's config.toml and cache.json", "theme = \"dark\"\n", "{\"theme\":1}", false},
      {"config.toml that does not parse", "theme = \n", "{}", false},
      {"a version-1 Kelpo file is not an old configuration", "config_version = 1\ndebug = true\n", "{}", false},
      {"an old Kelpo configuration with its cache", "[steam]\nstop_steam = true\n",
       "{\"12\":[\"Game\",34]}", true},
      {"a cache of another shape alone", nullptr, "{\"theme\":\"dark\"}", false},
      {"Kelpo's cache alone", nullptr, "{\"12\":[\"Game\",34]}", true},
  };
  for (const ForeignFilesCase& c : cases) {
    // A fresh folder per case; the guards below restore the environment and working directory at
    // the end of each iteration.
    TempDir dir;
    fs::create_directories(dir / "work");
    ScopedCwd cwd(dir / "work");
    ScopedEnv appdata("APPDATA", (dir / "appdata").string());
    ScopedEnv run_mode("RUN_MODE", std::nullopt);
    const fs::path folder = dir / "appdata" / "kelpo";
    fs::create_directories(folder);
    if (c.working_config) write_file(dir / "work" / "config.toml", c.working_config);
    // cache.json is written in every case, so each case also decides whether the cache alone is
    // recognised.
    write_file(dir / "work" / "cache.json", c.working_cache);
    write_file(dir / "work" / ".thumbnails" / "a.png", "png");

    ::testing::internal::CaptureStdout();
    // Asserted in every case: these working-directory files make a migration look necessary even
    // when they are then left alone.
    ASSERT_TRUE(needs_migration()) << c.name;
    migrate_from_version_0();
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(fs::exists(dir / "work" / "cache.json"), !c.taken) << c.name;
    EXPECT_EQ(read_file(c.taken ? folder / "cache.json" : dir / "work" / "cache.json"), c.working_cache) << c.name;
    if (c.working_config && !c.taken) {
      EXPECT_EQ(read_file(dir / "work" / "config.toml"), c.working_config) << c.name;
      EXPECT_TRUE(fs::exists(dir / "work" / ".thumbnails" / "a.png")) << c.name;
      EXPECT_EQ(out, "Left " + path_text(fs::absolute(dir / "work" / "config.toml")) +
                         " in the working directory: it is not a Kelpo configuration of version 0\n")
          << c.name;
      // The start goes on with a configuration of its own.
      Result<Settings> settings = load_settings();
      ASSERT_TRUE(settings) << c.name;
      // debug false shows the settings came from a fresh configuration, not from the foreign file
      // that said nothing about debug.
      EXPECT_FALSE(settings->debug) << c.name;
    }
    if (c.working_config && c.taken) {
      EXPECT_FALSE(fs::exists(dir / "work" / "config.toml")) << c.name;
      EXPECT_FALSE(fs::exists(dir / "work" / ".thumbnails")) << c.name;
    }
    // Moving or leaving a cache on its own is silent.
    if (!c.working_config) {
      EXPECT_EQ(out, "") << c.name;
    }
  }
}

// An old configuration waits in the working directory while the one in the
// configuration folder has a typo: the migration is about to replace it.
TEST(Migration, KeepsAConfigurationWithATypoBeforeReplacingIt) {
  TempDir dir;
  fs::create_directories(dir / "work");
  ScopedCwd cwd(dir / "work");
  ScopedEnv appdata("APPDATA", (dir / "appdata").string());
  ScopedEnv run_mode("RUN_MODE", std::nullopt);
  const fs::path folder = dir / "appdata" / "kelpo";
  fs::create_directories(folder);
  const std::string broken =
      "config_version = 1\n\n[steamgrid_db]\nauth_key = \"k3y-S3CRET-4711\"\nenabled = ture\n";

  // The folder persists between passes, so the second pass finds config.toml.bak already there and
  // must pick config.toml.bak.1.
  for (const char* copy_name : {"config.toml.bak", "config.toml.bak.1"}) {
    write_file(folder / "config.toml", broken);
    write_file(dir / "work" / "config.toml", kOldConfig);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(needs_migration());
    migrate_from_version_0();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(read_file(folder / copy_name), broken) << copy_name;
    const std::string line = quote_path(folder / "config.toml") +
                             " does not parse as TOML (line 5, column 12); kept a copy of it as " +
                             quote_path(folder / copy_name) + "\n";
    EXPECT_TRUE(err.starts_with(line)) << copy_name << "\n" << err;
    // Searching from the end of the expected line makes sure the parse failure is reported once,
    // with one copy made.
    EXPECT_EQ(err.find("does not parse", line.size()), std::string::npos) << "one line, one copy\n" << err;
    EXPECT_EQ((out + err).find("S3CRET"), std::string::npos) << copy_name;
    // The old configuration took its place and was made version 1.
    Result<Settings> settings = load_settings();
    ASSERT_TRUE(settings) << copy_name;
    EXPECT_TRUE(settings->debug);
    EXPECT_EQ(settings->config_version, std::optional<std::uint64_t>(1));
  }
  // After the second pass the first copy still holds the broken text from the first pass.
  EXPECT_EQ(read_file(folder / "config.toml.bak"), broken) << "the first copy is never overwritten";
}

}  // namespace
}  // namespace kelpo

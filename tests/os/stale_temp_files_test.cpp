// The leftovers of a write that a killed program never finished, and only
// those, are found and removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/safe_write.h"
#include "test_support.h"

namespace kelpo::os {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// A set, so the comparison does not depend on the order the folder is listed in.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(StaleTempFiles, OnlyTheSafeWritesOwnNamesAreItsTemporaryFiles) {
  struct Case {
    std::string name;
    std::optional<std::string> target;
  };
  // Per these cases, a temporary name is a dot, the nonempty target, a dot, decimal digits, a
  // hyphen, more digits, then exactly ".tmp" in lower case. The target may hold dots or start with
  // one, so ".config.toml.bak.3.99-2.tmp" yields "config.toml.bak.3" and "..hidden.1-0.tmp" yields
  // ".hidden".
  const Case cases[] = {
      {".shortcuts.vdf.8412390123-0.tmp", "shortcuts.vdf"},
      {".57p.png.1-15.tmp", "57p.png"},
      {".config.toml.bak.3.99-2.tmp", "config.toml.bak.3"},
      {"..hidden.1-0.tmp", ".hidden"},
      {".shortcuts.vdf.tmp", std::nullopt},
      {".shortcuts.vdf.123.tmp", std::nullopt},
      {".shortcuts.vdf.123-.tmp", std::nullopt},
      {".shortcuts.vdf.-0.tmp", std::nullopt},
      {".shortcuts.vdf.12a-0.tmp", std::nullopt},
      {".shortcuts.vdf.123-0.tmp.bak", std::nullopt},
      {".shortcuts.vdf.123-0.TMP", std::nullopt},
      {"shortcuts.vdf.123-0.tmp", std::nullopt},
      {"..123-0.tmp", std::nullopt},
      {".123-0.tmp", std::nullopt},
      {"shortcuts.vdf", std::nullopt},
  };
  for (const Case& c : cases) {
    // Copied into an optional string so that it compares directly with the expected nullopt.
    const std::optional<std::string_view> target = temp_file_target(c.name);
    EXPECT_EQ(target ? std::optional<std::string>(*target) : std::nullopt, c.target) << c.name;
  }
}

TEST(StaleTempFiles, RemovesTheLeftoversOfTheNamedTargetsAndNothingElse) {
  TempDir dir;
  // Each of these matches the temporary name pattern for shortcuts.vdf, a png or a jpg, so one of
  // the two removal calls takes it.
  const std::vector<std::string> leftovers = {".shortcuts.vdf.8412390123-0.tmp", ".shortcuts.vdf.77-3.tmp",
                                              ".57p.png.1-0.tmp", ".57_hero.jpg.5-1.tmp"};
  // Each of these either fails the name pattern or names a target that neither call asks for.
  const std::vector<std::string> kept = {
      "shortcuts.vdf",                  // the file itself
      ".shortcuts.vdf.tmp",             // another program's temporary names
      ".shortcuts.vdf.123.tmp",
      "shortcuts.vdf.123-0.tmp",
      ".shortcuts.vdf.123-0.tmp.part",
      ".localconfig.vdf.123-0.tmp",     // Steam's file, which Kelpo never writes
      ".notes.txt.5-0.tmp",             // not artwork
  };
  for (const std::string& name : leftovers) write_file(dir / name, "partial");
  for (const std::string& name : kept) write_file(dir / name, "keep");
  // A folder of that name is no leftover file.
  fs::create_directory(dir / ".shortcuts.vdf.5-0.tmp");

  // The first call clears only the leftovers of shortcuts.vdf. The second call clears every
  // leftover whose target the predicate accepts, so .notes.txt and .localconfig.vdf leftovers
  // stay.
  remove_stale_temp_files_of(dir / "shortcuts.vdf");
  remove_stale_temp_files_in(dir.path(), [](std::string_view target) {
    return target.ends_with(".png") || target.ends_with(".jpg");
  });

  std::set<std::string> expected(kept.begin(), kept.end());
  // A directory with a leftover's name must survive both calls.
  expected.insert(".shortcuts.vdf.5-0.tmp");
  EXPECT_EQ(names_in(dir.path()), expected);
  // Kept files must keep their bytes as well as their names.
  for (const std::string& name : kept) EXPECT_EQ(testing::read_file(dir / name), "keep") << name;
  // A folder that is not there is nothing to clean.
  remove_stale_temp_files_of(dir / "missing" / "shortcuts.vdf");
  // On a missing folder both calls must return quietly, since an exception would fail the test.
  remove_stale_temp_files_in(dir / "missing", [](std::string_view) { return true; });
}

}  // namespace
}  // namespace kelpo::os

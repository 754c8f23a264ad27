// last_scan.json: loading (a damaged file reads as absent), writing, round trip.
#include "settings/last_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "settings/config_paths.h"
#include "settings_fixture.h"

namespace kelpo {
namespace {

using testing::read_file;
using testing::SettingsWorld;
using testing::write_file;
namespace fs = std::filesystem;

// file() is the place that load_last_scan and last_scan_file_path are expected to use.
class LastScanFile : public SettingsWorld {
 protected:
  fs::path file() const { return config_folder() / "last_scan.json"; }

  // Captures standard error around load_last_scan, so each test can check what was reported as
  // well as the record.
  std::pair<LastScan, std::string> load() {
    ::testing::internal::CaptureStderr();
    LastScan record = load_last_scan();
    return {std::move(record), ::testing::internal::GetCapturedStderr()};
  }
};

// Counts line breaks, so "a\nb\n" gives 2; a report is expected to be one line ending in a break.
std::size_t lines_of(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST_F(LastScanFile, WriteThenLoadRoundTrips) {
  EXPECT_EQ(last_scan_file_path(), file());
  // A missing file gives an empty record and prints nothing.
  auto [missing, silent] = load();
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(silent, "") << "a missing file is the first run's normal state";

  // 4294967295 is the largest 32-bit value and must survive; the empty list and the quoted name
  // check list and string output.
  const LastScan record = {{"Epic Games", {4294967295u, 0, 12}}, {"GOG", {}}, {"Ubi \"Connect\"", {7}}};
  ASSERT_TRUE(write_last_scan(record));  // creates the configuration folder
  // The written text is compact JSON with members in name order and the quotes in the name
  // escaped.
  EXPECT_EQ(read_file(file()), R"({"Epic Games":[4294967295,0,12],"GOG":[],"Ubi \"Connect\"":[7]})");
  auto [loaded, printed] = load();
  EXPECT_EQ(loaded, record);
  EXPECT_EQ(printed, "");
}

// Half a record would make the import drop shortcuts the lost half named, so
// any fault makes the whole file count as absent, with one line.
TEST_F(LastScanFile, ADamagedFileReadsAsAbsentWithOneLine) {
  struct Case {
    std::string name, text, fault;
  };
  // Each fault is a fragment the single printed line must contain; 4294967296 is one past the
  // 32-bit range and is refused like a negative, fractional or text id.
  const std::vector<Case> cases = {
      {"cut off", R"({"Epic Games":[1,2)", "not valid JSON (fault at byte"},
      {"empty", "", "not valid JSON"},
      {"not UTF-8", "{\"Epic\xFF\":[1]}", "not valid JSON"},
      {"a list instead of an object", "[[1]]", "does not hold a JSON object"},
      {"a member that is not a list", R"({"GOG":[1],"Epic Games":5})", "\"Epic Games\" is not a list"},
      {"a negative app id", R"({"GOG":[1,-2]})", "\"GOG\" holds something that is not an app id"},
      {"an app id above 32 bits", R"({"GOG":[4294967296]})", "\"GOG\" holds something"},
      {"a fraction", R"({"GOG":[1.5]})", "\"GOG\" holds something"},
      {"a text", R"({"GOG":["1"]})", "\"GOG\" holds something"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(), c.text);
    auto [record, printed] = load();
    EXPECT_TRUE(record.empty());
    EXPECT_EQ(lines_of(printed), 1u) << printed;
    EXPECT_NE(printed.find("last_scan.json"), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.fault), std::string::npos) << printed;
    // Loading only reads, so the damaged text must stay for the user to see.
    EXPECT_EQ(read_file(file()), c.text) << "reading never changes the file";
  }

  fs::remove(file());
  // A folder at the path fails at reading rather than parsing, yet still gives an empty record and
  // one line naming the file.
  fs::create_directories(file());  // a folder where the file should be
  auto [record, printed] = load();
  EXPECT_TRUE(record.empty());
  EXPECT_EQ(lines_of(printed), 1u) << printed;
  EXPECT_NE(printed.find("last_scan.json"), std::string::npos) << printed;
}

TEST_F(LastScanFile, AFailedWriteNamesThePath) {
  fs::create_directories(file());  // a folder where the file should be
  // Writing onto the folder must fail with a message naming the path and leave the folder where it
  // was.
  auto written = write_last_scan({{"GOG", {2}}});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message().find("last_scan.json"), std::string::npos) << written.error().message();
  EXPECT_TRUE(fs::is_directory(file()));
}

}  // namespace
}  // namespace kelpo

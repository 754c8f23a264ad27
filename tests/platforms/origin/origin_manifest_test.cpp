/*
 * Tests reading one Origin game folder's manifest into an OriginGame, and collecting such games
 * from a directory listing. Each test lays out folders in a TempDir with write_file, then calls
 * parse_origin_manifest through parse_folder, or collect_origin_games on a hand-built listing. An
 * expected game holds the manifest's id, the game folder's name and the launcher path passed in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platforms/origin/origin_manifest.h"
#include "test_support.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Never written to disk, yet games still come back carrying it, so parsing a folder does not
// require the launcher file to exist.
const fs::path kLauncher = "/opt/EA Desktop/EADesktop.exe";

// Wraps the path in a directory_entry, as a listing would give it; the entry is built even for a
// missing path, which must then yield nothing.
std::optional<OriginGame> parse_folder(const fs::path& folder) {
  return parse_origin_manifest(kLauncher, fs::directory_entry(folder));
}

// The cases show that the id is the text after the first "&id=" that follows
// "currentstate=kReadyToStart", up to the next "&". For example
// "&id=OLD&currentstate=kReadyToStart&id=NEW&id=LAST&" gives NEW. With no closing "&" there is no
// id. The state must match case for case, and bytes that are not UTF-8 reject the whole manifest
// even when they come after the id.
TEST(ParseOriginManifest, TakesTheIdAfterTheReadyState) {
  struct Case {
    const char* label;
    std::string manifest;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {"ready, id closed by &", "?currentstate=kReadyToStart&dipinstallpath=C%3a%5cGames&id=ABC&x=1",
       "ABC"},
      {"id kept verbatim", "?currentstate=kReadyToStart&id=Origin.OFR.50.0002694%40epic&", "Origin.OFR.50.0002694%40epic"},
      {"empty id", "currentstate=kReadyToStart&id=&", ""},
      {"the first id after the state wins", "&id=OLD&currentstate=kReadyToStart&id=NEW&id=LAST&", "NEW"},
      {"id only before the state", "?id=ABC&currentstate=kReadyToStart&", std::nullopt},
      {"&id= only before the state", "?a=1&id=ABC&currentstate=kReadyToStart", std::nullopt},
      {"id is the last thing in the file", "currentstate=kReadyToStart&id=ABC", std::nullopt},
      {"not ready", "?currentstate=kInstalling&id=ABC&", std::nullopt},
      {"state in another case", "?currentstate=kreadytostart&id=ABC&", std::nullopt},
      {"empty manifest", "", std::nullopt},
      {"not UTF-8", "currentstate=kReadyToStart&id=ABC&name=\xff\xfe", std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The folder name "Game" becomes the game's name, which the check below expects.
    write_file(dir / "Game" / "1234.mfst", c.manifest);
    const std::optional<OriginGame> game = parse_folder(dir / "Game");
    if (!c.id) {
      EXPECT_FALSE(game.has_value()) << c.label;
      continue;
    }
    ASSERT_TRUE(game.has_value()) << c.label;
    EXPECT_EQ(*game, (OriginGame{*c.id, "Game", kLauncher})) << c.label;
  }
}

// The extension must be exactly lower-case "mfst", on a file directly inside the game folder;
// ".mfst" is a name with no extension, as std::filesystem's extension() treats a leading dot.
TEST(ParseOriginManifest, ReadsOnlyAFileWithTheExtensionMfst) {
  const std::string ready = "currentstate=kReadyToStart&id=ABC&";
  struct Case {
    const char* label;
    std::vector<std::string> files;  // relative to the game folder
    bool found;
  };
  const std::vector<Case> cases = {
      {"upper-case extension", {"1234.MFST"}, false},
      {"another extension after it", {"1234.mfst.bak"}, false},
      {"a dot file has no extension", {".mfst"}, false},
      {"inside a sub-folder", {"sub/1234.mfst"}, false},
      {"no extension", {"mfst"}, false},
      {"beside other files", {"readme.txt", "1234.mfst", "icon.ico"}, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& file : c.files) write_file(dir / "Game" / file, ready);
    EXPECT_EQ(parse_folder(dir / "Game").has_value(), c.found) << c.label;
  }
}

TEST(ParseOriginManifest, ReadsOnlyTheFirstManifestInListingOrder) {
  TempDir dir;
  write_file(dir / "Game" / "a.mfst", "currentstate=kReadyToStart&id=A&");
  write_file(dir / "Game" / "b.mfst", "currentstate=kReadyToStart&id=B&");
  // c.mfst has the right extension but is a directory; if it is listed first, parsing yields
  // nothing.
  fs::create_directories(dir / "Game" / "c.mfst");  // a folder: cannot be read as a file
  write_file(dir / "Game" / "d.mfst", "currentstate=kReadyToStart&id=D&");
  // The listing order is the file system's; ask it which manifest comes first.
  const std::string first = fs::directory_iterator(dir / "Game")->path().filename().string();
  // Maps whichever entry the file system lists first to the result it must give, so the test holds
  // under any listing order.
  const std::map<std::string, std::optional<std::string>> id_of_first = {
      {"a.mfst", "A"}, {"b.mfst", "B"}, {"c.mfst", std::nullopt}, {"d.mfst", "D"}};

  const std::optional<OriginGame> game = parse_folder(dir / "Game");
  // A manifest that cannot be read ends the search: no other is tried.
  const std::optional<std::string> expected = id_of_first.at(first);
  ASSERT_EQ(game.has_value(), expected.has_value()) << first;
  if (game) {
    EXPECT_EQ(game->id, *expected) << first;
  }
}

// A file passed as a folder, a folder without a manifest and a missing path all give an empty
// result rather than an error.
TEST(ParseOriginManifest, YieldsNothingForWhatIsNotAGameFolder) {
  TempDir dir;
  write_file(dir / "notes.mfst", "currentstate=kReadyToStart&id=ABC&");  // a file, not a folder
  fs::create_directories(dir / "Empty");
  EXPECT_FALSE(parse_folder(dir / "notes.mfst").has_value());
  EXPECT_FALSE(parse_folder(dir / "Empty").has_value());
  EXPECT_FALSE(parse_folder(dir / "Missing").has_value());
}

// Unlike bad bytes inside a manifest, a folder name that is not valid UTF-8 does not reject the
// game: the bad byte becomes U+FFFD in the name.
TEST(ParseOriginManifest, NamesAGameWhoseFolderNameIsNotUnicode) {
  TempDir dir;
  write_file(dir / "Game\xff" / "1.mfst", "currentstate=kReadyToStart&id=ABC&");
  const std::optional<OriginGame> game = parse_folder(dir / "Game\xff");
  ASSERT_TRUE(game.has_value());
  EXPECT_EQ(game->name, "Game\xef\xbf\xbd");  // U+FFFD
}

// Error entries in the listing are skipped instead of failing the collection. Games that are not
// ready and plain files are dropped, and order follows the listing, not the alphabet (Zeta before
// Alpha). An empty listing gives an empty vector.
TEST(CollectOriginGames, KeepsTheReadyGamesInListingOrderAndSkipsFailedEntries) {
  TempDir dir;
  write_file(dir / "Zeta" / "z.mfst", "currentstate=kReadyToStart&id=Z&");
  write_file(dir / "Alpha" / "a.mfst", "currentstate=kReadyToStart&id=A&");
  write_file(dir / "Pending" / "p.mfst", "currentstate=kInstalling&id=P&");
  write_file(dir / "file.txt", "currentstate=kReadyToStart&id=F&");
  const std::vector<ListingEntry> listing = {
      fs::directory_entry(dir / "Zeta"),
      std::unexpected(std::make_error_code(std::errc::io_error)),
      fs::directory_entry(dir / "Pending"),
      fs::directory_entry(dir / "file.txt"),
      std::unexpected(std::make_error_code(std::errc::permission_denied)),
      fs::directory_entry(dir / "Alpha"),
  };
  const std::vector<OriginGame> expected = {{"Z", "Zeta", kLauncher}, {"A", "Alpha", kLauncher}};
  EXPECT_EQ(collect_origin_games(listing, kLauncher), expected);
  EXPECT_TRUE(collect_origin_games({}, kLauncher).empty());
}

}  // namespace
}  // namespace kelpo

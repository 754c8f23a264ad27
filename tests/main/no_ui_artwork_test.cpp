// `kelpo --no-ui` with artwork enabled, against a fake SteamGridDB and Steam
// content server on loopback named by KELPO_STEAMGRIDDB_URL and
// KELPO_STEAM_CDN_URL: the whole import, from the Epic scan to the icon repair.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "fake_artwork_server.h"
#include "os/process.h"
#include "shortcuts_file_bytes.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "registry_file.h"
#include "test_support.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::FakeArtworkServer;
using testing::read_file;
using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

struct ArtworkImport {
  TempDir dir;
  FakeArtworkServer api;
  // steam, config and registry are built from dir, which works only because dir is declared above
  // them and so is constructed first.
  fs::path steam = dir / "Steam";
  fs::path config = dir / "AppData" / "kelpo";
  testing::ScopedRegistry registry{dir / "registry.reg"};

  ArtworkImport() {
    ShortcutRecord emulator = to_shortcut_record(
        make_shortcut("0", "My Emulator", "\"/usr/bin/emulator\"", "", "", "", ""));
    write_file(steam / "userdata" / "111" / "config" / "shortcuts.vdf",
               testing::shortcuts_file_bytes({emulator}));
    fs::create_directories(steam / "userdata" / "222");
    write_file(dir / "C" / "Program Files (x86)" / "Epic Games" / "Launcher" / "Portal" / "Binaries" /
                   "Win64" / "EpicGamesLauncher.exe",
               "");
    const fs::path manifests = dir / "C" / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    // The manifest folder is written through a JSON dump so that backslashes and quotes in the
    // temporary path stay valid JSON.
    write_file(manifests / "SampleQuest.item",
               R"({"FormatVersion": 0, "DisplayName": "Sample Quest", "AppName": "SampleQuest",
                   "CatalogNamespace": "demo", "CatalogItemId": "0001",
                   "InstallLocation": "C:\\Games\\Sample Quest", "LaunchExecutable": "SampleQuest.exe",
                   "ManifestLocation": )" + nlohmann::json(manifests.string()).dump() + R"(, "bIsManaged": false})");
    // Epic through its registry keys (Wine gives every program the real SYSTEMDRIVE).
    registry.set(testing::RegistryFile()
                     .key("SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher")
                     .value("AppDataPath", manifests.parent_path().string())
                     .key("SOFTWARE\\Classes\\com.epicgames.launcher\\shell\\open\\command")
                     .value("", "\"" + (dir / "C" / "Program Files (x86)" / "Epic Games" / "Launcher" / "Portal" /
                                       "Binaries" / "Win64" / "EpicGamesLauncher.exe")
                                          .string() +
                                    "\" %1"));
    // The Steam location goes through a JSON dump too, since TOML basic strings escape backslashes
    // and quotes the way JSON does.
    std::string text = "config_version = 1\n\n[steamgrid_db]\nenabled = true\nauth_key = \"e2e-key\"\n\n"
                       "[steam]\nlocation = " + nlohmann::json(steam.string()).dump() + "\n";
    // Every other source is switched off, so Epic's one game is the only import and user 222 ends
    // with exactly one shortcut.
    for (const char* code : {"amazon", "gog", "itch", "origin", "uplay", "gamepass", "playnite", "standalone"}) {
      text += std::string("\n[") + code + "]\nenabled = false\n";
    }
    text += "\n[epic_games]\nenabled = true\nsafe_launch = []\n";
    write_file(config / "config.toml", text);
    fs::create_directories(dir / "work");

    // Maps game names to SteamGridDB ids: Sample Quest is 12, the hand-made My Emulator is 99.
    api.games = {{"Sample Quest", 12}, {"My Emulator", 99}};
    // Id 99 gets no hero here; the test instead expects the emulator's hero from the Steam store
    // path built from the 620 and 42 given for 99.
    api.missing = {{"heroes", 99}};
    api.steam_records[99] = {"620", 42, "abc"};
  }

  // A parse failure is recorded but yields an empty list instead of aborting, so the caller's size
  // assertion reports it.
  std::vector<ShortcutRecord> shortcuts_of(std::string_view id) const {
    const std::string bytes = read_file(steam / "userdata" / id / "config" / "shortcuts.vdf");
    auto views = parse_shortcuts_file(bytes);
    EXPECT_TRUE(views);
    std::vector<ShortcutRecord> records;
    if (views) {
      for (const ShortcutView& view : *views) records.push_back(to_shortcut_record(view));
    }
    return records;
  }
  fs::path grid(std::string_view id) const { return steam / "userdata" / id / "config" / "grid"; }
};

TEST(NoUiArtwork, ImportFetchesArtworkForEveryUserThroughTheLoopbackServers) {
  ArtworkImport world;
  // Kept outside the block so the ScopedEnv and ScopedCwd guards restore the environment and
  // folder before any assertion runs, while the output survives.
  std::optional<os::CapturedOutput> captured;
  {
    ScopedEnv appdata("APPDATA", (world.dir / "AppData").string());
    ScopedEnv drive("SYSTEMDRIVE", (world.dir / "C").string());
    ScopedEnv run_mode("RUN_MODE", std::nullopt);
    ScopedEnv api("KELPO_STEAMGRIDDB_URL", world.api.base());
    // The store images come from the same loopback server as the API, which is why the request
    // check below tells them apart by path.
    ScopedEnv cdn("KELPO_STEAM_CDN_URL", "http://localhost:" + std::to_string(world.api.loopback().port()));
    ScopedCwd cwd(world.dir / "work");
    auto run = os::run_captured(testing::kelpo_program(), {"--no-ui"});
    ASSERT_TRUE(run);
    captured = std::move(*run);
  }
  const std::string& out = captured->standard_output;
  ASSERT_EQ(captured->status.code, 0) << out << captured->standard_error;

  const auto first = world.shortcuts_of("111");
  // Index 0 is the hand-made shortcut kept in front and index 1 the imported one; the lines below
  // rely on that order.
  ASSERT_EQ(first.size(), 2u);
  const std::uint32_t emulator = first[0].app_id;
  const std::uint32_t quest = first[1].app_id;
  // User 222 had no shortcuts file before the run, yet must get the same artwork files as 111.
  for (std::string_view user : {"111", "222"}) {
    const fs::path grid = world.grid(user);
    EXPECT_EQ(read_file(grid / fmt::format("{}_logo.webp", quest)), FakeArtworkServer::image_bytes("logos", 12));
    EXPECT_EQ(read_file(grid / fmt::format("{}_hero.jpg", quest)), FakeArtworkServer::image_bytes("heroes", 12));
    // The same grid image is expected under both the "p.png" and the ".png" name.
    EXPECT_EQ(read_file(grid / fmt::format("{}p.png", quest)), FakeArtworkServer::image_bytes("grids", 12));
    EXPECT_EQ(read_file(grid / fmt::format("{}.png", quest)), FakeArtworkServer::image_bytes("grids", 12));
    EXPECT_EQ(read_file(grid / fmt::format("{}-icon.ico", quest)), FakeArtworkServer::image_bytes("icons", 12));
  }
  // The hand-made shortcut's hero comes from Steam's store, as a .png.
  EXPECT_EQ(read_file(world.grid("111") / fmt::format("{}_hero.png", emulator)),
            testing::jpeg_bytes("steam-store /steam/apps/620/library_hero.jpg?t=42"));

  // The icon repair, after the download, points the imported shortcut at its new icon.
  EXPECT_EQ(fs::path(first[1].icon), world.grid("111") / fmt::format("{}-icon.ico", quest));

  // The key went to the API alone.
  for (const auto& request : world.api.loopback().requests()) {
    // Only requests under /api/v2/ must carry the bearer key; everything else, such as store image
    // downloads, must carry no Authorization header at all.
    const bool api_request = request.target.starts_with("/api/v2/");
    auto auth = request.headers.find("Authorization");
    if (api_request) {
      ASSERT_NE(auth, request.headers.end()) << request.target;
      EXPECT_EQ(auth->second, "Bearer e2e-key");
    } else {
      EXPECT_EQ(auth, request.headers.end()) << request.target;
    }
  }
  // The key must never be echoed to either stream.
  EXPECT_EQ(out.find("e2e-key"), std::string::npos);
  EXPECT_EQ(captured->standard_error.find("e2e-key"), std::string::npos);

  // With one imported game, "Saved 1 shortcuts" is user 222's save; finding it before the image
  // lines shows artwork is fetched after saving.
  const auto saved = out.find("Saved 1 shortcuts");
  const auto checking = out.find("Checking for game images");
  const auto finished = out.find("Finished getting images in: ");
  ASSERT_NE(saved, std::string::npos) << out;
  ASSERT_NE(checking, std::string::npos) << out;
  ASSERT_NE(finished, std::string::npos) << out;
  EXPECT_LT(saved, checking);
  EXPECT_LT(checking, finished);
  const std::string cache = read_file(world.config / "cache.json");
  // The cache records the quest's app id against its name and SteamGridDB id in compact JSON, for
  // example "<app id>":["Sample Quest",12].
  EXPECT_NE(cache.find(fmt::format("\"{}\":[\"Sample Quest\",12]", quest)), std::string::npos) << cache;
}

}  // namespace
}  // namespace kelpo

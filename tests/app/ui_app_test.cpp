// The state both runs start from, built as the program builds it.
#include "app/ui_app.h"

#include <gtest/gtest.h>

#include <string>

#include "app/save_settings.h"
#include "core/text.h"
#include "test_support.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// A disconnect saves its left-out game at once. It writes what config.toml
// held plus that game: a value that local.toml or a kelpo-* variable gave
// this run stays out of the file, while the run itself still uses it.
TEST(UiApp, ADisconnectWritesNothingThatCameFromLocalTomlOrTheEnvironment) {
  TempDir dir;
  ScopedEnv appdata("APPDATA", (dir / "AppData").string());
  ScopedEnv registry("KELPO_WINDOWS_REGISTRY", std::nullopt);
  ScopedEnv run_mode("RUN_MODE", std::nullopt);
  ScopedEnv stop("kelpo-steam-stop_steam", "true");
  ScopedEnv key("KELPO-STEAMGRID_DB-AUTH_KEY", "key-from-the-environment");
  const fs::path config = dir / "AppData" / "kelpo" / "config.toml";
  // A TOML literal string: the path's backslashes on Windows stay as they are.
  std::string text = "config_version = 1\nblacklisted_games = [7]\n\n[steamgrid_db]\nenabled = false\n"
                     "\n[steam]\nlocation = '" + path_text(dir / "Steam") + "'\n";
  for (const char* code : {"amazon", "epic_games", "gog", "itch", "origin", "uplay", "playnite", "gamepass",
                           "standalone"}) {
    text += std::string("\n[") + code + "]\nenabled = false\n";
  }
  write_file(config, text);
  write_file(dir / "work" / "local.toml", "[steam]\ncreate_collections = true\n");
  write_file(dir / "work" / "config" / "development.toml", "[steamgrid_db]\nprefer_animated = true\n");
  ScopedCwd cwd(dir / "work");

  auto app = new_ui_app();
  ASSERT_TRUE(app) << app.error().detailed();
  const Settings& running = (*app)->settings;
  ASSERT_TRUE(running.steam.stop_steam && running.steam.create_collections &&
              running.steamgrid_db.prefer_animated && running.steamgrid_db.auth_key)
      << "the run uses every layer";

  ASSERT_TRUE(save_left_out_game(**app, 42));
  const std::string written = read_file(config);
  EXPECT_NE(written.find("blacklisted_games = [7, 42]"), std::string::npos) << written;
  for (const char* line : {"stop_steam = false", "create_collections = false", "prefer_animated = false"}) {
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
  }
  EXPECT_EQ(written.find("auth_key"), std::string::npos) << written;
  EXPECT_EQ(written.find("key-from-the-environment"), std::string::npos);
  EXPECT_EQ((*app)->settings.blacklisted_games, (std::vector<std::uint32_t>{7, 42}));
  EXPECT_TRUE((*app)->settings.steam.stop_steam) << "the run keeps its own values";
}

}  // namespace
}  // namespace kelpo

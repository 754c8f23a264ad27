// A clean world for one settings test: APPDATA names a fresh folder, the
// working directory is a fresh folder, RUN_MODE is unset and no variable
// named kelpo-... is set. Everything is restored when the fixture ends.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/environment.h"
#include "test_support.h"

namespace kelpo::testing {

class SettingsWorld : public ::testing::Test {
 protected:
  SettingsWorld()
      : appdata_(temp_ / "appdata"),
        work_((std::filesystem::create_directories(temp_ / "work"), temp_ / "work")),
        cwd_(work_) {
    env_.push_back(std::make_unique<ScopedEnv>("APPDATA", appdata_.string()));
    env_.push_back(std::make_unique<ScopedEnv>("RUN_MODE", std::nullopt));
    for (const auto& [name, value] : os::all_env_vars()) {
      std::string lowered = name;
      for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lowered.starts_with("kelpo"))
        env_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }
  }

  ~SettingsWorld() override {
    while (!env_.empty()) env_.pop_back();  // restore in reverse order of setting
  }

  void set_env(const std::string& name, std::optional<std::string> value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, std::move(value)));
  }

  // APPDATA/kelpo, where config.toml and renames.json live.
  std::filesystem::path config_folder() const { return appdata_ / "kelpo"; }
  const std::filesystem::path& work() const { return work_; }

  TempDir temp_;
  std::filesystem::path appdata_;
  std::filesystem::path work_;
  ScopedCwd cwd_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace kelpo::testing

// A fake Epic Games Launcher installation for the scan tests: its registry
// keys (see ScopedRegistry), a launcher program, a
// Manifests folder and manifest files, all in a temp folder that is also the
// working folder, so that relative paths in the registry and in manifests
// give the same shortcut texts (and app ids) on every run.
// Also the manifest texts and the expected shortcut shared by the Epic tests.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "imported_shortcut.h"
#include "registry_file.h"
#include "test_support.h"

namespace kelpo::testing {

// Manifest members as (key, raw JSON value) pairs, in file order; a list
// rather than a map so that a test can repeat a key.
using ManifestMembers = std::vector<std::pair<std::string, std::string>>;

inline std::string json_text(std::string_view text) { return nlohmann::json(text).dump(); }

// A valid manifest as the launcher writes it, for a game installed in
// "C:\Games\{name}" with the program "{name}.exe".
inline ManifestMembers launcher_manifest(const std::string& name) {
  return {
      {"FormatVersion", "0"},
      {"LaunchExecutable", json_text(name + ".exe")},
      {"ManifestLocation", json_text("EpicData/Manifests")},
      {"DisplayName", json_text(name)},
      {"InstallLocation", json_text("C:\\Games\\" + name)},
      {"AppName", json_text(name)},
      {"CatalogNamespace", json_text("ns")},
      {"CatalogItemId", json_text("item")},
      {"bIsManaged", "false"},
  };
}

inline ManifestMembers with(ManifestMembers members, const std::string& key, std::string raw) {
  for (auto& [k, v] : members) {
    if (k == key) {
      v = std::move(raw);
      return members;
    }
  }
  members.emplace_back(key, std::move(raw));
  return members;
}

inline ManifestMembers without(ManifestMembers members, const std::string& key) {
  std::erase_if(members, [&](const auto& member) { return member.first == key; });
  return members;
}

inline ManifestMembers also(ManifestMembers members, const std::string& key, std::string raw) {
  members.emplace_back(key, std::move(raw));
  return members;
}

inline std::string to_json(const ManifestMembers& members) {
  std::string out = "{\n";
  for (size_t i = 0; i < members.size(); ++i) {
    out += "\t" + json_text(members[i].first) + ": " + members[i].second;
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  return out + "}";
}

// The shortcut every Epic conversion makes, with the platform's tags.
inline ShortcutRecord epic_record(std::uint32_t app_id, std::string name, std::string exe,
                                  std::string start_dir, std::string icon,
                                  std::string launch_options) {
  return imported_shortcut(app_id, std::move(name), std::move(exe), std::move(start_dir),
                           std::move(icon), std::move(launch_options),
                           {"EGS", "Ready TO Play", "Installed"});
}

inline const std::string kEpicDataKey = "SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher";
inline const std::string kEpicCommandKey =
    "SOFTWARE\\Classes\\com.epicgames.launcher\\shell\\open\\command";

class EpicFixture {
 public:
  // With `installed`, the registry names "EpicData" as the launcher's data
  // folder and "Launcher/EpicGamesLauncher.exe" as its program, and both
  // exist; SYSTEMDRIVE names the empty folder "drive".
  explicit EpicFixture(bool installed = true)
      : cwd_(temp_.path()),
        registry_(temp_ / "epic.reg"),
        drive_("SYSTEMDRIVE", path_text(temp_ / "drive")) {
    std::filesystem::create_directories(temp_ / "drive");
    if (installed) {
      set_registry({{kEpicDataKey, {{"AppDataPath", "EpicData"}}},
                    {kEpicCommandKey, {{"", "\"Launcher/EpicGamesLauncher.exe\" %1"}}}});
      std::filesystem::create_directories(temp_ / "EpicData" / "Manifests");
      write_file(temp_ / "Launcher" / "EpicGamesLauncher.exe", "MZ");
    } else {
      set_registry({});
    }
  }

  // The registry holds exactly these keys (under HKEY_LOCAL_MACHINE) and
  // their text values ("" names the default value).
  void set_registry(const std::map<std::string, std::map<std::string, std::string>>& keys) {
    RegistryFile registry;
    for (const auto& [key, values] : keys) {
      registry.key(key);
      for (const auto& [name, value] : values) registry.value(name, value);
    }
    registry_.set(registry);
  }

  void write_manifest(const std::string& file_name, const std::string& text) {
    write_file(manifests() / file_name, text);
  }
  void write_manifest(const std::string& file_name, const ManifestMembers& members) {
    write_manifest(file_name, to_json(members));
  }

  std::filesystem::path manifests() const { return temp_ / "EpicData" / "Manifests"; }
  const std::filesystem::path& root() const { return temp_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return temp_ / child; }

 private:
  TempDir temp_;
  ScopedCwd cwd_;
  ScopedRegistry registry_;
  ScopedEnv drive_;
};

}  // namespace kelpo::testing

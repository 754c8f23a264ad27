#include "platforms/egs/locate_launcher.h"

#include <string>
#include <string_view>
#include <system_error>

#include "core/text.h"
#include "os/environment.h"
#include "os/registry.h"
#include "os/file_status.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLauncherKey = "SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher";
constexpr std::string_view kUrlCommandKey =
    "SOFTWARE\\Classes\\com.epicgames.launcher\\shell\\open\\command";

// The system drive followed by one separator ("c:\" on Windows). Built with
// the path type rather than as Windows text, so that a test can point
// SYSTEMDRIVE at a fixture folder on any system.
fs::path system_root() {
  fs::path root = path_from_text(os::env_var("SYSTEMDRIVE").value_or("c:"));
  root += fs::path::preferred_separator;
  return root;
}

std::optional<std::string> read_registry_text(std::string_view key_path, std::string_view name) {
  auto key = os::RegistryKey::open(os::RegistryRoot::LocalMachine, key_path);
  if (!key) return std::nullopt;
  auto value = key->read_text(name);
  if (!value) return std::nullopt;
  return std::move(*value);
}

fs::path manifests_folder() {
  if (auto data = read_registry_text(kLauncherKey, "AppDataPath")) {
    fs::path candidate = path_from_text(*data) / "Manifests";
    if (os::path_exists(candidate)) return candidate;
  }
  return system_root() / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
}

fs::path launcher_program() {
  // The URL handler's command reads "\"{program}\" %1": cutting the opening
  // quote and the closing quote with " %1" leaves the program's path.
  if (auto command = read_registry_text(kUrlCommandKey, "")) {
    const std::string_view text = *command;
    if (text.size() >= 5 && is_utf8_boundary(text, 1) && is_utf8_boundary(text, text.size() - 4)) {
      fs::path candidate = path_from_text(text.substr(1, text.size() - 5));
      if (os::path_exists(candidate)) return candidate;
    }
  }
  return system_root() / "Program Files (x86)" / "Epic Games" / "Launcher" / "Portal" /
         "Binaries" / "Win64" / "EpicGamesLauncher.exe";
}

}  // namespace

std::optional<EpicLauncherLocation> locate_epic_launcher() {
  fs::path manifests = manifests_folder();
  fs::path launcher = launcher_program();
  if (!os::path_exists(launcher) || !os::path_exists(manifests)) return std::nullopt;
  return EpicLauncherLocation{std::move(launcher), std::move(manifests), std::nullopt};
}

}  // namespace kelpo

/*
 * Reads the launcher's registry key for its install folder, checks that upc.exe is there, then
 * walks the ids under the launcher's "Installs" key. An id is kept only when its install folder
 * still exists and its uninstall entry has a DisplayName. Every game gets the same launcher path.
 */
#include "platforms/uplay/ubisoft_scan.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/text.h"
#include "os/registry.h"
#include "os/file_status.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

// The launcher's key under the 32-bit registry view of HKEY_LOCAL_MACHINE\SOFTWARE.
constexpr std::string_view kLauncherKey = "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher";

// Uninstalled games often leave their "Installs" key behind, so an id counts
// only while the folder it names is still there.
bool is_installed(const os::RegistryKey& installs, const std::string& id) {
  auto install = installs.open_sub_key(id);
  if (!install) return false;
  auto folder = install->read_text("InstallDir");
  // A missing or unreadable InstallDir value counts as not installed.
  return folder && os::path_exists(path_from_text(*folder));
}

std::optional<UbisoftGame> read_uninstall_entry(const std::string& id,
                                                const fs::path& launcher_path) {
  auto entry = os::RegistryKey::open(
      os::RegistryRoot::LocalMachine,
      fmt::format("SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                  "Uplay Install {}",
                  id));
  if (!entry) return std::nullopt;
  auto name = entry->read_text("DisplayName");
  // Without a DisplayName the game is skipped; a missing DisplayIcon only leaves the icon empty.
  if (!name) return std::nullopt;
  auto icon = entry->read_text("DisplayIcon");
  return UbisoftGame{
      .name = std::move(*name),
      .icon = icon ? std::move(*icon) : std::string(),
      .id = id,
      .launcher_path = launcher_path,
      .launch_number = 0,
  };
}

}  // namespace

Result<std::vector<UbisoftGame>> scan_ubisoft_games() {
  auto launcher_key = os::RegistryKey::open(os::RegistryRoot::LocalMachine, kLauncherKey);
  // The registry's own error is passed up unchanged.
  if (!launcher_key) return std::unexpected(std::move(launcher_key.error()));
  auto install_dir = launcher_key->read_text("InstallDir");
  if (!install_dir) return std::unexpected(std::move(install_dir.error()));

  const fs::path launcher_path = path_from_text(*install_dir) / "upc.exe";
  // Checked before any game is listed, so the launcher path handed to every game existed when the
  // scan ran.
  if (!os::path_exists(launcher_path)) {
    return fail(fmt::format("Could not find Ubisoft Connect launcher at path {}",
                            quote_path(launcher_path)));
  }

  std::vector<UbisoftGame> games;
  auto installs = launcher_key->open_sub_key("Installs");
  // A missing "Installs" key or an unreadable list of its sub-keys yields an empty list, not a
  // failure.
  if (!installs) return games;
  auto ids = installs->sub_key_names();
  if (!ids) return games;
  for (const std::string& id : *ids) {
    if (!is_installed(*installs, id)) continue;
    if (auto game = read_uninstall_entry(id, launcher_path)) games.push_back(std::move(*game));
  }
  return games;
}

}  // namespace kelpo

/*
 * Finds the games GOG Galaxy has installed. scan_gog_installs reads Galaxy's config.json, and
 * gog_install_folders turns it into install folders. game_folders lists each folder's sub-folders,
 * and read_info_files decodes every info file there into a GogInstall through make_gog_install.
 * Failures before the config is decoded end the scan with a message; after that, unreadable
 * folders and files are skipped. All results go into one vector, in install-folder order and then
 * listing order.
 */
#include "platforms/gog/gog_scan.h"

#include <fmt/format.h>

#include <string>
#include <system_error>

#include "core/text.h"
#include "os/environment.h"
#include "os/read_file.h"
#include "os/file_status.h"
#include "os/path_identity.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

// Galaxy names the info file "goggame-{id}.info", exactly in lower case.
bool is_info_file_name(std::string_view name) {
  // rfind takes the last dot, so "goggame-1.info" passes but "goggame-1.info.bak" gives "bak" and
  // fails; both checks are case-sensitive.
  const size_t dot = name.rfind('.');
  return name.starts_with("goggame-") && dot != std::string_view::npos &&
         name.substr(dot + 1) == "info";
}

// The sub-folders of an install folder; links to folders are not followed,
// so a link cannot make a game appear twice or pull in a foreign folder.
std::vector<fs::path> game_folders(const fs::path& install_folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator it(install_folder, error);
  // increment(error) ends the loop at the first listing error and keeps the folders already found.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    // The standard library cannot tell a junction from a folder on Windows.
    std::error_code status_error;
    if (os::is_link_entry(*it, status_error) || status_error) continue;
    if (it->is_directory(status_error) && !status_error) folders.push_back(it->path());
  }
  return folders;
}

// The games of one game folder's decodable info files, in listing order.
void read_info_files(const fs::path& folder, std::vector<GogInstall>& installs) {
  const fs::path inner = folder / "game";
  // The "game" sub-folder takes over only when it exists; the info file is then looked for there
  // alone.
  const fs::path game_folder = os::path_exists(inner) ? inner : folder;
  std::error_code error;
  fs::directory_iterator it(game_folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const auto name = unicode_path_text(it->path().filename());
    if (!name || !is_info_file_name(*name)) continue;
    const auto bytes = os::read_file(it->path());
    // A file that cannot be read or is not UTF-8 is skipped, not reported, so one bad file cannot
    // end the scan.
    if (!bytes || !is_valid_utf8(*bytes)) continue;
    const auto game = parse_gog_game(*bytes);
    if (!game) continue;
    if (auto install = make_gog_install(*game, game_folder)) {
      installs.push_back(std::move(*install));
    }
  }
}

}  // namespace

fs::path gog_galaxy_folder(const GogSettings& settings) {
  if (settings.location) return path_from_text(*settings.location);
  // An unset PROGRAMDATA gives an empty base, so the result is the relative path "GOG.com/Galaxy".
  return path_from_text(os::env_var("PROGRAMDATA").value_or("")) / "GOG.com" / "Galaxy";
}

std::vector<fs::path> gog_install_folders(const GogConfig& config) {
  std::vector<fs::path> folders;
  // An empty installation_paths list counts as absent, so library_path is used instead.
  if (config.installation_paths && !config.installation_paths->empty()) {
    for (const std::string& text : *config.installation_paths) {
      folders.push_back(path_from_text(text));
    }
  } else if (config.library_path) {
    folders.push_back(path_from_text(*config.library_path));
  }
  return folders;
}

std::optional<GogInstall> make_gog_install(const GogGame& game, const fs::path& game_folder) {
  const auto folder_text = unicode_path_text(game_folder);
  if (!folder_text || !game.play_tasks) return std::nullopt;
  const PlayTask* task = choose_play_task(*game.play_tasks);
  if (task == nullptr || !task->path) return std::nullopt;

  const auto exe_path = unicode_path_text(game_folder / path_from_text(*task->path));
  if (!exe_path) return std::nullopt;
  // A working_dir with no Unicode form keeps the game folder as the start folder instead of
  // dropping the game.
  std::string working_dir = *folder_text;
  if (task->working_dir) {
    if (auto joined = unicode_path_text(game_folder / path_from_text(*task->working_dir))) {
      working_dir = std::move(*joined);
    }
  }
  return GogInstall{game.name, *folder_text, *exe_path, std::move(working_dir), game.game_id,
                    task->arguments.value_or("")};
}

Result<std::vector<GogInstall>> scan_gog_installs(const fs::path& galaxy_folder) {
  if (!os::path_exists(galaxy_folder)) {
    return fail(fmt::format("Could not find path: {}", path_text(galaxy_folder)));
  }
  const fs::path config_file = galaxy_folder / "config.json";
  if (!os::path_exists(config_file)) {
    return fail(fmt::format("Config file not found: {}", path_text(config_file)));
  }
  const auto bytes = os::read_file(config_file);
  if (!bytes) return fail(os_error_text(bytes.error()));
  if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
  auto config = parse_gog_config(*bytes);
  // The decoder's report is passed on unchanged, so its line and column stay in the message.
  if (!config) return std::unexpected(std::move(config.error()));

  std::vector<GogInstall> installs;
  for (const fs::path& install_folder : gog_install_folders(*config)) {
    for (const fs::path& folder : game_folders(install_folder)) read_info_files(folder, installs);
  }
  return installs;
}

}  // namespace kelpo

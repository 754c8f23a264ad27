#include "platforms/egs/manifest_item.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/json_reader.h"
#include "core/text.h"
#include "platforms/egs/manifest_json.h"

namespace kelpo {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool starts_with_drive(std::string_view text) {
  return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':';
}

bool is_bare_drive(std::string_view text) { return text.size() == 2 && starts_with_drive(text); }

bool is_verbatim(std::string_view text) { return text.starts_with("\\\\?\\"); }

bool starts_with_unc(std::string_view text) {
  return text.size() >= 4 && (text[0] == 'U' || text[0] == 'u') &&
         (text[1] == 'N' || text[1] == 'n') && (text[2] == 'C' || text[2] == 'c') &&
         text[3] == '\\';
}

// Length of the part of a verbatim path that ".." never climbs above:
// \\?\C:\ , \\?\UNC\server\share\ or \\?\volume\ .
size_t verbatim_root_length(std::string_view path) {
  auto component_end = [&](size_t from) {
    const size_t end = path.find('\\', from);
    return end == std::string_view::npos ? path.size() : end;
  };
  const std::string_view rest = path.substr(4);
  size_t end;
  if (starts_with_drive(rest)) {
    end = 6;
  } else if (starts_with_unc(rest)) {
    const size_t server_end = component_end(8);
    end = server_end >= path.size() ? path.size() : component_end(server_end + 1);
  } else {
    end = component_end(4);
  }
  return std::min(path.size(), end + 1);
}

// Windows does not normalise verbatim (\\?\) paths, so a ".." piece would
// reach the file system as a literal name; resolve it here instead.
void pop_verbatim_component(std::string& path) {
  const size_t root = verbatim_root_length(path);
  while (path.size() > root && path.back() == '\\') path.pop_back();
  if (path.size() <= root) return;
  const size_t cut = path.rfind('\\');
  path.resize(std::max(root, cut + 1));
}

// Appends one piece (never holding a separator) by the Windows join rule.
void push_windows_piece(std::string& path, std::string_view piece) {
  if (starts_with_drive(piece)) {
    path.assign(piece);
    return;
  }
  if (is_verbatim(path) && piece == "..") {
    pop_verbatim_component(path);
    return;
  }
  if (!path.empty() && !is_separator(path.back()) && !is_bare_drive(path)) path += '\\';
  path += piece;
}

std::string with_backslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// Manifests sometimes carry paths between double quotes; Steam would treat
// doubled quotes as part of the name.
std::string trim_quotes(std::string_view text) {
  const size_t first = text.find_first_not_of('"');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of('"');
  return std::string(text.substr(first, last - first + 1));
}

json::Decoder<std::filesystem::path> path_decoder() {
  return json::transform(json::string(), [](std::string text) { return path_from_text(text); });
}

json::Decoder<std::map<std::string, bool>> dlc_decoder() {
  return json::transform(json::map(json::boolean()),
                         [](std::vector<std::pair<std::string, bool>> members) {
                           return std::map<std::string, bool>(members.begin(), members.end());
                         });
}

const json::Decoder<ManifestItem>& manifest_decoder() {
  static const json::Decoder<ManifestItem> decoder =
      json::Record<ManifestItem>("ManifestItem")
          .required({"launch_executable", "LaunchExecutable"}, &ManifestItem::launch_executable,
                    json::string())
          .required({"manifest_location", "ManifestLocation"}, &ManifestItem::manifest_location,
                    json::string())
          .required({"display_name", "DisplayName"}, &ManifestItem::display_name, json::string())
          .required({"install_location", "InstallLocation"}, &ManifestItem::install_location,
                    json::string())
          .required({"app_name", "AppName"}, &ManifestItem::app_name, json::string())
          .required({"catalog_namespace", "CatalogNamespace"}, &ManifestItem::catalog_namespace,
                    json::string())
          .required({"catalog_item_id", "CatalogItemId"}, &ManifestItem::catalog_item_id,
                    json::string())
          .required({"is_managed", "bIsManaged"}, &ManifestItem::is_managed, json::boolean())
          .optional({"expected_dlc", "ExpectingDLCInstalled"}, &ManifestItem::expected_dlc,
                    dlc_decoder())
          .defaulted({"safe_launch"}, &ManifestItem::safe_launch, json::boolean())
          .optional({"launcher_path"}, &ManifestItem::launcher_path, path_decoder())
          .optional({"compat_folder"}, &ManifestItem::compat_folder, path_decoder())
          .decoder();
  return decoder;
}

}  // namespace

Result<ManifestItem> parse_manifest_item(std::string_view json) {
  // Nearly every manifest is in the plain form; the strict reader decides
  // the rest and words their errors.
  if (std::optional<ManifestItem> plain = read_plain_manifest(json)) return std::move(*plain);
  return parse_manifest_item_strictly(json);
}

Result<ManifestItem> parse_manifest_item_strictly(std::string_view json) {
  auto item = json::decode(json, manifest_decoder());
  if (!item) return fail(item.error().text());
  return std::move(*item);
}

std::string manifest_dedup_key(const ManifestItem& item) {
  return fmt::format("{}-{}-{}", item.install_location, item.launch_executable, item.is_managed);
}

std::string safe_launch_key(const ManifestItem& item) {
  return fmt::format("{}-{}-{}", item.catalog_namespace, item.catalog_item_id, item.app_name);
}

std::string epic_exe_path(const ManifestItem& item) {
  // A Windows file name cannot hold a double quote, so quotes around either
  // text only wrap it; left in, they would end up inside the joined path.
  std::string path = trim_quotes(item.install_location);
  const std::string executable = trim_quotes(item.launch_executable);
  std::string_view rest = executable;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find_first_of("\\/"), rest.size());
    const std::string_view piece = rest.substr(0, end);
    const bool separator_follows = end < rest.size();
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (piece.empty() || piece == ".") continue;
    push_windows_piece(path, piece);
    // An absolute program path ("D:\Games\x.exe") must stay absolute: its
    // drive alone would turn the rest into a path relative to the drive's
    // current folder ("D:Games\x.exe").
    if (separator_follows && is_bare_drive(piece)) path += '\\';
  }
  return with_backslashes(std::move(path));
}

std::string epic_launch_url(const ManifestItem& item) {
  return fmt::format("com.epicgames.launcher://apps/{}%3A{}%3A{}?action=launch&silent=true",
                     item.catalog_namespace, item.catalog_item_id, item.app_name);
}

ShortcutRecord ManifestItem::to_shortcut() && {
  const bool through_launcher =
      safe_launch || is_managed || (expected_dlc.has_value() && !expected_dlc->empty());
  const std::string program = trim_quotes(epic_exe_path(*this));

  std::string exe;
  std::string start_dir;
  std::string icon;
  std::string launch_options;
  if (through_launcher) {
    if (launcher_path) {
      exe = path_text(*launcher_path);
      // The parent of a bare root is the root itself; such a path has no
      // folder holding it.
      if (launcher_path->has_relative_path()) start_dir = path_text(launcher_path->parent_path());
    }
    icon = program;
    launch_options = epic_launch_url(*this);
  } else {
    exe = program;
    start_dir = trim_quotes(with_backslashes(install_location));
    icon = program;
  }

  ShortcutRecord record = to_shortcut_record(
      make_shortcut("0", display_name, exe, start_dir, icon, "", launch_options));
  record.tags.insert(record.tags.end(), {"EGS", "Ready TO Play", "Installed"});
  return record;
}

}  // namespace kelpo

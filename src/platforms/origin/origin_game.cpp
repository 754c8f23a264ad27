#include "platforms/origin/origin_game.h"

#include <fmt/format.h>

#include "core/text.h"

namespace kelpo {

namespace {

using NativeString = std::filesystem::path::string_type;
using NativeChar = std::filesystem::path::value_type;

bool is_ascii_letter(NativeChar c) {
  return (c >= NativeChar('a') && c <= NativeChar('z')) ||
         (c >= NativeChar('A') && c <= NativeChar('Z'));
}

bool is_separator(NativeChar c) { return c == NativeChar('\\') || c == NativeChar('/'); }

// The final component by Windows rules, whatever the system: both slashes
// separate, "C:name" names a file relative to the drive's current folder,
// trailing separators and "." components are not components of their own
// ("C:\EA\EADesktop\" ends in "EADesktop"), and a path ending in ".." has
// no final name. Empty when there is none.
NativeString windows_file_name(const NativeString& path) {
  std::size_t begin = 0;
  if (path.size() >= 2 && path[1] == NativeChar(':') && is_ascii_letter(path[0])) begin = 2;
  std::size_t end = path.size();
  while (true) {
    while (end > begin && is_separator(path[end - 1])) --end;
    std::size_t start = end;
    while (start > begin && !is_separator(path[start - 1])) --start;
    const NativeString part = path.substr(start, end - start);
    if (part == NativeString(1, NativeChar('.')) && start > begin) {
      end = start;
      continue;
    }
    if (part == NativeString(1, NativeChar('.')) || part == NativeString(2, NativeChar('.'))) return {};
    return part;
  }
}

}  // namespace

bool is_ea_desktop_launcher(const std::filesystem::path& launcher_path) {
  NativeString name = windows_file_name(launcher_path.native());
  if (name.empty() || !has_unicode_form(std::filesystem::path(name))) return false;
  // Only ASCII letters are lowered: the launchers' own names are ASCII, and a
  // full Unicode mapping would also match look-alikes (the Kelvin sign lowers to 'k').
  for (NativeChar& c : name) {
    if (c >= NativeChar('A') && c <= NativeChar('Z')) c = static_cast<NativeChar>(c - 'A' + 'a');
  }
  const NativeString needle = std::filesystem::path("eadesktop").native();
  return name.find(needle) != NativeString::npos;
}

ShortcutRecord OriginGame::to_shortcut() && {
  // The id goes in verbatim: the launchers look it up as written in the manifest.
  const std::string address =
      is_ea_desktop_launcher(launcher_path)
          ? fmt::format("link2ea://launchgame/{}", id)
          : fmt::format("origin2://game/launch?offerIds={}&autoDownload=1&authCode=&cmdParams=",
                        id);
  // Quoted so that the '&' of the address never splits the launcher's arguments.
  const std::string launch_options = fmt::format("\"{}\"", address);
  // Always quoted, blanks or not: the app id is computed from this exact text.
  const std::string exe = fmt::format("\"{}\"", path_text(launcher_path));
  ShortcutRecord record =
      to_shortcut_record(make_shortcut("0", name, exe, "", "", "", launch_options));
  record.tags = {"Origin/EA Desktop", "Ready TO Play", "Installed"};
  return record;
}

}  // namespace kelpo

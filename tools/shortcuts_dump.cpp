// kelpo-shortcuts-dump: prints the shortcuts of a shortcuts.vdf file as
// text, one field per line. A developer's tool (used by scripts/demo.sh).
#include <fmt/format.h>

#include "core/text.h"
#include "os/read_file.h"
#include "shortcuts_vdf/shortcuts_file.h"

// Reads the one file named on the command line and parses it as a shortcuts file. It prints each
// shortcut's order and quoted app name, then its fields indented beneath, then how many there are.
// A failed read or parse prints the reason to stderr and returns 1; any argument count other than
// one returns 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: kelpo-shortcuts-dump <shortcuts.vdf>\n");
    return 2;
  }
  auto bytes = kelpo::os::read_file(argv[1]);
  if (!bytes) {
    fmt::print(stderr, "Could not read {}: {}\n", argv[1], kelpo::os_error_text(bytes.error()));
    return 1;
  }
  auto shortcuts = kelpo::parse_shortcuts_file(*bytes);
  if (!shortcuts) {
    fmt::print(stderr, "Could not parse {}: {}\n", argv[1], shortcuts.error());
    return 1;
  }
  for (const kelpo::ShortcutView& s : *shortcuts) {
    fmt::print("[{}] {}\n", s.order, kelpo::quote(s.app_name));
    fmt::print("    appid          {}\n", s.app_id);
    fmt::print("    Exe            {}\n", kelpo::quote(s.exe));
    fmt::print("    StartDir       {}\n", kelpo::quote(s.start_dir));
    fmt::print("    LaunchOptions  {}\n", kelpo::quote(s.launch_options));
    fmt::print("    icon           {}\n", kelpo::quote(s.icon));
    fmt::print("    DevkitGameID   {}\n", kelpo::quote(s.devkit_game_id));
    fmt::print("    LastPlayTime   {}\n", s.last_play_time);
    std::string tags;
    // Joins the quoted tags with ", ", leaving the separator off before the first, so a shortcut
    // without tags prints as "[]".
    for (std::string_view tag : s.tags) tags += (tags.empty() ? "" : ", ") + kelpo::quote(tag);
    fmt::print("    tags           [{}]\n", tags);
  }
  fmt::print("{} shortcuts\n", shortcuts->size());
  return 0;
}

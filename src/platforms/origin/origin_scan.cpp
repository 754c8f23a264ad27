#include "platforms/origin/origin_scan.h"

#include <array>
#include <system_error>

#include "core/text.h"
#include "os/environment.h"
#include "os/registry.h"
#include "platforms/origin/origin_manifest.h"
#include "os/file_status.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

// A default folder written as a Windows fragment ("Origin\Origin.exe"): its
// parts are joined with the system's separator so the same fallback also
// finds a folder laid out the same way on another system.
fs::path join_fragment(fs::path base, std::string_view fragment) {
  while (true) {
    const std::size_t separator = fragment.find('\\');
    base /= path_from_text(fragment.substr(0, separator));
    if (separator == std::string_view::npos) return base;
    fragment.remove_prefix(separator + 1);
  }
}

std::optional<fs::path> launcher_from_registry() {
  auto key = os::RegistryKey::open(os::RegistryRoot::ClassesRoot, "eadm\\shell\\open\\command");
  if (!key) return std::nullopt;
  auto command = key->read_text("");
  if (!command) return std::nullopt;
  const std::optional<std::string_view> program = launcher_from_command(*command);
  if (!program) return std::nullopt;
  fs::path path = path_from_text(*program);
  // The handler outlives an uninstalled launcher; only a program still there counts.
  if (!os::path_exists(path)) return std::nullopt;
  return path;
}

struct DefaultLauncher {
  std::string_view variable;
  std::string_view fragment;
};

// EA Desktop first: Origin may still be installed beside its successor.
constexpr std::array<DefaultLauncher, 4> kDefaultLaunchers{{
    {"PROGRAMFILES", "Electronic Arts\\EA Desktop\\EA Desktop\\EADesktop.exe"},
    {"PROGRAMFILES(X86)", "Electronic Arts\\EA Desktop\\EA Desktop\\EADesktop.exe"},
    {"PROGRAMFILES", "Origin\\Origin.exe"},
    {"PROGRAMFILES(X86)", "Origin\\Origin.exe"},
}};

}  // namespace

std::optional<std::string_view> launcher_from_command(std::string_view command) {
  if (command.size() < 7) return std::nullopt;
  const std::size_t end = command.size() - 6;
  if (!is_utf8_boundary(command, 1) || !is_utf8_boundary(command, end)) return std::nullopt;
  return command.substr(1, end - 1);
}

std::optional<fs::path> find_origin_launcher() {
  if (auto launcher = launcher_from_registry()) return launcher;
  for (const DefaultLauncher& row : kDefaultLaunchers) {
    const std::optional<std::string> base = os::env_var(row.variable);
    if (!base) continue;
    fs::path candidate = join_fragment(path_from_text(*base), row.fragment);
    if (os::path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

Result<std::vector<OriginGame>> scan_origin_games() {
  const std::optional<std::string> program_data = os::env_var("PROGRAMDATA");
  if (!program_data) return fail("Default path not found");
  const fs::path data_folder = path_from_text(*program_data) / "Origin";
  if (!os::path_exists(data_folder)) return fail("Default path not found");
  const std::optional<fs::path> launcher = find_origin_launcher();
  if (!launcher) return fail("Default path not found");

  auto listing = list_folder(data_folder / "LocalContent");
  if (!listing) return fail(os_error_text(listing.error()));
  return collect_origin_games(*listing, *launcher);
}

}  // namespace kelpo

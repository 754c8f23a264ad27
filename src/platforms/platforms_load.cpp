/*
 * Builds the platform list by walking PLATFORM_CODE_NAMES against a fixed table of makers, each
 * pairing a code name with a function that builds the platform from its section text and one that
 * only tests whether that text parses. The same table drives sections_lost_on_write, which
 * backup_config_before_write uses to decide whether config.toml must be copied before it is
 * overwritten. The settings texts come back out of the list through each platform's settings_toml.
 * collect_platform_games runs one platform's scan and sorts its games by lower-cased name.
 */
#include "platforms/platforms_load.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "core/text.h"
#include "os/file_status.h"
#include "platforms/amazon/platform.h"
#include "platforms/egs/platform.h"
#include "platforms/gog/platform.h"
#include "platforms/itch/platform.h"
#include "platforms/origin/platform.h"
#include "platforms/playnite/platform.h"
#include "platforms/platform_settings.h"
#include "platforms/standalone/platform.h"
#include "platforms/uplay/platform.h"
#include "platforms/xbox/platform.h"
#include "settings/config_paths.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

// How the list makes one platform from its section text, and whether a
// section text would load as that platform's record.
struct PlatformMaker {
  std::string_view code_name;
  // Always yields a platform: when the text does not load, load_platform_settings prints its line
  // and the record's defaults are used.
  std::unique_ptr<GameSource> (*make)(std::string_view text, const SectionOrigin& origin);
  // Parses without printing and without falling back, so it can judge a section's text on its own.
  bool (*loads)(std::string_view text);
};

// An empty text, which stands for a missing section, gives Record{} without an error line.
template <typename Platform, typename Record>
std::unique_ptr<GameSource> make_platform(std::string_view text, const SectionOrigin& origin) {
  return std::make_unique<Platform>(load_platform_settings<Record>(text, origin));
}

template <typename Record>
bool section_loads(std::string_view text) {
  return parse_platform_settings<Record>(text).has_value();
}

// Taking the code name from the platform class keeps the table's lookup key and the class's
// code_name() the same.
template <typename Platform, typename Record>
constexpr PlatformMaker maker() {
  return PlatformMaker{Platform::kCodeName, &make_platform<Platform, Record>, &section_loads<Record>};
}

// The list is built in PLATFORM_CODE_NAMES order, not in this table's order; this table only
// answers lookups by name.
constexpr std::array kPlatformMakers = {
    maker<AmazonPlatform, AmazonSettings>(),       maker<EpicPlatform, EpicGamesLauncherSettings>(),
    maker<GogPlatform, GogSettings>(),             maker<ItchPlatform, ItchSettings>(),
    maker<OriginPlatform, EASettings>(),           maker<UbisoftPlatform, UbisoftSettings>(),
    maker<PlaynitePlatform, PlayniteSettings>(),   maker<XboxPlatform, XboxSettings>(),
    maker<StandalonePlatform, StandaloneSettings>(),
};

// Exact, case-sensitive match, so "bottles" and a miscased "Amazon" both give nullptr.
const PlatformMaker* find_maker(std::string_view code_name) {
  for (const PlatformMaker& maker : kPlatformMakers) {
    if (maker.code_name == code_name) return &maker;
  }
  return nullptr;
}

// Only space, tab, CR and LF count; the empty text is blank too.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void sort_by_name(std::vector<ShortcutToImport>& games) {
  // Lower-casing is the costly part, so each name is lower-cased once.
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values: exactly the order of UTF-8 byte strings. The position
  // breaks ties, which keeps the scan's order among equal keys.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(games.size());
  for (std::size_t i = 0; i < games.size(); ++i) {
    keys.emplace_back(lower_case(games[i].shortcut.app_name), i);
  }
  // Pairs sort by key, then by index. For example, "Zelda" at 0, "alpha" at 1 and "doom" at 2 give
  // the keys "zelda", "alpha" and "doom", so the order becomes 1, 2, 0.
  std::sort(keys.begin(), keys.end());
  std::vector<ShortcutToImport> sorted;
  sorted.reserve(games.size());
  // Each index appears exactly once, so each game is moved out only once.
  for (const auto& key : keys) sorted.push_back(std::move(games[key.second]));
  games = std::move(sorted);
}

}  // namespace

PlatformList load_platforms() { return load_platforms_from(read_settings_sections(), config_file_path()); }

PlatformList load_platforms_from(const Result<SettingsSections>& sections, const fs::path& file) {
  // Declared outside the branch so that `texts` can refer to it for the whole loop.
  const SettingsSections no_sections;
  if (!sections) {
    fmt::print(stderr, "Could not load platform settings, using defaults: Error: {}\n",
               sections.error().detailed());
  }
  const SettingsSections& texts = sections ? *sections : no_sections;
  PlatformList platforms;
  platforms.reserve(kPlatformMakers.size());
  // Code names without a maker are reported and skipped, so the list holds only the nine known
  // platforms.
  for (std::string_view code_name : PLATFORM_CODE_NAMES) {
    const PlatformMaker* maker = find_maker(code_name);
    if (maker == nullptr) {
      fmt::print(stderr, "Could not load platform {}, gave error: Unknown platform named {}\n",
                 code_name, code_name);
      continue;
    }
    const auto found = texts.find(std::string(code_name));
    // A missing section becomes the empty view, which loads as defaults without any message.
    const std::string_view text = found == texts.end() ? std::string_view() : std::string_view(found->second);
    // The origin's section view points into PLATFORM_CODE_NAMES, which has static storage, so it
    // stays valid after the loop.
    platforms.push_back(maker->make(text, SectionOrigin{file, code_name}));
  }
  return platforms;
}

void push_platform_settings_text(std::span<const std::unique_ptr<GameSource>> platforms,
                                 std::vector<PlatformSettingsText>& out) {
  for (const auto& platform : platforms) {
    out.emplace_back(std::string(platform->code_name()), platform->settings_toml());
  }
}

std::vector<PlatformSettingsText> platform_settings_texts(const PlatformList& platforms) {
  std::vector<PlatformSettingsText> texts;
  texts.reserve(platforms.size());
  push_platform_settings_text(platforms, texts);
  return texts;
}

Result<std::vector<ShortcutToImport>> collect_platform_games(std::unique_ptr<GameSource> platform) {
  // A disabled platform's scan is never run.
  if (!platform->is_enabled()) return std::vector<ShortcutToImport>();
  auto games = platform->get_shortcuts();
  if (!games) return games;
  sort_by_name(*games);
  return games;
}

std::vector<std::string> sections_lost_on_write(const SettingsSections& sections) {
  std::vector<std::string> lost;
  for (const auto& [name, text] : sections) {
    // A blank section is skipped before the name lookup, so even an unknown name holding only
    // blanks is not reported.
    if (is_blank(text)) continue;
    const PlatformMaker* maker = find_maker(name);
    // Unknown names and texts that do not load as a whole record are both kept, because a write
    // would replace them with nothing or with defaults.
    if (maker == nullptr || !maker->loads(text)) lost.push_back(name);
  }
  return lost;  // a std::map walks its names in sorted order
}

Status backup_config_before_write() {
  const fs::path path = config_file_path();
  // With no file on disk, a write cannot lose anything.
  if (!os::path_exists(path)) return {};

  // The file is read again from disk, because what a write would lose is the text now stored
  // there, not the loaded list.
  auto sections = read_settings_sections();
  if (sections) {
    const std::vector<std::string> lost = sections_lost_on_write(*sections);
    if (lost.empty()) return {};
    std::string names;
    for (const std::string& name : lost) {
      if (!names.empty()) names += ", ";
      // For example, lost names "foo" and "gog" print as "[foo], [gog]".
      names += fmt::format("[{}]", name);
    }
    fmt::print(stderr, "Sections of {} that could not be read and would be lost by this write: {}\n",
               quote_path(path), names);
  } else {
    // When the file cannot be read at all, all of its text is at risk, so it is copied as well.
    fmt::print(stderr, "{} could not be read and would be lost by this write: {}\n", quote_path(path),
               sections.error().plain());
  }

  // Reached only when something would be lost; the copy is made in both branches.
  auto backup = backup_config_file();
  if (!backup) {
    // The caller is told not to write, because no copy of the file exists.
    return std::unexpected(std::move(backup.error())
                               .wrap(fmt::format("Did not overwrite {}: no copy of it could be kept",
                                                 quote_path(path))));
  }
  return {};
}

}  // namespace kelpo

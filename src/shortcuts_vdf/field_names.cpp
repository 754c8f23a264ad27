#include "shortcuts_vdf/field_names.h"

#include <array>

#include "core/text.h"
#include "shortcuts_vdf/utf8_check.h"

namespace kelpo {
namespace {

using field_names_detail::load;
using field_names_detail::spelled;

constexpr std::size_t kLongestName = 19;  // "devkitoverrideappid"

// The field of a lower-cased name; the comparisons read only its bytes.
FieldKey lower_key(std::string_view lower) {
  const char* p = lower.data();
  auto is = [p](const auto& spelling, FieldKey key) {
    return spelled(p, spelling) ? key : FieldKey::Unknown;
  };
  switch (lower.size()) {
    case 3:
      return is("exe", FieldKey::Exe);
    case 4:
      return is("icon", FieldKey::Icon);
    case 5:
      return is("appid", FieldKey::AppId);
    case 6:
      switch (p[0]) {
        case 'o': return is("openvr", FieldKey::OpenVr);
        case 'd': return is("devkit", FieldKey::Devkit);
        case 'a': return is("app_id", FieldKey::AppIdUnderscore);
        default: return FieldKey::Unknown;
      }
    case 7:
      return is("appname", FieldKey::AppName);
    case 8:
      return p[0] == 's' ? is("startdir", FieldKey::StartDir) : is("ishidden", FieldKey::IsHidden);
    case 12:
      switch (p[0]) {
        case 's': return is("shortcutpath", FieldKey::ShortcutPath);
        case 'a': return is("allowoverlay", FieldKey::AllowOverlay);
        case 'd': return is("devkitgameid", FieldKey::DevkitGameId);
        case 'l': return is("lastplaytime", FieldKey::LastPlayTime);
        default: return FieldKey::Unknown;
      }
    case 13:
      return is("launchoptions", FieldKey::LaunchOptions);
    case 18:
      return is("allowdesktopconfig", FieldKey::AllowDesktopConfig);
    case 19:
      return is("devkitoverrideappid", FieldKey::DevkitOverrideAppId);
    default:
      return FieldKey::Unknown;
  }
}

// ASCII letters of eight bytes lower-cased at once. Every byte must be
// below 0x80, so adding to one never carries into the next.
std::uint64_t lower_ascii_word(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t at_least_a = word + (0x80 - 'A') * kOnes;
  const std::uint64_t above_z = word + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t upper = at_least_a & ~above_z & (0x80 * kOnes);
  return word | (upper >> 2);
}

}  // namespace

FieldKey field_key(std::string_view name) {
  if (FieldKey key = field_key_exact(name); key != FieldKey::Unknown) return key;
  return field_key_other_spelling(name);
}

FieldKey field_key_other_spelling(std::string_view name) {
  if (is_ascii_text(name)) {
    // No known name is longer, so a longer ASCII name (a field some other
    // tool added) is settled without folding.
    if (name.size() > kLongestName) return FieldKey::Unknown;
    std::array<char, 24> lower{};
    if (!name.empty()) std::memcpy(lower.data(), name.data(), name.size());
    for (std::size_t i = 0; i < lower.size(); i += 8) {
      const std::uint64_t word = lower_ascii_word(load<std::uint64_t>(lower.data() + i));
      std::memcpy(lower.data() + i, &word, 8);
    }
    return lower_key(std::string_view(lower.data(), name.size()));
  }
  // A character is at most four bytes and lower-cases to at least one, so a
  // longer name cannot become a known one.
  if (name.size() > 4 * kLongestName) return FieldKey::Unknown;
  return lower_key(lower_case(name));
}

bool names_tag_map(std::string_view name) {
  if (is_ascii_text(name)) {
    if (name.size() != 4) return false;
    const std::uint64_t word = lower_ascii_word(load<std::uint32_t>(name.data()));
    return word == load<std::uint32_t>("tags");
  }
  // Four characters lower-case from at most sixteen bytes.
  return name.size() <= 16 && lower_case(name) == "tags";
}

}  // namespace kelpo

#include "shortcuts_vdf/field_names.h"

#include <array>
#include <cstring>

#include "core/text.h"

namespace kelpo {
namespace {

struct Name {
  std::string_view text;
  FieldKey key;
};

// Lower-cased names, for the lookup of other spellings.
constexpr std::array<Name, kFieldKeyCount> kLowerNames = {{
    {"app_id", FieldKey::AppIdUnderscore},
    {"appid", FieldKey::AppId},
    {"appname", FieldKey::AppName},
    {"exe", FieldKey::Exe},
    {"startdir", FieldKey::StartDir},
    {"icon", FieldKey::Icon},
    {"shortcutpath", FieldKey::ShortcutPath},
    {"launchoptions", FieldKey::LaunchOptions},
    {"ishidden", FieldKey::IsHidden},
    {"allowdesktopconfig", FieldKey::AllowDesktopConfig},
    {"allowoverlay", FieldKey::AllowOverlay},
    {"openvr", FieldKey::OpenVr},
    {"devkit", FieldKey::Devkit},
    {"devkitgameid", FieldKey::DevkitGameId},
    {"devkitoverrideappid", FieldKey::DevkitOverrideAppId},
    {"lastplaytime", FieldKey::LastPlayTime},
}};

constexpr std::size_t kLongestName = 19;  // "devkitoverrideappid"

FieldKey lower_key(std::string_view lower) {
  for (const Name& name : kLowerNames) {
    if (name.text == lower) return name.key;
  }
  return FieldKey::Unknown;
}

// `name` is `spelling`, for a name already known to have its length: a
// comparison of constant size, which the compiler does in a few loads.
template <std::size_t N>
bool spelled(std::string_view name, const char (&spelling)[N]) {
  return std::memcmp(name.data(), spelling, N - 1) == 0;
}

}  // namespace

FieldKey field_key_exact(std::string_view name) noexcept {
  auto is = [&](const auto& spelling, FieldKey key) {
    return spelled(name, spelling) ? key : FieldKey::Unknown;
  };
  switch (name.size()) {
    case 3:
      return is("Exe", FieldKey::Exe);
    case 4:
      return is("icon", FieldKey::Icon);
    case 5:
      return is("appid", FieldKey::AppId);
    case 6:
      switch (name[0]) {
        case 'O': return is("OpenVR", FieldKey::OpenVr);
        case 'o': return is("openvr", FieldKey::OpenVr);
        case 'D': return is("Devkit", FieldKey::Devkit);
        case 'a': return is("app_id", FieldKey::AppIdUnderscore);
        default: return FieldKey::Unknown;
      }
    case 7:
      return is("AppName", FieldKey::AppName);
    case 8:
      return name[0] == 'S' ? is("StartDir", FieldKey::StartDir) : is("IsHidden", FieldKey::IsHidden);
    case 12:
      switch (name[0]) {
        case 'S': return is("ShortcutPath", FieldKey::ShortcutPath);
        case 'A': return is("AllowOverlay", FieldKey::AllowOverlay);
        case 'D': return is("DevkitGameID", FieldKey::DevkitGameId);
        case 'L': return is("LastPlayTime", FieldKey::LastPlayTime);
        default: return FieldKey::Unknown;
      }
    case 13:
      return is("LaunchOptions", FieldKey::LaunchOptions);
    case 18:
      return is("AllowDesktopConfig", FieldKey::AllowDesktopConfig);
    case 19:
      return is("DevkitOverrideAppID", FieldKey::DevkitOverrideAppId);
    default:
      return FieldKey::Unknown;
  }
}

FieldKey field_key(std::string_view name) {
  if (FieldKey key = field_key_exact(name); key != FieldKey::Unknown) return key;
  bool ascii = true;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    if (name.size() > kLongestName) return FieldKey::Unknown;
    std::array<char, kLongestName> lower{};
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower_key(std::string_view(lower.data(), name.size()));
  }
  // A character is at most four bytes and lower-cases to at least one, so a
  // longer name cannot become a known one.
  if (name.size() > 4 * kLongestName) return FieldKey::Unknown;
  return lower_key(lower_case(name));
}

}  // namespace kelpo

// The names of the fields a shortcut entry holds, and the lookup of a name
// read from a file. Steam matches names whatever the case of their letters
// (full Unicode lower-casing), so "OPENVR" and "OpenVR" are both the openvr
// field; a name written exactly as Steam or Kelpo writes it is settled by a
// switch on its length and a word or two compared, and only other spellings
// go through lower-casing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelpo {

// "app_id" is read (it wins over "appid") but never written.
enum class FieldKey : std::uint8_t {
  AppIdUnderscore,
  AppId,
  AppName,
  Exe,
  StartDir,
  Icon,
  ShortcutPath,
  LaunchOptions,
  IsHidden,
  AllowDesktopConfig,
  AllowOverlay,
  OpenVr,
  Devkit,
  DevkitGameId,
  DevkitOverrideAppId,
  LastPlayTime,
  Unknown,
};
inline constexpr std::size_t kFieldKeyCount = static_cast<std::size_t>(FieldKey::Unknown);

namespace field_names_detail {

template <typename Word>
inline Word load(const char* p) noexcept {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The N-1 bytes at `name` are `spelling` (a literal, so its words become
// constants): compared a machine word at a time, the last word overlapping
// the one before it. The caller has checked the length.
template <std::size_t N>
[[gnu::always_inline]] inline bool spelled(const char* name,
                                           const char (&spelling)[N]) noexcept {
  constexpr std::size_t n = N - 1;
  static_assert(n >= 3);
  if constexpr (n >= 8) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      if (load<std::uint64_t>(name + i) != load<std::uint64_t>(spelling + i)) return false;
    }
    if constexpr (n % 8 != 0) {
      return load<std::uint64_t>(name + n - 8) == load<std::uint64_t>(spelling + n - 8);
    }
    return true;
  } else if constexpr (n >= 4) {
    return load<std::uint32_t>(name) == load<std::uint32_t>(spelling) &&
           load<std::uint32_t>(name + n - 4) == load<std::uint32_t>(spelling + n - 4);
  } else {
    return load<std::uint16_t>(name) == load<std::uint16_t>(spelling) && name[2] == spelling[2];
  }
}

}  // namespace field_names_detail

// The field a name spelled exactly as Steam or Kelpo writes it stands for
// ("appid", "AppName", "OpenVR", "openvr", ...), Unknown for any other
// spelling. `name` need not be valid UTF-8. Inline: the reader calls it for
// every field of a file.
[[gnu::always_inline]] inline FieldKey field_key_exact(std::string_view name) noexcept {
  const char* p = name.data();
  auto is = [p](const auto& spelling, FieldKey key) {
    return field_names_detail::spelled(p, spelling) ? key : FieldKey::Unknown;
  };
  switch (name.size()) {
    case 3:
      return is("Exe", FieldKey::Exe);
    case 4:
      return is("icon", FieldKey::Icon);
    case 5:
      return is("appid", FieldKey::AppId);
    case 6:
      switch (p[0]) {
        case 'O': return is("OpenVR", FieldKey::OpenVr);
        case 'o': return is("openvr", FieldKey::OpenVr);
        case 'D': return is("Devkit", FieldKey::Devkit);
        case 'a': return is("app_id", FieldKey::AppIdUnderscore);
        default: return FieldKey::Unknown;
      }
    case 7:
      return is("AppName", FieldKey::AppName);
    case 8:
      return p[0] == 'S' ? is("StartDir", FieldKey::StartDir) : is("IsHidden", FieldKey::IsHidden);
    case 12:
      switch (p[0]) {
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

// The field `name` stands for under full Unicode lower-casing, Unknown when
// none. `name` must be valid UTF-8.
FieldKey field_key(std::string_view name);

// field_key for a name field_key_exact already gave Unknown: only the
// lower-cased lookup.
FieldKey field_key_other_spelling(std::string_view name);

// Whether Steam could take an item of this name for an entry's tag map:
// "tags" under full Unicode lower-casing. `name` must be valid UTF-8. Cheap
// for an ASCII name, as the reader asks it of every field it does not know.
bool names_tag_map(std::string_view name);

}  // namespace kelpo

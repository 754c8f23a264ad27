// The names of the fields a shortcut entry holds, and the lookup of a name
// read from a file. Steam matches names whatever the case of their letters
// (full Unicode lower-casing), so "OPENVR" and "OpenVR" are both the openvr
// field; a name written exactly as Steam or Kelpo writes it is settled by one
// comparison, and only other spellings go through lower-casing.
#pragma once

#include <cstdint>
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

// The field a name spelled exactly as Steam or Kelpo writes it stands for
// ("appid", "AppName", "OpenVR", "openvr", ...), Unknown for any other
// spelling. `name` need not be valid UTF-8.
FieldKey field_key_exact(std::string_view name) noexcept;

// The field `name` stands for under full Unicode lower-casing, Unknown when
// none. `name` must be valid UTF-8.
FieldKey field_key(std::string_view name);

}  // namespace kelpo

// Readable GoogleTest output for shortcut records: every field by name, texts
// in their quoted form, instead of a dump of the object's bytes.
#pragma once

#include <fmt/format.h>

#include <ostream>
#include <string>

#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

inline void PrintTo(const ShortcutRecord& r, std::ostream* out) {
  std::string tags;
  for (const std::string& tag : r.tags) tags += fmt::format("{}{:?}", tags.empty() ? "" : ", ", tag);
  std::string extras;
  for (const ExtraField& f : r.extra_fields) {
    extras += fmt::format("{}{:?}=", extras.empty() ? "" : ", ", f.name);
    if (f.kind == FieldKind::Number) {
      extras += fmt::format("{}", f.number);
    } else if (f.kind == FieldKind::Text) {
      extras += fmt::format("{:?}", f.text);
    } else {  // a carried value: its type byte and bytes
      extras += fmt::format("{:#04x}:{:?}", static_cast<int>(f.kind), f.text);
    }
  }
  *out << fmt::format(
      "{{order {:?}, app_id {:#x}, app_name {:?}, exe {:?}, start_dir {:?}, icon {:?}, "
      "shortcut_path {:?}, launch_options {:?}, is_hidden {}, allow_desktop_config {}, "
      "allow_overlay {}, open_vr {}, devkit {}, devkit_game_id {:?}, devkit_override_app_id {}, "
      "last_play_time {}, tags [{}], extra_fields [{}]}}",
      r.order, r.app_id, r.app_name, r.exe, r.start_dir, r.icon, r.shortcut_path,
      r.launch_options, r.is_hidden, r.allow_desktop_config, r.allow_overlay, r.open_vr, r.devkit,
      r.devkit_game_id, r.devkit_override_app_id, r.last_play_time, tags, extras);
}

}  // namespace kelpo

/*
 * Converts a shortcut between a form that borrows its texts (ShortcutView) and a form that owns
 * them (ShortcutRecord), and computes the app id that both forms carry. calculate_app_id feeds the
 * exe and then the app name into zlib's CRC-32, and make_shortcut and both shortcut_app_id
 * overloads rely on it. A view made by as_shortcut_view points into the record's strings, so it
 * must not outlive the record or see it changed.
 */
#include "shortcuts_vdf/shortcut.h"

#include <zlib.h>

namespace kelpo {

std::uint32_t calculate_app_id(std::string_view exe, std::string_view app_name) {
  // With a null buffer, crc32 returns the initial CRC, which seeds the chained calls below.
  uLong crc = crc32(0L, Z_NULL, 0);
  // Hashing the two parts in sequence equals hashing their concatenation.
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(exe.data()), exe.size());
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(app_name.data()), app_name.size());
  // The top bit is forced on whatever the CRC is: a CRC of 0x1234ABCD gives 0x9234ABCD.
  return static_cast<std::uint32_t>(crc) | 0x80000000u;
}

std::uint32_t shortcut_app_id(const ShortcutView& shortcut) {
  return calculate_app_id(shortcut.exe, shortcut.app_name);
}

std::uint32_t shortcut_app_id(const ShortcutRecord& shortcut) {
  return calculate_app_id(shortcut.exe, shortcut.app_name);
}

ShortcutView make_shortcut(std::string_view order, std::string_view app_name,
                           std::string_view exe, std::string_view start_dir,
                           std::string_view icon, std::string_view shortcut_path,
                           std::string_view launch_options) {
  // Fields left unset keep the struct defaults: the other numbers are 0, and there are no tags,
  // extra fields or original bytes, so the writer lays such a shortcut out anew.
  ShortcutView view;
  view.order = order;
  view.app_id = calculate_app_id(exe, app_name);
  view.app_name = app_name;
  view.exe = exe;
  view.start_dir = start_dir;
  view.icon = icon;
  view.shortcut_path = shortcut_path;
  view.launch_options = launch_options;
  view.is_hidden = false;
  view.allow_desktop_config = true;
  view.allow_overlay = true;
  return view;
}

ShortcutRecord to_shortcut_record(const ShortcutView& view) {
  ShortcutRecord record;
  record.order = std::string(view.order);
  record.app_id = view.app_id;
  record.app_name = std::string(view.app_name);
  record.exe = std::string(view.exe);
  record.start_dir = std::string(view.start_dir);
  record.icon = std::string(view.icon);
  record.shortcut_path = std::string(view.shortcut_path);
  record.launch_options = std::string(view.launch_options);
  record.is_hidden = view.is_hidden;
  record.allow_desktop_config = view.allow_desktop_config;
  record.allow_overlay = view.allow_overlay;
  record.open_vr = view.open_vr;
  record.devkit = view.devkit;
  record.devkit_game_id = std::string(view.devkit_game_id);
  record.devkit_override_app_id = view.devkit_override_app_id;
  record.last_play_time = view.last_play_time;
  record.tags.assign(view.tags.begin(), view.tags.end());
  record.extra_fields.reserve(view.extra_fields.size());
  for (const ExtraFieldView& field : view.extra_fields) {
    record.extra_fields.push_back(
        ExtraField{std::string(field.name), field.kind, std::string(field.text), field.number});
  }
  // The original bytes are copied too, so the record can still give back its unchanged entry byte
  // for byte.
  record.original = OriginalEntry{std::string(view.original.bytes), view.original.capitalised_root};
  return record;
}

ShortcutView as_shortcut_view(const ShortcutRecord& record) {
  ShortcutView view;
  view.order = record.order;
  view.app_id = record.app_id;
  view.app_name = record.app_name;
  view.exe = record.exe;
  view.start_dir = record.start_dir;
  view.icon = record.icon;
  view.shortcut_path = record.shortcut_path;
  view.launch_options = record.launch_options;
  view.is_hidden = record.is_hidden;
  view.allow_desktop_config = record.allow_desktop_config;
  view.allow_overlay = record.allow_overlay;
  view.open_vr = record.open_vr;
  view.devkit = record.devkit;
  view.devkit_game_id = record.devkit_game_id;
  view.devkit_override_app_id = record.devkit_override_app_id;
  view.last_play_time = record.last_play_time;
  // Each tag becomes a view of the record's own string; beyond four tags, the list moves to the
  // heap.
  view.tags.assign(record.tags.begin(), record.tags.end());
  // The list holds one field inline, so reserving first means at most one heap allocation for any
  // number of extra fields.
  view.extra_fields.reserve(record.extra_fields.size());
  for (const ExtraField& field : record.extra_fields) {
    view.extra_fields.push_back(ExtraFieldView{field.name, field.kind, field.text, field.number});
  }
  view.original = OriginalEntryView{record.original.bytes, record.original.capitalised_root};
  return view;
}

ShortcutRecord clone_shortcut_record(const ShortcutRecord& record) { return record; }

}  // namespace kelpo

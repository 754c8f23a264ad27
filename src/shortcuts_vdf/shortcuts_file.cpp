#include "shortcuts_vdf/shortcuts_file.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "core/text.h"
#include "os/safe_write.h"

namespace kelpo {
namespace {

constexpr char kMap = 0x00;
constexpr char kText = 0x01;
constexpr char kNumber = 0x02;
constexpr char kEnd = 0x08;

// The field names the reader interprets, lower-cased. "app_id" is read (it
// wins over "appid") but never written.
enum Key : std::uint8_t {
  kAppIdUnderscore,
  kAppId,
  kAppName,
  kExe,
  kStartDir,
  kIcon,
  kShortcutPath,
  kLaunchOptions,
  kIsHidden,
  kAllowDesktopConfig,
  kAllowOverlay,
  kOpenVr,
  kDevkit,
  kDevkitGameId,
  kDevkitOverrideAppId,
  kLastPlayTime,
  kKeyCount,
  kUnknown = kKeyCount,
};

constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "app_id",   "appid",        "appname",      "exe",
    "startdir", "icon",         "shortcutpath", "launchoptions",
    "ishidden", "allowdesktopconfig", "allowoverlay", "openvr",
    "devkit",   "devkitgameid", "devkitoverrideappid", "lastplaytime",
};

constexpr std::size_t kLongestKey = 19;  // "devkitoverrideappid"

Key key_of_lower(std::string_view lower) {
  for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
    if (kKeyNames[i] == lower) return static_cast<Key>(i);
  }
  return kUnknown;
}

// The known field a name stands for under full Unicode lower-casing (so
// U+212A KELVIN SIGN in "Devkit" still matches). ASCII names, all real ones,
// take a fast path without ICU.
Key key_of(std::string_view name) {
  bool ascii = true;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    if (name.size() > kLongestKey) return kUnknown;
    std::array<char, kLongestKey> lower{};
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key_of_lower(std::string_view(lower.data(), name.size()));
  }
  // A character is at most four bytes and lower-cases to at least one, so a
  // longer name cannot become a known key.
  if (name.size() > 4 * kLongestKey) return kUnknown;
  return key_of_lower(lower_case(name));
}

// The last field under each known key of one run of fields (before or after
// the tag map): within a run a later field with the same lower-cased name
// replaces an earlier one, whatever their kinds.
struct KnownField {
  bool present = false;
  FieldKind kind = FieldKind::Text;
  std::string_view text;
  std::uint32_t number = 0;
};
using FieldTable = std::array<KnownField, kKeyCount>;

std::string_view text_of(const FieldTable& table, Key key) {
  const KnownField& field = table[key];
  return field.present && field.kind == FieldKind::Text ? field.text : std::string_view();
}

std::uint32_t number_of(const FieldTable& table, Key key) {
  const KnownField& field = table[key];
  return field.present && field.kind == FieldKind::Number ? field.number : 0;
}

// Outcome of one reading step: read, not matched here (the caller backs off),
// or a text that is not UTF-8 (the whole parse fails).
enum class Step { Read, NoMatch, BadUtf8 };

std::string root_error(std::string_view kind, std::string_view rest) {
  return fmt::format("Could not parse the shortcuts file ({}) at the bytes {}", kind,
                     quote(lossy_utf8(rest)));
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::expected<std::vector<ShortcutView>, std::string> parse() {
    std::size_t pos = 0;
    if (auto error = read_root(pos)) return std::unexpected(std::move(*error));

    std::vector<ShortcutView> shortcuts;
    while (true) {
      std::size_t next = pos;
      ShortcutView view;
      Step step = read_entry(next, view);
      if (step == Step::BadUtf8) {
        return std::unexpected(
            fmt::format("Text is not valid UTF-8, the file may be corrupted: {}", lossy_utf8(bad_)));
      }
      if (step == Step::NoMatch) break;
      shortcuts.push_back(std::move(view));
      pos = next;
    }

    for (std::size_t i = pos; i < bytes_.size(); ++i) {
      if (bytes_[i] != kEnd) {
        return std::unexpected(fmt::format(
            "Could not parse the shortcut starting {} bytes before the end of the file, the file "
            "may be corrupted",
            bytes_.size() - pos));
      }
    }
    return shortcuts;
  }

 private:
  std::optional<std::string> read_root(std::size_t& pos) {
    if (!byte_is(pos, kMap)) return root_error("missing 0x00 byte", bytes_.substr(pos));
    ++pos;
    std::string_view rest = bytes_.substr(pos);
    if (!rest.starts_with("shortcuts") && !rest.starts_with("Shortcuts")) {
      return root_error("root name is neither \"shortcuts\" nor \"Shortcuts\"", rest);
    }
    pos += 9;
    if (!byte_is(pos, kMap)) return root_error("missing 0x00 byte", bytes_.substr(pos));
    ++pos;
    return std::nullopt;
  }

  bool byte_is(std::size_t pos, char byte) const {
    return pos < bytes_.size() && bytes_[pos] == byte;
  }

  // The bytes up to the next 0x00, which must be UTF-8, and past that 0x00.
  Step read_text(std::size_t& pos, std::string_view& text) {
    std::size_t nul = bytes_.find('\0', pos);
    if (nul == std::string_view::npos) return Step::NoMatch;
    text = bytes_.substr(pos, nul - pos);
    if (!is_valid_utf8(text)) {
      bad_ = text;
      return Step::BadUtf8;
    }
    pos = nul + 1;
    return Step::Read;
  }

  // Fields up to the first byte that is not 0x01 or 0x02, or up to a field
  // cut short by the end of the file. Known names go into `table`, all others
  // into `extras` in file order.
  //
  // Every unknown field is kept, duplicates too: the rule "a later field
  // replaces an earlier one" decides the fields Kelpo reads, but for a name it
  // does not read, which copy counts is up to the reader (Valve's KeyValues
  // lookup takes the first). The writer puts all of them back in the same
  // order, so any reader, first-wins or last-wins, finds in the rewritten file
  // the value it found in the original, and read -> write -> read gives the
  // same list. Keeping only the later copy would also read back the same, but
  // could change what Steam sees. Known names, before or after the tag map,
  // "app_id" and "appid" included, are consumed: their effect is in the
  // known fields, which the writer writes itself.
  Step read_field_list(std::size_t& pos, FieldTable& table, std::vector<ExtraFieldView>& extras) {
    while (pos < bytes_.size()) {
      const char type = bytes_[pos];
      if (type != kText && type != kNumber) return Step::Read;
      std::size_t next = pos + 1;
      ExtraFieldView field;
      Step step = read_text(next, field.name);
      if (step != Step::Read) return step == Step::BadUtf8 ? step : Step::Read;
      if (type == kText) {
        field.kind = FieldKind::Text;
        step = read_text(next, field.text);
        if (step != Step::Read) return step == Step::BadUtf8 ? step : Step::Read;
      } else {
        if (bytes_.size() - next < 4) return Step::Read;
        field.kind = FieldKind::Number;
        field.number = read_u32(next);
        next += 4;
      }
      pos = next;
      Key key = key_of(field.name);
      if (key == kUnknown) {
        extras.push_back(field);
      } else {
        table[key] = KnownField{true, field.kind, field.text, field.number};
      }
    }
    return Step::Read;
  }

  // 0x00 "tags" 0x00, the tag items one by one, then every byte up to and
  // including the next 0x08. Reading items one by one (rather than first
  // cutting the map at the next 0x08) keeps a tag holding a 0x08 byte whole.
  Step read_tags(std::size_t& pos, std::vector<std::string_view>& tags) {
    static constexpr std::string_view kTagsHeader("\0tags\0", 6);
    if (bytes_.substr(pos, kTagsHeader.size()) != kTagsHeader) return Step::NoMatch;
    pos += kTagsHeader.size();
    while (byte_is(pos, kText)) {
      std::size_t next = pos + 1;
      std::string_view position, tag;
      Step step = read_text(next, position);
      if (step == Step::Read) step = read_text(next, tag);
      if (step == Step::BadUtf8) return step;
      if (step == Step::NoMatch) break;
      tags.push_back(tag);
      pos = next;
    }
    std::size_t end = bytes_.find(kEnd, pos);
    if (end == std::string_view::npos) return Step::NoMatch;
    pos = end + 1;
    return Step::Read;
  }

  Step read_entry(std::size_t& pos, ShortcutView& view) {
    if (!byte_is(pos, kMap)) return Step::NoMatch;
    ++pos;
    if (Step step = read_text(pos, view.order); step != Step::Read) return step;

    FieldTable before{}, after{};
    if (Step step = read_field_list(pos, before, view.extra_fields); step != Step::Read) return step;
    if (Step step = read_tags(pos, view.tags); step != Step::Read) return step;
    if (Step step = read_field_list(pos, after, view.extra_fields); step != Step::Read) return step;
    if (!byte_is(pos, kEnd)) return Step::NoMatch;
    ++pos;

    // The app id comes only from the fields before the tag map.
    view.app_id = number_of(before, kAppIdUnderscore);
    if (view.app_id == 0) view.app_id = number_of(before, kAppId);

    // Elsewhere a non-empty text or non-zero number after the tag map wins.
    auto text = [&](Key key) {
      std::string_view later = text_of(after, key);
      return later.empty() ? text_of(before, key) : later;
    };
    auto number = [&](Key key) {
      std::uint32_t later = number_of(after, key);
      return later == 0 ? number_of(before, key) : later;
    };
    view.app_name = text(kAppName);
    view.exe = text(kExe);
    view.start_dir = text(kStartDir);
    view.icon = text(kIcon);
    view.shortcut_path = text(kShortcutPath);
    view.launch_options = text(kLaunchOptions);
    view.is_hidden = number(kIsHidden) != 0;
    view.allow_desktop_config = number(kAllowDesktopConfig) != 0;
    view.allow_overlay = number(kAllowOverlay) != 0;
    view.open_vr = number(kOpenVr);
    view.devkit = number(kDevkit);
    view.devkit_game_id = text(kDevkitGameId);
    view.devkit_override_app_id = number(kDevkitOverrideAppId);
    view.last_play_time = number(kLastPlayTime);
    return Step::Read;
  }

  std::uint32_t read_u32(std::size_t pos) const {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
      value = (value << 8) | static_cast<unsigned char>(bytes_[pos + static_cast<std::size_t>(i)]);
    }
    return value;
  }

  std::string_view bytes_;
  std::string_view bad_;  // the text that was not UTF-8
};

// ---- Writing ----

// `text` as it can be stored: without U+0000 (which would end it early and
// make the file unreadable) and with each ill-formed UTF-8 sequence as U+FFFD
// (which the reader would reject). Borrows `text` when it is already so.
std::string_view storable(std::string_view text, std::string& storage) {
  if (text.find('\0') == std::string_view::npos && is_valid_utf8(text)) return text;
  storage = lossy_utf8(text);
  std::erase(storage, '\0');
  return storage;
}

void append_text(std::string& out, std::string_view text) {
  std::string storage;
  out += storable(text, storage);
  out += '\0';
}

void append_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void append_index(std::string& out, std::size_t index) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, index);
  out.append(digits, result.ptr);
  out += '\0';
}

// `name` is stored as given: a constant key name of the layout, or an extra
// field's name already made storable.
void append_text_field(std::string& out, std::string_view name, std::string_view text) {
  out += kText;
  out += name;
  out += '\0';
  append_text(out, text);
}

void append_number_field(std::string& out, std::string_view name, std::uint32_t number) {
  out += kNumber;
  out += name;
  out += '\0';
  append_u32(out, number);
}

void append_extra_field(std::string& out, const ExtraFieldView& field) {
  std::string name_storage;
  std::string_view name = storable(field.name, name_storage);
  // A known name would override the real field (or, for "app_id", the app
  // id) when the file is read back.
  if (key_of(name) != kUnknown) return;
  if (field.kind == FieldKind::Text) {
    append_text_field(out, name, field.text);
  } else {
    append_number_field(out, name, field.number);
  }
}

void append_entry(std::string& out, std::size_t position, const ShortcutView& shortcut) {
  out += kMap;
  append_index(out, position);
  append_number_field(out, "appid", shortcut.app_id);
  append_text_field(out, "AppName", shortcut.app_name);
  append_text_field(out, "Exe", shortcut.exe);
  append_text_field(out, "StartDir", shortcut.start_dir);
  append_text_field(out, "icon", shortcut.icon);
  append_text_field(out, "ShortcutPath", shortcut.shortcut_path);
  append_text_field(out, "LaunchOptions", shortcut.launch_options);
  append_number_field(out, "IsHidden", shortcut.is_hidden ? 1 : 0);
  append_number_field(out, "AllowDesktopConfig", shortcut.allow_desktop_config ? 1 : 0);
  append_number_field(out, "AllowOverlay", shortcut.allow_overlay ? 1 : 0);
  append_number_field(out, "openvr", shortcut.open_vr);
  append_number_field(out, "Devkit", shortcut.devkit);
  append_text_field(out, "DevkitGameID", shortcut.devkit_game_id);
  append_number_field(out, "DevkitOverrideAppID", shortcut.devkit_override_app_id);
  append_number_field(out, "LastPlayTime", shortcut.last_play_time);
  for (const ExtraFieldView& field : shortcut.extra_fields) append_extra_field(out, field);
  out += kMap;
  out += "tags";
  out += '\0';
  for (std::size_t j = 0; j < shortcut.tags.size(); ++j) {
    out += kText;
    append_index(out, j);
    append_text(out, shortcut.tags[j]);
  }
  out += kEnd;
  out += kEnd;
}

// Bytes of one entry: texts and names plus a fixed ~300 bytes of keys,
// type bytes and numbers, so the buffer is allocated once.
std::size_t entry_size_hint(const ShortcutView& s) {
  std::size_t size = 320 + s.app_name.size() + s.exe.size() + s.start_dir.size() + s.icon.size() +
                     s.shortcut_path.size() + s.launch_options.size() + s.devkit_game_id.size();
  for (std::string_view tag : s.tags) size += tag.size() + 8;
  for (const ExtraFieldView& field : s.extra_fields) size += field.name.size() + field.text.size() + 7;
  return size;
}

constexpr std::string_view kRoot("\0shortcuts\0", 11);
constexpr std::string_view kCheckSteam =
    ". Check that Steam is not running and you have write permissions to the Steam folder.";

}  // namespace

std::expected<std::vector<ShortcutView>, std::string> parse_shortcuts_file(std::string_view bytes) {
  return Reader(bytes).parse();
}

std::string serialize_shortcuts_file(std::span<const ShortcutView> shortcuts) {
  std::size_t size = kRoot.size() + 2;
  for (const ShortcutView& shortcut : shortcuts) size += entry_size_hint(shortcut);
  std::string out;
  out.reserve(size);
  out += kRoot;
  for (std::size_t i = 0; i < shortcuts.size(); ++i) append_entry(out, i, shortcuts[i]);
  out += kEnd;
  out += kEnd;
  return out;
}

std::string write_shortcut_entry(std::size_t position, const ShortcutView& shortcut) {
  std::string out;
  out.reserve(entry_size_hint(shortcut));
  append_entry(out, position, shortcut);
  return out;
}

std::expected<void, std::string> write_shortcuts_file(std::span<const ShortcutRecord> records,
                                                      const std::filesystem::path& path) {
  std::vector<ShortcutView> views;
  views.reserve(records.size());
  for (const ShortcutRecord& record : records) views.push_back(as_shortcut_view(record));
  const std::string bytes = serialize_shortcuts_file(views);

  auto written = os::write_file_atomically(path, bytes);
  if (!written) {
    const os::WriteError& error = written.error();
    const std::string_view what = error.stage == os::WriteStage::Create
                                      ? "Failed to create shortcuts file at"
                                      : "Failed to write shortcuts to";
    return std::unexpected(
        fmt::format("{} {}: {}{}", what, path_text(path), os_error_text(error.error), kCheckSteam));
  }
  fmt::print("Saved {} shortcuts\n", records.size());
  return {};
}

}  // namespace kelpo

#include "shortcuts_vdf/entry_reader.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shortcuts_vdf/field_names.h"
#include "shortcuts_vdf/utf8_check.h"

namespace kelpo {
namespace {

constexpr std::string_view kTagsHeader("\0tags\0", 6);

// The size of a value of fixed size: 4 or 8 bytes, 0 for a text or a map.
std::size_t fixed_size(FieldKind kind) {
  switch (kind) {
    case FieldKind::Number:
    case FieldKind::Float:
    case FieldKind::Color:
      return 4;
    case FieldKind::Uint64:
    case FieldKind::Int64:
      return 8;
    default:
      return 0;
  }
}

bool is_carried_kind(char type) {
  const auto kind = static_cast<FieldKind>(type);
  return kind == FieldKind::Map || (kind != FieldKind::Number && fixed_size(kind) != 0);
}

std::uint32_t read_u32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The known fields of `view` from the field lists' values.
template <typename Text, typename Number>
[[gnu::always_inline]] inline void set_fields(ShortcutView& view, std::uint32_t app_id, Text text,
                                              Number number) {
  view.app_id = app_id;
  view.app_name = text(FieldKey::AppName);
  view.exe = text(FieldKey::Exe);
  view.start_dir = text(FieldKey::StartDir);
  view.icon = text(FieldKey::Icon);
  view.shortcut_path = text(FieldKey::ShortcutPath);
  view.launch_options = text(FieldKey::LaunchOptions);
  view.is_hidden = number(FieldKey::IsHidden) != 0;
  view.allow_desktop_config = number(FieldKey::AllowDesktopConfig) != 0;
  view.allow_overlay = number(FieldKey::AllowOverlay) != 0;
  view.open_vr = number(FieldKey::OpenVr);
  view.devkit = number(FieldKey::Devkit);
  view.devkit_game_id = text(FieldKey::DevkitGameId);
  view.devkit_override_app_id = number(FieldKey::DevkitOverrideAppId);
  view.last_play_time = number(FieldKey::LastPlayTime);
}

}  // namespace

// The last field under each known name of one field list: within a list a
// later field whose name reads as the same field replaces an earlier one,
// whatever their kinds. Only the slots named in `seen` are set, so an entry
// costs no clearing of the whole table.
struct EntryReader::FieldTable {
  std::uint32_t seen = 0;
  std::uint32_t numbers_seen = 0;  // of `seen`, the fields stored as numbers
  std::string_view texts[kFieldKeyCount];
  std::uint32_t numbers[kFieldKeyCount];

  void set_text(FieldKey key, std::string_view text) {
    const auto bit = 1u << static_cast<unsigned>(key);
    texts[static_cast<std::size_t>(key)] = text;
    seen |= bit;
    numbers_seen &= ~bit;
  }
  void set_number(FieldKey key, std::uint32_t number) {
    const auto bit = 1u << static_cast<unsigned>(key);
    numbers[static_cast<std::size_t>(key)] = number;
    seen |= bit;
    numbers_seen |= bit;
  }
  // A field of the other kind, like a missing one, gives an empty text or 0.
  std::string_view text(FieldKey key) const {
    const auto bit = 1u << static_cast<unsigned>(key);
    return (seen & ~numbers_seen & bit) != 0 ? texts[static_cast<std::size_t>(key)]
                                              : std::string_view();
  }
  std::uint32_t number(FieldKey key) const {
    const auto bit = 1u << static_cast<unsigned>(key);
    return (numbers_seen & bit) != 0 ? numbers[static_cast<std::size_t>(key)] : 0;
  }
  // "app_id" when it is there and not 0, else "appid".
  std::uint32_t app_id() const {
    const std::uint32_t underscore = number(FieldKey::AppIdUnderscore);
    return underscore != 0 ? underscore : number(FieldKey::AppId);
  }
};

[[gnu::always_inline]] inline EntryStep EntryReader::read_text(std::size_t& pos,
                                                               std::string_view& text,
                                                               bool check_utf8) {
  const char* start = bytes_.data() + pos;
  const TextScan scan = scan_text(start, bytes_.data() + bytes_.size());
  if (scan.nul == nullptr) {
    reached_end_ = true;
    return EntryStep::NoMatch;
  }
  text = std::string_view(start, static_cast<std::size_t>(scan.nul - start));
  if (check_utf8 && !scan.ascii && !is_utf8_non_ascii_text(text)) {
    bad_ = text;
    return EntryStep::BadUtf8;
  }
  pos += text.size() + 1;
  return EntryStep::Read;
}

// Whether the name at `name_pos` is the `index`-th name of the last entry's
// first field list; if so, sets `name` and `key`. Only where 32 bytes can be
// read, so the compare never reads past the end.
[[gnu::always_inline]] inline bool EntryReader::guess_name(std::size_t name_pos,
                                                          std::size_t index,
                                                          std::string_view& name,
                                                          FieldKey& key) const {
  if (index >= guessed_count_ || bytes_.size() - name_pos < sizeof(NameGuess::bytes)) {
    return false;
  }
  const NameGuess& guess = guesses_[index];
  const char* p = bytes_.data() + name_pos;
#if defined(__SSE2__)
  const auto equal = [](const char* a, const char* b) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(b)))));
  };
  if ((equal(p, guess.bytes) & guess.first_mask) != guess.first_mask) return false;
  if (guess.second_mask != 0 &&
      (equal(p + 16, guess.bytes + 16) & guess.second_mask) != guess.second_mask) {
    return false;
  }
#else
  if (std::memcmp(p, guess.bytes, guess.length + 1u) != 0) return false;
#endif
  name = std::string_view(p, guess.length);
  key = guess.key;
  return true;
}

bool EntryReader::starts_tag_map(std::size_t pos) const {
  return bytes_.size() - pos >= kTagsHeader.size() &&
         std::memcmp(bytes_.data() + pos, kTagsHeader.data(), kTagsHeader.size()) == 0;
}

// Fields up to the tag map, the entry's closing 0x08 or a field that cannot
// be read (another type byte, a value cut short by the end of the bytes).
// Known names go into `table`, all others into `extras` in file order.
//
// Every unknown field is kept, duplicates too: the rule "a later field
// replaces an earlier one" decides the fields Kelpo reads, but for a name it
// does not read, which copy counts is up to the reader (Valve's KeyValues
// lookup takes the first). When an entry is rewritten, all of them go back
// in the same order, so any reader, first-wins or last-wins, finds in the
// rewritten file the value it found in the original.
EntryStep EntryReader::read_field_list(std::size_t& pos, FieldTable& table,
                                       ExtraFieldViews& extras, bool guess) {
  for (std::size_t index = 0;; ++index) {
    if (pos >= bytes_.size()) {
      reached_end_ = true;
      return EntryStep::Read;
    }
    const char type = bytes_[pos];
    if (type != vdf_type::kText && type != vdf_type::kNumber) {
      // The list ends where the tag map starts (before it) or where the
      // entry ends (after it). Anything else is rare: a value Kelpo carries,
      // or a byte no field starts with, where the list ends too and the tag
      // map or the entry's 0x08 that must follow is missing.
      if (type == vdf_type::kEnd || starts_tag_map(pos)) return EntryStep::Read;
      const EntryStep step = read_carried_field(pos, table, extras);
      if (step == EntryStep::Read) continue;
      return step == EntryStep::BadUtf8 ? step : EntryStep::Read;
    }
    std::size_t next = pos + 1;
    std::string_view name;
    FieldKey key;
    EntryStep step;
    if (guess && guess_name(next, index, name, key)) {
      next += name.size() + 1;
    } else {
      // The name is checked now, so that a bad name fails the parse even
      // when its value is cut short.
      step = read_text(next, name, true);
      if (step != EntryStep::Read) return step == EntryStep::BadUtf8 ? step : EntryStep::Read;
      key = field_key_exact(name);
      if (key == FieldKey::Unknown) key = field_key_other_spelling(name);
      if (guess) learn_name(index, name, key);
    }
    std::string_view text;
    std::uint32_t number = 0;
    if (type == vdf_type::kText) {
      step = read_text(next, text, true);
      if (step != EntryStep::Read) return step == EntryStep::BadUtf8 ? step : EntryStep::Read;
    } else {
      if (bytes_.size() - next < 4) {
        reached_end_ = true;
        return EntryStep::Read;
      }
      number = read_u32(bytes_.data() + next);
      next += 4;
    }
    // Steam finds an item by its name in any case: a second item it could
    // take for the tag map leaves open which one it reads, so the list ends
    // here and the entry is not read.
    if (key == FieldKey::Unknown && names_tag_map(name)) return EntryStep::Read;
    pos = next;
    if (key == FieldKey::Unknown) {
      extras.push_back(ExtraFieldView{name, type == vdf_type::kText ? FieldKind::Text : FieldKind::Number,
                                      text, number});
    } else if (type == vdf_type::kText) {
      table.set_text(key, text);
    } else {
      table.set_number(key, number);
    }
  }
}

// Remembers a name read the slow way as the `index`-th name to expect.
// Longer names (no field Steam writes) are not guessed, nor any name after
// one that was not.
void EntryReader::learn_name(std::size_t index, std::string_view name, FieldKey key) {
  if (index > guessed_count_ || index >= kGuessedFields ||
      name.size() + 1 > sizeof(NameGuess::bytes)) {
    return;
  }
  NameGuess& guess = guesses_[index];
  std::memset(guess.bytes, 0, sizeof guess.bytes);
  std::memcpy(guess.bytes, name.data(), name.size());
  const std::size_t compared = name.size() + 1;
  guess.first_mask = compared >= 16 ? 0xFFFFu : (1u << compared) - 1;
  guess.second_mask = compared <= 16 ? 0u : (1u << (compared - 16)) - 1;
  guess.length = static_cast<std::uint8_t>(name.size());
  guess.key = key;
  if (index == guessed_count_) ++guessed_count_;
}

// 0x00 "tags" 0x00, text items, then the map's 0x08. Steam's tags are
// texts; an item of another kind in the map could not be kept when the
// entry is written anew in the fixed layout, so the entry is not read.
EntryStep EntryReader::read_tags(std::size_t& pos, TagViews& tags) {
  if (bytes_.size() - pos < kTagsHeader.size()) {
    reached_end_ = true;
    return EntryStep::NoMatch;
  }
  if (!starts_tag_map(pos)) return EntryStep::NoMatch;
  std::size_t next = pos + kTagsHeader.size();
  while (true) {
    if (next >= bytes_.size()) {
      reached_end_ = true;
      return EntryStep::NoMatch;
    }
    const char type = bytes_[next];
    if (type == vdf_type::kEnd) break;
    if (type != vdf_type::kText) return EntryStep::NoMatch;
    ++next;
    std::string_view position, tag;
    EntryStep step = read_text(next, position, true);
    if (step == EntryStep::Read) step = read_text(next, tag, true);
    if (step != EntryStep::Read) return step;
    tags.push_back(tag);
  }
  pos = next + 1;
  return EntryStep::Read;
}

// A field of a kind Kelpo carries (see FieldKind), its value walked whole.
// One under a known name reads as that field missing (like a field of the
// other kind), replacing an earlier one; any other is kept in `extras` with
// its value's bytes. NoMatch when no such field starts at `pos`.
[[gnu::noinline]] EntryStep EntryReader::read_carried_field(std::size_t& pos, FieldTable& table,
                                                            ExtraFieldViews& extras) {
  const char type = bytes_[pos];
  if (!is_carried_kind(type)) return EntryStep::NoMatch;
  const auto kind = static_cast<FieldKind>(type);
  std::size_t next = pos + 1;
  std::string_view name;
  if (EntryStep step = read_text(next, name, true); step != EntryStep::Read) return step;
  // As for a text or a number (see read_field_list).
  if (names_tag_map(name)) return EntryStep::NoMatch;
  const std::size_t value = next;
  const EntryStep step =
      kind == FieldKind::Map ? read_map_items(next) : read_fixed_size(fixed_size(kind), next);
  if (step != EntryStep::Read) return step;
  FieldKey key = field_key_exact(name);
  if (key == FieldKey::Unknown) key = field_key_other_spelling(name);
  if (key == FieldKey::Unknown) {
    extras.push_back(ExtraFieldView{name, kind, bytes_.substr(value, next - value), 0});
  } else {
    table.set_text(key, std::string_view());
  }
  pos = next;
  return EntryStep::Read;
}

// The items of a map, at any depth, and its closing 0x08. A loop, not a
// recursion: a file of nested maps costs no stack.
EntryStep EntryReader::read_map_items(std::size_t& pos) {
  std::size_t next = pos;
  for (std::size_t depth = 1; depth != 0;) {
    if (next >= bytes_.size()) {
      reached_end_ = true;
      return EntryStep::NoMatch;
    }
    const char type = bytes_[next];
    if (type == vdf_type::kEnd) {
      ++next;
      --depth;
      continue;
    }
    if (type != vdf_type::kText && type != vdf_type::kNumber && !is_carried_kind(type)) return EntryStep::NoMatch;
    ++next;
    std::string_view text;
    EntryStep step = read_text(next, text, true);
    if (step != EntryStep::Read) return step;
    if (type == vdf_type::kMap) {
      ++depth;
      continue;
    }
    step = type == vdf_type::kText ? read_text(next, text, true)
                         : read_fixed_size(fixed_size(static_cast<FieldKind>(type)), next);
    if (step != EntryStep::Read) return step;
  }
  pos = next;
  return EntryStep::Read;
}

EntryStep EntryReader::read_fixed_size(std::size_t size, std::size_t& pos) {
  if (bytes_.size() - pos < size) {
    reached_end_ = true;
    return EntryStep::NoMatch;
  }
  pos += size;
  return EntryStep::Read;
}

EntryStep EntryReader::read_entry(std::size_t& pos, ShortcutView& view) {
  if (pos >= bytes_.size()) {
    reached_end_ = true;
    return EntryStep::NoMatch;
  }
  if (bytes_[pos] != vdf_type::kMap) return EntryStep::NoMatch;
  std::size_t next = pos + 1;
  if (EntryStep step = read_text(next, view.order, true); step != EntryStep::Read) return step;
  if (EntryStep step = read_body(next, view); step != EntryStep::Read) return step;
  pos = next;
  return EntryStep::Read;
}

EntryStep EntryReader::read_body(std::size_t& pos, ShortcutView& view) {
  std::size_t next = pos;
  FieldTable before, after;
  if (EntryStep step = read_field_list(next, before, view.extra_fields, true);
      step != EntryStep::Read) {
    return step;
  }
  if (EntryStep step = read_tags(next, view.tags); step != EntryStep::Read) return step;
  if (EntryStep step = read_field_list(next, after, view.extra_fields, false);
      step != EntryStep::Read) {
    return step;
  }
  if (next >= bytes_.size()) {
    reached_end_ = true;
    return EntryStep::NoMatch;
  }
  if (bytes_[next] != vdf_type::kEnd) return EntryStep::NoMatch;
  pos = next + 1;

  if (after.seen == 0) {
    // The common case: nothing after the tag map.
    set_fields(view, before.app_id(), [&](FieldKey key) { return before.text(key); },
               [&](FieldKey key) { return before.number(key); });
    return EntryStep::Read;
  }
  // A field after the tag map that is not empty (or 0) wins over the one
  // before it; the app id too.
  const std::uint32_t later_app_id = after.app_id();
  set_fields(
      view, later_app_id != 0 ? later_app_id : before.app_id(),
      [&](FieldKey key) {
        const std::string_view later = after.text(key);
        return later.empty() ? before.text(key) : later;
      },
      [&](FieldKey key) {
        const std::uint32_t later = after.number(key);
        return later == 0 ? before.number(key) : later;
      });
  return EntryStep::Read;
}

bool is_carried_value(FieldKind kind, std::string_view bytes) {
  if (!is_carried_kind(static_cast<char>(kind))) return false;
  EntryReader reader(bytes);
  std::size_t pos = 0;
  const EntryStep step = kind == FieldKind::Map
                             ? reader.read_map_items(pos)
                             : reader.read_fixed_size(fixed_size(kind), pos);
  return step == EntryStep::Read && pos == bytes.size();
}

}  // namespace kelpo

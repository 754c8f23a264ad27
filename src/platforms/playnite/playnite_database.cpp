#include "platforms/playnite/playnite_database.h"

#include <cstdint>

#include "core/text.h"

namespace kelpo {

namespace {

constexpr std::string_view kRecordStart = "_id";
constexpr std::string_view kImageKey = "Image";
constexpr std::string_view kInstalledKey = "IsInstalled";
constexpr std::string_view kSizeGroupKey = "InstallSizeGroup";
constexpr std::string_view kNameKey = "Name";
constexpr char kBsonString = 0x02;

bool is_ascii_alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The name of a BSON string element "Name" whose key starts at `key`: type
// byte 0x02, "Name", 0x00, a little-endian length counting the text and its
// closing 0x00, the text, 0x00. Nothing when the bytes are not such an
// element lying wholly before `end`. Returns the text and the position of its
// closing 0x00.
std::optional<std::pair<std::string_view, size_t>> bson_string_at(std::string_view bytes, size_t key,
                                                                  size_t end) {
  if (key == 0 || bytes[key - 1] != kBsonString) return std::nullopt;
  const size_t length_at = key + kNameKey.size() + 1;
  if (length_at + 4 > end || bytes[key + kNameKey.size()] != '\0') return std::nullopt;
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) {
    length = (length << 8) | static_cast<unsigned char>(bytes[length_at + static_cast<size_t>(i)]);
  }
  const size_t text_at = length_at + 4;
  if (length == 0 || length > end - text_at) return std::nullopt;
  const size_t terminator = text_at + length - 1;
  if (bytes[terminator] != '\0') return std::nullopt;
  return std::pair{bytes.substr(text_at, length - 1), terminator};
}

// Where the document after the one starting at `from` begins: the next "_id"
// that is a BSON element's key (a type byte before it, its 0x00 after it), so
// that "_id" inside a name or another value is not taken for a new document.
// The end of the bytes when there is none.
size_t next_document_start(std::string_view bytes, size_t from) {
  constexpr std::string_view kKey("_id\0", 4);
  for (size_t at = bytes.find(kKey, from); at != std::string_view::npos; at = bytes.find(kKey, at + 1)) {
    const unsigned char type = at > 0 ? static_cast<unsigned char>(bytes[at - 1]) : 0;
    if ((type >= 0x01 && type <= 0x13) || type == 0x7F || type == 0xFF) return at;
  }
  return bytes.size();
}

}  // namespace

std::optional<PlayniteRecordScan> parse_playnite_record(std::string_view bytes, size_t from) {
  const size_t start = bytes.find(kRecordStart, from);
  if (start == std::string_view::npos) return std::nullopt;
  // The document ends where the next one begins. Its keys are looked for
  // inside it only: a key missing from many documents must not send every
  // one of them searching to the end of the file (time would grow with the
  // square of the file's size). A document without them is skipped, as it
  // was when the keys found lay beyond it.
  const size_t document_end = next_document_start(bytes, start + kRecordStart.size());
  const std::string_view document = bytes.substr(0, document_end);
  const PlayniteRecordScan skipped{std::nullopt, document_end};
  const size_t image = document.find(kImageKey, start);
  if (image == std::string_view::npos) return skipped;
  const size_t backslash = document.find('\\', image);
  if (backslash == std::string_view::npos) return skipped;
  const size_t installed_key = document.find(kInstalledKey, backslash);
  if (installed_key == std::string_view::npos) return skipped;
  const size_t size_group = document.find(kSizeGroupKey, installed_key + kInstalledKey.size());
  if (size_group == std::string_view::npos) return skipped;
  const size_t name_key = document.find(kNameKey, size_group);
  if (name_key == std::string_view::npos) return skipped;

  PlayniteDbGame game;
  const std::string_view id_span = bytes.substr(image, backslash - image);
  const size_t zero = id_span.rfind('\0');
  game.id = lossy_utf8(zero == std::string_view::npos ? id_span : id_span.substr(zero + 1));

  const size_t flag = installed_key + kInstalledKey.size() + 1;
  game.installed = flag < bytes.size() && bytes[flag] == 1;

  if (auto element = bson_string_at(bytes, name_key, document_end)) {
    game.name = lossy_utf8(element->first);
    return PlayniteRecordScan{std::move(game), element->second};
  }
  size_t name_start = name_key + kNameKey.size();
  while (name_start < bytes.size() && !is_ascii_alphanumeric(bytes[name_start])) ++name_start;
  size_t name_end = bytes.find('\0', name_start);
  if (name_end == std::string_view::npos) name_end = bytes.size();
  if (name_end > document_end) return PlayniteRecordScan{std::nullopt, document_end};
  game.name = lossy_utf8(bytes.substr(name_start, name_end - name_start));
  return PlayniteRecordScan{std::move(game), name_end};
}

std::vector<PlayniteDbGame> parse_playnite_database(std::string_view bytes) {
  std::vector<PlayniteDbGame> games;
  size_t position = 0;
  while (auto scan = parse_playnite_record(bytes, position)) {
    if (scan->game) games.push_back(std::move(*scan->game));
    position = scan->next;
  }
  return games;
}

}  // namespace kelpo

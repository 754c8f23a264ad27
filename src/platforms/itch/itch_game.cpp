/*
 * Turns an itch install record into a game. read_itch_receipt checks each candidate with
 * is_itch_executable; for the first that passes, it gunzips and parses the install's receipt to
 * get the title. collect_itch_games does this for every install, in order. gunzip inflates in
 * fixed-size chunks and gives up once its output would pass the limit.
 */
#include "platforms/itch/itch_game.h"

#include <zlib.h>

#include "core/text.h"
#include "os/environment.h"
#include "os/executable_type.h"
#include "os/file_status.h"
#include "os/read_file.h"
#include "platforms/launch_text.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

// Only ASCII letters are folded; every other byte, including those of UTF-8 sequences, must match
// exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether `extension` (without its dot) is one of PATHEXT's entries, each of
// which is a dot followed by an extension.
bool listed_in_pathext(std::string_view pathext, std::string_view extension) {
  for (;;) {
    const size_t cut = pathext.find(';');
    // With no ';' left, substr(0, npos) takes the rest, so the last entry is checked too. Example:
    // ".EXE;.BAT" with "bat" rejects "EXE", then matches "BAT".
    const std::string_view entry = pathext.substr(0, cut);
    if (entry.size() == extension.size() + 1 &&
        equal_ignoring_ascii_case(entry.substr(1), extension)) {
      return true;
    }
    if (cut == std::string_view::npos) return false;
    pathext.remove_prefix(cut + 1);
  }
}

std::optional<Receipt> read_receipt_file(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  // The size is checked before reading, so an oversized receipt is never loaded.
  if (error || size > kMaxReceiptBytes) return std::nullopt;
  const auto bytes = os::read_file(path);
  if (!bytes) return std::nullopt;
  const auto text = gunzip(*bytes);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto receipt = parse_receipt(*text);
  if (!receipt) return std::nullopt;
  return std::move(*receipt);
}

}  // namespace

ShortcutRecord ItchGame::to_shortcut() && {
  const std::string exe = quote_if_blank(path_text(path_from_text(base_path) / path_from_text(executable)));
  const std::string start_dir = quote_if_blank(base_path);
  ShortcutRecord record = to_shortcut_record(make_shortcut("0", title, exe, start_dir, "", "", ""));
  record.tags.insert(record.tags.end(), {"Itch", "Ready TO Play", "Installed"});
  return record;
}

bool is_itch_executable(const fs::path& path) {
  if (!os::path_exists(path)) return false;
  const std::optional<std::string> pathext = os::env_var("PATHEXT");
  if (pathext && path.has_extension()) {
    // extension() keeps its leading dot and substr(1) drops it, so "run.EXE" gives "EXE".
    const std::string extension = path_text(path.extension()).substr(1);
    return listed_in_pathext(*pathext, extension);
  }
  return os::is_executable_binary(path);
}

std::optional<std::string> gunzip(std::string_view bytes, std::size_t max_bytes) {
  if (bytes.size() > max_bytes) return std::nullopt;
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  // zlib's input pointer is not const, but inflate only reads through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  int status = Z_OK;
  while (status == Z_OK) {
    char buffer[16384];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t got = sizeof buffer - stream.avail_out;
    // Written as max_bytes - out.size() because out never passes max_bytes, so the subtraction
    // cannot wrap.
    if (got > max_bytes - out.size()) {
      inflateEnd(&stream);
      return std::nullopt;
    }
    out.append(buffer, got);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // cut short
  }
  inflateEnd(&stream);
  // Z_STREAM_END, reached at the gzip trailer, is the only success; a cut-short or corrupt stream
  // gives nothing.
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<ItchGame> read_itch_receipt(const ItchInstall& install) {
  const fs::path base = path_from_text(install.base_path);
  const fs::path receipt_path = base / ".itch" / "receipt.json.gz";
  if (!os::path_exists(receipt_path)) return std::nullopt;
  // The missing-receipt case was ruled out first, so no candidate is probed for a game that could
  // have no title.
  for (const Candidate& candidate : install.candidates) {
    if (!is_itch_executable(base / path_from_text(candidate.path))) continue;
    // Read for each candidate that passes: a receipt that is being rewritten
    // may read whole a moment later.
    auto receipt = read_receipt_file(receipt_path);
    if (!receipt) continue;
    return ItchGame{install.base_path, candidate.path, std::move(receipt->game.title)};
  }
  return std::nullopt;
}

std::vector<ItchGame> collect_itch_games(const std::vector<ItchInstall>& installs) {
  std::vector<ItchGame> games;
  for (const ItchInstall& install : installs) {
    if (auto game = read_itch_receipt(install)) games.push_back(std::move(*game));
  }
  return games;
}

}  // namespace kelpo

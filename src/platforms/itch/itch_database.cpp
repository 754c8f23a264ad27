#include "platforms/itch/itch_database.h"

#include <algorithm>

#include "core/json_reader.h"
#include "core/text.h"

namespace kelpo {

namespace {

constexpr std::string_view kBasePathTag = "{\"basePath\":\"";
constexpr std::string_view kSizeTag = "\",\"totalSize\"";
constexpr std::string_view kCandidatesTag = "\"candidates\":[";
constexpr std::string_view kCandidatesEnd = "]}";

// The base path's text as the JSON string it is stored as. Escapes such as
// \\ or \u00e9 would otherwise stay in the path and name a folder that does
// not exist.
std::string decode_base_path(std::string_view raw) {
  const std::string text = lossy_utf8(raw);
  auto node = json::parse("\"" + text + "\"");
  if (node && node->is_string()) return node->text();
  return text;
}

}  // namespace

std::vector<ItchInstall> parse_itch_database(std::string_view bytes) {
  std::vector<ItchInstall> installs;
  std::string_view rest = bytes;
  for (;;) {
    const size_t base = rest.find(kBasePathTag);
    if (base == std::string_view::npos) break;
    rest.remove_prefix(base + kBasePathTag.size());

    const size_t size = rest.find(kSizeTag);
    if (size == std::string_view::npos) break;
    const std::string_view base_path = rest.substr(0, size);
    rest.remove_prefix(size);

    const size_t candidates = rest.find(kCandidatesTag);
    if (candidates == std::string_view::npos) break;
    rest.remove_prefix(candidates + kCandidatesTag.size());

    const size_t end = rest.find(kCandidatesEnd);
    if (end == std::string_view::npos) break;
    const std::string list = "[" + lossy_utf8(rest.substr(0, end)) + "]";
    rest.remove_prefix(end);

    auto parsed = parse_candidates(list);
    installs.push_back(ItchInstall{decode_base_path(base_path),
                                   parsed ? std::move(*parsed) : std::vector<Candidate>{}});
  }
  return installs;
}

std::vector<ItchInstall> distinct_itch_installs(std::vector<ItchInstall> installs) {
  std::vector<ItchInstall> distinct;
  for (ItchInstall& install : installs) {
    if (std::find(distinct.begin(), distinct.end(), install) == distinct.end()) {
      distinct.push_back(std::move(install));
    }
  }
  return distinct;
}

}  // namespace kelpo

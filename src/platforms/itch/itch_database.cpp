#include "platforms/itch/itch_database.h"

#include <cstddef>
#include <functional>
#include <unordered_set>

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

namespace {

struct InstallHash {
  std::size_t operator()(const ItchInstall* install) const {
    const std::hash<std::string_view> text_hash;
    std::size_t hash = text_hash(install->base_path);
    for (const Candidate& candidate : install->candidates) {
      hash = hash * 1099511628211u ^ text_hash(candidate.path);
    }
    return hash;
  }
};

struct InstallEqual {
  bool operator()(const ItchInstall* a, const ItchInstall* b) const { return *a == *b; }
};

}  // namespace

std::vector<ItchInstall> distinct_itch_installs(std::vector<ItchInstall> installs) {
  // A large library's log holds tens of thousands of rows: a search through
  // the records kept so far would make the scan quadratic.
  // The set points into `installs`, so nothing is moved out before every
  // first occurrence is known.
  std::unordered_set<const ItchInstall*, InstallHash, InstallEqual> seen;
  seen.reserve(installs.size());
  std::vector<bool> first(installs.size(), false);
  for (std::size_t i = 0; i < installs.size(); ++i) first[i] = seen.insert(&installs[i]).second;
  std::vector<ItchInstall> distinct;
  distinct.reserve(seen.size());
  for (std::size_t i = 0; i < installs.size(); ++i) {
    if (first[i]) distinct.push_back(std::move(installs[i]));
  }
  return distinct;
}

}  // namespace kelpo

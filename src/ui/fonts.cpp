#include "ui/fonts.h"

#include <imgui_internal.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <climits>
#include <system_error>

#include "os/read_file.h"

namespace kelpo::ui {
namespace {

// A font file larger than this is not a font a system ships (the largest CJK
// collections are about 30 MB).
constexpr std::uintmax_t kMaxFontFileSize = 64u << 20;
// Only the basic plane is baked. Characters beyond it (emoji, mathematical
// letters) stay in the text whole but are drawn as the missing-glyph box:
// ImGui's per-font lookup tables span every code point up to the highest one
// baked, so a single emoji would add megabytes to each font.
constexpr char32_t kCharacterLimit = 0x10000;
// Drawn for a character that no font has.
constexpr ImWchar kMissingGlyph = 0x25A1;  // WHITE SQUARE

// What the embedded font bakes from the start: the characters of most names
// in Latin, Greek and Cyrillic scripts, and the punctuation the pages use.
// Anything else the font has (Vietnamese, polytonic Greek, Armenian...) is
// baked when a text needs it.
constexpr ImWchar kBaseRanges[] = {
    0x0020, 0x024F,  // Basic Latin, Latin-1, Latin Extended-A and -B
    0x0370, 0x03FF,  // Greek
    0x0400, 0x052F,  // Cyrillic and its supplement
    0x2000, 0x206F,  // General Punctuation: dashes, quotes, ellipsis
    0x20A0, 0x20BF,  // currency signs
    0x2122, 0x2122,  // trade mark sign
    0x25A1, 0x25A1,  // the missing-glyph box
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

bool in_base(char32_t c) {
  for (const ImWchar* range = kBaseRanges; range[0]; range += 2) {
    if (c >= range[0] && c <= range[1]) return true;
  }
  return false;
}

std::vector<ImWchar> ranges_of(std::span<const char32_t> sorted) {
  std::vector<ImWchar> ranges;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    ranges.push_back(static_cast<ImWchar>(sorted[i]));
    ranges.push_back(static_cast<ImWchar>(sorted[j]));
    i = j + 1;
  }
  ranges.push_back(0);
  return ranges;
}

void draw_missing_as_box(ImFontAtlas& atlas) {
  for (ImFont* font : atlas.Fonts) {
    if (!font->FindGlyphNoFallback(kMissingGlyph)) continue;
    font->FallbackChar = kMissingGlyph;
    font->BuildLookupTable();
  }
}

// ImGui copies font data it does not own into every font that uses it: a
// 20 MB CJK collection, copied for text and headings at each build, would
// cost far more than the build itself. So the atlas is told it owns the bytes
// while it builds (no copy), and is told otherwise as soon as it has built
// (disown_font_data), so it never frees them: the embedded font is static
// and the system fonts' bytes belong to WindowFonts. Every font of the atlas
// is added by this file, and each build starts from atlas.Clear().
void disown_font_data(ImFontAtlas& atlas) {
  for (ImFontConfig& config : atlas.ConfigData) config.FontDataOwnedByAtlas = false;
}

ImFontConfig font_config(float size, bool merge) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = true;  // see disown_font_data
  config.SizePixels = size;
  config.MergeMode = merge;
  // Sharper small text; large headings look the same with less texture.
  config.OversampleH = size < 20.f ? 2 : 1;
  config.OversampleV = 1;
  return config;
}

void add_embedded(ImFontAtlas& atlas, float size, const ImWchar* ranges) {
  const std::span<const std::uint8_t> bytes = embedded_font();
  ImFontConfig config = font_config(size, false);
  atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), size,
                             &config, ranges);
}

std::shared_ptr<stbtt_fontinfo> parse_face(const unsigned char* data, std::size_t size, int index) {
  if (size > static_cast<std::size_t>(INT_MAX) || size < 12) return nullptr;
  const int offset = stbtt_GetFontOffsetForIndex(data, index);
  if (offset < 0 || static_cast<std::size_t>(offset) >= size) return nullptr;
  auto info = std::make_shared<stbtt_fontinfo>();
  if (!stbtt_InitFont(info.get(), data, offset)) return nullptr;
  return info;
}

}  // namespace

std::vector<char32_t> code_points_of(std::string_view text) {
  std::vector<char32_t> points;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    unsigned int c = 0;
    const int length = ImTextCharFromUtf8(&c, at, end);
    at += std::max(length, 1);
    if (c == 0) break;
    if (std::find(points.begin(), points.end(), c) == points.end()) points.push_back(c);
  }
  return points;
}

void build_base_fonts(ImFontAtlas& atlas) {
  atlas.Clear();
  add_embedded(atlas, kBodyFontSize, kBaseRanges);
  add_embedded(atlas, kHeadingFontSize, kBaseRanges);
  atlas.Build();
  disown_font_data(atlas);
  draw_missing_as_box(atlas);
}

WindowFonts::WindowFonts(FaceFinder find_faces)
    : find_faces_(std::move(find_faces)), seen_(kCharacterLimit, false) {
  const std::span<const std::uint8_t> bytes = embedded_font();
  embedded_ = parse_face(bytes.data(), bytes.size(), 0);
  for (char32_t c = 0; c < 0x80; ++c) seen_[c] = true;
  // Characters of the usual set that the embedded font lacks stay unseen, so
  // a text holding one has them looked for in the system's fonts.
  for (const ImWchar* range = kBaseRanges; range[0]; range += 2) {
    for (char32_t c = range[0]; c <= range[1]; ++c) {
      if (has_glyph(embedded_.get(), c)) seen_[c] = true;
    }
  }
}

WindowFonts::~WindowFonts() = default;

bool WindowFonts::has_glyph(const stbtt_fontinfo* face, char32_t c) {
  return face && stbtt_FindGlyphIndex(face, static_cast<int>(c)) != 0;
}

void WindowFonts::note(std::string_view text) {
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    if (static_cast<unsigned char>(*at) < 0x80) {
      ++at;
      continue;
    }
    unsigned int c = 0;
    at += std::max(ImTextCharFromUtf8(&c, at, end), 1);
    if (c >= kCharacterLimit || seen_[c]) continue;
    seen_[c] = true;
    pending_.push_back(c);
  }
}

const stbtt_fontinfo* WindowFonts::load(const os::FontFace& face) {
  auto found = std::find_if(loaded_.begin(), loaded_.end(), [&](const LoadedFace& f) { return f.face == face; });
  if (found != loaded_.end()) return found->info.get();
  LoadedFace& loaded = loaded_.emplace_back();
  loaded.face = face;
  // A collection's faces share one file: read it once.
  auto same_file = std::find_if(loaded_.begin(), loaded_.end() - 1,
                                [&](const LoadedFace& f) { return f.face.file == face.file && f.bytes; });
  if (same_file != loaded_.end() - 1) {
    loaded.bytes = same_file->bytes;
  } else {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(face.file, error);
    if (error || size > kMaxFontFileSize) return nullptr;
    auto bytes = os::read_file(face.file);
    if (!bytes) return nullptr;
    loaded.bytes = std::make_shared<const std::string>(std::move(*bytes));
  }
  loaded.info = parse_face(reinterpret_cast<const unsigned char*>(loaded.bytes->data()), loaded.bytes->size(),
                           face.index);
  return loaded.info.get();
}

void WindowFonts::build(ImFontAtlas& atlas) {
  ++builds_;
  std::vector<char32_t> fresh = std::move(pending_);
  pending_.clear();
  std::sort(fresh.begin(), fresh.end());
  std::vector<char32_t> wanted;  // fresh characters the embedded font lacks
  for (char32_t c : fresh) {
    if (!has_glyph(embedded_.get(), c)) wanted.push_back(c);
  }
  if (!fresh.empty()) {
    std::vector<char32_t> merged;
    std::merge(requested_.begin(), requested_.end(), fresh.begin(), fresh.end(), std::back_inserter(merged));
    requested_ = std::move(merged);
  }

  if (!wanted.empty()) {
    for (const os::FontFace& face : find_faces_(wanted)) {
      const stbtt_fontinfo* info = load(face);
      if (!info) continue;
      for (char32_t c : wanted) {
        if (!assigned_.contains(c) && has_glyph(info, c)) assigned_.emplace(c, face);
      }
    }
  }

  // Each face bakes only the characters assigned to it; the embedded font
  // bakes its usual set and whatever else was asked for that it has.
  sources_.clear();
  Source embedded;
  for (const ImWchar* range = kBaseRanges; range[0]; ++range) embedded.ranges.push_back(*range);
  std::vector<char32_t> extra;
  for (char32_t c : requested_) {
    if (!in_base(c) && has_glyph(embedded_.get(), c)) extra.push_back(c);
  }
  std::vector<ImWchar> extra_ranges = ranges_of(extra);
  embedded.ranges.insert(embedded.ranges.end(), extra_ranges.begin(), extra_ranges.end() - 1);
  embedded.ranges.push_back(0);
  sources_.push_back(std::move(embedded));
  for (const LoadedFace& loaded : loaded_) {
    std::vector<char32_t> mine;
    for (const auto& [c, face] : assigned_) {
      if (face == loaded.face) mine.push_back(c);
    }
    if (!mine.empty()) sources_.push_back(Source{loaded.face, ranges_of(mine)});
  }

  atlas.Clear();
  for (float size : {kBodyFontSize, kHeadingFontSize}) {
    add_embedded(atlas, size, sources_.front().ranges.data());
    // ImGui sizes a font by its line height; CJK fonts have taller lines
    // than DejaVu Sans for the same letter size, so each face is sized to
    // give the embedded font's em square instead.
    const float em = size * stbtt_ScaleForPixelHeight(embedded_.get(), 1.f) /
                     stbtt_ScaleForMappingEmToPixels(embedded_.get(), 1.f);
    for (std::size_t i = 1; i < sources_.size(); ++i) {
      const Source& source = sources_[i];
      auto loaded = std::find_if(loaded_.begin(), loaded_.end(),
                                 [&](const LoadedFace& f) { return f.face == source.face; });
      const stbtt_fontinfo* info = loaded->info.get();
      const float face_size = em * stbtt_ScaleForMappingEmToPixels(info, 1.f) / stbtt_ScaleForPixelHeight(info, 1.f);
      ImFontConfig config = font_config(size, true);
      config.FontNo = source.face.index;
      atlas.AddFontFromMemoryTTF(const_cast<char*>(loaded->bytes->data()), static_cast<int>(loaded->bytes->size()),
                                 face_size, &config, source.ranges.data());
    }
  }
  const bool built = atlas.Build();
  disown_font_data(atlas);
  if (!built) {
    // A face that stb_truetype cannot bake must not cost the user the window.
    sources_.resize(1);
    build_base_fonts(atlas);
    return;
  }
  draw_missing_as_box(atlas);
}

}  // namespace kelpo::ui

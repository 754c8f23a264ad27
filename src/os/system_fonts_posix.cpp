/*
 * Asks fontconfig which faces cover the given characters. It builds a pattern from the wanted
 * character set and a request for a regular, upright, scalable sans-serif face. When kana or
 * Hangul appear, it also adds a language. The configuration's substitutions fill the pattern in
 * before the sort. The sorted set is walked in order, keeping faces that have a file, are not
 * marked unscalable and share a wanted character, with repeats dropped. Each fontconfig object is
 * owned by a unique_ptr whose deleter calls the matching destroy function, so every early return
 * releases what was made.
 */
#include "os/system_fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

namespace kelpo::os {
namespace {

// Han characters are drawn differently in Japan, China and Korea; a name
// with kana is Japanese and one with Hangul Korean, and their Han
// characters should look as those readers expect.
const char* language_of(std::span<const char32_t> code_points) {
  // True when any code point lies in the closed range [first, last]; an empty span gives false.
  const auto any_in = [&](char32_t first, char32_t last) {
    return std::any_of(code_points.begin(), code_points.end(),
                       [&](char32_t c) { return c >= first && c <= last; });
  };
  // Kana is tested before Hangul, so text holding both kana and Hangul is tagged "ja".
  if (any_in(0x3040, 0x30FF) || any_in(0x31F0, 0x31FF) || any_in(0xFF66, 0xFF9F)) return "ja";
  if (any_in(0xAC00, 0xD7AF) || any_in(0x1100, 0x11FF) || any_in(0x3130, 0x318F)) return "ko";
  // With neither found, no language is added and fontconfig's own preference decides which Han
  // forms come first.
  return nullptr;
}

// Deleters that let unique_ptr release fontconfig's C objects.
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct CharSetDeleter {
  void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

}  // namespace

std::vector<FontFace> fallback_font_faces(std::span<const char32_t> code_points) {
  std::vector<FontFace> faces;
  // When there is nothing to cover, or the configuration cannot be loaded, the result is empty.
  if (code_points.empty() || !FcInit()) return faces;
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  std::unique_ptr<FcCharSet, CharSetDeleter> wanted(FcCharSetCreate());
  if (!pattern || !wanted) return faces;
  // A code point given twice adds nothing more to the set.
  for (char32_t c : code_points) FcCharSetAddChar(wanted.get(), c);
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  if (const char* language = language_of(code_points)) {
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language));
  }
  // The substitutions run after every field is set and before the sort, so the configuration's
  // rules and the defaults see the whole request.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // Trimmed: a face is listed only when it adds characters to those before it.
  std::unique_ptr<FcFontSet, FontSetDeleter> sorted(FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
  if (!sorted) return faces;
  for (int i = 0; i < sorted->nfont; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcChar8* file = nullptr;
    int index = 0;
    FcBool scalable = FcFalse;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    // A face without the scalable property is kept; only one that states it is not scalable is
    // skipped.
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
    // When FC_INDEX is absent, index stays 0, the first face of the file.
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcCharSet* has = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !has) continue;
    // A face listed by the sort but sharing none of the wanted characters is dropped.
    if (FcCharSetIntersectCount(has, wanted.get()) == 0) continue;
    // Only the low 16 bits of FC_INDEX are kept as the face number.
    FontFace face{std::filesystem::path(reinterpret_cast<const char*>(file)), index & 0xffff};
    // The first occurrence of a file and index wins, so the sort's order of preference survives.
    if (std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(std::move(face));
  }
  return faces;
}

}  // namespace kelpo::os

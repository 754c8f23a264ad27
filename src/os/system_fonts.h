// The fonts installed on the system, as candidates for the characters the
// window's own font does not have (Japanese, Chinese, Korean, Thai, Arabic...).
//
// Only names files; reading and checking them is the caller's job. Call from
// the main thread between frames: fontconfig keeps a cache of its own.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

namespace kelpo::os {

// One face of a font file (a .ttc collection holds several).
struct FontFace {
  std::filesystem::path file;
  int index = 0;
  bool operator==(const FontFace&) const = default;
};

// Font faces likely to hold `code_points`, best first. Windows: the usual
// fonts of each script (and Noto Sans CJK) that exist under %WinDir%\Fonts,
// then under the user's own %LOCALAPPDATA%\Microsoft\Windows\Fonts. Elsewhere:
// fontconfig's faces for those characters, in its order of preference, with
// Japanese, then Korean preferred for Han when kana or Hangul are among them.
// Empty when nothing is found; never fails.
std::vector<FontFace> fallback_font_faces(std::span<const char32_t> code_points);

}  // namespace kelpo::os

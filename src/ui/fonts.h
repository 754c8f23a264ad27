// The window's fonts: DejaVu Sans, built into the program, for Latin (with
// its extensions), Greek and Cyrillic, and the system's fonts for the
// scripts it lacks (Japanese, Chinese, Korean, Thai, Arabic...).
//
// Dear ImGui draws only the characters baked into its font atlas, and baking
// every character of every script would take a texture of hundreds of
// megabytes. So the pages report each text they draw (note), the characters
// the atlas lacks are gathered, and between two frames the window builds the
// atlas again with them (build), once per batch of new characters. A
// character no font has is drawn as an empty box.
//
// Main thread only; the atlas must not be in use by a frame while it is built.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/system_fonts.h"

struct stbtt_fontinfo;

// Text fields keep characters beyond U+FFFF only with 32-bit ImWchar; every
// file that includes imgui.h gets IMGUI_USE_WCHAR32 from the build
// (cmake/dependencies.cmake), and a file that did not would disagree with the
// library about the layout of ImGui's structures.
static_assert(sizeof(ImWchar) == 4, "Dear ImGui must be built with IMGUI_USE_WCHAR32");

namespace kelpo::ui {

// The TrueType bytes of the embedded font.
std::span<const std::uint8_t> embedded_font();

// Sizes in pixels of the body text (font 0) and of headings (font 1).
inline constexpr float kBodyFontSize = 15.f;
inline constexpr float kHeadingFontSize = 26.f;

// Code points of a text in order, each once; bytes that are not UTF-8 count
// as U+FFFD, as ImGui draws them.
std::vector<char32_t> code_points_of(std::string_view text);

// The fonts of one ImGui context.
class WindowFonts {
 public:
  // Names system font faces for characters the embedded font lacks.
  using FaceFinder = std::function<std::vector<os::FontFace>(std::span<const char32_t>)>;

  explicit WindowFonts(FaceFinder find_faces = os::fallback_font_faces);
  ~WindowFonts();
  WindowFonts(const WindowFonts&) = delete;
  WindowFonts& operator=(const WindowFonts&) = delete;

  // Takes note of a text about to be drawn. Cheap for text whose characters
  // were seen before (one test per byte for ASCII).
  void note(std::string_view text);

  // True when noted texts hold characters that were not asked for yet.
  bool wants_build() const { return !pending_.empty(); }

  // Builds `atlas` anew with every character asked for so far: font 0 for
  // text and font 1 for headings, the embedded font first and each system
  // face for only the characters the faces before it lack. System fonts are
  // read once (at most 64 MB each) and kept for later builds. A face that
  // cannot be read or parsed is skipped.
  void build(ImFontAtlas& atlas);

  // Times build ran.
  int builds() const { return builds_; }

  // Characters beyond the embedded font's usual set that were asked for,
  // ascending: the ranges the last build baked (a character no font has
  // stays listed, so it is not asked for again).
  const std::vector<char32_t>& requested() const { return requested_; }

  // The glyph ranges (pairs of first and last code point, ended by 0) the
  // last build gave the embedded font and each system face, in merge order.
  struct Source {
    os::FontFace face;  // empty file: the embedded font
    std::vector<ImWchar> ranges;
  };
  const std::vector<Source>& sources() const { return sources_; }

 private:
  struct LoadedFace {
    os::FontFace face;
    std::shared_ptr<const std::string> bytes;  // shared by the faces of one file
    std::shared_ptr<stbtt_fontinfo> info;      // null when unusable
  };
  // The parsed face, read on first use; null when it cannot be read or parsed.
  const stbtt_fontinfo* load(const os::FontFace& face);
  static bool has_glyph(const stbtt_fontinfo* face, char32_t c);

  FaceFinder find_faces_;
  std::shared_ptr<stbtt_fontinfo> embedded_;
  std::vector<bool> seen_;  // by code point: asked for, or baked from the start
  std::vector<char32_t> pending_;
  std::vector<char32_t> requested_;
  std::map<char32_t, os::FontFace> assigned_;  // to the first face that has it
  std::vector<LoadedFace> loaded_;
  std::vector<Source> sources_;
  int builds_ = 0;
};

// Builds `atlas` with the embedded font's usual characters only (Latin,
// Greek, Cyrillic, punctuation), for contexts without a WindowFonts.
void build_base_fonts(ImFontAtlas& atlas);

}  // namespace kelpo::ui

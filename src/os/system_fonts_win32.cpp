#include "os/system_fonts.h"

#include <system_error>

#include "core/text.h"
#include "os/environment.h"

namespace kelpo::os {

std::vector<FontFace> fallback_font_faces(std::span<const char32_t> code_points) {
  std::vector<FontFace> faces;
  if (code_points.empty()) return faces;
  // The system's fonts, and those a user installed for themself only
  // (Windows 10 1809 and later).
  std::vector<std::filesystem::path> folders;
  if (const std::optional<std::string> windows = env_var("WinDir"); windows && !windows->empty()) {
    folders.push_back(path_from_text(*windows) / "Fonts");
  }
  if (const std::optional<std::string> local = env_var("LOCALAPPDATA"); local && !local->empty()) {
    folders.push_back(path_from_text(*local) / "Microsoft" / "Windows" / "Fonts");
  }
  // Japanese first: names in kana are the most common of these among games,
  // and Han characters then look as a Japanese reader expects. The caller
  // takes from each face only what the faces before it lack.
  static constexpr struct {
    const char* file;
    int index;
  } kFaces[] = {
      {"YuGothR.ttc", 0},  // Yu Gothic: Japanese (Windows 8.1 and later)
      {"msgothic.ttc", 0}, // MS Gothic: Japanese
      {"meiryo.ttc", 0},   // Meiryo: Japanese
      {"msyh.ttc", 0},     // Microsoft YaHei: simplified Chinese
      {"msjh.ttc", 0},     // Microsoft JhengHei: traditional Chinese
      {"simsun.ttc", 0},   // SimSun: Chinese on older systems
      {"malgun.ttf", 0},   // Malgun Gothic: Korean
      {"gulim.ttc", 0},    // Gulim: Korean on older systems
      {"LeelawUI.ttf", 0}, // Leelawadee UI: Thai, Lao, Khmer
      {"tahoma.ttf", 0},   // Tahoma: Thai, Arabic, Hebrew on older systems
      {"Nirmala.ttf", 0},  // Nirmala UI: Indian scripts
      {"segoeui.ttf", 0},  // Segoe UI: Arabic, Hebrew, Armenian, Georgian
      {"arial.ttf", 0},
      {"seguisym.ttf", 0}, // Segoe UI Symbol: symbols
      // Google's Noto CJK, as users install it (face 0 is Japanese).
      {"NotoSansCJK-Regular.ttc", 0},
      {"NotoSansCJKjp-Regular.otf", 0},
  };
  for (const std::filesystem::path& folder : folders) {
    for (const auto& candidate : kFaces) {
      std::filesystem::path file = folder / candidate.file;
      std::error_code error;
      if (std::filesystem::is_regular_file(file, error)) faces.push_back({std::move(file), candidate.index});
    }
  }
  return faces;
}

}  // namespace kelpo::os

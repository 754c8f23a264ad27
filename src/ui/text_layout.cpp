#include "ui/text_layout.h"

#include <imgui_internal.h>

#include <cfloat>

namespace kelpo::ui {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Bytes of the longest start of `text` narrower than `width`: ImGui walks it
// character by character, so the count never ends inside one.
std::size_t fitting_bytes(const ImFont& font, float size, std::string_view text, float width) {
  const char* end = text.data() + text.size();
  const char* remaining = end;
  font.CalcTextSizeA(size, std::max(width, 0.f), 0.f, text.data(), end, &remaining);
  return static_cast<std::size_t>(remaining - text.data());
}

// Bytes of the first character of a text that is not empty.
std::size_t first_character(std::string_view text) {
  unsigned int c = 0;
  const int length = ImTextCharFromUtf8(&c, text.data(), text.data() + text.size());
  return static_cast<std::size_t>(std::max(length, 1));
}

// The end of a line that must end within its first `fit` bytes, after a
// separator, or 0 when there is none.
std::size_t separator_break(std::string_view rest, std::size_t fit) {
  for (std::size_t end = fit; end > 0; --end) {
    if (is_separator(rest[end - 1]) && (end == rest.size() || !is_separator(rest[end]))) return end;
  }
  return 0;
}

// Appends the lines of one paragraph (a text without "\n").
void break_paragraph(const ImFont& font, float size, std::string_view rest, float width, Breaks breaks,
                     std::vector<std::string_view>& lines) {
  while (true) {
    if (text_width(font, size, rest) <= width) {
      lines.push_back(rest);
      return;
    }
    const std::size_t fit = fitting_bytes(font, size, rest, width);
    std::size_t end = 0;      // of the line
    std::size_t next = 0;     // where the next line starts
    if (breaks == Breaks::Words) {
      // The last blank run that starts within the room and after a word.
      for (std::size_t at = std::min(fit, rest.size() - 1); at > 0; --at) {
        if (is_blank(rest[at]) && !is_blank(rest[at - 1])) {
          end = at;
          break;
        }
      }
      next = end;
      while (next < rest.size() && is_blank(rest[next])) ++next;
    }
    if (end == 0) next = end = separator_break(rest, fit);
    // Nowhere to break: a part wider than the line, or a room narrower
    // than one character. It breaks where the room ends.
    if (end == 0) next = end = std::max(fit, first_character(rest));
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(next);
    if (rest.empty()) return;
  }
}

}  // namespace

float text_width(const ImFont& font, float size, std::string_view text) {
  return font.CalcTextSizeA(size, FLT_MAX, 0.f, text.data(), text.data() + text.size()).x;
}

std::string cut_to_width(const ImFont& font, float size, std::string_view text, float width) {
  if (text_width(font, size, text) <= width) return std::string(text);
  std::size_t kept = fitting_bytes(font, size, text, width - text_width(font, size, kEllipsis));
  while (kept > 0 && is_blank(text[kept - 1])) --kept;
  if (kept == 0) kept = first_character(text);
  std::string cut(text.substr(0, kept));
  cut += kEllipsis;
  return cut;
}

std::string cut_path_to_width(const ImFont& font, float size, std::string_view path, float width) {
  if (text_width(font, size, path) <= width) return std::string(path);
  const float room = width - text_width(font, size, kEllipsis);
  // The longest end that starts with a separator (a doubled one whole) and fits.
  std::size_t last_start = std::string_view::npos;
  for (std::size_t at = 1; at < path.size(); ++at) {
    if (!is_separator(path[at]) || is_separator(path[at - 1])) continue;
    last_start = at;
    if (text_width(font, size, path.substr(at)) <= room) return std::string(kEllipsis) + std::string(path.substr(at));
  }
  if (last_start == std::string_view::npos) return cut_to_width(font, size, path, width);
  return cut_to_width(font, size, path.substr(last_start), width);
}

std::vector<std::string_view> break_lines(const ImFont& font, float size, std::string_view text, float width,
                                          Breaks breaks) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view paragraph = text.substr(0, end);
    if (paragraph.ends_with('\r')) paragraph.remove_suffix(1);
    break_paragraph(font, size, paragraph, width, breaks, lines);
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

}  // namespace kelpo::ui

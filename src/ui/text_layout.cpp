#include "ui/text_layout.h"

#include <imgui_internal.h>

#include <cfloat>

#include "core/text.h"

namespace kelpo::ui {
namespace {

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
bool is_separator(char c) { return c == '/' || c == '\\'; }

// The code point that starts at `at` (a UTF-8 boundary before the end).
char32_t code_point_at(std::string_view text, std::size_t at) {
  unsigned int c = 0;
  ImTextCharFromUtf8(&c, text.data() + at, text.data() + text.size());
  return static_cast<char32_t>(c);
}

// True when a line may end at `at`: between two characters as a reader sees
// them, so an accent or a joined emoji stays with the letter before it.
bool is_character_boundary(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size()) return true;
  if (joins_previous(code_point_at(text, at))) return false;
  std::size_t before = at - 1;
  while (before > 0 && !is_utf8_boundary(text, before)) --before;
  return code_point_at(text, before) != 0x200D;
}

// Bytes of the longest start of `text` narrower than `width` that ends
// between two characters: ImGui walks it code point by code point, and a
// mark that would be parted from its letter goes back with the letter.
std::size_t fitting_bytes(const ImFont& font, float size, std::string_view text, float width) {
  const char* end = text.data() + text.size();
  const char* remaining = end;
  font.CalcTextSizeA(size, std::max(width, 0.f), 0.f, text.data(), end, &remaining);
  auto fit = static_cast<std::size_t>(remaining - text.data());
  while (fit > 0 && !is_character_boundary(text, fit)) {
    --fit;
    while (fit > 0 && !is_utf8_boundary(text, fit)) --fit;
  }
  return fit;
}

// Bytes of the first character of a text that is not empty, with the marks
// that belong to it.
std::size_t first_character(std::string_view text) {
  std::size_t at = 0;
  do {
    unsigned int c = 0;
    const int length = ImTextCharFromUtf8(&c, text.data() + at, text.data() + text.size());
    at += static_cast<std::size_t>(std::max(length, 1));
  } while (at < text.size() && !is_character_boundary(text, at));
  return std::min(at, text.size());
}

// The end of the last blank run that starts within the first `fit` bytes and
// after a word, or 0 when there is none.
std::size_t blank_break(std::string_view rest, std::size_t fit) {
  for (std::size_t at = std::min(fit, rest.size() - 1); at > 0; --at) {
    if (is_space_or_tab(rest[at]) && !is_space_or_tab(rest[at - 1])) return at;
  }
  return 0;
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
    // A sentence breaks at its blanks, then after a separator inside a word;
    // a path after its separators, then at a blank inside a folder's name.
    // The blanks of a break are swallowed.
    std::size_t end = 0;  // of the line
    bool at_blank = false;
    if (breaks == Breaks::Words) {
      end = blank_break(rest, fit);
      at_blank = end != 0;
      if (end == 0) end = separator_break(rest, fit);
    } else {
      end = separator_break(rest, fit);
      if (end == 0) {
        end = blank_break(rest, fit);
        at_blank = end != 0;
      }
    }
    std::size_t next = end;  // where the next line starts
    if (at_blank) {
      while (next < rest.size() && is_space_or_tab(rest[next])) ++next;
    }
    // Nowhere to break: one word wider than the line, or a room narrower
    // than one character. It breaks between the characters where the room
    // ends.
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
  while (kept > 0 && is_space_or_tab(text[kept - 1])) --kept;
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

// Where a text that does not fit its room is cut or broken: a name loses
// its end to "…", a sentence breaks between its words, a path after its
// separators. Only measures (with an ImGui font at a given size); the
// widgets draw what it decides.
//
// Every cut and break falls between two characters: never inside a UTF-8
// sequence, and never between a letter and the combining marks (or the
// zero-width joiner) that belong to it. Main thread, like the fonts it measures.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelpo::ui {

// "…", the mark of a text that was cut.
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Where a line may end.
enum class Breaks {
  // After a run of blanks, which the break swallows; a word wider than a
  // whole line breaks after a path separator, and failing that, between two
  // characters where the line is full.
  Words,
  // After a path separator ('/' or '\', a doubled one kept whole); a
  // folder's name wider than what is left of the line breaks at a blank in
  // it (swallowed), and one word wider than a whole line between two
  // characters where the line is full.
  Path,
};

// Width of `text` in `font` at `size` pixels.
float text_width(const ImFont& font, float size, std::string_view text);

// `text` when it fits in `width`; otherwise its longest start that fits with
// "…" after it, blanks before the "…" dropped. Never empty for a text that
// is not (one character and "…" at least).
std::string cut_to_width(const ImFont& font, float size, std::string_view text, float width);

// A path that does not fit in `width` loses its first folders instead: "…"
// and the path from one of its separators on, so its file name stays whole.
// When the file name alone does not fit, its end is cut as in cut_to_width.
std::string cut_path_to_width(const ImFont& font, float size, std::string_view path, float width);

// `text` in lines no wider than `width`, each a view into `text`, broken as
// `breaks` says; "\n" always ends a line. A part that does not fit at all
// (narrower room than one character) still takes a line of its own.
std::vector<std::string_view> break_lines(const ImFont& font, float size, std::string_view text, float width,
                                          Breaks breaks);

}  // namespace kelpo::ui

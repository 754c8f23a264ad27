// Where break_lines ends the lines of a sentence and of a path, measured
// with the window's own font: paths after their separators, then at a blank
// inside a folder's name; a word only when it alone is wider than the line,
// and then between two characters, never between a letter and its marks.
#include "ui/text_layout.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.h"
#include "headless_ui.h"

namespace kelpo {
namespace {
using ui::Breaks;

struct Layout {
  testing::HeadlessUi ui;  // the context and the font atlas
  const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
  const float size = ui::kBodyFontSize;
  float width_of(std::string_view text) const { return ui::text_width(font, size, text); }
  std::vector<std::string> lines(std::string_view text, float width, Breaks breaks) const {
    std::vector<std::string> out;
    for (std::string_view line : ui::break_lines(font, size, text, width, breaks)) out.emplace_back(line);
    return out;
  }
};

// A room just wide enough for `text`.
float room_for(const Layout& layout, std::string_view text) { return layout.width_of(text) + 0.5f; }

TEST(BreakLines, PathsAndSentencesBreakWhereAReaderExpects) {
  struct Case {
    const char* label;
    std::string text;
    Breaks breaks;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a path after its separators", "/home/user/Games/Another/file.vdf", Breaks::Path,
       {"/home/user/Games/", "Another/file.vdf"}},
      {"a folder's name wider than the line, at its blank", "ab/Some Long Folder Name/Another", Breaks::Path, {"ab/", "Some Long Folder", "Name/Another"}},
      {"a separator before a blank", "My Games/Folder/x", Breaks::Path,
       {"My Games/", "Folder/x"}},
      {"a Windows path, its doubled separators whole",
       "\"C:\\\\Program Files\\\\Some Long Folder Name\\\\x\"",
       Breaks::Path, {"\"C:\\\\Program Files\\\\", "Some Long Folder", "Name\\\\x\""}},
      {"a sentence between its words", "one two three four", Breaks::Words,
       {"one two", "three four"}},
      {"a sentence's long word after a separator", "see /a/very/long/folder", Breaks::Words,
       {"see", "/a/very/long/", "folder"}},
  };
  Layout layout;
  for (const Case& c : cases) {
    // Just wide enough for the widest line expected.
    float room = 0.f;
    for (const std::string& line : c.expected) room = std::max(room, room_for(layout, line));
    EXPECT_EQ(layout.lines(c.text, room, c.breaks), c.expected) << c.label;
  }
}

// A word wider than the whole line: every line is full (its next character
// would not fit), together they are the word, and no line starts with a mark
// that belongs to the letter before it.
TEST(BreakLines, AWordWiderThanTheLineBreaksBetweenCharacters) {
  struct Case {
    const char* label;
    std::string word;
    std::string room;
  };
  const std::string accented = "Cafe\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81"
                               "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81";  // e + COMBINING ACUTE
  const std::string devanagari = "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"
                                 "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87";
  const Case cases[] = {
      {"Latin", "Averyveryverylongfoldernamewithoutanyblank", "Averyvery"},
      {"letters with combining accents", accented, "Cafe"},
      {"Cyrillic", "Достопримечательностьдостопримечательность", "Достопри"},
      {"Devanagari with vowel signs and viramas", devanagari, "\xE0\xA4\xA8\xE0\xA4\xAE"},
  };
  Layout layout;
  for (const Breaks breaks : {Breaks::Path, Breaks::Words}) {
    for (const Case& c : cases) {
      const float room = room_for(layout, c.room);
      const std::vector<std::string> lines = layout.lines(c.word, room, breaks);
      ASSERT_GE(lines.size(), 2u) << c.label;
      std::string joined;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        joined += line;
        EXPECT_LE(layout.width_of(line), room) << c.label << ": " << line;
        ASSERT_FALSE(line.empty()) << c.label;
        unsigned int first = 0;
        ImTextCharFromUtf8(&first, line.data(), line.data() + line.size());
        EXPECT_FALSE(joins_previous(first)) << c.label << ": a line starts with a mark: " << line;
        if (i + 1 == lines.size()) continue;
        // The line is full: with the next character (and its marks) it would
        // not fit.
        const std::string& following = lines[i + 1];
        std::size_t take = 1;
        while (take < following.size() && !is_utf8_boundary(following, take)) ++take;
        while (take < following.size()) {
          unsigned int c2 = 0;
          ImTextCharFromUtf8(&c2, following.data() + take, following.data() + following.size());
          if (!joins_previous(c2)) break;
          ++take;
          while (take < following.size() && !is_utf8_boundary(following, take)) ++take;
        }
        EXPECT_GT(layout.width_of(line + following.substr(0, take)), room)
            << c.label << ": broke before the line was full: " << line << " | " << following;
      }
      EXPECT_EQ(joined, c.word) << c.label;
    }
  }
}

}  // namespace
}  // namespace kelpo

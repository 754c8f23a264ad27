// The small widget kit the pages are drawn with, on top of ImGui.
//
// Every text that may come from outside (game names, paths, error messages)
// is drawn as it is: nothing here treats it as a format string, and "##" in
// it is shown rather than taken as an ImGui id marker. Rows that may repeat a
// text must push an id of their own (ImGui::PushID) so each stays clickable.
//
// Main thread only, between ImGui::NewFrame and ImGui::Render. The frame's
// services (pictures, the redraw request, the item probe of tests) are found
// through FrameServices, which the caller installs for the frame.
#pragma once

#include <imgui.h>

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/link_opener.h"
#include "ui/picture_cache.h"
#include "ui/pictures.h"

namespace kelpo::ui {
class WindowFonts;
}

namespace kelpo::ui {

// Where the widgets of one frame were drawn, by their text, in drawing
// order. Tests find what to click through it; the window never installs one.
struct ItemProbe {
  struct Item {
    std::string text;
    ImVec2 min, max;
    // What was drawn of `text` there: all of it, its start cut with "…", or
    // one line of it (a text broken into lines gives one item per line).
    std::string shown;
  };
  std::vector<Item> items;

  // The `nth` (from 0) item with exactly this text, or nullptr.
  const Item* find(std::string_view text, int nth = 0) const;
  bool contains(std::string_view text) const { return find(text) != nullptr; }
  // Every item with exactly this text, in drawing order: a wrapped text's lines.
  std::vector<const Item*> all(std::string_view text) const;
};

// What a frame's widgets need beyond ImGui. Lives as long as the frame loop;
// installed as ImGui::GetIO().UserData.
struct FrameServices {
  Pictures pictures;
  // Set by any widget that moves without input (a spinner) or page that
  // follows a running task: the loop draws another frame soon.
  bool redraw_requested = false;
  ItemProbe* probe = nullptr;
  // Pictures shown from addresses; without one they show as failed.
  PictureCache* picture_cache = nullptr;
  // Told of every text drawn, so the atlas gains the characters it lacks;
  // without one only the embedded font's usual characters show.
  WindowFonts* fonts = nullptr;
  // Opens the addresses of clicked links, and keeps why one could not be
  // opened: shown under the link until a later click opens it. Without one
  // a click opens nothing.
  LinkOpener* links = nullptr;
};

// The services of the current context (never null once installed).
FrameServices& services();
void install_services(FrameServices& services);

// Records the last drawn item under `text` when a probe is installed;
// `shown` is what of it was drawn (a cut or one line), when not all of it.
void note_item(std::string_view text);
void note_item(std::string_view text, std::string_view shown);

// Asks the loop for another frame right after this one.
void request_redraw();

// Tells the fonts of a text drawn by other means than the widgets below
// (ImGui's own text fields, combo boxes, tree nodes); the widgets below do it
// themselves.
void note_glyphs(std::string_view text);

// A label.
void text(std::string_view text);
// A label broken into lines between its words, so no line passes the right
// edge of the area (a word wider than the area breaks after a path
// separator, and failing that where the edge is). The lines follow one
// another at the font's line height, as one item.
void wrapped_text(std::string_view text);
// A label in the error colour (255, 0, 0), wrapped.
void error_text(std::string_view text);
// A heading: the text in the larger heading font, broken between words as
// wrapped_text is.
void heading(std::string_view text);
// A heading with a path, broken into lines only after the path's
// separators, so a folder or file name is never split.
void path_heading(std::string_view path);
// A path in the body font, broken into lines as path_heading breaks it.
void path_lines(std::string_view path);
// The heading `title`, with `path` under it in the body font, broken into
// lines only after its separators. The probe sees both as one text,
// "{title} {path}".
void heading_with_path(std::string_view title, std::string_view path);
// Shows `text` as a tooltip while the last item is hovered, or has the
// keyboard focus.
void hover_text(std::string_view text);
// The same, for the pointer alone: a tooltip that would cover what the
// keyboard user has to see next.
void pointer_hover_text(std::string_view text);
// The same, for the keyboard alone: a tooltip while the last item has the
// keyboard focus and its frame shows (how to use an area the arrows cannot
// step through).
void focus_hint(std::string_view text);
// Vertical space of `points`, on top of the item spacing.
void space(float points);

// ImGui::BeginChild filling the rest of the area, scrolled to its top in the
// frame it appears (the first frame it is drawn after a frame without it).
// Views that must each open at their top pass ids of their own. Keyboard
// focus that arrives on the area goes on to its first control (or the one
// it last had). End it with ImGui::EndChild.
void begin_scroll_area(std::string_view id, ImGuiWindowFlags flags = 0);

// How a caption that is wider than the room left on its row is cut; the
// whole caption shows in a tooltip while it is hovered.
enum class Cut {
  End,      // its end goes, "…" in its place (a name)
  Folders,  // its first folders go, "…" in their place (a path, whose file name stays)
};

// A button showing `text`, never wider than the room left on its row. True in
// the frame it is clicked.
bool button(std::string_view text, Cut cut = Cut::End);

// A selectable label, highlighted while `selected`. True when clicked.
bool selectable(std::string_view text, bool selected);

// A check box with `text` beside it. Shows `ticked`; returns true when it was
// clicked (the caller decides what a click changes). Hover and double clicks
// can be tested on it as the last item. A text wider than the room left on
// its row ends in "…" and shows whole in a tooltip.
bool tick_box(std::string_view text, bool ticked);

// A framed picture button, the picture fitted into `area` keeping its
// proportions. True when clicked. `id` tells apart buttons of one picture.
bool picture_button(const Picture& picture, ImVec2 area, std::string_view id);

// A picture at its own size in pixels.
void picture(const Picture& picture, std::string_view id);

// A clickable picture loaded from the web `address` (http or https only; a
// server's address is never opened as a file), at most `max_width` points wide with its height following the
// picture's proportions. While it loads a spinner holds its place; when it
// cannot be loaded a framed box with a cross does. Every state is clickable;
// true when clicked. `id` tells apart pictures of one address. A picture
// scrolled out of view keeps its place and is not asked for, so the cache
// keeps what is seen, however long the list.
bool address_picture(std::string_view address, float max_width, std::string_view id);

// The same for a picture file at a path the program built (a grid folder).
bool file_picture(const std::filesystem::path& path, float max_width, std::string_view id);

// Forgets every picture loaded from an address, so files are read again.
void forget_pictures();

// ImGui's spinner is missing: a rotating arc of `radius` points. Asks for
// redraws while it is shown.
void spinner(float radius = 8.f);

// One piece of a sentence: plain text, or with an address a link that opens
// it (http or https only) in the system's browser when clicked.
struct TextPiece {
  std::string_view text;
  std::string_view address = {};
};

// A sentence made of `pieces`, broken into lines between its words as
// wrapped_text is, each link in its place among the words. A click hands the
// address to the frame's LinkOpener; when the browser cannot be opened for
// it, the reason shows in red under the sentence (and on standard error)
// from the frame after the opener's verdict until a later click opens it.
void text_with_links(std::span<const TextPiece> pieces);

}  // namespace kelpo::ui

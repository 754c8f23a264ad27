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
#include <string>
#include <string_view>
#include <vector>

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
  };
  std::vector<Item> items;

  // The `nth` (from 0) item with exactly this text, or nullptr.
  const Item* find(std::string_view text, int nth = 0) const;
  bool contains(std::string_view text) const { return find(text) != nullptr; }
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
};

// The services of the current context (never null once installed).
FrameServices& services();
void install_services(FrameServices& services);

// Records the last drawn item under `text` when a probe is installed.
void note_item(std::string_view text);

// Asks the loop for another frame right after this one.
void request_redraw();

// Tells the fonts of a text drawn by other means than the widgets below
// (ImGui's own text fields, combo boxes, tree nodes); the widgets below do it
// themselves.
void note_glyphs(std::string_view text);

// A label.
void text(std::string_view text);
// A label that wraps at the right edge of the area.
void wrapped_text(std::string_view text);
// A label in the error colour (255, 0, 0), wrapped.
void error_text(std::string_view text);
// A heading: the text in the larger heading font.
void heading(std::string_view text);
// A heading that wraps at the right edge of the area (a long path).
void wrapped_heading(std::string_view text);
// Shows `text` as a tooltip while the last item is hovered.
void hover_text(std::string_view text);
// Vertical space of `points`, on top of the item spacing.
void space(float points);

// ImGui::BeginChild filling the rest of the area, scrolled to its top in the
// frame it appears (the first frame it is drawn after a frame without it).
// Views that must each open at their top pass ids of their own. End it with
// ImGui::EndChild.
void begin_scroll_area(std::string_view id, ImGuiWindowFlags flags = 0);

// A button showing `text`. True in the frame it is clicked.
bool button(std::string_view text);

// A selectable label, highlighted while `selected`. True when clicked.
bool selectable(std::string_view text, bool selected);

// A check box with `text` beside it. Shows `ticked`; returns true when it was
// clicked (the caller decides what a click changes). Hover and double clicks
// can be tested on it as the last item.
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
// true when clicked. `id` tells apart pictures of one address.
bool address_picture(std::string_view address, float max_width, std::string_view id);

// The same for a picture file at a path the program built (a grid folder).
bool file_picture(const std::filesystem::path& path, float max_width, std::string_view id);

// Forgets every picture loaded from an address, so files are read again.
void forget_pictures();

// ImGui's spinner is missing: a rotating arc of `radius` points. Asks for
// redraws while it is shown.
void spinner(float radius = 8.f);

// A text that opens `address` (http or https only) in the system's browser
// when clicked.
void link(std::string_view text, std::string_view address);

}  // namespace kelpo::ui

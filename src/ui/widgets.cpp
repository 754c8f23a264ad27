#include "ui/widgets.h"

#include <fmt/format.h>

#include <cfloat>
#include <cmath>

#include <imgui_internal.h>

#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/text_layout.h"

namespace kelpo::ui {
namespace {

const char* begin_of(std::string_view text) { return text.data(); }
const char* end_of(std::string_view text) { return text.data() + text.size(); }

// The keyboard focus's frame around the last item, when it has the focus.
// The widgets below draw themselves over invisible buttons, which ImGui
// leaves unmarked.
void focus_mark() {
  ImGui::RenderNavHighlight(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), ImGui::GetItemID());
}

ImVec2 text_size(std::string_view text) {
  // false: "##" in outside text is drawn, not taken as an id marker.
  return ImGui::CalcTextSize(begin_of(text), end_of(text), false);
}

void note_rect(std::string_view text, std::string_view shown, ImVec2 min, ImVec2 max) {
  auto* frame = static_cast<FrameServices*>(ImGui::GetIO().UserData);
  if (!frame || !frame->probe) return;
  frame->probe->items.push_back({std::string(text), min, max, std::string(shown)});
}

// The width left on the current row. A window that takes its size from its
// contents (a tooltip) has none yet: there nothing is cut or broken.
float room_left(float taken = 0.f) {
  const float room = ImGui::GetContentRegionAvail().x - taken;
  return room > 1.f ? room : FLT_MAX;
}

ImFont& heading_font() {
  ImGuiIO& io = ImGui::GetIO();
  return *io.Fonts->Fonts[io.Fonts->Fonts.Size > 1 ? 1 : 0];
}

// One line of a block: a view into the block's text, in a font of its own.
struct Line {
  std::string_view text;
  ImFont* font;
};

// Draws `lines` from the cursor, one under the other at their fonts' line
// heights (no item spacing between them), in the current text colour, as
// one item; the probe sees each line under `text`.
void line_block(std::string_view text, const std::vector<Line>& lines) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImVec2 size(0.f, 0.f);
  for (const Line& line : lines) {
    const ImVec2 from(at.x, at.y + size.y);
    const float width = text_width(*line.font, line.font->FontSize, line.text);
    draw->AddText(line.font, line.font->FontSize, from, colour, begin_of(line.text), end_of(line.text));
    note_rect(text, line.text, from, ImVec2(from.x + width, from.y + line.font->FontSize));
    size = ImVec2(std::max(size.x, width), size.y + line.font->FontSize);
  }
  ImGui::Dummy(size);
}

std::vector<Line> lines_in(ImFont& font, std::string_view text, float width, Breaks breaks) {
  std::vector<Line> lines;
  for (std::string_view line : break_lines(font, font.FontSize, text, width, breaks)) lines.push_back({line, &font});
  return lines;
}

}  // namespace

const ItemProbe::Item* ItemProbe::find(std::string_view text, int nth) const {
  for (const Item& item : items) {
    if (item.text == text && nth-- == 0) return &item;
  }
  return nullptr;
}

std::vector<const ItemProbe::Item*> ItemProbe::all(std::string_view text) const {
  std::vector<const Item*> found;
  for (const Item& item : items) {
    if (item.text == text) found.push_back(&item);
  }
  return found;
}

FrameServices& services() { return *static_cast<FrameServices*>(ImGui::GetIO().UserData); }

void install_services(FrameServices& services) { ImGui::GetIO().UserData = &services; }

void note_item(std::string_view text) { note_item(text, text); }

void note_item(std::string_view text, std::string_view shown) {
  note_rect(text, shown, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void request_redraw() {
  if (auto* frame = static_cast<FrameServices*>(ImGui::GetIO().UserData)) frame->redraw_requested = true;
}

void note_glyphs(std::string_view text) {
  auto* frame = static_cast<FrameServices*>(ImGui::GetIO().UserData);
  if (frame && frame->fonts) frame->fonts->note(text);
}

void text(std::string_view value) {
  note_glyphs(value);
  ImGui::TextUnformatted(begin_of(value), end_of(value));
  note_item(value);
}

void wrapped_text(std::string_view value) {
  note_glyphs(value);
  line_block(value, lines_in(*ImGui::GetFont(), value, room_left(), Breaks::Words));
}

void error_text(std::string_view value) {
  ImGui::PushStyleColor(ImGuiCol_Text, kErrorText);
  wrapped_text(value);
  ImGui::PopStyleColor();
}

void heading(std::string_view value) {
  note_glyphs(value);
  line_block(value, lines_in(heading_font(), value, room_left(), Breaks::Words));
}

void path_heading(std::string_view path) {
  note_glyphs(path);
  line_block(path, lines_in(heading_font(), path, room_left(), Breaks::Path));
}

void path_lines(std::string_view path) {
  note_glyphs(path);
  line_block(path, lines_in(*ImGui::GetFont(), path, room_left(), Breaks::Path));
}

void heading_with_path(std::string_view title, std::string_view path) {
  const std::string whole = fmt::format("{} {}", title, path);
  note_glyphs(whole);
  std::vector<Line> lines = {{title, &heading_font()}};
  for (Line& line : lines_in(*ImGui::GetFont(), path, room_left(), Breaks::Path)) lines.push_back(line);
  line_block(whole, lines);
}

void begin_scroll_area(std::string_view id, ImGuiWindowFlags flags) {
  ImGui::PushID(begin_of(id), end_of(id));
  const ImGuiID key = ImGui::GetID("##scroll");
  ImGui::PopID();
  // ImGui keeps a child's scroll position for the life of the context; a
  // view that comes back after a frame away starts again at its top.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const int frame = ImGui::GetFrameCount();
  if (storage->GetInt(key, -2) != frame - 1) ImGui::SetNextWindowScroll(ImVec2(0.f, 0.f));
  storage->SetInt(key, frame);
  // Focus that arrives on the area as a whole (an arrow or Tab onto it, or
  // Ctrl+Tab into a panel whose first control it is) goes on into it: the
  // area only frames the page's controls. Escape out of it is no arrival.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiID seen_key = ImHashStr("##nav seen", 0, key);
  const bool here = g.NavWindow == ImGui::GetCurrentWindow() && g.NavId == key;
  const bool arrived = here && storage->GetInt(seen_key, 0) != static_cast<int>(key) &&
                       !ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  storage->SetInt(seen_key, here ? static_cast<int>(key) : 0);
  ImGui::BeginChild(key, ImVec2(0, 0), false, flags);
  if (arrived) {
    // An arrow or Tab pressed as the focus arrived (a view that replaced
    // another took it there unseen) is not lost: it frames the control the
    // focus goes on to. (Focusing the area drops the key's own request.)
    const bool key_waiting = g.NavMoveSubmitted && !(g.NavMoveFlags & ImGuiNavMoveFlags_DontSetNavHighlight);
    ImGui::FocusWindow(ImGui::GetCurrentWindow());
    ImGui::NavInitWindow(ImGui::GetCurrentWindow(), false);
    if (key_waiting) {
      g.NavInitRequestFromMove = true;
      g.NavDisableHighlight = false;
      g.NavDisableMouseHover = true;
    }
  }
}

void pointer_hover_text(std::string_view value) {
  if (ImGui::GetCurrentContext()->NavDisableMouseHover) return;
  hover_text(value);
}

namespace {

void show_tooltip(std::string_view value) {
  note_glyphs(value);
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.f);
  ImGui::TextUnformatted(begin_of(value), end_of(value));
  note_item(value);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

}  // namespace

void focus_hint(std::string_view value) {
  if (ImGui::GetCurrentContext()->NavDisableHighlight || !ImGui::IsItemFocused()) return;
  show_tooltip(value);
}

void hover_text(std::string_view value) {
  if (ImGui::IsItemHovered()) show_tooltip(value);
}

void space(float points) { ImGui::Dummy(ImVec2(0.f, points)); }

bool button(std::string_view value, Cut cut) {
  note_glyphs(value);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float room = room_left(style.FramePadding.x * 2);
  std::string cut_caption;
  if (text_size(value).x > room) {
    cut_caption = cut == Cut::End ? cut_to_width(*ImGui::GetFont(), ImGui::GetFontSize(), value, room)
                                  : cut_path_to_width(*ImGui::GetFont(), ImGui::GetFontSize(), value, room);
  }
  const std::string_view shown = cut_caption.empty() ? value : std::string_view(cut_caption);
  const ImVec2 size = text_size(shown);
  const ImVec2 padded(size.x + style.FramePadding.x * 2, size.y + style.FramePadding.y * 2);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(begin_of(value), end_of(value));
  const bool clicked = ImGui::InvisibleButton("##button", padded);
  ImGui::PopID();
  focus_mark();
  const ImGuiCol fill = ImGui::IsItemActive()    ? ImGuiCol_ButtonActive
                        : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                 : ImGuiCol_Button;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(at, ImVec2(at.x + padded.x, at.y + padded.y), ImGui::GetColorU32(fill),
                      style.FrameRounding);
  draw->AddText(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
                ImGui::GetColorU32(ImGuiCol_Text), begin_of(shown), end_of(shown));
  note_item(value, shown);
  if (!cut_caption.empty()) hover_text(value);
  return clicked;
}

bool selectable(std::string_view value, bool selected) {
  note_glyphs(value);
  ImGui::PushID(begin_of(value), end_of(value));
  const ImVec2 size = text_size(value);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable("##selectable", selected, 0, ImVec2(0.f, size.y));
  ImGui::PopID();
  // ImGui marks a focused selectable with a line of one pixel only.
  focus_mark();
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), begin_of(value),
                                      end_of(value));
  note_item(value);
  return clicked;
}

bool tick_box(std::string_view value, bool ticked) {
  note_glyphs(value);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float box = ImGui::GetFrameHeight();
  const float room = room_left(box + style.ItemInnerSpacing.x);
  std::string cut_label;
  if (text_size(value).x > room) cut_label = cut_to_width(*ImGui::GetFont(), ImGui::GetFontSize(), value, room);
  const std::string_view shown = cut_label.empty() ? value : std::string_view(cut_label);
  const ImVec2 label = text_size(shown);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size(box + style.ItemInnerSpacing.x + label.x, box);
  const bool clicked = ImGui::InvisibleButton("##tick", size);
  const bool hovered = ImGui::IsItemHovered();
  focus_mark();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 box_end(at.x + box, at.y + box);
  draw->AddRectFilled(at, box_end, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
  draw->AddRect(at, box_end, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0,
                style.FrameBorderSize);
  if (ticked) {
    const float pad = box / 4.f;
    const ImU32 mark = hovered ? ImGui::GetColorU32(kText) : ImGui::GetColorU32(ImGuiCol_CheckMark);
    const ImVec2 points[3] = {ImVec2(at.x + pad, at.y + box * 0.52f),
                              ImVec2(at.x + box * 0.43f, at.y + box - pad),
                              ImVec2(at.x + box - pad, at.y + pad)};
    draw->AddPolyline(points, 3, mark, 0, 2.5f);
  }
  draw->AddText(ImVec2(box_end.x + style.ItemInnerSpacing.x, at.y + style.FramePadding.y),
                ImGui::GetColorU32(ImGuiCol_Text), begin_of(shown), end_of(shown));
  note_item(value, shown);
  if (!cut_label.empty()) hover_text(value);
  return clicked;
}

bool picture_button(const Picture& shown, ImVec2 area, std::string_view id) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 inner(area.x - style.FramePadding.x * 2, area.y - style.FramePadding.y * 2);
  ImVec2 size = inner;
  if (shown.width > 0 && shown.height > 0) {
    const float scale = std::min(inner.x / shown.width, inner.y / shown.height);
    size = ImVec2(shown.width * scale, shown.height * scale);
  }
  ImGui::PushID(begin_of(id), end_of(id));
  ImGui::PushStyleColor(ImGuiCol_Button, kBackground);
  const bool clicked = ImGui::ImageButton(shown.texture, size);
  ImGui::PopStyleColor();
  ImGui::PopID();
  note_item(id);
  return clicked;
}

void picture(const Picture& shown, std::string_view id) {
  ImGui::Image(shown.texture, ImVec2(shown.width, shown.height));
  note_item(id);
}

namespace {

// The place a picture takes: its own proportions once known, else a square.
ImVec2 picture_size(const ShownPicture& shown, float max_width) {
  if (shown.state != PictureState::Ready || shown.width <= 0 || shown.height <= 0) return ImVec2(max_width, max_width);
  const float scale = std::min(1.f, max_width / shown.width);
  return ImVec2(shown.width * scale, shown.height * scale);
}

bool shown_picture(const ShownPicture& shown, float max_width, std::string_view id) {
  const ImVec2 size = picture_size(shown, max_width);
  ImGui::PushID(begin_of(id), end_of(id));
  const bool clicked = ImGui::InvisibleButton("##picture", size);
  ImGui::PopID();
  focus_mark();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  switch (shown.state) {
    case PictureState::Ready:
      if (shown.texture) draw->AddImage(shown.texture, min, max);
      if (shown.animated) request_redraw();
      break;
    case PictureState::Loading: {
      const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
      const float start = static_cast<float>(ImGui::GetTime()) * 6.f;
      draw->PathArcTo(centre, 10.f, start, start + 4.2f, 24);
      draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.5f);
      request_redraw();
      break;
    }
    case PictureState::Failed: {
      const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Border);
      draw->AddRect(min, max, colour, 0, 0, 2.f);
      draw->AddLine(min, max, colour, 2.f);
      draw->AddLine(ImVec2(min.x, max.y), ImVec2(max.x, min.y), colour, 2.f);
      break;
    }
  }
  if (ImGui::IsItemHovered()) draw->AddRect(min, max, ImGui::GetColorU32(kForeground), 0, 0, 2.f);
  note_item(id);
  return clicked;
}

// A picture scrolled out of view keeps its place but is not asked for, so
// the cache may push it out and end its load: what the cache keeps follows
// what the user sees, not how long the list is.
template <typename Peek, typename Get>
bool cached_picture(Peek peek, Get get, float max_width, std::string_view id) {
  PictureCache* cache = services().picture_cache;
  ShownPicture shown;
  shown.state = PictureState::Failed;
  if (!cache) return shown_picture(shown, max_width, id);
  const int width = static_cast<int>(max_width);
  const ShownPicture known = peek(*cache, width);
  if (!ImGui::IsRectVisible(picture_size(known, max_width))) {
    ImGui::PushID(begin_of(id), end_of(id));
    const bool clicked = ImGui::InvisibleButton("##picture", picture_size(known, max_width));
    ImGui::PopID();
    note_item(id);
    return clicked;
  }
  return shown_picture(get(*cache, width), max_width, id);
}

}  // namespace

bool address_picture(std::string_view address, float max_width, std::string_view id) {
  return cached_picture([&](const PictureCache& cache, int width) { return cache.peek(address, width); },
                        [&](PictureCache& cache, int width) { return cache.get(address, width); }, max_width, id);
}

bool file_picture(const std::filesystem::path& path, float max_width, std::string_view id) {
  return cached_picture([&](const PictureCache& cache, int width) { return cache.peek_file(path, width); },
                        [&](PictureCache& cache, int width) { return cache.get_file(path, width); }, max_width, id);
}

void forget_pictures() {
  if (PictureCache* cache = services().picture_cache) cache->forget_all();
}

void spinner(float radius) {
  const float size = radius * 2.f;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  const ImVec2 centre(at.x + radius, at.y + radius);
  const float start = static_cast<float>(ImGui::GetTime()) * 6.f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius - 1.5f, start, start + 4.2f, 24);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.5f);
  request_redraw();
}

namespace {

// One link's part of a line, at `at` in the current font: an invisible button
// over its text. Opens the address when clicked, and keeps why it could not.
void link_part(std::string_view part, std::string_view address, ImVec2 at, float width) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddText(at, ImGui::GetColorU32(kForeground), begin_of(part), end_of(part));
  ImGui::SetCursorScreenPos(at);
  const bool clicked = ImGui::InvisibleButton("##link", ImVec2(width, ImGui::GetFontSize()));
  focus_mark();
  note_item(part);
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    draw->AddLine(ImVec2(min.x, max.y), max, ImGui::GetColorU32(kForeground));
    hover_text(address);
  }
  // The opener runs on a thread of its own: xdg-open and the shell may take
  // a while to give their verdict, and the frame does not wait for it.
  if (clicked && services().links) services().links->open(std::string(address));
}

}  // namespace

void text_with_links(std::span<const TextPiece> pieces) {
  std::string whole;
  for (const TextPiece& piece : pieces) whole += piece.text;
  note_glyphs(whole);
  ImFont& font = *ImGui::GetFont();
  const float height = ImGui::GetFontSize();
  const std::vector<std::string_view> lines = break_lines(font, height, whole, room_left(), Breaks::Words);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  float widest = 0.f;
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const std::size_t line_begin = static_cast<std::size_t>(lines[row].data() - whole.data());
    const std::size_t line_end = line_begin + lines[row].size();
    ImVec2 from(at.x, at.y + height * static_cast<float>(row));
    note_rect(whole, lines[row], from, ImVec2(from.x + text_width(font, height, lines[row]), from.y + height));
    ImGui::PushID(static_cast<int>(row));
    // Each piece's part of this line, left to right.
    std::size_t piece_begin = 0;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
      const std::size_t piece_end = piece_begin + pieces[index].text.size();
      const std::size_t begin = std::max(piece_begin, line_begin), end = std::min(piece_end, line_end);
      piece_begin = piece_end;
      if (begin >= end) continue;
      const std::string_view part = std::string_view(whole).substr(begin, end - begin);
      const float width = text_width(font, height, part);
      if (pieces[index].address.empty() || width <= 0.f) {
        ImGui::GetWindowDrawList()->AddText(from, colour, begin_of(part), end_of(part));
      } else {
        ImGui::PushID(static_cast<int>(index));
        link_part(part, pieces[index].address, from, width);
        ImGui::PopID();
      }
      from.x += width;
    }
    ImGui::PopID();
    widest = std::max(widest, from.x - at.x);
  }
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(widest, height * static_cast<float>(lines.size())));
  LinkOpener* links = services().links;
  for (const TextPiece& piece : pieces) {
    if (piece.address.empty() || !links) continue;
    if (std::optional<std::string> failed = links->failure(piece.address)) error_text(*failed);
  }
}

}  // namespace kelpo::ui

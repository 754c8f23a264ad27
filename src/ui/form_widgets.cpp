/*
 * Draws the settings forms' widgets: each scopes an ImGui id to its label or id, draws its item
 * under a fixed inner id such as "##field", and passes the text it shows to note_glyphs and its
 * name to note_item. Every text field goes through input, which sizes the field from the row's
 * free width, and the path checks look up the typed path on disk each frame they are drawn.
 */
#include "ui/form_widgets.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/text.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

// ImGui takes ids as C strings; ids here are ours, never outside text, but
// are pushed with their length so they need no terminator.
struct ScopedId {
  explicit ScopedId(std::string_view id) { ImGui::PushID(id.data(), id.data() + id.size()); }
  ~ScopedId() { ImGui::PopID(); }
  // Not copyable, so each PushID is matched by exactly one PopID.
  ScopedId(const ScopedId&) = delete;
  ScopedId& operator=(const ScopedId&) = delete;
};

bool input(std::string_view id, std::string& value, std::string_view hint, ImGuiInputTextFlags flags,
           float leave = 0.f) {
  const ScopedId scope(id);
  const float room = ImGui::GetContentRegionAvail().x;
  // A row too narrow for a quarter of the width gives the field that quarter.
  const float width = room > kFieldWidth / 4 ? std::clamp(room - leave, kFieldWidth / 4, kFieldWidth) : kFieldWidth;
  // Example: room 500 and leave 120 give clamp(380, 105, 420) = 380; room 90, not over 105, gives
  // the full 420 and the field runs past the row.
  ImGui::SetNextItemWidth(width);
  // Copied because ImGui wants a terminated hint and a view need not end in one.
  const std::string hint_text(hint);
  // Every field uses the same inner id; the ScopedId around it makes it unique.
  const bool changed = ImGui::InputTextWithHint("##field", hint_text.c_str(), &value, flags);
  // A password field's characters are never drawn, and never kept.
  if (!(flags & ImGuiInputTextFlags_Password)) {
    note_glyphs(value);
    note_glyphs(hint);
  }
  note_item(id);
  return changed;
}

enum class Kind { Folder, File };

void path_check(std::string_view text, Kind kind) {
  // Blank text shows nothing. With an error code, status never throws, and a path that is missing
  // or cannot be read is neither a folder nor a file, so it gets the message.
  if (is_blank(text)) return;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path_from_text(text), error);
  const bool found = kind == Kind::Folder ? std::filesystem::is_directory(status)
                                          : std::filesystem::is_regular_file(status);
  if (found) return;
  error_text(kind == Kind::Folder ? "There is no folder at this path" : "There is no file at this path");
}

}  // namespace

bool text_field(std::string_view id, std::string& value, std::string_view hint, float leave) {
  return input(id, value, hint, ImGuiInputTextFlags_None, leave);
}

bool entry_field(std::string_view id, std::string& value, float leave) {
  return input(id, value, {}, ImGuiInputTextFlags_EnterReturnsTrue, leave);
}

float button_room(std::string_view caption) {
  const ImGuiStyle& style = ImGui::GetStyle();
  return ImGui::CalcTextSize(caption.data(), caption.data() + caption.size()).x + style.FramePadding.x * 2 +
         style.ItemSpacing.x;
}

bool secret_field(std::string_view id, std::string& value) {
  return input(id, value, {}, ImGuiInputTextFlags_Password);
}

bool radio(std::string_view label, bool selected) {
  const ScopedId scope(label);
  // The button has no label of its own; the label follows as plain text at ImGui's inner spacing,
  // so it is never read as a format string.
  const bool clicked = ImGui::RadioButton("##radio", selected);
  note_item(label);
  ImGui::SameLine(0.f, ImGui::GetStyle().ItemInnerSpacing.x);
  note_glyphs(label);
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  return clicked;
}

bool collapsing_section(std::string_view title, std::string_view id, bool open_by_default) {
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_CollapsingHeader;
  if (open_by_default) flags |= ImGuiTreeNodeFlags_DefaultOpen;
  const std::string id_text(id);
  const std::string title_text(title);
  note_glyphs(title);
  const bool open = ImGui::TreeNodeEx(id_text.c_str(), flags, "%s", title_text.c_str());
  note_item(title);
  return open;
}

void weak_text(std::string_view value) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  wrapped_text(value);
  ImGui::PopStyleColor();
}

void weak_path(std::string_view path) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  path_lines(path);
  ImGui::PopStyleColor();
}

void setting_box(std::string_view label, bool& field, PanelContext& area, std::string_view tooltip) {
  const ScopedId scope(label);
  if (tick_box(label, field)) {
    field = !field;
    area.changed = true;
  }
  if (!tooltip.empty()) hover_text(tooltip);
}

bool is_blank(std::string_view text) {
  // Empty text counts as blank too.
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

void folder_check(std::string_view text) { path_check(text, Kind::Folder); }

void file_check(std::string_view text) { path_check(text, Kind::File); }

}  // namespace kelpo::ui

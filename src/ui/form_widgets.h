// The widgets of the Settings page and the platforms' settings panels: text
// fields, the secret field of the API key, radio buttons, collapsing
// sections, and the checkbox bound to a setting.
//
// Like widgets.h: outside text is drawn as it is (never a format string,
// "##" shown), and the probe of tests records each widget under its label or
// id. Main thread only, between ImGui::NewFrame and ImGui::Render.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/panel_context.h"

namespace kelpo::ui {

// Width of the settings' text fields, in points, where the row has room for
// it; a narrower window gives them the rest of their row.
inline constexpr float kFieldWidth = 420.f;

// A single-line text field editing `value`, identified by `id` (not shown).
// `hint` is shown greyed while the field is empty. `leave`: points of the
// row that the field leaves free for what follows it there (see
// button_room), so that a narrow window narrows the field, not the buttons.
// True in the frame the text changed.
bool text_field(std::string_view id, std::string& value, std::string_view hint = {}, float leave = 0.f);

// The same field, for a text that a button beside it takes in: true in the
// frame Enter is pressed in it (its text is kept as typed either way).
bool entry_field(std::string_view id, std::string& value, float leave = 0.f);

// The width that a button showing `caption` takes after another item of its
// row, the spacing before it included.
float button_room(std::string_view caption);

// A single-line field whose text is never drawn: every character shows as a
// mask character, and it cannot be copied out. The probe records only `id`.
bool secret_field(std::string_view id, std::string& value);

// A radio button labelled `label`. True when clicked.
bool radio(std::string_view label, bool selected);

// A framed collapsing section titled `title` whose open state ImGui keeps
// under `id` (so a changing title keeps it). `open_by_default` applies the
// first time the section is drawn. True while open; nothing to close after.
bool collapsing_section(std::string_view title, std::string_view id, bool open_by_default);

// A label in the style's weak text colour, wrapping.
void weak_text(std::string_view text);
// A path in the weak text colour, broken into lines only after its
// separators (as the Disconnect page breaks its paths), so a folder or file
// name is never split at a blank in it.
void weak_path(std::string_view path);

// A checkbox bound to `field`: a click flips it and marks `area` changed.
// `tooltip` (when not empty) shows while the pointer rests on it.
void setting_box(std::string_view label, bool& field, PanelContext& area, std::string_view tooltip = {});

// True when `text` holds nothing but blanks (spaces, tabs, line ends).
bool is_blank(std::string_view text);

// Under a folder field: when `text` is not blank and names no folder, says
// so in red, so that a mistyped folder is seen before the scan fails.
void folder_check(std::string_view text);

// The same for a field that names a file.
void file_check(std::string_view text);

}  // namespace kelpo::ui

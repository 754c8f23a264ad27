// The failure lines of a finished run (the import's, or the Images page's
// "Download images for all games"), drawn the same way wherever the run was
// started: in red, each in a user's words, in an area of their own that
// scrolls alone.
//
// Main thread only, inside the frame update.
#pragma once

#include <string>
#include <vector>

#include "core/import_progress.h"

namespace kelpo::ui {

// The kept lines of a finished run, then "and {} more lines on standard
// error" when it printed more than ErrorLines keeps; nothing for a run that
// wrote none.
std::vector<std::string> failure_lines_of(const progress::Done& done);

// The height `lines` take in the error colour, each wrapped to `width`, as
// ImGui lays them out: the blocks and the spacing between them.
float failure_lines_height(const std::vector<std::string>& lines, float width);

// `lines` in red in an area `height` points tall and as wide as the room,
// whose scroll bar (when the lines are taller) lies beside the lines alone.
// Every line can be reached from the very frame the lines first show.
void failure_lines(const std::vector<std::string>& lines, float height);

}  // namespace kelpo::ui

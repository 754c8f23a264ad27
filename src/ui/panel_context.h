// PanelContext: what the Settings page hands each platform's settings panel.
//
// ImGui draws into the current window, so the area itself needs no handle;
// the context carries what the page learns back from a panel: whether the
// user changed anything in this frame (the save bar then shows that there
// are unsaved settings).
#pragma once

namespace kelpo {

struct PanelContext {
  // Set by a panel in the frame in which one of its controls changed the
  // platform's settings. Never cleared by a panel.
  bool changed = false;
};

}  // namespace kelpo

#pragma once
// Keeps the level's HUD clear of itself when its canvas is narrow or short (a large UI size, a
// portrait window, a banner taking height): the touch counter steps beside the pause button
// when the top row has no room for it in the middle, the speed readout rises above the driving
// controls when the bottom row has none, the parking gauge shrinks into the room between the
// top buttons and the pedals, and the photo-mode hint keeps inside the width. Everything is
// measured as laid out, so it follows the window, the ads and the UI size in the same frame.

#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/ui/ui.h"

namespace ts {

class HudFit : public Component {
  public:
    TS_COMPONENT(HudFit)
    Handle<GameObject> counter, pause, readout, gauge, hint;
    std::vector<Handle<GameObject>> topRight;  // the row of buttons at the top right
    std::vector<Handle<GameObject>> bottom;    // pedals, arrows, wheel, stick

    void lateUpdate() override;
};

// Finds the HUD's parts by name under `hud` and adds the component.
HudFit& addHudFit(GameObject& hud);

}  // namespace ts

#pragma once
// Keeps the main menu clear of itself when its canvas is small (a large UI size, a short
// window, a banner): the title narrows to the room the coin badge and the small round buttons
// leave, the main buttons move under the tagline and tighten to the height left, and the
// promoted games tighten into the width beside them. Measured as laid out every frame, so it
// follows the window, the ads and the UI size at once; at the sizes the menu was drawn for it
// changes nothing.

#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/object.h"

namespace ts {

class MenuFit : public Component {
  public:
    TS_COMPONENT(MenuFit)
    Handle<GameObject> title, tagline, buttons, promo, badge;
    std::vector<Handle<GameObject>> corner;  // the small round buttons and their captions

    void lateUpdate() override;
};

// On the main menu's panel, finding its parts by name; `badge` is the coin badge over it.
MenuFit& addMenuFit(GameObject& menuPanel, GameObject& badge);

}  // namespace ts

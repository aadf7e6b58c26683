#pragma once
// Keeps the main menu clear of itself when its canvas is small (a large UI size, a short
// window, a banner): the title narrows to the room the coin badge and the small round buttons
// leave, the main buttons move under the tagline and tighten to the height left, and the
// promoted games tighten into the width beside them. Measured as laid out every frame, so it
// follows the window, the ads and the UI size at once; at the sizes the menu was drawn for it
// changes nothing.

#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/math.h"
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

namespace ts {

// The same for the garage, the store, the mode screen and the level lists when the UI size
// leaves them little room: the title narrows and moves into the room between the back button
// and the coin badge; the screen's body (the mode cards, a level list's card) shrinks into the
// room under the title, a level list narrowing first (it scrolls); the store's buttons step
// right of the body-colour swatches and the garage's buy card and paint bar move clear of the
// Paint and Next buttons. Worked out from the layout as built each frame, so at the sizes the
// screens were drawn for it changes nothing.
class PanelFit : public Component {
  public:
    TS_COMPONENT(PanelFit)
    Handle<GameObject> title, back;
    std::vector<Handle<GameObject>> badges;  // whichever is shown: the header's right end
    std::vector<Handle<GameObject>> body;    // kept together in the room under the header
    Handle<GameObject> list;                 // narrows to the room; its children follow
    // Kept right of whichever of `left` is shown, in the bottom row: the store's buttons
    // beside the swatches, the garage's paint bar beside the Paint button and left of Next.
    std::vector<Handle<GameObject>> row, left, right;
    // The garage's buy card: in the bottom row if it fits, else over it, else squeezed.
    Handle<GameObject> buy;
    std::vector<Handle<GameObject>> arrows;

    void lateUpdate() override;

  private:
    struct Kept {
        GameObject* object;
        Vec2 position, size;
    };
    std::vector<Kept> kept_;  // positions and sizes as built, found on the first frame
    Kept kept(GameObject& o);
};

// On the garage, mode, level-list and store panels (found by name under `menuHolder` and
// `storePanel`); `badge` is the menu's coin badge.
void addPanelFits(GameObject& menuHolder, GameObject& storePanel, GameObject& badge);

}  // namespace ts

#pragma once
// What the player has made of the levels, on the menu: each open level button shows the best
// stars (three grey stars until it is completed) and the best time; each mode's button shows
// the sum of its best stars out of 90.

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

class LevelProgress : public Component {
  public:
    TS_COMPONENT(LevelProgress)

    std::string mode;  // "city" or "modern"
    // Per level button (1-based level n at n - 1): its lock, its stars and its time labels.
    std::vector<Handle<GameObject>> locks;
    std::vector<Handle<Label>> stars, times;
    Handle<Label> total;  // on the mode's button: "★ 12/90"

    void update() override;
    void refresh();
};

// Adds the stars and time under each of a mode's level buttons (after the button's own
// children, so its lock stays child 1), and the mode's total on its mode button.
LevelProgress& addLevelProgress(GameObject& host, const std::string& mode,
                                const std::vector<GameObject*>& levelButtons,
                                GameObject* modeButton);

// "<color=#FFC93C>★★</color><color=#C9CED8>★</color>"
std::string starText(int stars);

}  // namespace ts

#pragma once
// How a level greets the player: a title card with the level's number and the course's name
// ("LEVEL 4 · Soft S") for a moment as it starts, and on the first level, once, three short tips
// the player dismisses. Also the caption that says what the HUD's counter counts. The tips name
// the player's own keys, or with a controller connected its buttons, drawn as its glyphs.

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace ts {

class LevelIntro : public Component {
  public:
    TS_COMPONENT(LevelIntro)

    Handle<GameObject> titleCard;
    Handle<Label> titleText;
    Handle<GameObject> tips;
    float titleSeconds = 2.5f;

    void start() override;
    void update() override;
    // The tips' button: hides them for good.
    void dismissTips();

    // "LEVEL 4 · Soft S"; just "LEVEL 4" when the course has no name.
    static std::string title(int levelNumber, const std::string& courseName);
    // The steering and braking tips for these bindings: with `pad`, in the family's names.
    struct Tip {
        std::string text;
        std::vector<std::string> glyphs;  // controller inputs drawn beside it (pad only)
    };
    static Tip steeringTip(const Input& in, bool pad, PadFamily family);
    static Tip brakingTip(const Input& in, bool pad, PadFamily family, bool reverseToggle);

  private:
    void showTips();
    double hideAt_ = 0;
    int shownFor_ = -2;  // the glyph family the tips were written for; -1 the keyboard
};

// Builds the title card and the tips (hidden) on `canvas`, captions the touch counter on
// `hud`, and puts the controller beside the level controller on `gmObj`.
LevelIntro& addLevelIntro(GameObject& gmObj, GameObject& canvas, GameObject& hud);

}  // namespace ts

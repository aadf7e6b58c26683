#pragma once
// How a level greets the player: a title card with the level's number and the course's name
// ("LEVEL 4 · Soft S") for a moment as it starts, and on the first level, once, three short tips
// the player dismisses. Also the caption that says what the HUD's counter counts.

#include <string>

#include "platform/engine/engine.h"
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

  private:
    double hideAt_ = 0;
};

// Builds the title card and the tips (hidden) on `canvas`, captions the touch counter on
// `hud`, and puts the controller beside the level controller on `gmObj`.
LevelIntro& addLevelIntro(GameObject& gmObj, GameObject& canvas, GameObject& hud);

}  // namespace ts

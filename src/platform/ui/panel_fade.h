#pragma once
// Panels fade in when shown: a quick rise of the panel's draw opacity (RectTransform::
// visualAlpha) in real time, so a panel opened while the game is paused fades in too. Drawing
// only: the panel takes presses from its first frame. Nothing moves, so it suits players who
// asked for reduced motion as well.

#include "platform/engine/engine.h"

namespace ts {

class PanelFade : public Component {
  public:
    TS_COMPONENT(PanelFade)
    static constexpr float kSeconds = 0.18f;

    void onEnable() override;
    void onDisable() override;
    void update() override;

  private:
    float t_ = kSeconds;
};

// Gives every object named "…Panel" or "…panel" that has a RectTransform its PanelFade.
void fadeInPanels(Engine& e);

}  // namespace ts

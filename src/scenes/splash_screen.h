#pragma once
// The splash and loading screens' mark, drawn by the game: a parking bay seen from above with
// the car gliding into it, and the name under it. SplashMark plays the short animation each
// time its object is shown; with reduced motion asked for, nothing moves and the parts only
// fade in.

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

class SplashMark : public Component {
  public:
    TS_COMPONENT(SplashMark)
    static constexpr float kSeconds = 1.6f;  // until everything has arrived

    Handle<GameObject> car, bay, title;
    float carFrom = 260;  // canvas units below its place at the start

    void onEnable() override;
    void update() override;
    float progress() const { return t_ / kSeconds; }
    bool reducedMotion() const { return still_; }

  private:
    void pose();
    float t_ = 0;
    bool still_ = false;
    Vec2 carAt_{0, 0};
    bool placed_ = false;
};

// The mark on `parent`, its centre `at` from the parent's centre, `scale` times its splash size.
SplashMark& addGameMark(GameObject& parent, float scale = 1.0f, Vec2 at = {0, -40});

// The splash scene's screen: a full canvas with the mark.
void buildSplashScreen(Engine& e);

}  // namespace ts

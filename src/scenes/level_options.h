#pragma once
// The player's options as the level applies them, every frame so that a change made on the
// pause panel's way to the settings (or by hand) shows at once: the driving camera's field of
// view, the driving speed (the engine's play speed, only while the player drives: the panels,
// the countdowns and the outcome's timers keep the game's own time) and the driving
// controls' latched pedals, let go when the level starts.

#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace ts {

class Camera;

class LevelOptions : public Component {
  public:
    TS_COMPONENT(LevelOptions)
    Handle<Camera> camera;  // the follow camera

    // True while the player drives: the level runs at full time scale with no panel over it.
    static bool driving();

    void start() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;
};

// The colour-blind-safe marking of a parking bay (settings "colorBlindMarkings"): dark chevrons
// down the bay toward its end, so that the bay reads by its shape as well as by its colour.
// The pattern sits under the bay and shows while the option is on.
class BayPattern : public Component {
  public:
    TS_COMPONENT(BayPattern)
    Handle<GameObject> pattern;
    void start() override { update(); }
    void update() override;
};

// Adds the bay's pattern (hidden unless the option is on) under `bay`; `size` is the bay's
// width and depth.
void buildBayPattern(Engine& e, GameObject& bay, Vec2 size);

}  // namespace ts

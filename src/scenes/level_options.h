#pragma once
// The player's options as the level applies them, every frame so that a change made on the
// pause panel's way to the settings (or by hand) shows at once: the driving camera's field of
// view, the driving speed (the engine's play speed, only while the player drives: the panels,
// the countdowns and the outcome's timers keep the game's own time) and the driving
// controls' latched pedals, let go when the level starts.

#include "platform/engine/handle.h"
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

}  // namespace ts

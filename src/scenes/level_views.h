#pragma once
// The level's two extra views: a free-orbit camera behind a HUD button (drag to look around the
// car) and a free-look photo mode on P (move with the driving keys, look with the mouse).

#include "platform/engine/engine.h"

namespace ts {

// Adds both views to the level scene: the orbit button goes on `hud`, next to the follow
// camera's button; `dashboard` holds the steering wheel the orbit camera must not fight.
void addLevelViews(Engine& e, GameObject& hud, GameObject& dashboard);

}  // namespace ts

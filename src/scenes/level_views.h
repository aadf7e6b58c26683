#pragma once
// The level's extra views: the driving views (chase, top, bonnet, rear; cameras/driving_views.h)
// behind a HUD button and C, a free-orbit camera behind a HUD button (drag to look around the
// car) and a free-look photo mode on P or its button (move with the driving keys, look with
// the mouse), with a hint while it is on.

#include "platform/engine/engine.h"

namespace ts {

// Adds both views to the level scene: the orbit button goes on `hud`, next to the follow
// camera's button; `dashboard` holds the steering wheel the orbit camera must not fight.
void addLevelViews(Engine& e, GameObject& hud, GameObject& dashboard);

}  // namespace ts

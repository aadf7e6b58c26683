#pragma once
// The sound of a course's surroundings: a quiet loop chosen by its ground theme, on a child of
// the course's root, so it plays while the course is shown and stops with it.

#include "content/course.h"
#include "platform/engine/engine.h"

namespace ts {

// "ambient_city" for the streets, "ambient_harbour" for the quays and so on.
const char* ambientClipFor(GroundTheme theme);

// Adds the looping "ambient" source under `courseRoot`.
GameObject& addAmbientBed(Engine& e, GameObject& courseRoot, GroundTheme theme);

}  // namespace ts

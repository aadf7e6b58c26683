#pragma once
// The "buspark" scene's content: all 30 courses (inactive; the one "levelNo" plays is read and
// built from its file at once, each other one the first time it is shown), the seven vehicles
// (inactive) with three body versions each, their start points, the follow and celebration cameras,
// the HUD with the driving dashboard, every level panel, the sound holder, the celebration effects
// and the dancing figure. The level controller picks the course and the vehicle when it starts.
// Every button's object is named after the command or operation it triggers, so tests and scripts
// can press it by name.

#include <string>

#include "platform/engine/engine.h"
#include "scenes/demo_mode.h"

namespace ts {

class GameManager;

// Builds the level scene's objects into the current scene (the long-lived managers are not
// included). A course file that is missing or refused leaves an empty ground for that level
// and a notice naming the file, the field and the reason; the other levels build as usual.
// The courses come from courseLibrary().
void buildLevelScene(Engine& engine);

// Hands double coins, skip level and the ad-free day's rewards to `gm` (buildLevelScene does it
// for its own controller).
void takeLevelRewards(GameManager& gm);

// One course built as the level scene builds it, for playing elsewhere (the menu's demo): the
// course with its own lighting, the vehicle on its start point in its saved body version and
// paint, carrying `player` for the celebration, and a follow camera drawn over the scene's
// own cameras. It reads the store and writes nothing.
DemoCourse buildDemoCourse(Engine& engine, int level, int vehicle);

}  // namespace ts

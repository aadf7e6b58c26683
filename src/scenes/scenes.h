#pragma once
// Registers the game's scenes at their build positions (state/scene_names.h): the splash, the
// main menu and the level scene.

#include "platform/engine/engine.h"
#include "state/scene_names.h"

namespace ts {

void registerScenes(Engine& engine);

// Scenes for people who work on the game: "ui-demo" (every widget over a lit 3D set) and
// "drive-test" (a small course to tune the driving on).
void registerUiDemoScene(Engine& engine);
void registerDriveTestScene(Engine& engine);

// The two long-lived managers; every scene brings a copy so that any scene can be started on
// its own, and the copies of a later load destroy themselves.
void addSurvivors(Engine& engine);

}  // namespace ts

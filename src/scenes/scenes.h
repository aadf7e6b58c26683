#pragma once
// Registers the game's scenes at their build positions: 0 the splash, 1 "Main Menu",
// 2 "buspark" (the level scene must stay at 2: next-level and skip load it by position).

#include "platform/engine/engine.h"

namespace ts {

inline constexpr const char* kSplashScene = "Splash";
inline constexpr const char* kMenuScene = "Main Menu";
inline constexpr const char* kLevelScene = "buspark";

void registerScenes(Engine& engine);

// Scenes for people who work on the game: "ui-demo" (every widget over a lit 3D set) and
// "drive-test" (a small course to tune the driving on).
void registerUiDemoScene(Engine& engine);
void registerDriveTestScene(Engine& engine);

// The two long-lived managers; every scene brings a copy so that any scene can be started on
// its own, and the copies of a later load destroy themselves.
void addSurvivors(Engine& engine);

}  // namespace ts

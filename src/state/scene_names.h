#pragma once
// The game's scenes by name and build position, for every layer that loads one. The level scene
// must stay at position 2: next level and skip load it by position.

namespace ts {

inline constexpr const char* kSplashScene = "Splash";
inline constexpr const char* kMenuScene = "Main Menu";
inline constexpr const char* kLevelScene = "buspark";
// Scenes for people who work on the game; they have no build position.
inline constexpr const char* kUiDemoScene = "ui-demo";
inline constexpr const char* kDriveTestScene = "drive-test";

inline constexpr int kSplashScenePosition = 0;
inline constexpr int kMenuScenePosition = 1;
inline constexpr int kLevelScenePosition = 2;

}  // namespace ts

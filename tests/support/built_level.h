#pragma once
// The built "buspark" level scene registered on a test world as a fresh level start expects:
// the level's static instances cleared, the time scale at 1, and a stand-in menu scene (a
// marker object) for the level's way home. The caller sets the saved level and loads it.
// For test binaries that link the game library.

#include "cameras/smooth_follow.h"
#include "gameplay/game_manager.h"
#include "platform/driving/driving.h"
#include "scenes/level_scene.h"
#include "state/keys.h"
#include "support/test_world.h"

namespace ts::test {

inline void registerBuiltLevel(TestWorld& w) {
    GameManager::instance.reset();
    SmoothFollow::_Instance.reset();
    DrivingSettings::instance().reset();
    w.engine.setTimeScale(1);
    w.engine.registerScene("Main Menu", 1, [](Engine& e) { e.create("menu-scene"); });
    w.engine.registerScene("buspark", 2, buildLevelScene);
}

// Registers the built level, saves the level and vehicle to play, loads it and runs its first
// step; returns the level's game manager.
inline GameManager* startBuiltLevel(TestWorld& w, int level, int vehicle) {
    registerBuiltLevel(w);
    w.prefs.setInt(keys::kLevelNo, level);
    w.prefs.setInt(keys::kCurrentVehicle, vehicle);
    w.engine.loadSceneNow("buspark");
    w.step();
    return GameManager::instance.get();
}

}  // namespace ts::test

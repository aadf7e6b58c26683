#pragma once
// The built "buspark" level scene registered on a test world as a fresh level start expects:
// the level's static instances cleared, the time scale at 1, and a stand-in menu scene (a
// marker object) for the level's way home. The caller sets the saved level and loads it.
// For test binaries that link the game library.

#include <optional>

#include "cameras/smooth_follow.h"
#include "gameplay/game_manager.h"
#include "platform/driving/driving.h"
#include "platform/engine/game_settings.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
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

// A quiet headless world with physics, stepped at the physics rate, for a test that plays the
// built level. The log keeps off stderr while it lives. When it goes (after a failed assertion
// too) the engine is cleared while the services it serves still stand, they are withdrawn,
// and the time scale and the driving settings go back for whatever runs next.
class BuiltLevelWorld {
  public:
    BuiltLevelWorld() { log::setStderrEnabled(false); }
    ~BuiltLevelWorld() {
        world.engine.clear();
        if (events_) {
            world.engine.removeSystem(&*events_);
            world.engine.removeSystem(&*input_);
        }
        if (input_) world.engine.setService<Input>(nullptr);
        if (events_) world.engine.setService<EventSystem>(nullptr);
        if (settings_) world.engine.setService<GameSettings>(nullptr);
        world.engine.setTimeScale(1);
        DrivingSettings::instance().reset();
        log::setStderrEnabled(true);
    }
    BuiltLevelWorld(const BuiltLevelWorld&) = delete;
    BuiltLevelWorld& operator=(const BuiltLevelWorld&) = delete;

    // Served on first use: the options (kept out of the settings file), input, and an event
    // system that runs each frame with the input after it, as the menus need.
    GameSettings& settings() {
        if (!settings_) {
            settings_.emplace(world.settings);
            settings_->persist = false;
            world.engine.setService<GameSettings>(&*settings_);
        }
        return *settings_;
    }
    Input& input() {
        if (!input_) {
            input_.emplace(world.engine);
            world.engine.setService<Input>(&*input_);
        }
        return *input_;
    }
    EventSystem& events() {
        if (!events_) {
            events_.emplace(world.engine);
            world.engine.setService<EventSystem>(&*events_);
            world.engine.addSystem(&input());
            world.engine.addSystem(&*events_);
        }
        return *events_;
    }

    TestWorld world{1.0 / 50.0};
    PhysicsWorld physics{world.engine};

  private:
    std::optional<GameSettings> settings_;
    std::optional<EventSystem> events_;
    std::optional<Input> input_;
};

}  // namespace ts::test

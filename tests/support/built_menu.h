#pragma once
// The built "Main Menu" scene loaded into a test world as a fresh start would: the menu's static
// instances cleared, the test device installed, a stand-in level scene under "buspark" (a marker
// object, so a test can see the level was asked for). The caller steps the world.
// For test binaries that link the game library.

#include "menu/car_specs.h"
#include "menu/menu_manager.h"
#include "menu/store_manager.h"
#include "platform/driving/driving.h"
#include "scenes/menu_scene.h"
#include "support/test_device.h"
#include "support/test_world.h"

namespace ts::test {

inline void loadBuiltMainMenu(TestWorld& w, TestDevice& devices) {
    MenuManager::instance.reset();
    Store_Manager::instance.reset();
    CarSpecs::instance.reset();
    DrivingSettings::instance().reset();
    devices.install(w.engine);
    w.engine.registerScene("Main Menu", 1, buildMainMenuScene);
    w.engine.registerScene("buspark", 2, [](Engine& e) { e.create("LevelSceneMarker"); });
    w.engine.loadSceneNow("Main Menu");
}

}  // namespace ts::test

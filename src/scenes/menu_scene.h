#pragma once
// The "Main Menu" scene's content: a 3D showroom (the displayed vehicle on a turntable, the
// showroom camera circling it) behind the menu's panels, the garage with its paint bar, the
// vehicle store, mode and level selection, the loading panel and the pop-ups. Every button's
// object is named after the command or operation it triggers, so tests and scripts can press
// it by name.

#include "platform/engine/engine.h"

namespace ts {

class MenuManager;

// Builds the menu's objects into the current scene (the long-lived managers are not included).
void buildMainMenuScene(Engine& engine);

// Hands the garage's rewarded unlock to `menu` (buildMainMenuScene does it for its own).
void takeMenuRewards(MenuManager& menu);

// Garage prices of cars 2 and 3 (the store's prices are in the vehicle table).
inline constexpr int kGarageCarPrices[] = {2500, 5000};

}  // namespace ts

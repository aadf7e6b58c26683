#include "menu/menu_manager.h"

namespace ts {

Handle<MenuManager> MenuManager::instance;
int MenuManager::currentlevel = 0;

void MenuManager::awake() { instance = this; }

void MenuManager::updateRewardedAdsToUnlockCar() {}

}  // namespace ts

#pragma once
// The menu scene's controller. (Panels, garage and level selection are filled in with the menu
// scene; the ad manager's garage reward already reaches it through `instance`.)

#include "platform/engine/engine.h"

namespace ts {

class MenuManager : public Component {
public:
    TS_COMPONENT(MenuManager)
    static Handle<MenuManager> instance;
    // 1-based number of the level being played; the level scene's camera and set pieces read it.
    static int currentlevel;

    void awake() override;

    void updateRewardedAdsToUnlockCar();
};

}  // namespace ts

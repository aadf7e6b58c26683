#pragma once
// The level scene's controller. (Its play, outcome and reward rules are filled in with the
// level scene; the ad manager's reward dispatch already reaches it through `instance`.)

#include "platform/engine/engine.h"

namespace ts {

class GameManager : public Component {
public:
    TS_COMPONENT(GameManager)
    static Handle<GameManager> instance;

    void start() override;

    void AddDoubleCoins();
    void SkippedLevel();
    void RemoveAdsOnWatchAds();
};

}  // namespace ts

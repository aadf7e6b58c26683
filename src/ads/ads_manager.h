#pragma once
// The long-lived ad manager. The first instance to wake survives every scene load; later
// copies destroy themselves when they wake and take no further part.

#include "platform/engine/engine.h"

namespace ts {

class AdsManager : public Component {
public:
    TS_COMPONENT(AdsManager)
    static Handle<AdsManager> Instance;
    static bool isAdsRemovedByReward;
    static bool isNetConnected;

    void awake() override;
    void start() override;

    bool isDuplicate() const { return duplicate_; }

private:
    bool duplicate_ = false;
};

}  // namespace ts

#pragma once
// The long-lived remote-configuration and analytics manager. The first instance survives every
// scene load; later copies destroy themselves at their creation step.

#include <cstdint>

#include "platform/engine/engine.h"

namespace ts {

class FirebaseManager : public Component {
public:
    TS_COMPONENT(FirebaseManager)
    static Handle<FirebaseManager> Instance;
    static bool isInitialized;
    static bool isVariablesFetched;

    // Remote values (fresh-object defaults); the fetch overwrites them.
    std::int16_t adsPriority = 1;
    bool admobAds = false;
    bool unityAds = false;
    bool fbAds = false;
    bool mainMenuAds = false;
    bool gamePlaySmallBanner = false;

    void start() override;
};

}  // namespace ts

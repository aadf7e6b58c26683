#include "ads/ads_manager.h"

namespace ts {

Handle<AdsManager> AdsManager::Instance;
bool AdsManager::isAdsRemovedByReward = false;
bool AdsManager::isNetConnected = false;

void AdsManager::awake() {
    if (!Instance) {
        Instance = this;
        gameObject().dontDestroyOnLoad();
        return;
    }
    duplicate_ = true;
    engine().destroy(gameObject());
}

void AdsManager::start() {
    if (duplicate_) return;
}

}  // namespace ts

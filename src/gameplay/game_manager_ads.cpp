// The level controller's ad paths: the rewarded-ad requests and the ad-free-day offer.

#include "ads/ads_manager.h"
#include "gameplay/game_manager.h"
#include "gameplay/stored_index.h"
#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"
#include "remote/firebase_manager.h"
#include "state/keys.h"

namespace ts {

// Both steps are needed: while the panel is active update sets the time scale back to zero each
// frame, so restoring the scale alone would not last.
void GameManager::adsControlExit() {
    engine().setTimeScale(1);
    if (GameObject* p = adsControlPanel.get()) p->setActive(false);
}

void GameManager::adsFreeForDayClose() {
    if (GameObject* p = adsFreeForDayPanel.get()) p->setActive(false);
}

void GameManager::showRewardedAd() {
    requestRewardedAd(RewardAdType::removeadfor24hrs);
}

// The network is tested before the ad, so a player who is offline sees the connection notice and
// not the one for a missing video. Either ad source being ready is enough.
void GameManager::requestRewardedAd(RewardAdType type) {
    if (!AdsManager::isNetConnected) {
        if (GameObject* p = noInternetPanel.get()) p->setActive(true);
        return;
    }
    AdsManager* ads = AdsManager::Instance.get();
    const bool ready = ads != nullptr && ((ads->rewardVideoAd && ads->rewardVideoAd->CanShowAd()) ||
                                          ads->isUnityRewardedReady);
    if (!ready) {
        if (GameObject* p = noads.get()) p->setActive(true);
        return;
    }
    // The reward type is recorded before the ad is shown, so it is already in place whenever the
    // ad finishes.
    ads->currentRewardAdType = type;
    ads->ShowRewardedAdPriority();
}

// Counts one watched ad towards the ad-free day. Calls that find 0 to 3 only raise the count and
// the label: a stored 3 becomes 4 and reads "WATCH ADS 4/5". The call that finds 4 is the fifth ad
// and goes on to remove the ads.
void GameManager::RemoveAdsOnWatchAds() {
    PrefStore* prefs = engine().service<PrefStore>();
    if (prefs == nullptr) return;
    if (!prefs->hasKey(keys::kWatchAds)) prefs->setInt(keys::kWatchAds, 0);
    // 0 to 4 ads watched; anything else (an edited save) would never reach the ad-free day.
    const int n = clampStoredIndex(keys::kWatchAds, prefs->getInt(keys::kWatchAds), 5);
    if (n <= 3) {
        prefs->setInt(keys::kWatchAds, n + 1);
        if (Label* l = noOfAdsLeft.get())
            l->text = "WATCH ADS " + std::to_string(prefs->getInt(keys::kWatchAds)) + "/5";
        return;
    }
    if (n != 4) return;
    AdsManager* ads = AdsManager::Instance.get();
    // The ads already on screen are taken down first; the manager may be absent, so each block
    // that uses it tests it again.
    if (ads != nullptr) {
        ads->DestroyBanner();
        if (ads->mediumBannerAd) {
            ads->mediumBannerAd->Hide();
            ads->isMediumBannerShowing = false;
        }
    }
    if (FirebaseManager* fm = FirebaseManager::Instance.get())
        fm->LogCustomEvent("Remove_Ads_For_24_Hours");
    prefs->setInt(keys::kWatchAds, 4);
    if (ads != nullptr) {
        ads->SaveDate();
        if (ads->bannerAd) ads->bannerAd->Hide();
    }
    AdsManager::isAdsRemovedByReward = true;
    if (GameObject* p = adsControlPanel.get()) p->setActive(false);
    if (GameObject* p = adsFreeForDayPanel.get()) p->setActive(true);
    log::info("Ads Are Removed For 24 Hours");
}

}  // namespace ts

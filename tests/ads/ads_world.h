#pragma once
// The test world with scripted ad networks, a scripted network cable and a fake clock, and the
// ad manager built on it the way the splash scene builds it. Frames are 1/16 s: exact in
// binary, so loader times compare exactly, and below the engine's frame clamp.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "ads/ads_manager.h"
#include "gameplay/game_manager.h"
#include "menu/menu_manager.h"
#include "platform/ads/scripted.h"
#include "platform/device/device.h"
#include "remote/firebase_manager.h"
#include "scenes/level_scene.h"
#include "scenes/menu_scene.h"
#include "support/test_world.h"

namespace ts::test {

inline constexpr const char* kUnityInterstitial = "Android_Interstitial";
inline constexpr const char* kUnityRewarded = "Android_Rewarded";

class AdsWorld {
  public:
    explicit AdsWorld(double dt = 0.0625) : world(dt) {
        AdsManager::Instance.reset();
        AdsManager::isAdsRemovedByReward = false;
        AdsManager::isNetConnected = false;
        FirebaseManager::Instance.reset();
        FirebaseManager::isVariablesFetched = false;
        GameManager::instance.reset();
        MenuManager::instance.reset();
        world.engine.addSystem(&queue);
        world.engine.setService<ads::MediationAds>(&admob);
        world.engine.setService<ads::VideoAds>(&unity);
        world.engine.setService<device::NetworkReachability>(&net);
        world.engine.setService<device::Clock>(&clock);
    }
    ~AdsWorld() {
        world.engine.clear();
        world.engine.removeSystem(&queue);
    }
    AdsWorld(const AdsWorld&) = delete;
    AdsWorld& operator=(const AdsWorld&) = delete;

    // The remote-config manager, held still: the test writes its switches.
    FirebaseManager& firebase() {
        if (!fm_) {
            GameObject& o = world.engine.create("FirebaseManager");
            o.setActive(false);
            fm_ = &o.addComponent<FirebaseManager>();
            FirebaseManager::Instance = fm_;
        }
        return *fm_;
    }

    // An ad manager with the values of a typical scene; `configure` changes them before it wakes.
    AdsManager& spawn(const std::function<void(AdsManager&)>& configure = {}) {
        firebase();
        GameObject& o = world.engine.create("AdsManager");
        o.setActive(false);
        AdsManager& a = o.addComponent<AdsManager>();
        a.admobAdaptiveBannerId = "banner-unit";
        a.admobNormalBannerId = "banner-unit";
        a.admobSmartBannerId = "banner-unit";
        a.useMediumRectBanner = true;
        a.admobMediumRectBannerId = "mrec-unit";
        a.admobInterstitialId = "interstitial-unit";
        a.admobRewardedVideoId = "rewarded-unit";
        a.UnityAdId = "1234567";
        a.onRewardGranted = [this](RewardAdType t) { grants.push_back(t); };
        if (configure) configure(a);
        o.setActive(true);  // wakes now
        ads = &a;
        return a;
    }

    // Lets the first network start: the switch, the fetch, the start-up's answer.
    void startAdmob() {
        firebase().admobAds = true;
        FirebaseManager::isVariablesFetched = true;
        step(2);
        admob.completeInit();
        step(2);
    }
    void startUnity() {
        unity.completeInit(true);
        step(2);
    }

    // The ad manager woken and both networks started, with "AdsPriority" as given.
    void startBoth(int priority) {
        spawn();
        step();
        firebase().adsPriority = static_cast<std::int16_t>(priority);
        startAdmob();
        startUnity();
    }

    // A level controller and a menu controller held still (their own scenes are not built).
    GameManager& level() {
        if (!gm_) {
            GameObject& o = world.engine.create("GameManager");
            o.setActive(false);
            gm_ = &o.addComponent<GameManager>();
            GameManager::instance = gm_;
            takeLevelRewards(*gm_);
        }
        return *gm_;
    }
    MenuManager& menu() {
        if (!mm_) {
            GameObject& o = world.engine.create("MenuManager");
            o.setActive(false);
            mm_ = &o.addComponent<MenuManager>();
            MenuManager::instance = mm_;
            takeMenuRewards(*mm_);
        }
        return *mm_;
    }
    GameObject& panel(const char* name, bool active = false) {
        GameObject& o = world.engine.create(name);
        o.setActive(active);
        return o;
    }

    void step(int frames = 1) { world.step(frames); }
    void run(double seconds) { world.run(seconds); }
    double now() const { return world.engine.time(); }

    // Steps until the loaders have made the first network's banner and medium rectangle, and
    // answers both loads.
    void loadBanners(bool ok = true) {
        run(2.0);
        for (auto& v : admob.views) v->answerLoad(ok);
        step();
    }

    TestWorld world;
    ads::AdEventQueue queue;
    ads::ScriptedMediationAds admob{queue};
    ads::ScriptedVideoAds unity{queue};
    bool online = true;
    device::NetworkReachability net{[this] { return online; }, std::chrono::milliseconds(0)};
    device::FakeClock clock;
    AdsManager* ads = nullptr;
    std::vector<RewardAdType> grants;

  private:
    FirebaseManager* fm_ = nullptr;
    GameManager* gm_ = nullptr;
    MenuManager* mm_ = nullptr;
};

}  // namespace ts::test

#pragma once
// The whole game headless on a screen of a chosen size: the real scenes as the game registers
// them (the ad manager and the remote-configuration manager with them), the event system and
// input, physics, test devices and the house ad network with its drawn view, so that ads take
// their real places on screen. The remote configuration is not fetched: switchOnAds() stands
// in for a good fetch. For test binaries that link the game library.

#include <string>

#include "ads/ads_manager.h"
#include "cameras/smooth_follow.h"
#include "gameplay/game_manager.h"
#include "menu/car_specs.h"
#include "menu/menu_manager.h"
#include "menu/store_manager.h"
#include "platform/ads/house.h"
#include "platform/ads/house_view.h"
#include "platform/driving/driving.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "remote/firebase_manager.h"
#include "scenes/scenes.h"
#include "state/keys.h"
#include "support/test_device.h"
#include "support/test_world.h"

namespace ts::test {

class ScreenWorld {
  public:
    // `ads` false: the ad layer is there but never fills (no ad ever shows).
    ScreenWorld(int width, int height, bool ads = true)
        : physics(world.engine), house(world.engine, queue, houseConfig(ads)) {
        log::setStderrEnabled(false);
        resetStatics();
        devices.install(world.engine);
        Engine& e = world.engine;
        e.setService<EventSystem>(&events);
        e.addSystem(&events);
        e.setService<Input>(&input);
        e.setService<InputInjector>(&input);
        e.addSystem(&input);
        e.addSystem(&queue);
        e.setService<ads::AdEventQueue>(&queue);
        e.addSystem(&house);
        e.setService<ads::MediationAds>(&house.mediation());
        e.setService<ads::VideoAds>(&house.video());
        e.setService<ads::HouseAdScreen>(&house.screen());
        e.setService<ads::HouseAds>(&house);
        e.setService<ads::AdScreenReport>(&house.screen());
        view = std::make_unique<ads::HouseAdView>(e, house.screen());
        e.addSystem(view.get());
        resize(width, height);
        registerScenes(e);
    }
    ~ScreenWorld() {
        Engine& e = world.engine;
        e.clear();
        e.removeSystem(view.get());
        view.reset();
        e.removeSystem(&house);
        e.removeSystem(&queue);
        e.removeSystem(&input);
        e.removeSystem(&events);
        e.setService<ads::AdScreenReport>(nullptr);
        e.setService<ads::HouseAds>(nullptr);
        e.setService<ads::HouseAdScreen>(nullptr);
        e.setService<ads::MediationAds>(nullptr);
        e.setService<ads::VideoAds>(nullptr);
        e.setService<ads::AdEventQueue>(nullptr);
        e.setService<Input>(nullptr);
        e.setService<InputInjector>(nullptr);
        e.setService<EventSystem>(nullptr);
        e.setHeld(false);
        e.setTimeScale(1);
        resetStatics();
        log::setStderrEnabled(true);
    }
    ScreenWorld(const ScreenWorld&) = delete;
    ScreenWorld& operator=(const ScreenWorld&) = delete;

    void resize(int width, int height) {
        events.setScreenSize(width, height);
        input.setScreenSize(width, height);
    }
    Vec2 screen() const { return events.screenSize(); }

    // The menu scene, with the ads switched on and, when they fill, the banner loaded.
    void startMenu() {
        world.engine.loadSceneNow("Main Menu");
        settleAds();
    }
    // A level of the city mode, as the menu would start it.
    void startLevel(int levelNo, int vehicle = 0) {
        world.prefs.setInt(keys::kLevelNo, levelNo);
        world.prefs.setInt(keys::kCurrentVehicle, vehicle);
        world.prefs.setString(keys::kModeName, "city");
        world.prefs.setInt(keys::kCityCompLevels, 30);
        world.prefs.setInt(keys::kPlayerCoins, 1000);
        world.engine.loadSceneNow("buspark");
        settleAds();
    }
    // A good remote configuration, then long enough for the loaders to fill both banners.
    void settleAds() {
        world.step();
        switchOnAds();
        world.run(4.0);
    }
    void switchOnAds() {
        if (FirebaseManager* f = FirebaseManager::Instance.get()) f->admobAds = true;
        FirebaseManager::isVariablesFetched = true;
    }
    void tap(const std::string& key) {
        input.injectKey(key, true);
        world.step();
        input.injectKey(key, false);
        world.step();
    }
    // The object of that name, panels before buttons (a button is often named after the
    // panel it opens).
    GameObject* find(const std::string& name) const {
        GameObject* button = nullptr;
        for (const auto& o : world.engine.objects()) {
            if (o->destroyed() || o->name() != name) continue;
            if (o->getComponent<Button>() == nullptr) return o.get();
            if (button == nullptr) button = o.get();
        }
        return button;
    }
    bool shown(const std::string& name) const {
        GameObject* o = find(name);
        return o != nullptr && o->activeInHierarchy();
    }
    std::vector<ads::ScreenAd> adsOnScreen() {
        const Vec2 s = screen();
        return house.screen().adsOnScreen(s.x, s.y);
    }

    TestWorld world;
    TestDevice devices;
    PhysicsWorld physics;
    EventSystem events{world.engine};
    Input input{world.engine};
    ads::AdEventQueue queue;
    ads::HouseAds house;
    std::unique_ptr<ads::HouseAdView> view;

  private:
    static ads::HouseAdConfig houseConfig(bool fill) {
        ads::HouseAdConfig c;
        c.latency = 0.2;
        c.fillRate = fill ? 1.0 : 0.0;
        return c;
    }
    static void resetStatics() {
        AdsManager::Instance.reset();
        AdsManager::isAdsRemovedByReward = false;
        AdsManager::isNetConnected = false;
        FirebaseManager::Instance.reset();
        FirebaseManager::isVariablesFetched = false;
        FirebaseManager::isInitialized = false;
        GameManager::instance.reset();
        MenuManager::instance.reset();
        Store_Manager::instance.reset();
        CarSpecs::instance.reset();
        SmoothFollow::_Instance.reset();
        DrivingSettings::instance().reset();
    }
};

}  // namespace ts::test

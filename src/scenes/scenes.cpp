/*
 * Gives the engine one builder function for each of the splash, menu and level scenes. Each
 * builder creates the long-lived managers first and then its own objects, so a scene can be
 * started without another having run before it. The menu and level builders end by setting up the
 * fading of their panels.
 */
#include "scenes/scenes.h"

#include "ads/ads_manager.h"
#include "platform/ui/panel_fade.h"
#include "remote/firebase_manager.h"
#include "scenes/level_scene.h"
#include "scenes/menu_scene.h"
#include "scenes/splash_screen.h"
#include "state/splash.h"

namespace ts {

// The fields are filled in right after the component is added, within the same call. Ids here are
// the scene's values, to be changed together with testMode below.
void addSurvivors(Engine& engine) {
    // The ad manager's scene values. Test mode puts the first network's published test units
    // over these ids at start-up.
    AdsManager& ads = engine.create("AdsManager").addComponent<AdsManager>();
    ads.admobAdaptiveBannerId = "ca-app-pub-3940256099942544/6300978111";
    ads.admobNormalBannerId = "ca-app-pub-3940256099942544/6300978111";
    ads.admobSmartBannerId = "ca-app-pub-3940256099942544/6300978111";
    ads.useMediumRectBanner = true;
    ads.admobMediumRectBannerId = "ca-app-pub-3940256099942544/6300978111";
    ads.admobInterstitialId = "ca-app-pub-3940256099942544/1033173712";
    ads.admobRewardedVideoId = "ca-app-pub-3940256099942544/5224354917";
    ads.admobRewardedInterstitialId = "ca-app-pub-3940256099942544/5354046379";
    ads.admobAppOpenId = "ca-app-pub-3940256099942544/3419835294";
    ads.selectedBannerType = BannerType::AdaptiveBanner;
    ads.selectedBannerPosition = AdmobBannerPosition::Bottom;
    ads.UnityAdId = "5501224";
    ads.timeToLoadAds = 3;
    ads.testMode = true;
    engine.create("FirebaseManager").addComponent<FirebaseManager>();
}

static void buildSplash(Engine& engine) {
    addSurvivors(engine);
    engine.create("AAA").addComponent<AAA>();
    buildSplashScreen(engine);
}

static void buildMenu(Engine& engine) {
    addSurvivors(engine);
    buildMainMenuScene(engine);
    // Comes after the scene's builder, once the panels exist; the call gets the engine alone and
    // no list of panels.
    fadeInPanels(engine);
}

static void buildLevel(Engine& engine) {
    addSurvivors(engine);
    buildLevelScene(engine);
    fadeInPanels(engine);
}

void registerScenes(Engine& engine) {
    engine.registerScene(kSplashScene, kSplashScenePosition, buildSplash);
    engine.registerScene(kMenuScene, kMenuScenePosition, buildMenu);
    engine.registerScene(kLevelScene, kLevelScenePosition, buildLevel);
    registerUiDemoScene(engine);
    registerDriveTestScene(engine);
}

}  // namespace ts

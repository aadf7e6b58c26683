#include "scenes/scenes.h"

#include "ads/ads_manager.h"
#include "remote/firebase_manager.h"
#include "state/splash.h"

namespace ts {

void addSurvivors(Engine& engine) {
    engine.create("AdsManager").addComponent<AdsManager>();
    engine.create("FirebaseManager").addComponent<FirebaseManager>();
}

static void buildSplash(Engine& engine) {
    addSurvivors(engine);
    engine.create("AAA").addComponent<AAA>();
}

static void buildMenu(Engine& engine) {
    addSurvivors(engine);
    engine.create("MenuManager");
}

static void buildLevel(Engine& engine) {
    addSurvivors(engine);
    engine.create("GameManager");
}

void registerScenes(Engine& engine) {
    engine.registerScene(kSplashScene, 0, buildSplash);
    engine.registerScene(kMenuScene, 1, buildMenu);
    engine.registerScene(kLevelScene, 2, buildLevel);
    registerUiDemoScene(engine);
    registerDriveTestScene(engine);
}

}  // namespace ts

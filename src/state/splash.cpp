/*
 * Times two scene changes, one by a delayed call found through the name "Up", the other by a
 * countdown that each frame lowers by its delta time.
 */
#include "state/splash.h"

#include "platform/prefs/prefs.h"
#include "state/keys.h"
#include "state/scene_names.h"

namespace ts {

void AAA::start() {
    invoke("Up", 3.0);
}

void AAA::Up() {
    engine().loadScene(kMenuScene);
}

void Loading::start() {
    counter = 5;
    if (prefs().getInt(keys::kFirstTimeLoading) == 0) prefs().setInt(keys::kPlayer, 0);
    if (GameObject* bar = sliderBar.get()) bar->setActive(false);
}

void Loading::update() {
    counter -= Time::deltaTime();
    if (counter < 0) engine().loadScene(LoadingSceneName);
}

}  // namespace ts

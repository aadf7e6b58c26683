#include "scenes/level_options.h"

#include "gameplay/game_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_settings.h"
#include "platform/input/input.h"
#include "platform/render/render.h"

namespace ts {

bool LevelOptions::driving() {
    GameManager* gm = GameManager::instance.get();
    if (gm == nullptr) return false;
    auto open = [](const Handle<GameObject>& h) { return h && h->activeInHierarchy(); };
    return gm->engine().timeScale() == 1.0f && open(gm->rccDashboard) && !open(gm->loadingpanel) &&
           !open(gm->pausePanel) && !open(gm->failPanel) && !open(gm->completePanel);
}

void LevelOptions::start() {
    // A pedal latched in the last level does not drive off in this one.
    if (Input* in = engine().service<Input>()) in->releaseLatches();
    update();
}

void LevelOptions::update() {
    const GameSettings* gs = engine().service<GameSettings>();
    if (gs == nullptr) return;
    if (Camera* c = camera.get()) c->fieldOfView = static_cast<float>(gs->number("fieldOfView"));
    engine().setPlaySpeed(driving() ? static_cast<float>(gs->number("gameSpeed")) : 1.0f);
}

void LevelOptions::onDisable() { engine().setPlaySpeed(1.0f); }
void LevelOptions::onDestroy() { engine().setPlaySpeed(1.0f); }

}  // namespace ts

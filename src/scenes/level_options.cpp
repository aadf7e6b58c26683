/*
 * Applies the player's settings to the level frame by frame: field of view to the camera, speed to
 * the engine, markings to the parking bay. LevelOptions asks driving() on each update, so the
 * chosen speed gives way to 1 as soon as a panel opens. BayPattern only switches an object that
 * buildBayPattern() has made beforehand.
 */
#include "scenes/level_options.h"

#include <fmt/format.h>

#include <algorithm>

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
    // An empty handle counts as closed: a missing dashboard means not driving, while a missing
    // panel blocks nothing.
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

void LevelOptions::onDisable() {
    // The speed is set on the engine and not on this component, so it is put back once update() no
    // longer runs.
    engine().setPlaySpeed(1.0f);
}
void LevelOptions::onDestroy() {
    engine().setPlaySpeed(1.0f);
}

// ---------------------------------------------------------------- the bay's pattern

void BayPattern::update() {
    const GameSettings* gs = engine().service<GameSettings>();
    const bool on = gs != nullptr && gs->toggle("colorBlindMarkings");
    if (GameObject* p = pattern.get(); p != nullptr && p->activeSelf() != on) p->setActive(on);
}

void buildBayPattern(Engine& e, GameObject& bay, Vec2 size) {
    static const Color kInk = Color::rgb(0x1F2A44, 0.85f);
    GameObject& pattern = e.create("bayPattern", &bay);
    // Chevrons a metre and a half apart, pointing to the bay's end, as wide as half the bay.
    const float arm = std::min(size.x * 0.35f, 1.2f);
    // A bay 6 deep gets (6 - 1.5) / 1.5 = 3 chevrons, at z -1.8, -0.3 and 1.2; a very short one
    // still gets one.
    const int count = std::max(1, static_cast<int>((size.y - 1.5f) / 1.5f));
    for (int i = 0; i < count; ++i) {
        const float z = -size.y * 0.5f + 1.2f + static_cast<float>(i) * 1.5f;
        for (int side : {-1, 1}) {
            const float yaw = 45.0f * static_cast<float>(side);
            const Vec3 at{static_cast<float>(side) * arm * 0.35f, 0, z};
            makeDecal(e, fmt::format("chevron{}{}", i, side < 0 ? "L" : "R"), at, {0.18f, arm}, yaw,
                      kInk, &pattern);
        }
    }
    bay.addComponent<BayPattern>().pattern = pattern;
    pattern.setActive(false);
}

}  // namespace ts

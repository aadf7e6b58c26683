/*
 * Turns the vehicle's contacts into the level's outcome. Touching obstacles counts up to a failure
 * at the third; entering the finish ends the level with confetti, sounds, a spawned dancer and the
 * complete panel. Both endings make the body kinematic and open their panel through the
 * GameManager. Game_Complete is a separate trigger that reaches the same complete panel, with
 * fireworks instead of a dancer.
 */
#include "gameplay/player.h"

#include "gameplay/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/engine/animator.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"

namespace ts {

namespace {

void sendPanel(const char* command) {
    if (GameManager* gm = GameManager::instance.get()) gm->activePanel(command);
}

void stopBody(GameObject* obj) {
    if (obj == nullptr) return;
    if (Rigidbody* rb = obj->getComponent<Rigidbody>()) rb->setKinematic(true);
}

}  // namespace

std::span<const Operation> player::operations() const {
    static const Operation ops[] = {TS_OP(player, playerDance)};
    return ops;
}

void player::start() {
    soundObj = engine().findWithTag("sounds");
    triggercount = 0;
}

void player::playSound(int child) {
    GameObject* holder = soundObj.get();
    if (holder == nullptr) return;
    if (GameObject* o = holder->child(child))
        if (AudioSource* source = o->getComponent<AudioSource>()) source->play();
}

void player::onCollisionEnter(const Collision& collision) {
    // The tag is read at each contact, so an obstacle since retagged "knocked" no longer counts.
    if (!collision.bodyOrColliderObject().compareTag("obstacles")) return;
    if (auto* vibration = engine().service<device::Vibration>()) vibration->vibrate();
    ++counts;
    if (GameManager* gm = GameManager::instance.get()) gm->updatecollisoncount(counts);
    playSound(1);
    if (counts >= 3) {
        stopBody(&gameObject());
        sendPanel("failPanel");
    }
}

void player::onTriggerEnter(Collider& other) {
    // triggercount lets the finish act once; without it, entering again would spawn another
    // dancer.
    if (!other.gameObject().compareTag("finish") || triggercount != 0) return;
    if (GameObject* confetti = myConfetti.get()) confetti->setActive(true);
    playSound(2);
    playSound(3);
    // ParkingScore stops sampling once the body is kinematic, so the entry speed it keeps is the
    // one from before this stop.
    stopBody(&gameObject());
    playerDance();
    ++triggercount;
}

void player::playerDance() {
    GameObject* spawn = playerSpawnPoint.get();
    const Vec3 pos = spawn != nullptr ? spawn->transform().position() : transform().position();
    const Quat rot = spawn != nullptr ? spawn->transform().rotation() : transform().rotation();
    GameObject* dancer = engine().instantiate(playerObj, pos, rot);
    const int n = engine().randomRange(1, 7);
    log::info("Random : {}", n);
    if (dancer != nullptr)
        if (Animator* anim = dancer->getComponentInChildren<Animator>(true))
            anim->setBool("Dance" + std::to_string(n), true);
    // The panel opens even when no dancer or Animator is found.
    sendPanel("completePanel");
}

void Game_Complete::onTriggerEnter(Collider& other) {
    GameObject* holder = gameObject().parent();
    Fireworks1 = holder != nullptr ? holder->child(1) : nullptr;
    Fireworks2 = holder != nullptr ? holder->child(2) : nullptr;
    if (!other.gameObject().compareTag("Player")) return;
    log::info("comp");
    // Stops the object found by tag, which need not be the collider's own.
    stopBody(engine().findWithTag("Player"));
    sendPanel("completePanel");
    if (GameObject* f = Fireworks1.get()) f->setActive(true);
    if (GameObject* f = Fireworks2.get()) f->setActive(true);
}

}  // namespace ts

#pragma once
// The goal and the obstacle contacts: `player` sits on the vehicle and ends the level on the
// third obstacle contact (failed) or in its parking bay (completed, with a dancing figure);
// `Game_Complete` sits on a finish trigger and ends it with fireworks.

#include <string>

#include "platform/engine/engine.h"

namespace ts {

class player final : public Component {
  public:
    TS_COMPONENT(player)

    int counts = 0;  // obstacle contacts so far
    // The dancing figure is a registered prefab; this names it.
    std::string playerObj;
    Handle<GameObject> playerSpawnPoint;
    Handle<GameObject> soundObj;  // the "sounds" holder, found at creation
    Handle<GameObject> myConfetti;

    void start() override;
    void onCollisionEnter(const Collision& collision) override;
    void onTriggerEnter(Collider& other) override;
    void playerDance();
    std::span<const Operation> operations() const override;

    int goalsHandled() const { return triggercount; }

  private:
    void playSound(int child);
    int triggercount = 0;
};

class Game_Complete : public Component {
  public:
    TS_COMPONENT(Game_Complete)

    Handle<GameObject> Fireworks1;
    Handle<GameObject> Fireworks2;

    void onTriggerEnter(Collider& other) override;
};

}  // namespace ts

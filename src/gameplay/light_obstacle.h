#pragma once
// Obstacles that are light in life (cones): loose bodies the vehicle knocks aside or over
// instead of stopping dead against them. The first touch counts as usual; once knocked, the
// obstacle stops counting (it is retagged "knocked"), so rolling and bouncing against the car
// afterwards adds nothing.

#include "platform/engine/engine.h"

namespace ts {

class LightObstacle : public Component {
  public:
    TS_COMPONENT(LightObstacle)

    void onCollisionEnter(const Collision& c) override;
    void fixedUpdate() override;
    bool knocked() const { return knocked_; }

  private:
    bool knocked_ = false;
};

// Makes `o` (tagged "obstacles", with its collider) a loose body of `mass` kg.
void makeLightObstacle(GameObject& o, float mass);

}  // namespace ts

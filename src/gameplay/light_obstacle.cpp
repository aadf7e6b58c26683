#include "gameplay/light_obstacle.h"

#include "platform/physics/physics.h"

namespace ts {

void LightObstacle::onCollisionEnter(const Collision& c) {
    // Retagged at the next step, not now: the vehicle hears this same contact and must still
    // find the obstacle tag on it.
    if (c.bodyOrColliderObject().compareTag("Player")) knocked_ = true;
}

void LightObstacle::fixedUpdate() {
    if (knocked_ && gameObject().compareTag("obstacles")) gameObject().setTag("knocked");
}

void makeLightObstacle(GameObject& o, float mass) {
    o.addComponent<Rigidbody>(mass);
    o.addComponent<LightObstacle>();
}

}  // namespace ts

// Cones are knocked aside: the car keeps most of its speed, and the cone counts once however
// often it bounces against the car afterwards.

#include <gtest/gtest.h>

#include "gameplay/game_manager.h"
#include "gameplay/light_obstacle.h"
#include "gameplay/player.h"
#include "platform/physics/physics.h"
#include "state/keys.h"
#include "support/built_level.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

TEST(LightObstacle, AConeKnockedOverCountsOnceAndDoesNotStopTheCar) {
    BuiltLevelWorld level;
    TestWorld& world = level.world;
    GameManager* gm = startBuiltLevel(world, 0, 0);
    ASSERT_NE(gm, nullptr);
    GameObject* cone = nullptr;
    for (const auto& o : world.engine.objects())
        if (o->activeInHierarchy() && o->getComponent<LightObstacle>() != nullptr) {
            cone = o.get();
            break;
        }
    ASSERT_NE(cone, nullptr);
    GameObject& car = *gm->cars[0];
    auto* ctl = car.getComponent<VehicleController>();
    // Six metres short of the cone, heading straight at it.
    const Vec3 at = cone->transform().position();
    ctl->placeAt(at - Vec3(0, 0, 8), Quat(1, 0, 0, 0));
    world.step();
    ctl->setInput({.throttle = 0.6f});
    float before = 0;
    for (int i = 0; i < 50 * 4 && car.transform().position().z < at.z - 3.5f; ++i) {
        world.step();
        before = ctl->speedKmh();
    }
    ASSERT_GT(before, 12.0f);
    world.run(1.0);
    const player& p = *car.getComponent<player>();
    EXPECT_EQ(p.counts, 1);
    EXPECT_GT(ctl->speedKmh(), before * 0.7f) << "a cone must not stop the car dead";
    EXPECT_TRUE(cone->getComponent<LightObstacle>()->knocked());
    EXPECT_GT(glm::length(cone->transform().position() - at), 0.5f);
    // Pushed along and bounced against, it still counts once.
    world.run(2.0);
    EXPECT_EQ(p.counts, 1);
}

}  // namespace
}  // namespace ts::test

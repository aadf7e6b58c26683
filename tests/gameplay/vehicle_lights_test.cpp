// The driven vehicle's rear lamps follow the pedals and the gear, on every model.

#include <gtest/gtest.h>

#include "gameplay/game_manager.h"
#include "gameplay/vehicle_lights.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "state/keys.h"
#include "support/built_level.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

Color glowOf(GameObject& car, const char* part) {
    for (GameObject* v : car.children())
        if (v->activeSelf() && v->name().rfind("bodyVersion", 0) == 0)
            if (GameObject* p = v->findChild(part))
                return p->getComponent<MeshRenderer>()->material().emissive;
    ADD_FAILURE() << "no " << part;
    return {};
}

// Whether the shown body's halo `name` is lit.
bool haloOn(GameObject& car, const char* name) {
    for (GameObject* v : car.children())
        if (v->activeSelf() && v->name().rfind("bodyVersion", 0) == 0)
            if (GameObject* h = v->findChild(name)) return h->activeSelf();
    ADD_FAILURE() << "no " << name;
    return false;
}

TEST(VehicleLights, BrakeAndReverseLampsOnEveryModel) {
    for (int vehicle = 0; vehicle < 7; ++vehicle) {
        BuiltLevelWorld level;
        TestWorld& world = level.world;
        registerBuiltLevel(world);
        world.prefs.setInt(keys::kLevelNo, 0);
        world.prefs.setInt(keys::kCurrentVehicle, vehicle);
        world.prefs.setInt(keys::carBody(vehicle + 1), vehicle % 3);  // each body version
        world.engine.loadSceneNow("buspark");
        world.step();
        GameManager* gm = GameManager::instance.get();
        ASSERT_NE(gm, nullptr);
        GameObject& car = *gm->cars[static_cast<std::size_t>(vehicle)];
        auto* ctl = car.getComponent<VehicleController>();
        const VehicleLights* lights = car.getComponent<VehicleLights>();
        ASSERT_TRUE(ctl != nullptr && lights != nullptr);
        gm->adsControlExit();

        ctl->setInput({.throttle = 0.5f});
        world.run(1.5);
        EXPECT_FALSE(lights->braking());
        const Color off = glowOf(car, "Taillight");
        EXPECT_EQ(glowOf(car, "ReverseLight").r, 0) << vehicle;
        EXPECT_FALSE(haloOn(car, "BrakeHaloL") || haloOn(car, "ReverseHaloR")) << vehicle;
        ctl->setInput({.brake = 1.0f});
        world.run(0.2);
        EXPECT_TRUE(lights->braking()) << vehicle;
        EXPECT_GT(glowOf(car, "Taillight").r, off.r + 0.3f) << vehicle;
        // A glow round them too, so they read on a red body.
        EXPECT_TRUE(haloOn(car, "BrakeHaloL") && haloOn(car, "BrakeHaloR")) << vehicle;
        // Held at a standstill, the brake pedal puts it in reverse: the white lamps light.
        world.run(3.0);
        ASSERT_TRUE(ctl->reversing()) << vehicle;
        ctl->setInput({.brake = 0.4f});
        world.run(0.5);
        EXPECT_GT(glowOf(car, "ReverseLight").r, 0.9f) << vehicle;
        EXPECT_TRUE(haloOn(car, "ReverseHaloL") && haloOn(car, "ReverseHaloR")) << vehicle;
        EXPECT_FALSE(lights->braking()) << vehicle;
        EXPECT_FALSE(haloOn(car, "BrakeHaloL")) << vehicle;
        // Level 1 is by day: the headlamps and their glow stay off.
        EXPECT_FALSE(haloOn(car, "HeadHaloL")) << vehicle;
    }
}

}  // namespace
}  // namespace ts::test

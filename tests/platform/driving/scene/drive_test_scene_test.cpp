/*
 * Drives the "drive-test" scene's car with injected key presses in a headless world and checks its
 * height, speed, travel and gear. SceneWorld puts the input and event services in place before the
 * test registers and loads the scene, and simulated seconds then carry each key press through to
 * the car.
 */
#include <gtest/gtest.h>

#include "platform/driving/driving.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "scenes/scenes.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

// The game's services as start-up wires them, taken down in the same order.
struct SceneWorld {
    TestWorld world{1.0 / 60.0};
    // Declared after world because each takes its engine; members are destroyed in reverse, so the
    // engine outlives them.
    Input input{world.engine};
    EventSystem events{world.engine};
    PhysicsWorld physics{world.engine};
    SceneWorld() {
        // The settings are one shared instance, so they are reset at both ends to keep tests
        // independent.
        DrivingSettings::instance().reset();
        Engine& e = world.engine;
        e.setService<Input>(&input);
        e.setService<InputInjector>(&input);
        e.setService<EventSystem>(&events);
        e.addSystem(&input);
        e.addSystem(&events);
    }
    ~SceneWorld() {
        // The engine is cleared while systems and services are still registered, so departing
        // objects can still reach them.
        world.engine.clear();
        world.engine.removeSystem(&events);
        world.engine.removeSystem(&input);
        world.engine.setService<EventSystem>(nullptr);
        world.engine.setService<Input>(nullptr);
        world.engine.setService<InputInjector>(nullptr);
        DrivingSettings::instance().reset();
    }
};

TEST(DriveTestScene, RunsHeadlessAndDrivesByKeyboard) {
    SceneWorld w;
    TestWorld& world = w.world;
    Input& input = w.input;
    Engine& e = world.engine;
    registerDriveTestScene(e);
    ASSERT_TRUE(e.loadSceneNow("drive-test"));
    world.run(1);
    auto* car = e.findObjectOfType<VehicleController>();
    ASSERT_NE(car, nullptr);
    const Vec3 start = car->transform().position();
    EXPECT_NEAR(start.y, car->restHeight(), 0.05f);

    input.injectKey("up", true);
    world.run(2);
    input.injectKey("up", false);
    EXPECT_GT(car->speedKmh(), 10.0f);
    EXPECT_GT(car->transform().position().z, start.z + 3);
    input.injectKey("down", true);  // brake, then reverse
    // Four seconds must cover both the stop and the change into reverse.
    world.run(4);
    input.injectKey("down", false);
    EXPECT_EQ(car->gear(), 'R');
    world.run(1);
    EXPECT_EQ(world.log.countLevel(log::Level::Error), 0);
}

}  // namespace
}  // namespace ts::test

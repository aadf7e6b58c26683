// Skidding leaves rubber and a little smoke; easy driving leaves nothing, and the marks go
// with the level.

#include <gtest/gtest.h>

#include "gameplay/game_manager.h"
#include "gameplay/tyre_marks.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "support/built_level.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

// Drives the first car of a built level through a fixed pedal script and reads the counters of its
// TyreMarks component after each phase. Both tests pull away for 100 steps and then brake fully
// for 20. The first then reloads the scene to see the marks' object disappear, while the second
// lets time pass under two effects settings and compares marks still shown with marks laid.
TEST(TyreMarks, HardBrakingLeavesMarksAndSmokeThatGoWithTheLevel) {
    BuiltLevelWorld level;
    TestWorld& world = level.world;
    GameManager* gm = startBuiltLevel(world, 0, 0);
    ASSERT_NE(gm, nullptr);
    GameObject& car = *gm->cars[0];
    auto* ctl = car.getComponent<VehicleController>();
    auto* marks = car.getComponent<TyreMarks>();
    ASSERT_NE(marks, nullptr);
    for (int i = 0; i < 50 * 2; ++i) {  // pulling away briskly: no skid
        ctl->setInput({.throttle = 0.8f});
        world.step();
    }
    EXPECT_EQ(marks->marksLaid(), 0u);
    EXPECT_EQ(marks->smokeParticles(), 0u);
    // Braking proves nothing unless the car is really moving, so a weak launch stops the test
    // here.
    ASSERT_GT(ctl->speedKmh(), 15.0f);
    for (int i = 0; i < 20; ++i) {
        ctl->setInput({.brake = 1.0f});
        world.step();
    }
    EXPECT_GT(marks->marksLaid(), 2u);
    EXPECT_GT(marks->smokeParticles(), 0u);
    EXPECT_LE(marks->marksShown(), TyreMarks::kPoolSize);
    // Found before the reload, so the null result afterwards means removal and not that the object
    // never existed.
    ASSERT_NE(world.engine.find("tyreMarks"), nullptr);
    world.engine.loadSceneNow("buspark");
    world.step();
    EXPECT_EQ(world.engine.find("tyreMarks"), nullptr);
}

// The lower presets keep less of them: the strips fade sooner (and fewer are kept).
TEST(TyreMarks, TheLowerPresetsKeepTheMarksForLess) {
    for (float effects : {1.0f, 0.35f}) {
        SCOPED_TRACE(effects);
        BuiltLevelWorld level;
        TestWorld& world = level.world;
        auto renderer = makeNullRenderer();
        RendererOptions o;
        o.effects = effects;
        renderer->setOptions(o);
        // Registered before the level starts, so the effects value is in place before any mark is
        // laid.
        world.engine.setService<Renderer>(renderer.get());
        GameManager* gm = startBuiltLevel(world, 0, 0);
        ASSERT_NE(gm, nullptr);
        auto* ctl = gm->cars[0]->getComponent<VehicleController>();
        auto* marks = gm->cars[0]->getComponent<TyreMarks>();
        ASSERT_NE(marks, nullptr);
        for (int i = 0; i < 50 * 2; ++i) {
            ctl->setInput({.throttle = 0.8f});
            world.step();
        }
        for (int i = 0; i < 20; ++i) {
            ctl->setInput({.brake = 1.0f});
            world.step();
        }
        ASSERT_GT(marks->marksLaid(), 2u);
        for (int i = 0; i < 50 * 9; ++i) {  // 9 s later
            ctl->setInput({});
            world.step();
        }
        // The laid count is a running total that fading does not lower, so equality means that no
        // strip has gone after 450 steps.
        if (effects == 1.0f)
            EXPECT_EQ(marks->marksShown(), marks->marksLaid());
        else
            EXPECT_EQ(marks->marksShown(), 0u);
        // The renderer is declared after the level and so destroyed before it; clearing the
        // service keeps the engine from holding a dangling pointer during its own teardown.
        world.engine.setService<Renderer>(nullptr);
    }
}

}  // namespace
}  // namespace ts::test

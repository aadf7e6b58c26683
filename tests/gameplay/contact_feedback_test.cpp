// A counted touch reads: the edge flashes, the counter pulses, the thud is pitched by the
// material hit, and a mark fades where it happened.

#include <gtest/gtest.h>

#include "gameplay/contact_feedback.h"
#include "gameplay/game_manager.h"
#include "gameplay/player.h"
#include "platform/audio/audio.h"
#include "platform/engine/game_settings.h"
#include "platform/physics/physics.h"
#include "state/keys.h"
#include "support/built_level.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

// Reverses from the start into the wall behind it until the first touch counts (six seconds at
// the most).
void backIntoTheWall(TestWorld& world, GameObject& car) {
    auto* ctl = car.getComponent<VehicleController>();
    for (int i = 0; i < 50 * 6 && car.getComponent<player>()->counts == 0; ++i) {
        ctl->setInput({.brake = 0.5f});
        world.step();
    }
}

TEST(ContactFeedback, ThudPitchByMaterial) {
    EXPECT_GT(thudPitchFor("cone4"), thudPitchFor("parked_car2"));
    EXPECT_GT(thudPitchFor("parked_car2"), thudPitchFor("wall0"));
    EXPECT_EQ(thudPitchFor("lamp3"), thudPitchFor("container1"));
    EXPECT_EQ(thudPitchFor("building2"), thudPitchFor("somethingNew"));
    const std::pair<const char*, std::string> knocks[] = {
        {"cone4", "hit_plastic"},        {"parked_car2", "hit_metal"}, {"lamp3", "hit_metal"},
        {"tree1", "hit_wood"},           {"wall0", "hit_concrete"},    {"pillar2", "hit_concrete"},
        {"somethingNew", "hit_concrete"}};
    for (const auto& [hit, clip] : knocks) EXPECT_EQ(contactClipFor(hit), clip) << hit;
}

TEST(ContactFeedback, ATouchFlashesPulsesThudsAndLeavesAFadingMark) {
    BuiltLevelWorld level;
    TestWorld& world = level.world;
    GameManager* gm = startBuiltLevel(world, 0, 0);
    ASSERT_NE(gm, nullptr);
    GameObject& car = *gm->cars[0];
    auto* ctl = car.getComponent<VehicleController>();
    backIntoTheWall(world, car);
    ASSERT_EQ(car.getComponent<player>()->counts, 1);
    world.step();
    GameObject* flash = world.engine.findIncludingInactive("contactFlash");
    ASSERT_NE(flash, nullptr);
    EXPECT_TRUE(flash->activeSelf());
    EXPECT_GT(ui::rt(*world.engine.find("collisionCard")).visualScale(), 1.05f);
    EXPECT_NE(world.engine.find("contactMark"), nullptr);
    const AudioSource* thud =
        world.engine.findWithTag("sounds")->child(1)->getComponent<AudioSource>();
    EXPECT_FLOAT_EQ(thud->pitch, thudPitchFor("wall"));
    ASSERT_TRUE(thud->clip);
    EXPECT_EQ(thud->clip->name, "hit_concrete");
    ctl->setInput({.throttle = 0.3f});  // stop, then pull away from the wall
    world.run(5.0);
    ASSERT_EQ(car.getComponent<player>()->counts, 1);
    EXPECT_FALSE(flash->activeSelf());
    EXPECT_FLOAT_EQ(ui::rt(*world.engine.find("collisionCard")).visualScale(), 1.0f);
    EXPECT_EQ(world.engine.find("contactMark"), nullptr);
}

// Reduce motion: no flash and no pulse, a steady ring on the counter instead; colour-blind-safe
// markings: the edge's strips carry stripes.
TEST(ContactFeedback, ReduceMotionGivesASteadyCueAndTheMarkingsStripeTheEdge) {
    BuiltLevelWorld level;
    TestWorld& world = level.world;
    GameSettings& gs = level.settings();
    gs.set("reduceMotion", true);
    gs.set("colorBlindMarkings", true);
    GameManager* gm = startBuiltLevel(world, 0, 0);
    ASSERT_NE(gm, nullptr);
    GameObject& car = *gm->cars[0];
    backIntoTheWall(world, car);
    ASSERT_EQ(car.getComponent<player>()->counts, 1);
    GameObject* flash = world.engine.findIncludingInactive("contactFlash");
    GameObject* counter = world.engine.find("collisionCard");
    ASSERT_NE(flash, nullptr);
    ASSERT_NE(counter, nullptr);
    for (int i = 0; i < 10; ++i) {
        world.step();
        EXPECT_FALSE(flash->activeSelf());
        EXPECT_FLOAT_EQ(ui::rt(*counter).visualScale(), 1.0f);
        ASSERT_NE(counter->getComponent<Outline>(), nullptr);
        EXPECT_TRUE(counter->getComponent<Outline>()->enabled());
    }
    world.run(2.5);
    EXPECT_FALSE(counter->getComponent<Outline>()->enabled());
    // The stripes follow the markings option.
    const HazardStripes* stripes =
        flash->findChild("flashTop")->findChild("stripes")->getComponent<HazardStripes>();
    EXPECT_TRUE(stripes->on());
    gs.set("colorBlindMarkings", false);
    EXPECT_FALSE(stripes->on());
}

// A mark outlives neither the vehicle nor the course it was made on (the menu's demo drops
// both when it ends).
TEST(ContactFeedback, TheMarksGoWithTheVehicle) {
    BuiltLevelWorld level;
    TestWorld& world = level.world;
    GameManager* gm = startBuiltLevel(world, 0, 0);
    ASSERT_NE(gm, nullptr);
    GameObject& car = *gm->cars[0];
    backIntoTheWall(world, car);
    world.step();
    ASSERT_NE(world.engine.find("contactMark"), nullptr);
    world.engine.destroy(car);
    world.step();
    EXPECT_EQ(world.engine.find("contactMark"), nullptr);
}

}  // namespace
}  // namespace ts::test

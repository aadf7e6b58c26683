/*
 * Exercises the level props by calling their trigger and collision handlers directly with a
 * collider picked by its tag, then stepping the test world and reading back lamps, animators, box
 * centres, velocities or log lines. Each test creates its objects, assigns the component's fields,
 * and steps once so the component has started before a handler is called. Two tests also create a
 * physics world, because they need real forces and contacts. The level number, the follow camera
 * instance and the pedestrian count are static and outlive a test, so the fixture or the test sets
 * them first.
 */
#include <gtest/gtest.h>

#include "cameras/smooth_follow.h"
#include "gameplay/props.h"
#include "level_fixture.h"

namespace ts::test {
namespace {

// Props on the test world, without the level controller: a "Player" vehicle with its box.
class PropWorld {
  public:
    // The vehicle exists and has been stepped before a test adds its prop, so a prop that looks
    // for the player when it starts will find it. With the default dt, one second is 20 frames.
    explicit PropWorld(double dt = 0.05) : world(dt) {
        MenuManager::currentlevel = 0;
        SmoothFollow::_Instance.reset();
        world.engine.setTimeScale(1);
        vehicle = &world.engine.create("vehicle");
        vehicle->setTag("Player");
        // The box starts at the normal centre, so a raise and the reset after it both show as a
        // change of centre.
        box =
            &vehicle->addComponent<BoxCollider>(Vec3(1.8f, 1.4f, 4.2f), BoxColliderOffset::kNormal);
        world.step();
    }
    // The objects go first, while the world is still whole. The time scale is restored because the
    // frozen-light test leaves it at 0, which would stop timers in a later test.
    ~PropWorld() {
        world.engine.clear();
        world.engine.setTimeScale(1);
        MenuManager::currentlevel = 0;
    }
    PropWorld(const PropWorld&) = delete;
    PropWorld& operator=(const PropWorld&) = delete;

    // Gives a collider on a fresh object that differs from the vehicle by its tag, for checking
    // whom a prop reacts to. The engine owns the object.
    Collider& tagged(const std::string& tag, GameObject* parent = nullptr) {
        GameObject& o = world.engine.create(tag + "-thing", parent);
        o.setTag(tag);
        return o.addComponent<BoxCollider>();
    }
    // The clip lifts its object from 0 to 10 over 10 seconds, one unit a second, so the height
    // tells how long the animator has been running.
    Animator& animatorWithClip(GameObject& o, const std::string& state, bool defaultState) {
        Animator& a = o.addComponent<Animator>();
        AnimClip clip;
        clip.name = state;
        clip.length = 10;
        clip.tracks.push_back(
            {"", AnimTrack::Property::Position, {{0, {0, 0, 0}}, {10, {0, 10, 0}}}, false});
        a.addState(clip);
        if (defaultState) a.setDefaultState(state);
        return a;
    }

    TestWorld world;
    GameObject* vehicle;
    BoxCollider* box;
};

// ------------------------------------------------------------------------ traffic light

TEST(TrafficLight, RedFiveYellowThreeAndAHalfGreenSixAndAHalf) {
    PropWorld w(0.1);
    GameObject& lightObj = w.world.engine.create("light");
    auto& light = lightObj.addComponent<TrafficLightsControl1>();
    for (const char* n : {"red", "green", "yellow"}) w.world.engine.create(n, &lightObj);
    light.red = lightObj.findChild("red");
    light.green = lightObj.findChild("green");
    light.yellow = lightObj.findChild("yellow");
    // Sample the lamps every 0.1 s of game time over two cycles.
    std::string seen;
    // 300 frames of 0.1 s make 30 s, two cycles of 5 + 3.5 + 6.5 = 15 s.
    for (int i = 0; i < 300; ++i) {
        w.world.step();
        const char lamp = light.red->activeSelf()      ? 'R'
                          : light.yellow->activeSelf() ? 'Y'
                          : light.green->activeSelf()  ? 'G'
                                                       : '?';
        // A letter is added only when the lamp changes, so the string holds the order of phases
        // and not their lengths. A frame with no lamp lit would add a '?' and fail the comparison.
        if (seen.empty() || seen.back() != lamp) seen += lamp;
        // Frame 30 is about 3.1 s in, inside the red that lasts to 5 s; frame 80 is about 8.1 s
        // in, inside the yellow that lasts to 8.5 s.
        if (i == 30) {
            EXPECT_TRUE(light.redLight);  // 3 s in
        }
        if (i == 80) {
            EXPECT_FALSE(light.redLight);  // 8 s in: yellow
        }
    }
    EXPECT_EQ(seen, "RYGRYG");
    EXPECT_EQ(TrafficLightsControl1::instance.get(), &light);
}

TEST(TrafficLight, PhaseLengths) {
    PropWorld w(0.05);
    GameObject& lightObj = w.world.engine.create("light");
    auto& light = lightObj.addComponent<TrafficLightsControl1>();
    GameObject& red = w.world.engine.create("red", &lightObj);
    GameObject& yellow = w.world.engine.create("yellow", &lightObj);
    GameObject& green = w.world.engine.create("green", &lightObj);
    light.red = &red;
    light.yellow = &yellow;
    light.green = &green;
    int redFrames = 0, yellowFrames = 0, greenFrames = 0;
    for (int i = 0; i < 300; ++i) {  // one 15 s cycle
        w.world.step();
        // Each count leaves out one other lamp, so a frame with two lamps lit at a change is
        // counted once: red with yellow as red, yellow with green as yellow, green with red as
        // green.
        redFrames += red.activeSelf() && !green.activeSelf() ? 1 : 0;
        yellowFrames += yellow.activeSelf() && !red.activeSelf() ? 1 : 0;
        greenFrames += green.activeSelf() && !yellow.activeSelf() ? 1 : 0;
    }
    // Frames land on the exact borders (10, 6.5), which leave the lamps as they were.
    EXPECT_NEAR(redFrames * 0.05, 5.0, 0.11);
    // At 0.05 s a frame, 3.5 s is 70 frames; the tolerance of 0.11 s lets a phase be two frames
    // out at its borders.
    EXPECT_NEAR(yellowFrames * 0.05, 3.5, 0.11);
    EXPECT_NEAR(greenFrames * 0.05, 6.5, 0.11);
}

TEST(TrafficLight, StopsWhileTheGameIsFrozen) {
    PropWorld w(0.1);
    GameObject& lightObj = w.world.engine.create("light");
    auto& light = lightObj.addComponent<TrafficLightsControl1>();
    w.world.step();
    w.world.engine.setTimeScale(0);
    const float before = light.timer1;
    // 20 s is not a whole number of 15 s cycles, so a timer that still ran could not end on its
    // old value.
    w.world.run(20);
    EXPECT_FLOAT_EQ(light.timer1, before);
}

// ------------------------------------------------------------------------ box raise

TEST(BoxColliderOffset, EachEntryResetsFourSecondsLater) {
    PropWorld w(0.05);
    GameObject& ramp = w.world.engine.create("ramp");
    auto& offset = ramp.addComponent<BoxColliderOffset>();
    w.world.step();
    // The test never assigns this field: the component found the player's box itself during the
    // step.
    ASSERT_EQ(offset.boxColliderOffset.get(), w.box);
    Collider& vehicleBox = *w.box;
    offset.onTriggerEnter(vehicleBox);
    EXPECT_EQ(w.box->center(), BoxColliderOffset::kRaised);
    // Timeline: entries at 0 and 2 s, still raised at 3.9 s, lowered by 4.1 s. The second entry
    // neither cancels nor extends the first reset.
    w.world.run(2.0);
    offset.onTriggerEnter(vehicleBox);  // in again, 2 s later
    w.world.run(1.9);
    EXPECT_EQ(w.box->center(), BoxColliderOffset::kRaised);
    w.world.run(0.2);  // 4 s after the first entry: down, although it entered again since
    EXPECT_EQ(w.box->center(), BoxColliderOffset::kNormal);
    // Raised by hand, since the first reset has already lowered the box and the second, due at 6
    // s, would otherwise change nothing that could be seen.
    w.box->setCenter(BoxColliderOffset::kRaised);
    w.world.run(2.0);  // and the second entry's own reset
    EXPECT_EQ(w.box->center(), BoxColliderOffset::kNormal);
}

TEST(BoxColliderOffset, OtherObjectsDoNotRaiseButStillScheduleAReset) {
    PropWorld w(0.05);
    GameObject& ramp = w.world.engine.create("ramp");
    auto& offset = ramp.addComponent<BoxColliderOffset>();
    w.world.step();
    offset.onTriggerEnter(w.tagged("obstacles"));
    EXPECT_EQ(w.box->center(), BoxColliderOffset::kNormal);
    // The refused entry left the box down, so it is raised by hand to make the scheduled reset
    // visible.
    w.box->setCenter(BoxColliderOffset::kRaised);
    w.world.run(4.1);
    EXPECT_EQ(w.box->center(), BoxColliderOffset::kNormal);
}

// ------------------------------------------------------------------------ lift, gate, set piece

TEST(Lift, StartedByThePlayerAndForLiftOnly) {
    struct Case {
        const char* tag;
        bool starts;
    };
    for (const Case c : {Case{"Player", true}, Case{"ForLift", true}, Case{"obstacles", false},
                         Case{"Untagged", false}}) {
        SCOPED_TRACE(c.tag);
        PropWorld w;
        GameObject& lift = w.world.engine.create("lift");
        Animator& anim = w.animatorWithClip(lift, "Up", true);
        GameObject& pad =
            w.world.engine.create("pad", &lift);  // the trigger sits below the animator
        auto& l = pad.addComponent<lifter>();
        // The animator has a default state, so unless the lifter switched it off, these frames
        // would already have moved the lift.
        w.world.step(3);
        EXPECT_FALSE(anim.enabled());
        EXPECT_EQ(lift.transform().localPosition().y, 0.0f);  // stands still
        l.onTriggerEnter(c.tag == std::string("Player") ? static_cast<Collider&>(*w.box)
                                                        : w.tagged(c.tag));
        EXPECT_EQ(anim.enabled(), c.starts);
        EXPECT_EQ(w.world.log.contains("Lift"), c.starts);
        w.world.run(1.0);
        // One second of the clip is about one unit of height, well past 0.5; a refused collider
        // leaves the lift at 0.
        EXPECT_EQ(lift.transform().localPosition().y > 0.5f, c.starts);
    }
}

TEST(Gate, PlaysItsStateForThePlayerEveryEntry) {
    PropWorld w;
    GameObject& gate = w.world.engine.create("gate");
    Animator& anim = w.animatorWithClip(gate, "Closed", true);
    AnimClip open;
    open.name = ontrigger::kGateState;
    open.length = 2;
    anim.addState(open);
    auto& g = gate.addComponent<ontrigger>();
    w.world.step();
    // The tag that starts a lift does not open a gate.
    g.onTriggerEnter(w.tagged("ForLift"));
    EXPECT_EQ(anim.currentState(), "Closed");
    g.onTriggerEnter(*w.box);
    EXPECT_EQ(anim.currentState(), "GATE_Vehicle_Moving");
    // Lets the state run to about 1 s, so that the drop to 0 on the next entry proves a restart.
    w.world.run(1.0);
    EXPECT_GT(anim.stateTime(), 0.9f);
    g.onTriggerEnter(*w.box);  // asked again: from the start
    EXPECT_FLOAT_EQ(anim.stateTime(), 0.0f);
}

TEST(SetPiece, StartsOnAFollowingFrameAndUnChildFreesTheVehicle) {
    PropWorld w;
    GameObject& piece = w.world.engine.create("piece");
    Animator& anim = w.animatorWithClip(piece, "Carry", true);
    GameObject& zone = w.world.engine.create("zone");
    auto& s = zone.addComponent<animationScript>();
    // This component is handed the object that carries the animator, where the lifter finds one
    // above itself.
    s.animator = &piece;
    w.world.step();
    EXPECT_FALSE(anim.enabled());
    s.onTriggerEnter(w.tagged("obstacles"));
    w.world.step(2);
    EXPECT_FALSE(anim.enabled());
    s.onTriggerEnter(*w.box);
    // Still off when the handler returns: the start waits for the next step, so code that triggers
    // the set piece cannot count on the animator at once.
    EXPECT_FALSE(anim.enabled());
    w.world.step();
    EXPECT_TRUE(anim.enabled());
    // The set piece carries the vehicle, then lets it go where it stands.
    w.vehicle->setParent(&piece, true);
    piece.transform().setPosition({3, 4, 5});
    // Read after the piece has moved, so the release must keep the carried world position and not
    // return the vehicle to where it was picked up.
    const Vec3 at = w.vehicle->transform().position();
    EXPECT_TRUE(s.callOperation("UnChild"));
    EXPECT_EQ(w.vehicle->parent(), nullptr);
    EXPECT_EQ(w.vehicle->transform().position(), at);
}

// On level 21 the set piece pulls the follow camera back for 5 seconds.
TEST(SetPiece, LevelTwentyOneMovesTheCameraForFiveSeconds) {
    // Level 20 is the control: the same trigger must leave the camera at its height of 5.
    for (int level : {21, 20}) {
        SCOPED_TRACE(level);
        PropWorld w;
        // Set after the fixture is built, because its constructor puts the level back to 0.
        MenuManager::currentlevel = level;
        GameObject& cam = w.world.engine.create("camera");
        auto& follow = cam.addComponent<SmoothFollow>();
        GameObject& piece = w.world.engine.create("piece");
        w.animatorWithClip(piece, "Carry", true);
        auto& s = w.world.engine.create("zone").addComponent<animationScript>();
        s.animator = &piece;
        w.world.step();
        ASSERT_EQ(SmoothFollow::_Instance.get(), &follow);
        s.onTriggerEnter(*w.box);
        w.world.step(2);
        EXPECT_FLOAT_EQ(follow.height, level == 21 ? 10.5f : 5.0f);
        EXPECT_FLOAT_EQ(follow.distance, 10.0f);
        // Two frames and 4.8 s come to 4.9 s, just short of the 5 s; the next 0.3 s passes it.
        w.world.run(4.8);
        EXPECT_FLOAT_EQ(follow.height, level == 21 ? 10.5f : 5.0f);
        w.world.run(0.3);
        // ChangeCameraPositionFalse toggles like ChangeCamera: the flag was still false, so far
        // view.
        EXPECT_FLOAT_EQ(follow.height, level == 21 ? 4.0f : 5.0f);
    }
}

// ------------------------------------------------------------------------ pusher, pedestrian

TEST(Pusher, ShovesItsOwnBodyForwardForThePlayerOnly) {
    PropWorld w;
    PhysicsWorld physics(w.world.engine);
    physics.setGravity({0, 0, 0});
    GameObject& pusher = w.world.engine.create("pusher");
    // Turned a quarter, so a push along the world's Z instead of the body's own forward would show
    // up in the z velocity.
    pusher.transform().setEulerAngles({0, 90, 0});  // forward is +X
    pusher.addComponent<BoxCollider>();
    auto& rb = pusher.addComponent<Rigidbody>(2.0f);
    auto& p = pusher.addComponent<forcescript>();
    p.thrust = 100;
    w.world.step(2);
    p.onTriggerEnter(w.tagged("obstacles"));
    w.world.step(2);
    EXPECT_NEAR(glm::length(rb.velocity()), 0.0f, 1e-4f);
    p.onTriggerEnter(*w.box);
    // Three frames are 0.15 s, several physics steps, yet the speed expected is that of a single
    // one: the push must not repeat while the vehicle stays inside.
    w.world.step(3);
    // 100 N on 2 kg over one 0.02 s step: 1 m/s along its forward.
    EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-3f);
    EXPECT_NEAR(rb.velocity().z, 0.0f, 1e-3f);
    // The physics world is declared after the fixture and so is destroyed before it; clearing here
    // removes the bodies while it still exists.
    w.world.engine.clear();
}

TEST(Pedestrian, ChildColliderOfTheVehicleRemovesIt) {
    PropWorld w;
    // Any value but 0 will do, so that the reset on creation can be seen.
    Move::peopleindex = 5;
    GameObject& walker = w.world.engine.create("walker");
    walker.addComponent<Animator>();
    walker.addComponent<CapsuleCollider>();
    auto& m = walker.addComponent<Move>();
    GameObject& other = w.world.engine.create("other");
    auto& m2 = other.addComponent<Move>();
    w.world.step();
    EXPECT_EQ(Move::peopleindex, 0);  // every creation resets the shared count
    EXPECT_NE(m.Anim.get(), nullptr);

    // There is no physics world here, so the contact is filled in by hand with both the collider
    // and its object.
    Collision fromCone;
    Collider& cone = w.tagged("obstacles");
    fromCone.collider = &cone;
    fromCone.gameObject = &cone.gameObject();
    m.onCollisionEnter(fromCone);
    // The check comes after a step, so a removal put off to the end of the frame would show too.
    w.world.step();
    EXPECT_FALSE(walker.destroyed());

    // A bumper: a child of the vehicle, itself untagged.
    GameObject& bumper = w.world.engine.create("bumper", w.vehicle);
    Collider& bumperBox = bumper.addComponent<BoxCollider>();
    Collision hit;
    hit.collider = &bumperBox;
    hit.gameObject = &bumper;
    m.onCollisionEnter(hit);
    w.world.step();
    EXPECT_EQ(Move::peopleindex, 1);
    // Looked up by name, since the reference to the walker must not be used once the object is
    // gone.
    EXPECT_EQ(w.world.engine.findIncludingInactive("walker"), nullptr);
    EXPECT_TRUE(w.world.log.contains("object destroy"));
    EXPECT_FALSE(other.destroyed());
    (void)m2;
}

TEST(Pedestrian, RealContactWithTheVehiclesChildCollider) {
    PropWorld w;
    PhysicsWorld physics(w.world.engine);
    physics.setGravity({0, 0, 0});
    // The vehicle's body on the root, a collider on a child in front.
    w.vehicle->transform().setPosition({0, 1, 0});
    auto& rb = w.vehicle->addComponent<Rigidbody>(1000.0f);
    GameObject& bumper = w.world.engine.create("bumper", w.vehicle);
    bumper.transform().setLocalPosition({0, 0, 2.5f});
    bumper.addComponent<BoxCollider>(Vec3(1.5f, 0.5f, 0.5f));
    GameObject& walker = w.world.engine.create("walker");
    walker.transform().setPosition({0, 1, 6});
    walker.addComponent<CapsuleCollider>(0.3f, 1.7f);
    walker.addComponent<Move>();
    w.world.step();
    // The bumper starts about 3 m short of the walker, so at 5 m/s they meet after some 0.6 s,
    // well within the 1.5 s run. Without gravity both stay at the same height, as there is no
    // floor.
    rb.setVelocity({0, 0, 5});
    w.world.run(1.5);
    EXPECT_EQ(w.world.engine.findIncludingInactive("walker"), nullptr);
    EXPECT_EQ(Move::peopleindex, 1);
    w.world.engine.clear();
}

// ------------------------------------------------------------------------ colour and lerp

TEST(ColorLerp, EasesTowardEachColourAndWraps) {
    PropWorld w(0.1);
    GameObject& sign = w.world.engine.create("sign");
    auto& r = sign.addComponent<MeshRenderer>(meshes::box());
    // Starting from black makes the red channel equal to the eased share: 0 + 0.2 × (1 − 0) after
    // one frame.
    r.material().color = {0, 0, 0, 1};
    auto& c = sign.addComponent<ColorLerp>();
    c.lerpTime = 2;  // k = 0.2 per 0.1 s frame
    c.color = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    w.world.step();  // start and the first eased frame
    EXPECT_NEAR(r.material().color.r, 0.2f, 1e-5f);
    EXPECT_NEAR(c.progress(), 0.2f, 1e-5f);
    // Progress 1 − 0.8^n passes 0.9 at the 11th frame: on to blue.
    w.world.step(10);
    EXPECT_EQ(c.colorIndex, 1);
    EXPECT_FLOAT_EQ(c.progress(), 0.0f);
    // Blue takes the same 11 frames to pass 0.9: 1 − 0.8^11 is about 0.914, while ten frames give
    // only 0.893. The index then wraps from the last colour to the first.
    w.world.step(11);
    EXPECT_EQ(c.colorIndex, 0);  // wrapped
    EXPECT_GT(r.material().color.b, 0.85f);
}

TEST(ColorLerp, OneColourEasesForeverAndEmptyListIsRefusedOnce) {
    PropWorld w(0.1);
    GameObject& sign = w.world.engine.create("sign");
    auto& r = sign.addComponent<MeshRenderer>(meshes::box());
    auto& c = sign.addComponent<ColorLerp>();
    c.lerpTime = 2;
    c.color = {{0, 1, 0, 0.5f}};
    // After 50 frames 0.8^50 of the difference is left, about 0.00001, far below the tolerance.
    // With a single colour the index wraps onto itself.
    w.world.run(5);
    EXPECT_EQ(c.colorIndex, 0);
    EXPECT_NEAR(r.material().color.r, 0.0f, 1e-3f);
    EXPECT_NEAR(r.material().color.a, 0.5f, 1e-3f);
    c.color.clear();
    // Ten frames with an empty list give one error in all, not one a frame, and no colour is
    // indexed.
    w.world.run(1);
    EXPECT_EQ(w.world.log.countLevel(log::Level::Error), 1);
}

TEST(Lerping, LogsRisingValuesForThreeSecondsThenStops) {
    PropWorld w(0.1);
    auto& l = w.world.engine.create("lerp").addComponent<Lerping>();
    // Two seconds longer than the ramp, so a component that went on logging would exceed the upper
    // bound below.
    w.world.run(5);
    std::vector<float> logged;
    // Every log line is parsed as a number, and std::stof throws on other text, so nothing else
    // may log during this test.
    for (const auto& t : w.world.log.texts()) logged.push_back(std::stof(t));
    ASSERT_GE(logged.size(), 30u);  // one a frame for 3 s (float sums may give one more)
    ASSERT_LE(logged.size(), 31u);
    EXPECT_FLOAT_EQ(logged[0], 0.0f);
    // The second value is one 0.1 s frame along a ramp of 10 in 3 s: 10 × 0.1 / 3 = 0.333.
    EXPECT_NEAR(logged[1], 1.0f / 3.0f, 1e-4f);
    for (std::size_t i = 1; i < logged.size(); ++i) EXPECT_GT(logged[i], logged[i - 1]);
    EXPECT_LE(logged.back(), 10.0f);
    EXPECT_EQ(l.value(), logged.back());
}

}  // namespace
}  // namespace ts::test

/*
 * Runs small headless scenes through the physics module and checks what a game script would
 * observe: rest heights, velocities, contact and trigger callbacks, linecast hits, sleep and final
 * placements. Most tests build a PhysicsFixture, create objects through its helpers, advance the
 * world in fixed steps of 0.02 s, then read transforms, rigid bodies or the ContactRecorder
 * attached with record. A recorder hears events only as they happen, so it must be attached before
 * the step that should produce them. Each test builds its own world, so no simulation state passes
 * from one to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "physics_fixture.h"

namespace ts::test {
namespace {

TEST(Physics, BoxFallsAndRestsOnTheGround) {
    PhysicsFixture f;
    f.ground().setTag("obstacles");
    GameObject& box = f.dynamicBox("box", {0, 3, 0}, {1, 1, 1}, 2);
    auto& rec = f.record(box);
    f.simulate(3);
    // The ground helper centres a 1 m thick box at y -0.5, so its top face is at y 0 and a unit
    // box rests with its centre at 0.5.
    EXPECT_NEAR(box.transform().position().y, 0.5f, 0.03f);
    ASSERT_EQ(rec.contacts.size(), 1u);  // resting is one contact, not one per step
    EXPECT_EQ(rec.contacts[0].other, "ground");
    EXPECT_EQ(rec.contacts[0].otherTag, "obstacles");
    EXPECT_EQ(rec.contacts[0].bodyObject, "");  // the ground has no rigid body
    EXPECT_GT(rec.contacts[0].normal.y, 0.9f);  // pushes the box up, away from the ground
}

TEST(Physics, EachShapeRestsAtItsOwnHeight) {
    PhysicsFixture f;
    f.ground();
    struct Case {
        const char* name;
        std::function<void(GameObject&)> add;
        float scale;
        // Height of the object's origin at rest, which is how far the collider reaches below that
        // origin after scaling. A box 2 high gives 1.0; a unit box centred 0.5 above the origin
        // has its bottom at the origin, so 0; a sphere of radius 0.5 at scale 2 gives 1.0.
        float restY;
    } cases[] = {
        {"box", [](GameObject& o) { o.addComponent<BoxCollider>(Vec3(1, 2, 1)); }, 1, 1.0f},
        {"offset box",
         [](GameObject& o) { o.addComponent<BoxCollider>(Vec3(1, 1, 1), Vec3(0, 0.5f, 0)); }, 1,
         0.0f},
        {"sphere", [](GameObject& o) { o.addComponent<SphereCollider>(0.5f); }, 1, 0.5f},
        {"scaled sphere", [](GameObject& o) { o.addComponent<SphereCollider>(0.5f); }, 2, 1.0f},
        {"upright capsule", [](GameObject& o) { o.addComponent<CapsuleCollider>(0.3f, 1.6f); }, 1,
         0.8f},
        {"lying capsule",
         [](GameObject& o) {
             // The capsule's 1.6 is its full length, caps included. Upright, half of it (0.8) lies
             // below the origin; laid along X, only the radius of 0.3 does.
             o.addComponent<CapsuleCollider>(0.3f, 1.6f, CapsuleCollider::Axis::X);
         },
         1, 0.3f},
    };
    std::vector<GameObject*> made;
    float x = 0;
    for (const Case& c : cases) {
        GameObject& o = f.engine().create(c.name);
        o.transform().setPosition({x, 3, 0});
        o.transform().setLocalScale(Vec3(c.scale));
        c.add(o);
        // With rotation free the upright capsule could topple and settle at 0.3 instead of 0.8.
        o.addComponent<Rigidbody>(1.0f).setFreezeRotation(true);
        made.push_back(&o);
        // The widest shape is the scaled sphere, 2 m across, so a spacing of 4 m keeps the bodies
        // from touching one another.
        x += 4;
    }
    f.simulate(3);
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_NEAR(made[i]->transform().position().y, cases[i].restY, 0.03f) << cases[i].name;
}

TEST(Physics, ContinuousForceIsScaledByTimeAndMass) {
    PhysicsFixture f;
    GameObject& o = f.dynamicBox("puck", {0, 10, 0}, {1, 1, 1}, 4);
    auto& rb = *o.getComponent<Rigidbody>();
    rb.setUseGravity(false);
    f.steps(1);
    for (int i = 0; i < 50; ++i) {  // one second of 8 N on 4 kg: 2 m/s
        // The force acts for one step, so it is added again before each. Every step gives 8 / 4 *
        // 0.02 = 0.04 m/s, and 50 of them give 2 m/s.
        rb.addForce({8, 0, 0}, ForceMode::Force);
        f.steps(1);
    }
    EXPECT_NEAR(rb.velocity().x, 2.0f, 1e-3f);
    // A velocity change ignores the mass: the result is 3 m/s, not 3 / 4. It can be read at once,
    // with no step in between.
    rb.addForce({0, 0, 3}, ForceMode::VelocityChange);
    EXPECT_NEAR(rb.velocity().z, 3.0f, 1e-5f);
    // An impulse is divided by the mass but not scaled by time: 4 / 4 = 1 m/s on top of the 3
    // already there.
    rb.addForce({0, 0, 4}, ForceMode::Impulse);  // 4 N·s on 4 kg
    EXPECT_NEAR(rb.velocity().z, 4.0f, 1e-5f);
}

TEST(Physics, KinematicBodyStopsWhereItIs) {
    PhysicsFixture f;
    f.ground();
    GameObject& o = f.dynamicBox("car", {0, 0.5f, 0}, {1, 1, 2}, 1000);
    auto& rb = *o.getComponent<Rigidbody>();
    f.steps(2);
    rb.setVelocity({0, 0, 10});
    f.simulate(0.5);
    Vec3 at = o.transform().position();
    // Without friction, 10 m/s for 0.5 s would cover 5 m. The bound of 3 leaves room for the
    // ground's drag and still proves the car was moving when it is switched over.
    EXPECT_GT(at.z, 3.0f);
    rb.setKinematic(true);
    // Switching to kinematic drops the velocity immediately, before any step runs.
    EXPECT_EQ(rb.velocity(), Vec3(0));
    f.simulate(1);
    // Compared exactly, because neither gravity nor contacts may move a kinematic body even
    // slightly.
    EXPECT_EQ(o.transform().position(), at);
    // Dynamic again: it stays put on the ground, it was not left with its old speed.
    rb.setKinematic(false);
    // Half a second is long enough for a leftover speed to carry the car far past the 0.01
    // tolerance.
    f.simulate(0.5);
    EXPECT_NEAR(o.transform().position().z, at.z, 0.01f);
}

TEST(Physics, TriggerEntryOncePerEntryOnBothSides) {
    PhysicsFixture f;
    GameObject& zone = f.trigger("finish", {0, 0, 5}, {2, 2, 2});
    zone.setTag("finish");
    auto& zoneRec = f.record(zone);
    GameObject& car = f.engine().create("car");
    car.setTag("Player");
    car.addComponent<BoxCollider>(Vec3(1, 1, 1));
    auto& rb = car.addComponent<Rigidbody>(1.0f);
    // Kinematic, so gravity does not pull the car out of the zone while it is meant to stay
    // inside.
    rb.setKinematic(true);
    auto& carRec = f.record(car);

    // Moves the car by writing its transform, then runs the given number of 0.02 s steps so that
    // physics notices the new place.
    auto placeAt = [&](float z, int steps) {
        car.transform().setPosition({0, 0, z});
        f.steps(steps);
    };
    // The zone spans z 4 to 6 and the car reaches only to z 0.5, so this placement is clear of it.
    placeAt(0, 5);
    EXPECT_TRUE(zoneRec.triggers.empty());
    placeAt(5, 10);  // in and staying in: once
    ASSERT_EQ(zoneRec.triggers.size(), 1u);
    EXPECT_EQ(zoneRec.triggers[0].other, "car");
    ASSERT_EQ(carRec.triggers.size(), 1u);
    EXPECT_EQ(carRec.triggers[0].otherTag, "finish");
    EXPECT_TRUE(carRec.contacts.empty());  // a trigger is no contact
    // Ten steps are 0.2 s outside, twice the grace, so the next placement counts as a new entry.
    placeAt(0, 10);                        // out for longer than the 0.1 s grace
    placeAt(5, 5);                         // in again
    EXPECT_EQ(zoneRec.triggers.size(), 2u);
    EXPECT_EQ(carRec.triggers.size(), 2u);
}

TEST(Physics, TriggersDoNotPush) {
    PhysicsFixture f;
    f.ground();
    // The zone fills y 0 to 2. The box starts with its underside at 2.5, falls in and comes to
    // rest still inside, which makes exactly one entry.
    f.trigger("zone", {0, 1, 0}, {4, 2, 4});
    GameObject& box = f.dynamicBox("box", {0, 3, 0}, {1, 1, 1});
    auto& rec = f.record(box);
    f.simulate(2);
    EXPECT_NEAR(box.transform().position().y, 0.5f, 0.03f);  // fell through it to the ground
    EXPECT_EQ(rec.triggers.size(), 1u);
    // The ground is the one contact; a zone that also reported a contact would make it two.
    EXPECT_EQ(rec.contacts.size(), 1u);
}

TEST(Physics, ChildColliderContactReachesTheBodyObject) {
    PhysicsFixture f;
    GameObject& wall = f.staticBox("wall", {0, 1, 5}, {10, 2, 1});
    wall.setTag("obstacles");
    auto& wallRec = f.record(wall);
    GameObject& car = f.engine().create("car");
    car.setTag("Player");
    car.transform().setPosition({0, 1, 0});
    auto& rb = car.addComponent<Rigidbody>(100.0f);
    rb.setUseGravity(false);
    // The bumper has a collider but no rigid body of its own, so it belongs to the car's body. A
    // hit on it is delivered to both the bumper and the car.
    GameObject& bumper = f.engine().create("bumper", &car);
    bumper.transform().setLocalPosition({0, 0, 1});
    bumper.addComponent<BoxCollider>(Vec3(1, 0.5f, 0.5f));
    auto& carRec = f.record(car);
    auto& bumperRec = f.record(bumper);
    f.steps(1);
    // The bumper's front is 1 + 0.25 = 1.25 ahead of the car's origin and the wall's face is at z
    // 4.5. The 3.25 m between them takes 0.65 s at 5 m/s, well within the 1.5 s simulated.
    rb.setVelocity({0, 0, 5});
    f.simulate(1.5);
    ASSERT_EQ(carRec.contacts.size(), 1u);
    EXPECT_EQ(carRec.contacts[0].otherTag, "obstacles");
    ASSERT_EQ(bumperRec.contacts.size(), 1u);
    ASSERT_EQ(wallRec.contacts.size(), 1u);
    // From the wall's side the two names differ: the collider hit is the bumper's, while the body
    // behind it is the car's.
    EXPECT_EQ(wallRec.contacts[0].other, "bumper");
    EXPECT_EQ(wallRec.contacts[0].bodyObject, "car");
    // The bumper stopped the car short of the wall (bumper front at the wall's face, z 3.25)
    // with at most a slight rebound.
    EXPECT_GT(car.transform().position().z, 3.0f);
    EXPECT_LT(car.transform().position().z, 3.3f);
    EXPECT_LT(std::abs(rb.velocity().z), 0.25f);
}

TEST(Physics, SustainedScrapeAlongAWallIsOneContact) {
    PhysicsFixture f;
    f.ground();
    // The wall's near face is at x 1 and the box's side starts at x 0.5, so the push must first
    // close a gap of 0.5. The wall runs from z -5 to 25, so the box does not slide off its end.
    GameObject& wall = f.staticBox("wall", {1.5f, 1, 10}, {1, 2, 30});
    wall.setTag("obstacles");
    GameObject& box = f.dynamicBox("box", {0, 0.5f, 0}, {1, 1, 1}, 10);
    auto& rb = *box.getComponent<Rigidbody>();
    // Keeps friction from turning the box, which would change how it meets the wall during the
    // slide.
    rb.setFreezeRotation(true);
    auto& rec = f.record(box);
    f.steps(5);
    for (int i = 0; i < 150; ++i) {  // three seconds pressed into the wall while sliding along
        rb.addForce({60, 0, 0});
        Vec3 v = rb.velocity();
        // Only z is overwritten, so friction cannot end the slide. x and y keep what the solver
        // made of the wall and the ground.
        rb.setVelocity({v.x, v.y, 4});
        f.steps(1);
    }
    // 4 m/s for three seconds is about 12 m, so passing 10 shows that the box really slid along
    // the wall.
    EXPECT_GT(box.transform().position().z, 10.0f);
    int wallHits = 0;
    // The recorder also hears the ground, so the wall's contacts are counted by name.
    for (auto& h : rec.contacts) wallHits += h.other == "wall";
    EXPECT_EQ(wallHits, 1);
}

TEST(Physics, LinecastReportsTheFirstHit) {
    PhysicsFixture f;
    f.ground();
    f.staticBox("near", {0, 1, 4}, {2, 2, 1});  // face at z 3.5
    f.staticBox("far", {0, 1, 10}, {2, 2, 1});  // face at z 9.5
    f.trigger("zone", {0, 1, 2}, {2, 2, 1});    // ignored by default
    GameObject& car = f.dynamicBox("car", {10, 1, 0}, {2, 1.5f, 4});
    car.getComponent<Rigidbody>()->setUseGravity(false);
    GameObject& ball = f.engine().create("ball");
    ball.transform().setPosition({0, 1, 0});
    ball.addComponent<SphereCollider>(0.5f);
    struct Case {
        Vec3 from, to;
        bool hits;
        const char* name;
        // Distance from the start point to the surface hit. The car's box spans z -2 to 2, so a
        // cast from z -10 meets it after 8 m; the ball's top is at y 1.5, which is 3.5 m below a
        // start at y 5.
        float distance;
    } cases[] = {
        {{0, 1, 0}, {0, 1, 20}, true, "near", 3.5f},    // starts inside the ball: passes it
        {{0, 1, 20}, {0, 1, 0}, true, "far", 9.5f},     // from the other side
        {{0, 1, 6}, {0, 1, 8}, false, "", 0},           // between the boxes
        {{5, 1, 4}, {-5, 1, 4}, true, "near", 4.0f},    // across the near box
        {{0, 5, 0}, {0, -5, 0}, true, "ball", 3.5f},    // down onto the ball's top
        {{3, 5, 0}, {3, -5, 0}, true, "ground", 5.0f},  // down onto the ground
        {{10, 1, 0}, {10, 1, 20}, false, "", 0},        // out of a body's box: nothing beyond
        {{10, 1, -10}, {10, 1, 0}, true, "car", 8.0f},  // into it from outside
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool got = f.physics.linecast(c.from, c.to, &hit);
        EXPECT_EQ(got, c.hits) << c.name;
        // A miss leaves no object whose name could be read below, and a wrong answer has already
        // been reported above.
        if (!got || !c.hits) continue;
        EXPECT_EQ(hit.gameObject->name(), c.name);
        EXPECT_NEAR(hit.distance, c.distance, 0.01f) << c.name;
    }
    RaycastHit hit;
    RayQuery withTriggers;
    withTriggers.hitTriggers = true;
    // Allowing triggers does not change the order: the ball's surface at z -0.5 still comes before
    // the zone's face at z 1.5.
    ASSERT_TRUE(f.physics.linecast({0, 1, -5}, {0, 1, 20}, &hit, withTriggers));
    EXPECT_EQ(hit.gameObject->name(), "ball");
    RayQuery past;
    past.ignore = &ball;
    past.hitTriggers = true;
    // With the ball ignored, the zone's face at z 2 - 0.5 = 1.5 comes first, 6.5 m from the start
    // at z -5.
    ASSERT_TRUE(f.physics.linecast({0, 1, -5}, {0, 1, 20}, &hit, past));
    EXPECT_EQ(hit.gameObject->name(), "zone");
    EXPECT_NEAR(hit.distance, 6.5f, 0.01f);
    RayQuery layer;
    // A mask with only bit 3 set. No object here is given a layer, so the cast passes through
    // everything. The null hit pointer shows that the result record is optional.
    layer.layerMask = 1u << 3;
    EXPECT_FALSE(f.physics.linecast({0, 1, -5}, {0, 1, 20}, nullptr, layer));
}

TEST(Physics, MovedStaticColliderFollowsItsObject) {
    PhysicsFixture f;
    GameObject& gate = f.staticBox("gate", {0, 1, 5}, {4, 2, 0.5f});
    f.steps(1);
    EXPECT_TRUE(f.physics.linecast({0, 1, 0}, {0, 1, 10}));
    gate.transform().setPosition({0, 4, 5});  // the gate lifts
    // No step runs between the move and this cast, so the query itself must pick up the new
    // placement. The gate now spans y 3 to 5 and the line at y 1 passes beneath it.
    EXPECT_FALSE(f.physics.linecast({0, 1, 0}, {0, 1, 10}));
}

TEST(Physics, BoxCentreChangesAtRunTimeWithoutNewEvents) {
    PhysicsFixture f;
    f.ground();
    // The zone reaches from y -1 to 3 and is 6 m wide, so the car stays inside it through both
    // changes of centre and no second entry is due.
    GameObject& zone = f.trigger("zone", {0, 1, 0}, {6, 4, 6});
    auto& zoneRec = f.record(zone);
    GameObject& car = f.engine().create("car");
    car.transform().setPosition({0, 0.5f, 0});
    auto& box = car.addComponent<BoxCollider>(Vec3(1, 1, 2));
    car.addComponent<Rigidbody>(100.0f);
    auto& rec = f.record(car);
    f.simulate(1);
    EXPECT_NEAR(car.transform().position().y, 0.5f, 0.03f);
    // Rebuilding the body's shape in place is no new touch of what it already touches.
    box.setCenter({0.3f, 0, 0});
    f.simulate(1);
    EXPECT_EQ(rec.contacts.size(), 1u);
    EXPECT_EQ(zoneRec.triggers.size(), 1u);
    box.setCenter({0.3f, 0.6f, 0});  // the box rises 0.6 within the car: the car sinks by as much
    f.simulate(1);
    // The box's underside is now 0.6 - 0.5 = 0.1 above the car's origin, so the origin comes to
    // rest at y -0.1.
    EXPECT_NEAR(car.transform().position().y, -0.1f, 0.03f);
    EXPECT_EQ(zoneRec.triggers.size(), 1u);
}

TEST(Physics, PlacingABodyByHandOrByMoveTeleportsItKeepingItsSpeed) {
    PhysicsFixture f;
    GameObject& o = f.dynamicBox("puck", {0, 5, 0}, {1, 1, 1});
    auto& rb = *o.getComponent<Rigidbody>();
    rb.setUseGravity(false);
    f.steps(1);
    rb.setVelocity({2, 0, 0});
    o.transform().setPosition({10, 5, 0});  // by hand
    f.steps(1);
    // The step starts from the place written by hand and adds one step of the kept speed: 10 + 2 *
    // 0.02 = 10.04.
    EXPECT_NEAR(o.transform().position().x, 10.04f, 1e-4f);
    EXPECT_NEAR(rb.velocity().x, 2.0f, 1e-5f);
    rb.movePosition({-10, 5, 0});
    rb.moveRotation(math::euler(0, 90, 0));
    EXPECT_NEAR(rb.position().x, 10.04f, 1e-4f);  // takes effect at the next step
    f.steps(1);
    // The same sum from the new place: -10 + 0.04. The speed is in world axes, so the quarter turn
    // does not redirect it.
    EXPECT_NEAR(o.transform().position().x, -9.96f, 1e-4f);
    EXPECT_NEAR(o.transform().eulerAngles().y, 90.0f, 0.01f);
}

TEST(Physics, KinematicMoveSweepsAndPushes) {
    PhysicsFixture f;
    f.ground();
    GameObject& pusher = f.dynamicBox("pusher", {0, 0.5f, 0}, {1, 1, 1}, 1);
    auto& prb = *pusher.getComponent<Rigidbody>();
    prb.setKinematic(true);
    GameObject& crate = f.dynamicBox("crate", {0, 0.5f, 2}, {1, 1, 1}, 1);
    f.steps(2);
    for (int i = 0; i < 50; ++i) {
        // Each target is 0.06 m beyond the body's current place, so 50 steps add up to 3 m. The
        // crate, whose near face is 1 m ahead, is met on the way.
        prb.movePosition(prb.position() + Vec3(0, 0, 3 * 0.02f));
        f.steps(1);
    }
    EXPECT_NEAR(pusher.transform().position().z, 3.0f, 1e-4f);
    // The pusher's front ends at z 3.5 and the crate's half depth is 0.5, so its centre should be
    // near 4. The bound allows a slight overlap.
    EXPECT_GT(crate.transform().position().z, 3.9f);
}

// Drops a pile of boxes on a tilted board and returns every final placement's bits.
std::vector<float> pileRun() {
    PhysicsFixture f;
    f.ground();
    GameObject& board = f.staticBox("board", {0, 0.5f, 0}, {6, 0.2f, 6});
    // The tilt about two axes makes the boxes slide and tumble, so that many contacts have to be
    // solved in the same order for two runs to agree.
    board.transform().setEulerAngles({10, 0, 5});
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 12; ++i) {
        float fi = static_cast<float>(i);
        // The x offset repeats every 3 boxes and the z offset every 4, so no two of the 12 share
        // both. Heights run from 0.4 to 0.95 and masses from 1 to 12.
        boxes.push_back(&f.dynamicBox("b", {0.3f * (i % 3), 2 + fi * 0.7f, 0.2f * (i % 4)},
                                      {0.6f, 0.4f + 0.05f * fi, 0.8f}, 1 + fi));
        // Boxes 0, 4 and 8 get a second collider, which brings bodies made of several shapes into
        // the comparison.
        if (i % 4 == 0) boxes.back()->addComponent<SphereCollider>(0.4f, Vec3(0, 0.3f, 0));
    }
    f.simulate(4);
    std::vector<float> out;
    for (GameObject* b : boxes) {
        Vec3 p = b->transform().position();
        Quat q = b->transform().rotation();
        // Seven floats for each box, three for position and four for rotation, so 84 in all.
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
}

TEST(Physics, SameInputsGiveBitIdenticalPlacements) {
    std::vector<float> a = pileRun();
    std::vector<float> b = pileRun();
    // Must hold before the comparison, which reads a.size() floats from both buffers.
    ASSERT_EQ(a.size(), b.size());
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as different.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

// Removes its own object on its first contact, as a pedestrian does when the car hits it.
class SelfDestruct : public Component {
  public:
    // The destroy call comes from inside contact delivery, while the other side may not have been
    // told yet.
    void onCollisionEnter(const Collision&) override { engine().destroy(gameObject()); }
};

TEST(Physics, BothSidesHearAContactEvenWhenOneRemovesItself) {
    // The walker is created before the car in one pass and after it in the other, so the result
    // may not depend on which of the two came first.
    for (bool destroyerFirst : {true, false}) {
        PhysicsFixture f;
        f.ground();
        GameObject* walker = nullptr;
        if (destroyerFirst) walker = &f.staticBox("walker", {0, 0.5f, 3}, {0.5f, 1, 0.5f});
        GameObject& car = f.dynamicBox("car", {0, 0.5f, 0}, {1, 1, 2}, 500);
        if (!destroyerFirst) walker = &f.staticBox("walker", {0, 0.5f, 3}, {0.5f, 1, 0.5f});
        walker->addComponent<SelfDestruct>();
        auto& rec = f.record(car);
        f.steps(2);
        car.getComponent<Rigidbody>()->setVelocity({0, 0, 4});
        f.simulate(1);
        int hits = 0;
        for (auto& h : rec.contacts) hits += h.other == "walker";
        EXPECT_EQ(hits, 1) << destroyerFirst;
        EXPECT_EQ(f.engine().find("walker"), nullptr);
    }
}

TEST(Physics, DestroyedAndDeactivatedCollidersLeaveTheWorld) {
    PhysicsFixture f;
    GameObject& a = f.staticBox("a", {0, 0, 5}, {1, 1, 1});
    GameObject& b = f.dynamicBox("b", {0, 0, 8}, {1, 1, 1});
    f.steps(1);
    EXPECT_TRUE(f.physics.linecast({0, 0, 0}, {0, 0, 10}));
    a.setActive(false);
    RaycastHit hit;
    ASSERT_TRUE(f.physics.linecast({0, 0, 0}, {0, 0, 20}, &hit));
    EXPECT_EQ(hit.gameObject, &b);
    f.engine().destroy(b);
    // The destroyed object gets one step to leave the world, whereas the changes of active state
    // are queried straight away.
    f.steps(1);
    EXPECT_FALSE(f.physics.linecast({0, 0, 0}, {0, 0, 20}));
    a.setActive(true);
    EXPECT_TRUE(f.physics.linecast({0, 0, 0}, {0, 0, 20}));
    // Only a's collider is left: it came back when its object was reactivated, and b's went with
    // its object.
    EXPECT_EQ(f.physics.colliderCount(), 1);
}

TEST(Physics, TouchingBodiesSleepAndWakeTogetherAmongManyStaticColliders) {
    // The step keeps its island bookkeeping to the bodies: static colliders standing between
    // them in the world, and one leaving (which reorders the world), must not mix them up.
    PhysicsFixture f;
    f.ground();
    std::vector<GameObject*> walls;
    // The walls stand at z 20, from x -20 to -5, out of reach of the three bodies, so they take up
    // places in the world without touching anything.
    for (int i = 0; i < 6; ++i)
        walls.push_back(&f.staticBox("wall", {-20.0f + 3 * i, 0.5f, 20}, {1, 1, 1}));
    GameObject& bottom = f.dynamicBox("bottom", {0, 0.5f, 0}, {1, 1, 1});
    f.staticBox("post", {20, 0.5f, 20}, {1, 1, 1});
    GameObject& top = f.dynamicBox("top", {0, 1.5f, 0}, {1, 1, 1});
    GameObject& alone = f.dynamicBox("alone", {10, 0.5f, 0}, {1, 1, 1});
    f.steps(1);
    f.engine().destroy(*walls[1]);
    f.simulate(5);
    auto* rbBottom = bottom.getComponent<Rigidbody>();
    auto* rbTop = top.getComponent<Rigidbody>();
    auto* rbAlone = alone.getComponent<Rigidbody>();
    // Asserted, because the wake-up checks below mean nothing unless all three bodies are asleep
    // first.
    ASSERT_TRUE(rbBottom->isSleeping() && rbTop->isSleeping() && rbAlone->isSleeping());
    EXPECT_NEAR(top.transform().position().y, 1.5f, 0.03f);

    rbAlone->wakeUp();  // an island of its own: the stack sleeps on
    f.steps(1);
    EXPECT_FALSE(rbAlone->isSleeping());
    EXPECT_TRUE(rbBottom->isSleeping() && rbTop->isSleeping());

    rbBottom->wakeUp();  // the box it carries wakes with it
    f.steps(1);
    EXPECT_FALSE(rbTop->isSleeping());
}

TEST(Physics, SmoothingPlacesABodyAheadBetweenStepsWithoutChangingIt) {
    // Frames of 1/60 s against steps of 1/50 s: the object moves every frame, evenly.
    auto run = [](bool smooth, std::vector<float>& xs) {
        // Builds its own world because the fixture's frame is as long as a step. Here 60 frames
        // cover one second, which holds only 50 steps, so about ten frames run none.
        TestWorld world(1.0 / 60.0);
        PhysicsWorld physics(world.engine);
        GameObject& o = world.engine.create("puck");
        o.addComponent<BoxCollider>();
        auto& rb = o.addComponent<Rigidbody>(1.0f);
        rb.setUseGravity(false);
        rb.setSmoothing(smooth);
        world.step(1);
        rb.setVelocity({6, 0, 0});
        for (int i = 0; i < 60; ++i) {
            world.step(1);
            xs.push_back(o.transform().position().x);
        }
        // Returns the body's own position, not the transform's, which smoothing may have placed
        // ahead of it.
        return rb.position().x;
    };
    std::vector<float> plain, smooth;
    float truePlain = run(false, plain), trueSmooth = run(true, smooth);
    EXPECT_EQ(truePlain, trueSmooth);  // the simulation itself is the same
    int stillPlain = 0;
    // Exact equality is intended: in a frame without a step nothing moves the object, so its x
    // repeats bit for bit.
    for (std::size_t i = 1; i < plain.size(); ++i) stillPlain += plain[i] == plain[i - 1];
    EXPECT_GT(stillPlain, 5);  // without smoothing, one frame in six shows no motion
    for (std::size_t i = 1; i < smooth.size(); ++i)
        EXPECT_NEAR(smooth[i] - smooth[i - 1], 0.1f, 0.002f) << i;  // 6 m/s at 60 frames/s
}

TEST(Physics, APlacementThatIsNotANumberIsRefused) {
    PhysicsFixture f;
    f.ground();
    GameObject& a = f.dynamicBox("a", {0, 0.5f, 0}, {1, 1, 1});
    GameObject& b = f.dynamicBox("b", {3, 0.5f, 0}, {1, 1, 1});
    GameObject& wall = f.staticBox("wall", {-3, 1, 0}, {1, 2, 1});
    f.simulate(0.5);
    a.transform().setPosition({NAN, 0, 0});
    wall.transform().setPosition({0, NAN, 0});
    f.simulate(0.5);
    EXPECT_NEAR(a.transform().position().y, 0.5f, 0.02f);
    // The neighbour is checked too, since one NaN reaching the solver could spread to other
    // bodies.
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.02f);
    RaycastHit hit;
    ASSERT_TRUE(f.physics.linecast({-6, 1, 0}, {6, 1, 0}, &hit));
    EXPECT_EQ(hit.gameObject, &wall);  // still where it stood
    // Two placements were refused, one of a body and one of a static collider, yet only one
    // warning is logged.
    EXPECT_EQ(f.world.log.countLevel(log::Level::Warning), 1);
}

TEST(Physics, ComponentsOutliveTheWorldSafely) {
    // Held by pointers so that the physics world can be ended before the engine and its objects.
    auto world = std::make_unique<TestWorld>(1.0 / 50.0);
    auto physics = std::make_unique<PhysicsWorld>(world->engine);
    GameObject& o = world->engine.create("o");
    o.addComponent<BoxCollider>();
    o.addComponent<Rigidbody>();
    world->step(3);
    physics.reset();  // the world goes first; the objects go later without touching it
    world->step(3);
    world->engine.destroy(o);
    world->step(1);
    // There is no value to compare: the test passes by stepping and destroying the object without
    // a crash once physics is gone.
    SUCCEED();
}

}  // namespace
}  // namespace ts::test

/*
 * Drives simulated vehicles over flat ground, ramps and obstacles and checks how they move, steer,
 * sound and take input. DriveFixture adds the ground and a vehicle settled on its suspension;
 * tests set a pedal and wheel input, run the physics in 0.02 s steps and compare position, speed,
 * gear or sound with the vehicle's specs. The parameterised tests cover the whole catalogue, the
 * rest pick one vehicle for a single behaviour. DrivingSettings is shared by the process, so the
 * fixture resets it at both ends, and a test changes it after building the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../physics/physics_fixture.h"
#include "content/vehicles.h"
#include "platform/audio/audio.h"
#include "platform/driving/driving.h"
#include "platform/driving/engine_sound.h"
#include "platform/input/input.h"

namespace ts::test {
namespace {

struct DriveFixture : PhysicsFixture {
    DriveFixture() {
        DrivingSettings::instance().reset();
        ground(600);
    }
    ~DriveFixture() { DrivingSettings::instance().reset(); }

    VehicleController& vehicle(int index, const Vec3& at = {0, 0, 0}) {
        GameObject& o = engine().create("car");
        o.setTag("Player");
        o.transform().setPosition(at);
        VehicleController* v = VehicleController::create(o, vehicleSpecs(index));
        EXPECT_NE(v, nullptr);
        // One step brings the new vehicle into the simulation, then a second lets the springs come
        // to rest. Tests can then take its position as a standing start.
        steps(1);
        simulate(1);  // settle on the suspension
        return *v;
    }
    void drive(VehicleController& v, const VehicleInput& in, double seconds) {
        // The input stays set after this returns, so later plain simulate() calls go on with the
        // same pedals and wheel.
        v.setInput(in);
        simulate(seconds);
    }
    // Gas until the speed is reached, then coast on the gentle brake.
    void cruise(VehicleController& v, float kmh, float steer, double seconds,
                const std::function<void()>& each = {}, float gas = 0.6f) {
        // Whole steps of 0.02 s: 3 seconds are 150 of them.
        int n = static_cast<int>(seconds / 0.02);
        for (int i = 0; i < n; ++i) {
            VehicleInput in;
            in.steer = steer;
            // The gas is switched on below the wanted speed and off above it, which keeps the
            // speed close to it. The absolute value makes this hold in reverse as well.
            in.throttle = std::abs(v.speedKmh()) < kmh ? gas : 0.0f;
            v.setInput(in);
            steps(1);
            // Called after the step, so the callback sees the positions that step produced.
            if (each) each();
        }
    }
    static Vec3 pos(VehicleController& v) { return v.transform().position(); }
    static float heading(VehicleController& v) {
        Vec3 f = v.transform().forward();
        return std::atan2(f.x, f.z) * math::kRad2Deg;  // 0 along +Z, positive toward +X
    }
};

class EachVehicle : public ::testing::TestWithParam<int> {};
// Range leaves out its end, so the parameter runs over the valid catalogue indices from 0 to
// kVehicleCount - 1.
INSTANTIATE_TEST_SUITE_P(Catalog, EachVehicle, ::testing::Range(0, kVehicleCount));

TEST_P(EachVehicle, StandsStillAtItsRestHeight) {
    DriveFixture f;
    VehicleController& v = f.vehicle(GetParam());
    Vec3 a = DriveFixture::pos(v);
    EXPECT_NEAR(a.y, v.restHeight(), 0.04f);
    // The vehicle had settled before the first position was taken, so movement in these 5 seconds
    // is creep and not the springs.
    f.simulate(5);
    Vec3 b = DriveFixture::pos(v);
    EXPECT_LT(glm::length(b - a), 0.01f) << "creeps on flat ground";
    EXPECT_GT(v.transform().up().y, 0.999f);
    EXPECT_TRUE(v.grounded());
}

TEST_P(EachVehicle, DrivesForwardUpToItsTopSpeed) {
    DriveFixture f;
    VehicleController& v = f.vehicle(GetParam());
    VehicleInput gas;
    gas.throttle = 1;
    f.drive(v, gas, 2);
    EXPECT_GT(DriveFixture::pos(v).z, 2.0f);
    EXPECT_EQ(v.gear(), 'D');
    f.drive(v, gas, 14);
    const float top = v.specs().topSpeedForward;
    // The speed has to come near the rated top after 16 s of full gas in all, yet may overshoot it
    // by no more than 3%.
    EXPECT_GT(v.speedKmh(), top * 0.85f);
    EXPECT_LT(v.speedKmh(), top * 1.03f);
    EXPECT_NEAR(DriveFixture::pos(v).x, 0.0f, 0.5f);  // straight, after some 150 m
    EXPECT_NEAR(DriveFixture::heading(v), 0.0f, 0.5f);
}

TEST_P(EachVehicle, StopsWithinItsLengthFromParkingSpeed) {
    DriveFixture f;
    VehicleController& v = f.vehicle(GetParam());
    VehicleInput gas;
    gas.throttle = 1;
    v.setInput(gas);
    // At most 1000 steps, 20 s, so a vehicle that cannot reach 15 km/h fails the check below
    // instead of hanging the test.
    for (int i = 0; i < 1000 && v.speedKmh() < 15; ++i) f.steps(1);
    ASSERT_GE(v.speedKmh(), 15.0f);
    float from = DriveFixture::pos(v).z;
    VehicleInput brake;
    brake.brake = 1;
    v.setInput(brake);
    // The loop ends just above zero because a brake held at a standstill engages reverse, which
    // would falsify the distance.
    for (int i = 0; i < 250 && v.speedKmh() > 0.5f; ++i) f.steps(1);
    float distance = DriveFixture::pos(v).z - from;
    EXPECT_LT(distance, v.specs().length());
    EXPECT_GT(v.transform().up().y, 0.98f);  // no nose-dive flip
}

// Least-squares circle through points in the ground plane.
float fitRadius(const std::vector<Vec2>& p) {
    // Coordinates are taken from the mean of the points, which makes the linear sums vanish and
    // leaves two equations for the centre (uc, vc). For (1,0), (-1,0), (0,1) and (0,-1) suu and
    // svv are 2, the mixed and cubic sums 0, so the centre is the mean and the radius sqrt(4/4) =
    // 1.
    double sx = 0, sy = 0;
    for (auto& q : p) sx += q.x, sy += q.y;
    double mx = sx / static_cast<double>(p.size()), my = sy / static_cast<double>(p.size());
    double suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
    for (auto& q : p) {
        double u = q.x - mx, w = q.y - my;
        suu += u * u, svv += w * w, suv += u * w;
        suuu += u * u * u, svvv += w * w * w, suvv += u * w * w, svuu += w * u * u;
    }
    double a = 0.5 * (suuu + suvv), b = 0.5 * (svvv + svuu);
    // Zero when the points lie on one line, so the caller has to pass points from a real curve.
    double det = suu * svv - suv * suv;
    double uc = (a * svv - b * suv) / det, vc = (b * suu - a * suv) / det;
    double n = static_cast<double>(p.size());
    return static_cast<float>(std::sqrt(uc * uc + vc * vc + (suu + svv) / n));
}

TEST_P(EachVehicle, TurnsInItsRatedCircleAtFullLock) {
    DriveFixture f;
    VehicleController& v = f.vehicle(GetParam());
    // These 3 seconds bring the vehicle to its speed and full lock first; the run-in is no part of
    // the circle and would spoil the fit.
    f.cruise(v, 5, 1, 3);  // into the circle
    EXPECT_GT(DriveFixture::pos(v).x, 0.5f) << "steering right turns toward +X";
    std::vector<Vec2> outer;
    GameObject* frontLeft = v.wheelObject(0);  // outer wheel of a right turn
    ASSERT_NE(frontLeft, nullptr);
    // At 5 km/h, 8 seconds cover about 11 m, which may be less than a full circle. That is why the
    // radius is fitted to the path and not taken from its width.
    f.cruise(v, 5, 1, 8, [&] {
        Vec3 p = frontLeft->transform().position();
        outer.push_back({p.x, p.z});
    });
    float measured = fitRadius(outer);
    float rated = v.specs().ratedTurningRadius;
    RecordProperty("turning_radius", std::to_string(measured));
    EXPECT_NEAR(measured, rated, rated * 0.05f) << v.specs().name;
}

TEST_P(EachVehicle, NeverRollsOverAtFullLockAndTopSpeed) {
    DriveFixture f;
    VehicleController& v = f.vehicle(GetParam());
    VehicleInput gas;
    gas.throttle = 1;
    f.drive(v, gas, 8);
    float lowest = 1;
    gas.steer = 1;
    v.setInput(gas);
    for (int i = 0; i < 300; ++i) {
        f.steps(1);
        // The worst moment of the 6 seconds counts, not the end. An up.y of 0.9 is a lean of about
        // 26°.
        lowest = std::min(lowest, v.transform().up().y);
    }
    EXPECT_GT(lowest, 0.9f) << v.specs().name;
    EXPECT_TRUE(v.grounded());
}

TEST_P(EachVehicle, ClimbsARampAndHoldsStillOnIt) {
    DriveFixture f;
    // An 8° garage ramp starting 2 m ahead of the front wheels, then a flat upper deck.
    const float slope = 8.0f;
    const float len = 30.0f;
    // 30 m at 8° rise by about 4.2 m, which is the upper limit for a vehicle still on the ramp.
    const float rise = len * std::sin(slope * math::kDeg2Rad);
    GameObject& ramp = f.staticBox("ramp", {0, 0, 0}, {8, 0.2f, len});
    VehicleController& v = f.vehicle(GetParam());
    // Half the wheel base plus a wheel radius reaches the front edge of the front wheels; 2 m of
    // flat ground follow. It depends on the specs, so the ramp is put in place after the vehicle
    // is made.
    const float start = v.specs().wheelBase * 0.5f + v.specs().wheelRadius + 2;
    // The box is placed by its centre. Half its thickness, turned with the slope, is taken off the
    // height so that the top surface starts at ground level.
    ramp.transform().setPosition({0, rise * 0.5f - 0.1f * std::cos(slope * math::kDeg2Rad),
                                  start + len * 0.5f * std::cos(slope * math::kDeg2Rad)});
    ramp.transform().setEulerAngles({-slope, 0, 0});
    // 10 km/h for 6 s is less than 17 m, so the vehicle is still on the 30 m ramp when the pedals
    // are let go.
    f.cruise(v, 10, 0, 6, {}, 1.0f);
    const Vec3 on = DriveFixture::pos(v);
    ASSERT_GT(on.y, v.restHeight() + 1.0f) << v.specs().name << " did not climb";
    ASSERT_LT(on.y, v.restHeight() + rise) << v.specs().name << " left the ramp";
    // Feet off the pedals halfway up: it stops and stays, no rolling back down.
    v.setInput({});
    // Three seconds to come to rest, so that the next four measure rolling back and not the end of
    // braking.
    f.simulate(3);
    const Vec3 held = DriveFixture::pos(v);
    f.simulate(4);
    EXPECT_LT(glm::length(DriveFixture::pos(v) - held), 0.02f) << v.specs().name;
}

TEST(Vehicle, HoldingBrakeAtAStandstillReversesAndGasDrivesAgain) {
    DriveFixture f;
    VehicleController& v = f.vehicle(1);
    VehicleInput brake;
    brake.brake = 1;
    f.drive(v, brake, 4);
    EXPECT_EQ(v.gear(), 'R');
    EXPECT_LT(DriveFixture::pos(v).z, -2.0f);
    // Reverse has a top speed of its own, and speed is negative when backing, so both limits carry
    // a minus sign.
    EXPECT_LT(v.speedKmh(), -v.specs().topSpeedReverse * 0.8f);
    EXPECT_GT(v.speedKmh(), -v.specs().topSpeedReverse * 1.05f);
    VehicleInput gas;
    gas.throttle = 1;  // in reverse the gas pedal brakes
    v.setInput(gas);
    int steps = 0;
    // The loop ends as soon as the vehicle has almost stopped. Going on would let the held gas
    // drive it forward and hide the moment the gear is checked.
    for (; steps < 100 && v.speedKmh() < -0.5f; ++steps) f.steps(1);
    EXPECT_LT(steps, 40);  // braked to a stop within 0.8 s
    // The gear stays in reverse while the gas brakes; it changes to D after the stop, as the next
    // two seconds show.
    EXPECT_EQ(v.gear(), 'R');
    f.drive(v, gas, 2);
    EXPECT_EQ(v.gear(), 'D');
    EXPECT_GT(v.speedKmh(), 5.0f);
}

TEST(Vehicle, ReleasingBothPedalsBrakesGently) {
    DriveFixture f;
    VehicleController& v = f.vehicle(0);
    VehicleInput gas;
    gas.throttle = 1;
    v.setInput(gas);
    for (int i = 0; i < 1000 && v.speedKmh() < 20; ++i) f.steps(1);
    f.drive(v, {}, 0.5);
    EXPECT_GT(v.speedKmh(), 15.0f);  // gently: not a stop
    // Letting go has to bring a full stop in the end, and the last check makes sure the vehicle
    // then stays where it is.
    f.drive(v, {}, 8);
    EXPECT_NEAR(v.speedKmh(), 0.0f, 0.2f);
    Vec3 at = DriveFixture::pos(v);
    f.simulate(3);
    EXPECT_LT(glm::length(DriveFixture::pos(v) - at), 0.01f);
}

TEST(Vehicle, MadeKinematicItStopsAtOnce) {
    DriveFixture f;
    VehicleController& v = f.vehicle(1);
    VehicleInput gas;
    gas.throttle = 1;
    gas.steer = 0.3f;
    f.drive(v, gas, 3);
    ASSERT_GT(v.speedKmh(), 15.0f);
    auto& rb = *v.gameObject().getComponent<Rigidbody>();
    rb.setKinematic(true);
    Vec3 at = DriveFixture::pos(v);
    Quat q = v.transform().rotation();
    f.simulate(2);  // the gas stays down
    // Compared exactly, not within a tolerance: once kinematic, the body may not move at all, even
    // with the gas down and the wheels turned.
    EXPECT_EQ(DriveFixture::pos(v), at);
    EXPECT_EQ(v.transform().rotation(), q);
    EXPECT_EQ(v.speedKmh(), 0.0f);
}

TEST(Vehicle, HandbrakeStopsTheRearWheels) {
    DriveFixture f;
    VehicleController& v = f.vehicle(1);
    VehicleInput gas;
    gas.throttle = 1;
    f.drive(v, gas, 3);
    float fast = v.speedKmh();
    VehicleInput hand;
    // The gas is kept down on purpose, so the loss of speed shows that the handbrake wins over the
    // engine.
    hand.throttle = 1;
    hand.handbrake = true;
    f.drive(v, hand, 2);
    EXPECT_LT(v.speedKmh(), fast * 0.3f);
}

TEST(Vehicle, ObstacleContactReachesThePlayerWithTheTag) {
    DriveFixture f;
    VehicleController& v = f.vehicle(1);
    f.staticBox("cone", {0, 0.5f, 8}, {0.5f, 1, 0.5f}).setTag("obstacles");
    auto& rec = f.record(v.gameObject());
    f.cruise(v, 8, 0, 4);
    // The vehicle keeps pushing against the cone, yet one contact is recorded, so the listener is
    // not called again on later steps.
    ASSERT_EQ(rec.contacts.size(), 1u);
    EXPECT_EQ(rec.contacts[0].otherTag, "obstacles");
}

TEST(Vehicle, WheelsSpinAndSteerVisibly) {
    DriveFixture f;
    VehicleController& v = f.vehicle(1);
    VehicleInput in;
    in.throttle = 0.5f;
    in.steer = -1;
    f.drive(v, in, 1);
    ASSERT_EQ(v.wheelCount(), 4);
    for (int i = 0; i < 4; ++i) {
        GameObject* w = v.wheelObject(i);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parent(), &v.gameObject());
        // Spin turns the wheel about its axle and leaves the axle's direction alone, so a z part
        // there comes from steering. Steering in turn leaves up.y alone, so a drop in it comes
        // from spin.
        Vec3 axle = w->transform().localRotation() * math::kRight;
        Vec3 up = w->transform().localRotation() * math::kUp;
        EXPECT_LT(std::abs(up.y), 0.9999f) << "wheel " << i << " does not spin";
        if (i < 2) {
            EXPECT_GT(std::abs(axle.z), 0.1f) << "front wheel " << i << " does not steer";
        } else {
            EXPECT_LT(std::abs(axle.z), 1e-4f) << "rear wheel " << i << " steers";
        }
    }
    // Ackermann: on a left turn the left (inner) front wheel turns further.
    float left = std::abs((v.wheelObject(0)->transform().localRotation() * math::kRight).z);
    float right = std::abs((v.wheelObject(1)->transform().localRotation() * math::kRight).z);
    EXPECT_GT(left, right);
    EXPECT_LT(v.steerAngle(), 0.0f);
}

TEST(Vehicle, EnginePitchFollowsSpeed) {
    DriveFixture f;
    VehicleController& v = f.vehicle(0);
    AudioSource* a = v.engineAudio();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isPlaying());
    EXPECT_TRUE(a->loop);
    // The pitch at rest after settling is the reference; the engine has to rise well above it and
    // come back to it once the vehicle has rolled to a stop.
    const float idle = a->pitch;
    VehicleInput gas;
    gas.throttle = 1;
    f.drive(v, gas, 3);
    EXPECT_GT(a->pitch, idle + 0.5f);
    EXPECT_GT(a->volume, 0.3f);
    f.drive(v, {}, 10);
    EXPECT_NEAR(a->pitch, idle, 0.01f);
}

TEST(Vehicle, EngineLayersBeeperAndSquealByClass) {
    struct Case {
        int vehicle;
        VehicleSoundClass cls;
        bool beeps;
    };
    // One vehicle for each of the three sound classes; the small one has no beeper, so beeper() is
    // null for it.
    const Case cases[] = {{0, VehicleSoundClass::Small, false},
                          {4, VehicleSoundClass::Van, true},
                          {5, VehicleSoundClass::Bus, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        DriveFixture f;
        VehicleController& v = f.vehicle(c.vehicle);
        EngineSound* s = v.engineAudio()->gameObject().getComponent<EngineSound>();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->soundClass(), c.cls);
        // The engine source itself plays the idle layer; load and rev are sources of their own,
        // blended in by volume.
        EXPECT_EQ(v.engineAudio()->clip, clips::get(engineClipName(c.cls, "idle")));
        ASSERT_NE(s->load(), nullptr);
        ASSERT_NE(s->rev(), nullptr);
        EXPECT_EQ(s->load()->clip, clips::get(engineClipName(c.cls, "load")));
        EXPECT_TRUE(s->load()->isPlaying());
        EXPECT_NEAR(s->load()->volume, 0.0f, 0.01f) << "no load standing still";
        EXPECT_EQ(s->beeper() != nullptr, c.beeps);

        VehicleInput gas;
        gas.throttle = 1;
        f.drive(v, gas, 4);
        EXPECT_GT(s->load()->volume, 0.2f);
        EXPECT_GT(s->rev()->volume, 0.0f);
        EXPECT_FALSE(s->squeal()->isPlaying());

        VehicleInput stop;
        stop.brake = 1;
        v.setInput(stop);
        // Only three steps, so the check falls while the vehicle is still fast; the squeal has to
        // end before it stands still.
        f.steps(3);
        EXPECT_TRUE(s->squeal()->isPlaying()) << "hard braking at " << v.speedKmh() << " km/h";
        f.simulate(8);  // to a standstill, then the held brake engages reverse
        EXPECT_TRUE(v.reversing());
        EXPECT_FALSE(s->squeal()->isPlaying());
        // There is no beeper to ask when the class has none, so the pointer is used only where one
        // is expected.
        if (c.beeps) {
            EXPECT_TRUE(s->beeper()->isPlaying());
        }
        f.drive(v, gas, 8);  // gas: brake, stop, drive again
        EXPECT_FALSE(v.reversing());
        if (c.beeps) {
            EXPECT_FALSE(s->beeper()->isPlaying());
        }
    }
}

TEST(Vehicle, SlidingSidewaysSquealsAndDrivingStraightDoesNot) {
    DriveFixture f;
    VehicleController& v = f.vehicle(0);
    EngineSound* s = v.engineAudio()->gameObject().getComponent<EngineSound>();
    ASSERT_NE(s, nullptr);
    VehicleInput gas;
    gas.throttle = 1;
    f.drive(v, gas, 3);
    EXPECT_LT(s->slip(), 0.5f);
    EXPECT_FALSE(s->squeal()->isPlaying());
    // Shoved across its heading at 8 m/s, with no pedal down.
    v.setInput({});
    auto* body = v.gameObject().getComponent<Rigidbody>();
    // The sideways push is added to the present velocity, so the vehicle keeps its forward speed
    // and just starts to slide.
    body->setVelocity(body->velocity() + v.transform().right() * 8.0f);
    f.steps(4);
    EXPECT_GT(s->slip(), EngineSound::kSlipSquealSpeed);
    EXPECT_TRUE(s->squeal()->isPlaying());
    f.simulate(4);  // the tyres grip again and it dies away
    // A squeal that went on after the slide would be heard at an ordinary drive, so its end is
    // checked as well as its start.
    EXPECT_FALSE(s->squeal()->isPlaying());
}

TEST(Vehicle, AnInactiveVehicleHasItsPartsToDressAndDrivesOnceShown) {
    DriveFixture f;
    GameObject& o = f.engine().create("car");
    o.setActive(false);
    // The parts are made by create() itself and not on activation, so a builder can hang things on
    // the wheels of a hidden vehicle.
    VehicleController* v = VehicleController::create(o, vehicleSpecs(4));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->wheelCount(), 4);
    for (int i = 0; i < 4; ++i) ASSERT_NE(v->wheelObject(i), nullptr);
    f.engine().create("tyre", v->wheelObject(0));  // a builder dresses the wheel
    f.steps(10);
    // Exactly the origin after ten steps: not even gravity acts on it while it is inactive.
    EXPECT_EQ(o.transform().position(), Vec3(0));  // asleep while inactive
    o.setActive(true);
    f.simulate(1);
    EXPECT_NEAR(o.transform().position().y, v->restHeight(), 0.05f);
    // The tyre is still there, so activation keeps the wheels that were dressed and does not build
    // new ones.
    EXPECT_EQ(v->wheelObject(0)->childCount(), 1);
    v->setInput({1, 0, 0, false});
    f.simulate(2);
    EXPECT_GT(o.transform().position().z, 1.0f);
}

TEST(Vehicle, PlacedAtAStartPointItStandsThereReady) {
    DriveFixture f;
    f.staticBox("deck", {20, 2.9f, 20}, {10, 0.2f, 10});  // an upper deck, top at 3
    VehicleController& v = f.vehicle(2);
    v.setInput({0, 1, 0.5f, false});
    // Speed, gear and wheel angle are all away from their rest state now, so placing has something
    // to clear.
    f.simulate(3);  // reversing, wheels turned
    ASSERT_EQ(v.gear(), 'R');
    v.placeAt({20, 3, 20}, math::euler(0, 90, 0));  // a start point on the deck's surface
    // The point given lies on the surface; the rest height is added at once, before a step has
    // run. Without it the wheels would start inside the deck.
    EXPECT_NEAR(v.transform().position().y, 3 + v.restHeight(), 1e-4f);
    EXPECT_EQ(v.gear(), 'D');
    v.clearInput();
    v.setInput({});
    f.simulate(2);
    // Two seconds later it is within 2 cm of the point, so none of the old reversing speed was
    // carried over.
    EXPECT_NEAR(v.transform().position().x, 20, 0.02f);
    EXPECT_NEAR(v.transform().position().y, 3 + v.restHeight(), 0.04f);
    EXPECT_NEAR(DriveFixture::heading(v), 90, 0.1f);
}

TEST(Vehicle, SteeringSensitivityQuickensTheWheel) {
    auto stepsToFullLock = [](float sensitivity) {
        DriveFixture f;
        VehicleController& v = f.vehicle(1);
        // Set after the fixture is built, because its constructor resets the settings.
        DrivingSettings::instance().setSteeringSensitivity(sensitivity);
        v.setInput({0, 0, 1, false});
        int n = 0;
        // The steering used moves toward the request a little per step, so the steps to full lock
        // measure its speed. The limit of 500 ends the loop if it never gets there.
        while (v.lastInput().steer < 1 && n < 500) {
            f.steps(1);
            ++n;
        }
        return n;
    };
    int normal = stepsToFullLock(1), quick = stepsToFullLock(2);
    // Twice the sensitivity should take half the steps, give or take the rounding to whole ones.
    EXPECT_NEAR(quick * 2, normal, 2);
}

TEST(Vehicle, SteeringNarrowsWithSpeed) {
    DriveFixture f;
    VehicleController& v = f.vehicle(1);
    VehicleInput in;
    in.steer = 1;
    f.drive(v, in, 1);
    float still = v.steerAngle();
    EXPECT_NEAR(still, v.specs().maxSteerAngle, 0.1f);
    in.throttle = 1;
    f.drive(v, in, 1);
    // The wheels are straightened to gain speed, because turning at full lock would slow the
    // vehicle. The throttle is still down from before.
    in.steer = 0;
    f.drive(v, in, 6);
    in.steer = 1;
    f.drive(v, in, 0.5);
    EXPECT_LT(v.steerAngle(), still * 0.7f);
}

TEST(Vehicle, DashboardDrivesOnlyWithMobileInput) {
    DriveFixture f;
    VehicleController& v = f.vehicle(0);
    v.clearInput();
    auto& ds = DrivingSettings::instance();
    ds.dashboardInput.throttle = 1;
    f.simulate(1);
    EXPECT_NEAR(v.speedKmh(), 0.0f, 0.3f);  // keyboard input type: the dashboard is not shown
    // Nothing but the input type changes here; the dashboard's request is the same one that was
    // ignored a moment ago.
    ds.setInputType(1);
    f.simulate(1);
    EXPECT_GT(v.speedKmh(), 5.0f);
}

TEST(Vehicle, KeysAndGameControllerDriveInEveryInputType) {
    for (int type : {0, 1, 2}) {
        DriveFixture f;
        Input input(f.engine());
        f.engine().setService<Input>(&input);
        f.engine().addSystem(&input);
        DrivingSettings::instance().setInputType(type);
        VehicleController& v = f.vehicle(1);
        v.clearInput();
        input.injectKey("w", true);
        input.injectKey("d", true);
        f.simulate(1.5);
        EXPECT_GT(v.speedKmh(), 5.0f) << type;
        EXPECT_GT(v.lastInput().steer, 0.99f) << type;
        input.injectKey("w", false);
        input.injectKey("d", false);
        input.injectKey("space", true);  // handbrake
        f.simulate(2);
        EXPECT_TRUE(v.lastInput().handbrake);
        EXPECT_NEAR(v.speedKmh(), 0.0f, 0.5f) << type;
        input.injectKey("space", false);
        // The dead zone is taken out of the raw value, so 0.8 on the trigger arrives between 0.7
        // and 0.8, and -0.6 on the stick between -0.6 and -0.45.
        input.injectPadAxis(PadAxis::TriggerRight, 0.8f);
        input.injectPadAxis(PadAxis::LeftX, -0.6f);
        f.simulate(1.5);
        // Analogue, past the controller's dead zone.
        EXPECT_GT(v.lastInput().throttle, 0.7f) << type;
        EXPECT_LT(v.lastInput().throttle, 0.8f) << type;
        EXPECT_LT(v.lastInput().steer, -0.45f) << type;
        EXPECT_GT(v.lastInput().steer, -0.6f) << type;
        EXPECT_GT(v.speedKmh(), 5.0f) << type;
        // The input object is destroyed before the fixture, so the engine has to drop its objects,
        // the system and the service while the input still exists.
        f.engine().clear();
        f.engine().removeSystem(&input);
        f.engine().setService<Input>(nullptr);
    }
}

TEST(Vehicle, SettingsRefuseUnknownValues) {
    test::TestWorld w;
    auto& ds = DrivingSettings::instance();
    ds.reset();
    ds.setMobileController(2);
    ds.setMobileController(7);
    ds.setInputType(-1);
    // The refused values leave the earlier ones standing: the 7 does not undo the steering wheel,
    // and each refusal logs one warning.
    EXPECT_EQ(ds.mobileController(), MobileController::SteeringWheel);
    EXPECT_EQ(ds.inputType(), InputType::Keyboard);
    EXPECT_EQ(w.log.countLevel(log::Level::Warning), 2);
    ds.setSteeringSensitivity(10);
    // A sensitivity out of range is treated differently: it is not refused but limited, 10
    // becoming 3.
    EXPECT_EQ(ds.steeringSensitivity(), 3.0f);
    ds.reset();
}

std::vector<float> scriptedDrive() {
    DriveFixture f;
    f.staticBox("wall", {3, 1, 12}, {1, 2, 6}).setTag("obstacles");
    VehicleController& v = f.vehicle(2);
    // The legs are in the order throttle, brake, steer, handbrake. They pass through gas, brake,
    // reverse, turning and handbrake, so that a difference in one of these would reach the end
    // position.
    struct Leg {
        VehicleInput in;
        double seconds;
    } legs[] = {{{1, 0, 0.2f, false}, 3},
                {{0, 1, 0, false}, 2},
                {{0, 1, -0.6f, false}, 3},
                {{0.7f, 0, 1, false}, 2},
                {{1, 0, 0, true}, 1}};
    for (auto& l : legs) f.drive(v, l.in, l.seconds);
    Vec3 p = DriveFixture::pos(v);
    Quat q = v.transform().rotation();
    return {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
}

TEST(Vehicle, SameInputsGiveTheSamePlacementBitForBit) {
    std::vector<float> a = scriptedDrive(), b = scriptedDrive();
    // Each drive has its own world, so nothing is carried over. The bytes are compared because ==
    // would let 0 and -0 pass as the same.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

TEST(Vehicle, InvalidSpecsAreRefusedNamingTheField) {
    struct Case {
        const char* field;
        std::function<void(VehicleSpecs&)> spoil;
    } cases[] = {
        {"mass", [](VehicleSpecs& s) { s.mass = 0; }},
        {"mass", [](VehicleSpecs& s) { s.mass = -5; }},
        {"bodySize", [](VehicleSpecs& s) { s.bodySize.y = 0; }},
        {"wheelBase", [](VehicleSpecs& s) { s.wheelBase = -1; }},
        {"wheelRadius", [](VehicleSpecs& s) { s.wheelRadius = 0; }},
        {"wheels", [](VehicleSpecs& s) { s.wheels.clear(); }},
        {"wheels[2].radius", [](VehicleSpecs& s) { s.wheels[2].radius = 0; }},
        {"maxSteerAngle", [](VehicleSpecs& s) { s.maxSteerAngle = 90; }},
        {"engineForce", [](VehicleSpecs& s) { s.engineForce = NAN; }},
    };
    for (const Case& c : cases) {
        test::TestWorld w;
        VehicleSpecs s = vehicleSpecs(0);
        // A valid vehicle is spoiled in one field, so the error can come from nothing else.
        c.spoil(s);
        GameObject& o = w.engine.create("car");
        std::string error;
        EXPECT_EQ(VehicleController::create(o, s, &error), nullptr) << c.field;
        // The spaces on both sides ask for the field as a word of its own, not as part of a longer
        // name.
        EXPECT_NE(error.find(std::string(" ") + c.field + " "), std::string::npos) << error;
        EXPECT_NE(error.find("hatchback"), std::string::npos) << error;
        // The specs are checked before anything is added, so a refused vehicle leaves the object
        // as it was.
        EXPECT_EQ(o.components().size(), 0u);
        EXPECT_EQ(w.log.countLevel(log::Level::Error), 1);
    }
    for (int i = 0; i < kVehicleCount; ++i) EXPECT_EQ(validateSpecs(vehicleSpecs(i)), "") << i;
}

}  // namespace
}  // namespace ts::test

namespace ts::test {
namespace {

// The Driving options: reverse as a gear toggle and the steering scale, with the keyboard.
struct KeyboardDrive : DriveFixture {
    // The input is a member of this struct and dies before the base's engine, so the destructor
    // takes it out of the engine first.
    KeyboardDrive() {
        engine().setService<Input>(&in);
        engine().addSystem(&in);
    }
    ~KeyboardDrive() {
        engine().removeSystem(&in);
        engine().setService<Input>(nullptr);
    }
    void tap(const char* key) {
        // A step runs with the key down and one with it up, so each tap is seen as a press of its
        // own.
        in.injectKey(key, true);
        steps(1);
        in.injectKey(key, false);
        steps(1);
    }
    Input in{engine()};
};

TEST(Vehicle, WithTheGearToggleOnlyTheGearKeyReversesAndTheBrakeOnlyBrakes) {
    KeyboardDrive f;
    DrivingSettings::instance().setReverseToggle(true);
    VehicleController& v = f.vehicle(1);
    // The brake is held at a standstill for 2 seconds, which without the toggle would engage
    // reverse.
    f.in.injectKey("down", true);  // held at a standstill: no reverse now
    f.simulate(2);
    EXPECT_EQ(v.gear(), 'D');
    EXPECT_NEAR(DriveFixture::pos(v).z, 0.0f, 0.2f);
    f.in.injectKey("down", false);
    f.tap("r");
    EXPECT_EQ(v.gear(), 'R');
    f.in.injectKey("up", true);  // the throttle drives the chosen way
    f.simulate(3);
    EXPECT_LT(DriveFixture::pos(v).z, -2.0f);
    EXPECT_LT(v.speedKmh(), -5.0f);
    f.tap("r");  // not at a standstill: no gear change
    EXPECT_EQ(v.gear(), 'R');
    f.in.injectKey("up", false);
    f.in.injectKey("down", true);
    f.simulate(2);
    // The brake stops the vehicle from reverse too, and holding it on does not change the gear.
    EXPECT_GT(v.speedKmh(), -0.5f);  // braked to a stop and still in reverse
    EXPECT_EQ(v.gear(), 'R');
    f.in.injectKey("down", false);
    // The controller's button does the same as the R key, now that the vehicle stands still.
    f.tap("pad y");
    EXPECT_EQ(v.gear(), 'D');
}

TEST(Vehicle, TheSteeringScaleSetsHowFarAFullPressTurns) {
    for (float scale : {0.5f, 1.0f}) {
        KeyboardDrive f;
        // Set after the fixture, which resets the settings, and before the key goes down.
        DrivingSettings::instance().setSteeringScale(scale);
        VehicleController& v = f.vehicle(1);
        f.in.injectKey("right", true);
        f.simulate(2);
        // The scale limits the steering itself, so with 0.5 a fully pressed key ends at 0.5 and
        // the wheels at half their largest angle.
        EXPECT_FLOAT_EQ(v.lastInput().steer, scale);
        EXPECT_NEAR(v.steerAngle(), v.specs().maxSteerAngle * scale, 0.5f);
    }
}

}  // namespace
}  // namespace ts::test

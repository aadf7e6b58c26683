// The parking aids against the first course: the rear sensors read the gap to the wall behind
// at known distances, and the guide lines foretell the path the corners then drive at a fixed
// steering angle, forward and in reverse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gameplay/game_manager.h"
#include "gameplay/parking_aids.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "state/keys.h"
#include "support/built_level.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

class AidsWorld {
  public:
    AidsWorld() : world(1.0 / 50.0), physics(world.engine) {
        log::setStderrEnabled(false);
        gm = startBuiltLevel(world, 0, 0);
        car = gm->cars[0].get();
        ctl = car->getComponent<VehicleController>();
        aids = car->getComponent<ParkingAids>();
    }
    ~AidsWorld() {
        world.engine.clear();
        DrivingSettings::instance().reset();
        log::setStderrEnabled(true);
    }
    TestWorld world;
    PhysicsWorld physics;
    GameManager* gm = nullptr;
    GameObject* car = nullptr;
    VehicleController* ctl = nullptr;
    ParkingAids* aids = nullptr;
};

TEST(ParkingAids, RearSensorsReadTheGapToAWall) {
    AidsWorld w;
    ASSERT_TRUE(w.aids != nullptr && w.aids->sensors);
    const float half = w.ctl->specs().length() * 0.5f;
    const float wallFace = -44.5f;  // course 1's south wall
    for (float gap : {0.4f, 1.0f, 2.0f, 3.5f}) {
        w.ctl->placeAt({0, 0, wallFace + gap + half}, Quat(1, 0, 0, 0));
        w.world.step(3);
        const float want = std::min(gap, ParkingAids::kSensorRange);
        EXPECT_NEAR(w.aids->distance(Corner::RearLeft), want, 0.1f) << gap;
        EXPECT_NEAR(w.aids->distance(Corner::RearRight), want, 0.1f) << gap;
        EXPECT_GT(w.aids->distance(Corner::FrontLeft), 2.4f) << gap;
    }
    EXPECT_EQ(ParkingAids::beepInterval(0.2f), 0.0f);  // steady
    EXPECT_LT(ParkingAids::beepInterval(0.5f), ParkingAids::beepInterval(1.5f));
    EXPECT_LT(ParkingAids::beepInterval(2.2f), 0.0f);  // silent
}

// The beep listens to the end that travels: the nose in drive, the tail in reverse. Nothing is
// drawn here, so only that end's sensors are read each frame: the beep must still hear them.
TEST(ParkingAids, TheBeepListensToTheTravellingEnd) {
    AidsWorld w;
    const GameObject* beepObject = w.car->findChild("sensorBeep");
    ASSERT_NE(beepObject, nullptr);
    const AudioSource* beeper = beepObject->getComponent<AudioSource>();
    const float half = w.ctl->specs().length() * 0.5f;
    const float wallFace = -44.5f;  // course 1's south wall
    struct Case {
        bool reverse;  // the tail to the wall in reverse, else the nose in drive
        float gap;
        bool sounds, steady;
    };
    for (Case c : {Case{false, 1.0f, true, false}, Case{false, 0.2f, true, true},
                   Case{false, 3.5f, false, false}, Case{true, 1.0f, true, false},
                   Case{true, 0.2f, true, true}, Case{true, 3.5f, false, false}}) {
        // At a standstill the opposite pedal changes gear.
        for (int i = 0; i < 100 && w.ctl->reversing() != c.reverse; ++i) {
            w.ctl->setInput(c.reverse ? VehicleInput{.brake = 1} : VehicleInput{.throttle = 1});
            w.world.step();
        }
        ASSERT_EQ(w.ctl->reversing(), c.reverse);
        w.ctl->setInput({});
        bool sounded = false, steady = true;
        // Held in place by hand (placing the vehicle puts it back in drive).
        Vec3 at = w.car->transform().position();
        at.z = wallFace + c.gap + half;
        for (int i = 0; i < 60; ++i) {
            w.car->transform().setPositionAndRotation(at,
                                                      math::euler(0, c.reverse ? 0.0f : 180.0f, 0));
            if (auto* rb = w.car->getComponent<Rigidbody>()) {
                rb->setVelocity({0, 0, 0});
                rb->setAngularVelocity({0, 0, 0});
            }
            w.world.step();
            if (i < 5) continue;  // the last place's sound dies away
            sounded = sounded || beeper->isPlaying();
            steady = steady && beeper->isPlaying() && beeper->loop;
        }
        EXPECT_EQ(sounded, c.sounds) << (c.reverse ? "reverse " : "drive ") << c.gap;
        EXPECT_EQ(steady, c.steady) << (c.reverse ? "reverse " : "drive ") << c.gap;
    }
}

// The predicted corner path against the corner's real one at the same fixed steering, over
// five metres: every predicted point within 5 % of that (0.25 m) of the path driven.
void guidesMatch(bool reverse) {
    AidsWorld w;
    ASSERT_NE(w.aids, nullptr);
    w.ctl->placeAt({0, 0, -20}, Quat(1, 0, 0, 0));
    if (reverse) {
        w.ctl->setInput({.brake = 1});
        for (int i = 0; i < 200 && !w.ctl->reversing(); ++i) w.world.step();
        ASSERT_TRUE(w.ctl->reversing());
    }
    // Steady: wheels at their angle, a walking pace. (The rear axle travels the guide's length;
    // a front corner on the outside of the bend travels farther, so the drive goes on past it.)
    VehicleInput in{.steer = 0.6f};
    (reverse ? in.brake : in.throttle) = 0.25f;
    for (int i = 0; i < 50 * 8 && std::abs(w.ctl->speedKmh()) < 4.0f; ++i) {
        w.ctl->setInput(in);
        w.world.step();
    }
    VehicleInput hold = in;
    for (int i = 0; i < 200; ++i) {  // hold the pace near 4 km/h
        const float kmh = std::abs(w.ctl->speedKmh());
        (reverse ? hold.brake : hold.throttle) = kmh > 4.5f ? 0.0f : 0.25f;
        w.ctl->setInput(hold);
        w.world.step();
        if (i > 40) break;
    }
    const Corner c = reverse ? Corner::RearLeft : Corner::FrontLeft;
    const std::vector<Vec3> predicted = w.aids->guidePath(0);
    ASSERT_EQ(predicted.size(), ParkingAids::kGuideSegments + 1u);
    EXPECT_LT(glm::length(predicted.front() - w.aids->cornerNow(c)), 0.05f);
    std::vector<Vec3> driven{w.aids->cornerNow(c)};
    float travelled = 0;
    for (int i = 0; i < 50 * 20 && travelled < ParkingAids::kGuideLength * 1.6f; ++i) {
        const float kmh = std::abs(w.ctl->speedKmh());
        (reverse ? hold.brake : hold.throttle) = kmh > 4.5f ? 0.0f : 0.25f;
        w.ctl->setInput(hold);
        w.world.step();
        const Vec3 p = w.aids->cornerNow(c);
        travelled += glm::length(p - driven.back());
        driven.push_back(p);
    }
    ASSERT_GT(travelled, ParkingAids::kGuideLength);
    for (const Vec3& p : predicted) {
        float best = 1e9f;
        for (const Vec3& d : driven) best = std::min(best, std::hypot(p.x - d.x, p.z - d.z));
        EXPECT_LT(best, 0.05f * ParkingAids::kGuideLength)
            << (reverse ? "reverse" : "forward") << " at " << p.x << "," << p.z;
    }
}

TEST(ParkingAids, GuideLinesMatchThePathDrivenForward) {
    guidesMatch(false);
}
TEST(ParkingAids, GuideLinesMatchThePathDrivenInReverse) {
    guidesMatch(true);
}

// Parked, the stopped car shows no guide lines and no gauges: the aids are done.
TEST(ParkingAids, TheAidsGoOnceTheLevelIsComplete) {
    AidsWorld w;
    ASSERT_TRUE(w.aids->sensors && w.aids->guides);
    w.world.step(5);
    GameObject* gauges = w.world.engine.findIncludingInactive("parkingGauges");
    ASSERT_NE(gauges, nullptr);
    EXPECT_TRUE(gauges->activeInHierarchy());
    auto guidesDrawn = [&] {
        int n = 0;
        for (GameObject* m : w.car->findChild("guideLines")->children()) n += m->activeSelf();
        return n;
    };
    EXPECT_GT(guidesDrawn(), 0);
    const GameObject* zone = w.world.engine.find("finish");
    ASSERT_NE(zone, nullptr);
    w.ctl->placeAt(zone->transform().position() + Vec3(0, 0.3f, 0), zone->transform().rotation());
    w.world.step(10);
    ASSERT_TRUE(w.gm->parkingImg->activeSelf());
    EXPECT_EQ(guidesDrawn(), 0);
    EXPECT_FALSE(gauges->activeInHierarchy());
}

TEST(ParkingAids, AutoIsOnInTheFirstTenLevels) {
    EXPECT_TRUE(aidOn("auto", 0));
    EXPECT_TRUE(aidOn("auto", 9));
    EXPECT_FALSE(aidOn("auto", 10));
    EXPECT_TRUE(aidOn("on", 25));
    EXPECT_FALSE(aidOn("off", 0));
}

}  // namespace
}  // namespace ts::test

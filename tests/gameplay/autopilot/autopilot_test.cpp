// The autopilot plays every course headless through the real physics: with the hatchback and
// with the coach (and a few courses with the vehicles between), each course must end in the bay
// with no obstacle contact inside 120 s of game time. A course it cannot win is a course to fix,
// not a case to skip.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cameras/smooth_follow.h"
#include "gameplay/autopilot.h"
#include "gameplay/autopilot_planner.h"
#include "gameplay/game_manager.h"
#include "platform/driving/driving.h"
#include "platform/physics/physics.h"
#include "scenes/level_scene.h"
#include "state/keys.h"
#include "support/built_level.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

struct CourseRun {
    int level, vehicle;
};

// Plays `level` with `vehicle` to its end under the autopilot; `place`, when given, moves the
// vehicle there (centre x, z and yaw) before the autopilot takes over.
AutopilotReport play(int level, int vehicle, const Vec3* place = nullptr) {
    BuiltLevelWorld built;
    TestWorld& world = built.world;
    registerBuiltLevel(world);
    world.prefs.setInt(keys::kLevelNo, level - 1);
    world.prefs.setInt(keys::kCurrentVehicle, vehicle);
    world.prefs.setString(keys::kModeName, "city");
    world.prefs.setInt(keys::kPlayerCoins, 1000);
    world.prefs.setInt(keys::kCityCompLevels, 30);
    world.engine.loadSceneNow("buspark");
    world.step();
    if (place != nullptr)
        if (GameObject* car = world.engine.findWithTag("Player")) {
            const Vec3 at = car->transform().position();
            car->transform().setPosition({place->x, at.y, place->z});
            car->transform().setLocalEulerAngles({0, place->y, 0});
            world.step();
        }

    bool ended = false;
    AutopilotReport report;
    EXPECT_TRUE(attachAutopilot(world.engine, [&](const AutopilotReport& rep) {
        ended = true;
        report = rep;
    }));
    for (int i = 0; i < 50 * 125 && !ended; ++i) world.step();
    if (!ended) {
        GameObject* car = world.engine.findWithTag("Player");
        Autopilot* ap = car ? car->getComponent<Autopilot>() : nullptr;
        ADD_FAILURE() << "no end: time " << world.engine.time() << " scale "
                      << world.engine.timeScale() << " autopilot " << (ap != nullptr)
                      << (ap && ap->enabled() ? " enabled" : "");
    }
    std::printf("%s %s\n", formatReport(report).c_str(), report.note.c_str());
    return report;
}

class AutopilotCourse : public ::testing::TestWithParam<CourseRun> {};

TEST_P(AutopilotCourse, ParksWithoutATouch) {
    const CourseRun r = GetParam();
    const AutopilotReport report = play(r.level, r.vehicle);
    EXPECT_EQ(report.outcome, AutopilotOutcome::Complete)
        << formatReport(report) << " " << report.note;
    EXPECT_EQ(report.contacts, 0) << formatReport(report);
    EXPECT_LE(report.seconds, 120.0);
    // Parked square and slow: three stars.
    EXPECT_EQ(report.stars, 3) << formatReport(report);
}

// A driver who has missed a gate's trigger and stands with the nose against the shut gate has
// no route from there (no room for the body and its margin): it backs away and tries again.
TEST(Autopilot, BacksAwayFromTheShutGateItStandsAgainst) {
    const Vec3 againstYardGate{22.2f, 158, 9.6f};  // x, yaw, z: course 12's gate, from the north
    const AutopilotReport report = play(12, 1, &againstYardGate);
    EXPECT_EQ(report.outcome, AutopilotOutcome::Complete)
        << formatReport(report) << " " << report.note;
    EXPECT_EQ(report.contacts, 0) << formatReport(report);
}

std::vector<CourseRun> allRuns() {
    std::vector<CourseRun> out;
    for (int v : {0, 6})
        for (int n = 1; n <= kLevelCount; ++n) out.push_back({n, v});
    // The vehicles between are proven by the planner alone (planner_test.cpp), which can't see
    // how the body meets a lift's platform edge or how closely the driver holds a bend. These
    // two runs can: the sedan's bend into course 12's yard-gate trigger, and the SUV's climb
    // onto course 14's lift (the car most easily stopped by the platform's edge).
    for (CourseRun r : {CourseRun{12, 1}, CourseRun{14, 2}}) out.push_back(r);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Courses, AutopilotCourse, ::testing::ValuesIn(allRuns()),
                         [](const ::testing::TestParamInfo<CourseRun>& i) {
                             return "course" + std::to_string(i.param.level) + "_vehicle" +
                                    std::to_string(i.param.vehicle);
                         });

}  // namespace
}  // namespace ts::test

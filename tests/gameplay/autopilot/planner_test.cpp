// The route planner without physics: a shut gate is passed only after the route has been through
// its trigger (unless the body fits round it), the route keeps its margin from what is solid,
// bad requests say why, and the mid-size vehicles (which the physics runs leave out) find a way
// on every bundled course.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content/course_geometry.h"
#include "content/course_reader.h"
#include "gameplay/autopilot_planner.h"

namespace ts {
namespace {

// An empty lot `size` metres, the start facing north at (x, startZ), the bay at (x, bayZ).
CourseDef openLot(Vec2 size, float x, float startZ, float bayZ) {
    CourseDef c;
    c.groundSize = size;
    c.start.position = {x, 0, startZ};
    c.goal.position = {x, 0, bayZ};
    c.goal.size = {3.2f, 7};
    c.goal.busSize = {5, 15};
    return c;
}

// A 40 x 90 lot, start in the south and bay in the north; across the middle a wall with a gap of
// `gap` metres, and in the gap a gate `span` wide whose trigger lies off to the east, 12 m
// before it: a route that needs the gate open makes a detour there. Start and bay at `x`.
CourseDef gatedLot(float gap, float span, float x = 0) {
    CourseDef c = openLot({40, 90}, x, -35, 30);
    const float len = 20 - gap * 0.5f;
    for (float side : {-1.0f, 1.0f}) {
        ObstacleDef w;
        w.type = ObstacleType::Wall;
        w.position = {side * (gap * 0.5f + len * 0.5f), 0, 5};
        w.size = {len, 1.2f, 0.5f};
        c.obstacles.push_back(w);
    }
    PropDef g;
    g.type = PropType::Gate;
    g.name = "gate";
    g.position = {0, 0, 5};
    g.size = {span, 1.2f, 0.3f};
    g.openTime = 1.5f;
    g.trigger = TriggerDef{{12, 0, -12}, {5, 3, 4}};
    c.props.push_back(g);
    return c;
}

Rect2 triggerOf(const PropDef& p) {
    return {toXZ(p.position) + rotateYaw(toXZ(p.trigger->offset), p.yaw),
            {p.trigger->size.x * 0.5f, p.trigger->size.z * 0.5f},
            p.yaw};
}

TEST(RoutePlanner, PassesAShutGateOnlyThroughItsTrigger) {
    struct Case {
        float gap, span;
        bool opened;      // the gate already open
        bool viaTrigger;  // the route must go through the trigger before the gate's line
        float x = 0;      // of the start and the bay; off the middle, the way hugs the gap's side
    };
    const PlannerVehicle car = plannerVehicle(0);
    for (Case k :
         {Case{14, 14, false, true},
          // Side gaps of 2 m and of 3.2 m: room for half the car's width, not for
          // the car and its margin.
          Case{14, 10, false, true}, Case{14, 6.6f, false, true}, Case{14, 6.6f, false, true, -15},
          // Side gaps of 8 m: round the shut gate, no detour.
          Case{26, 10, false, false}, Case{14, 14, true, false}}) {
        const CourseDef c = gatedLot(k.gap, k.span, k.x);
        PlannerOptions o;
        if (k.opened) o.openGates = {0};
        const RoutePlan plan = planRoute(c, 0, c.start, o);
        ASSERT_TRUE(plan.ok) << "gap " << k.gap << " span " << k.span << ": " << plan.reason;
        const Rect2 trigger = triggerOf(c.props[0]);
        bool visited = false, crossed = false;
        for (const RoutePose& p : plan.poses) {
            const Rect2 body{toXZ(p.position), {car.width * 0.5f, car.length * 0.5f}, p.yaw};
            if (p.position.z > 5 + car.length * 0.5f) crossed = true;
            if (!crossed && rectsOverlap(body, trigger)) visited = true;
            // The margin (0.45 m) holds, within the grid's half-cell rounding.
            for (const ObstacleDef& w : c.obstacles)
                EXPECT_FALSE(rectsOverlap({body.centre, body.half + 0.2f, body.yaw}, footprint(w)))
                    << "gap " << k.gap << ": body at " << p.position.x << ", " << p.position.z;
        }
        EXPECT_TRUE(crossed) << "gap " << k.gap;
        EXPECT_EQ(visited, k.viaTrigger) << "gap " << k.gap << " span " << k.span;
        EXPECT_EQ(plan.poses.front().position.z, c.start.position.z);
    }
}

TEST(RoutePlanner, SaysWhyThereIsNoRoute) {
    struct Case {
        int vehicle;
        float startX;
        const char* reason;
    };
    for (Case k : {Case{99, 0, "no such vehicle"}, Case{-1, 0, "no such vehicle"},
                   // The start inside the wall west of the gap.
                   Case{0, -15, "where it starts"}}) {
        CourseDef c = gatedLot(14, 14);
        c.start.position = {k.startX, 0, k.startX == 0 ? -35.0f : 5.0f};
        const RoutePlan plan = planRouteEasingMargin(c, k.vehicle, c.start);
        EXPECT_FALSE(plan.ok);
        EXPECT_NE(plan.reason.find(k.reason), std::string::npos) << plan.reason;
    }
}

// A wall across the lot a few metres in front of the bay leaves room for a short straight run
// into it, not for the long one the autopilot tries first: that one is given up without a
// search (it would only end at the state limit), and the shorter one parks lined up.
TEST(RoutePlanner, GivesUpALongRunInThatHasNoRoom) {
    CourseDef c = openLot({60, 70}, 0, -25, 25);
    ObstacleDef w;
    w.type = ObstacleType::Wall;
    w.position = {0, 0, 18.75f};
    w.size = {6, 1.2f, 1};
    c.obstacles.push_back(w);

    PlannerOptions longRun;
    longRun.lineUp = true;
    longRun.runInMin = 4;
    longRun.runInMax = 8;
    const RoutePlan none = planRoute(c, 0, c.start, longRun);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.expanded, 0);
    EXPECT_NE(none.reason.find("straight run"), std::string::npos) << none.reason;

    const RoutePlan plan = planRouteEasingMargin(c, 0, c.start);
    ASSERT_TRUE(plan.ok) << plan.reason;
    // It ends on the bay's centre line, square to it.
    for (std::size_t i = plan.poses.size() - 3; i < plan.poses.size(); ++i) {
        EXPECT_NEAR(plan.poses[i].position.x, 0, 1e-3f);
        EXPECT_NEAR(std::abs(std::remainder(plan.poses[i].yaw, 180.0f)), 0, 1e-3f);
    }
}

// The physics runs play every course with the hatchback and the coach; the five vehicles between
// are proven here, without physics, with the margin the autopilot plans with first. Where the
// route passes a gate it has first been well inside the gate's trigger (its body a metre deep
// in it), so that a driver who cuts a bend a little still opens the gate.
class BundledCourseRoute : public ::testing::TestWithParam<int> {};

TEST_P(BundledCourseRoute, MidSizeVehiclesFindAWayThroughEveryGate) {
    const int levelNo = GetParam();
    CourseResult r =
        loadCourse(std::string(TS_SOURCE_DIR) + "/assets/courses/" + courseFileName(levelNo));
    ASSERT_TRUE(r.ok()) << r.error;
    const CourseDef& c = *r.course;
    for (int vehicle = 1; vehicle <= 5; ++vehicle) {
        const RoutePlan plan = planRoute(c, vehicle, c.start);
        ASSERT_TRUE(plan.ok) << courseFileName(levelNo) << " vehicle " << vehicle << ": "
                             << plan.reason;
        const PlannerVehicle car = plannerVehicle(vehicle);
        for (const PropDef& g : c.props) {
            if (g.type != PropType::Gate || !g.trigger) continue;
            const Rect2 trigger = triggerOf(g);
            const int floor = std::max(0, courseFloor(c, g.position));
            bool deepInTrigger = false;
            float side = 0;  // which side of the gate's line the route was last on, near it
            for (const RoutePose& p : plan.poses) {
                if (p.floor != floor) continue;
                const Rect2 core{
                    toXZ(p.position),
                    {std::max(0.1f, car.width * 0.5f - 1.0f), car.length * 0.5f - 1.0f},
                    p.yaw};
                if (rectsOverlap(core, trigger)) deepInTrigger = true;
                const Vec2 local = rotateYaw(toXZ(p.position) - toXZ(g.position), -g.yaw);
                if (std::abs(local.x) > g.size.x * 0.5f + 0.5f) continue;
                const float now = local.y < 0 ? -1.0f : 1.0f;
                if (side != 0 && now != side) {
                    EXPECT_TRUE(deepInTrigger)
                        << courseFileName(levelNo) << " vehicle " << vehicle << ": through gate "
                        << g.name << " without opening it";
                }
                side = now;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllLevels, BundledCourseRoute, ::testing::Range(0, kLevelCount),
                         [](const auto& p) { return "level" + std::to_string(p.param + 1); });

}  // namespace
}  // namespace ts

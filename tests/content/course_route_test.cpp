// The free-route check: a gap narrower than the coach plus its margin closes the way, a lift
// is the only way onto a deck, and the geometry helpers follow the course conventions.

#include <gtest/gtest.h>

#include "content/course.h"
#include "content/course_geometry.h"
#include "content/course_grid.h"

namespace ts {
namespace {

// A 40 x 80 lot with the start in the south, the goal in the north and, across the middle,
// two walls that leave a gap of `gap` metres.
CourseDef walledLot(float gap) {
    CourseDef c;
    c.groundSize = {40, 80};
    c.start.position = {0, 0, -30};
    c.goal.position = {0, 0, 25};
    c.goal.size = {3.2f, 7};
    c.goal.busSize = {5, 15};
    float half = gap * 0.5f;
    float len = 20 - half;
    for (float side : {-1.0f, 1.0f}) {
        ObstacleDef w;
        w.type = ObstacleType::Wall;
        w.position = {side * (half + len * 0.5f), 0, 0};
        w.size = {len, 1.2f, 0.5f};
        c.obstacles.push_back(w);
    }
    return c;
}

TEST(CourseRoute, GapMustFitTheCoachAndItsMargin) {
    struct Case {
        float gap;
        bool open;
    };
    // The coach is 2.55 m wide; with half a metre each side and the grid's rounding a gap
    // must be about 4.3 m to pass.
    for (Case k : {Case{2.0f, false}, Case{3.5f, false}, Case{5.0f, true}, Case{8.0f, true}}) {
        RouteResult r = checkRoute(walledLot(k.gap), kRouteClearance);
        EXPECT_EQ(r.ok, k.open) << "gap " << k.gap << " m: " << r.reason;
        if (!k.open) {
            EXPECT_NE(r.reason.find("no free route"), std::string::npos) << r.reason;
        }
    }
    // A car-sized clearance passes where the coach can't.
    EXPECT_TRUE(checkRoute(walledLot(3.5f), 1.0f).ok);
}

TEST(CourseRoute, ADeckIsReachedOnlyByItsLift) {
    CourseDef c = walledLot(8);
    DeckDef d;
    d.position = {10, 6, 25};
    d.size = {16, 24};
    c.decks.push_back(d);
    c.goal.position = {10, 6, 28};

    RouteResult without = checkRoute(c, kRouteClearance);
    EXPECT_FALSE(without.ok);

    PropDef lift;
    lift.type = PropType::Lift;
    lift.position = {10, 0, 4.5f};  // its far end meets the deck's south face at z = 13
    lift.size = {7, 0.4f, 17};
    lift.rise = 6;
    c.props.push_back(lift);
    RouteResult with = checkRoute(c, kRouteClearance);
    ASSERT_TRUE(with.ok) << with.reason;
    EXPECT_FLOAT_EQ(with.path.front().y, 0);
    EXPECT_FLOAT_EQ(with.path.back().y, 6);
}

TEST(CourseRoute, GoalOrStartWithoutRoomIsNamed) {
    CourseDef c = walledLot(8);
    c.start.position = {-19.5f, 0, -30};  // against the lot's edge
    EXPECT_NE(checkRoute(c, kRouteClearance).reason.find("around the start"), std::string::npos);
    c = walledLot(8);
    ObstacleDef box;
    box.type = ObstacleType::Building;
    box.position = {0, 0, 27.5f};
    box.size = {6, 4, 4};
    c.obstacles.push_back(box);
    EXPECT_NE(checkRoute(c, kRouteClearance).reason.find("goal bay"), std::string::npos);
}

TEST(CourseGeometry, YawTurnsClockwiseSeenFromAbove) {
    Vec2 f = rotateYaw({0, 1}, 90);  // forward at yaw 90 faces +X
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(f.y, 0, 1e-5);
    Vec2 r = rotateYaw({1, 0}, 90);  // and its right-hand side is -Z
    EXPECT_NEAR(r.x, 0, 1e-5);
    EXPECT_NEAR(r.y, -1, 1e-5);

    Rect2 bar{{0, 0}, {0.25f, 5}, 0};      // 0.5 x 10, long along Z
    Rect2 turned{{3, 0}, {0.25f, 5}, 90};  // the same turned to run along X, centred 3 m east
    EXPECT_TRUE(rectsOverlap(bar, turned));
    EXPECT_FALSE(rectsOverlap(bar, Rect2{{0, 6}, {0.25f, 0.5f}, 0}));
    EXPECT_TRUE(rectContains(turned, {7.9f, 0}));
    EXPECT_FALSE(rectContains(turned, {3, 0.3f}));
}

}  // namespace
}  // namespace ts

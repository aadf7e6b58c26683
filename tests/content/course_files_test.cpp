// The bundled courses: every file loads, is the level its name says, leaves a free way from the
// start to the goal for the coach, and has no gate that a car can get round.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "content/course.h"
#include "content/course_grid.h"
#include "content/course_reader.h"
#include "gameplay/autopilot_planner.h"

namespace ts {
namespace {

std::string coursePath(int levelNo) {
    return std::string(TS_SOURCE_DIR) + "/assets/courses/" + courseFileName(levelNo);
}

class BundledCourse : public ::testing::TestWithParam<int> {};

TEST_P(BundledCourse, LoadsAndHasAFreeRouteForTheCoach) {
    const int levelNo = GetParam();
    CourseResult r = loadCourse(coursePath(levelNo));
    ASSERT_TRUE(r.ok()) << r.error;
    const CourseDef& c = *r.course;
    EXPECT_EQ(c.levelNo, levelNo) << "file " << courseFileName(levelNo) << " holds another level";
    EXPECT_FALSE(c.name.empty());
    EXPECT_GE(c.goal.busSize.x, kBusBayMinWidth);
    EXPECT_GE(c.goal.busSize.y, kBusBayMinDepth);

    RouteResult route = checkRoute(c, kRouteClearance);
    EXPECT_TRUE(route.ok) << courseFileName(levelNo) << ": " << route.reason;
    if (route.ok) {
        ASSERT_GE(route.path.size(), 2u);
        EXPECT_NEAR(route.path.front().x, c.start.position.x, 0.5f);
        EXPECT_NEAR(route.path.front().z, c.start.position.z, 0.5f);
        EXPECT_NEAR(route.path.back().x, c.goal.position.x, 0.5f);
        EXPECT_NEAR(route.path.back().z, c.goal.position.z, 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(AllLevels, BundledCourse, ::testing::Range(0, kLevelCount),
                         [](const auto& p) { return "level" + std::to_string(p.param + 1); });

// What the set as a whole promises: rising difficulty, distinct names, every kind of prop in
// use somewhere, and the level-specific pieces the level scene looks for.
TEST(BundledCourses, RiseInDifficultyAndUseEveryProp) {
    std::set<std::string> names;
    std::set<PropType> used;
    int lastDifficulty = 0;
    for (int n = 0; n < kLevelCount; ++n) {
        CourseResult r = loadCourse(coursePath(n));
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(names.insert(r.course->name).second) << "two courses named " << r.course->name;
        EXPECT_GE(r.course->difficulty, lastDifficulty) << courseFileName(n);
        lastDifficulty = r.course->difficulty;
        for (const auto& p : r.course->props) used.insert(p.type);
    }
    for (PropType t :
         {PropType::Lift, PropType::Gate, PropType::SetPiece, PropType::Pusher,
          PropType::Pedestrian, PropType::TrafficLight, PropType::ColorCycler, PropType::BoxOffset})
        EXPECT_TRUE(used.count(t)) << "no course uses a " << toString(t);

    // Level 21 (1-based) holds the set piece whose start moves the camera; it carries the
    // vehicle and lets it go again.
    CourseResult l21 = loadCourse(coursePath(20));
    ASSERT_TRUE(l21.ok()) << l21.error;
    bool turntable = false;
    for (const auto& p : l21.course->props)
        if (p.type == PropType::SetPiece && p.carriesPlayer) turntable = true;
    EXPECT_TRUE(turntable);
}

// A gate closes its lane: with every gate shut for good (a wall where it stands), not even the
// hatchback, with a hair's breadth to spare, finds a way past it to the bay.
TEST(BundledCourses, NoGateCanBeSkirted) {
    for (int n = 0; n < kLevelCount; ++n) {
        CourseResult r = loadCourse(coursePath(n));
        ASSERT_TRUE(r.ok()) << r.error;
        CourseDef c = *r.course;
        bool gated = false;
        for (const PropDef& p : r.course->props) {
            if (p.type != PropType::Gate) continue;
            gated = true;
            ObstacleDef wall;
            wall.type = ObstacleType::Wall;
            wall.position = p.position;
            wall.yaw = p.yaw;
            wall.size = {p.size.x + 1.0f, 1.2f, 0.8f};
            c.obstacles.push_back(wall);
        }
        if (!gated) continue;
        std::erase_if(c.props, [](const PropDef& p) { return p.type == PropType::Gate; });
        PlannerOptions tight;
        tight.margin = 0.05f;
        EXPECT_FALSE(planRoute(c, 0, c.start, tight).ok)
            << courseFileName(n) << ": a car gets round a shut gate";
    }
}

}  // namespace
}  // namespace ts

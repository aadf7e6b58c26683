// "Show me the way" in the built level scene, headless: the pause panel's button plans from the
// vehicle's pose and draws a trail from the car into the bay that stays after resuming, thins
// behind the car and goes once the car is parked; no route is said in the panel. Also the
// trail's marks on hand-made routes, and photo mode letting go of the car.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cameras/smooth_follow.h"
#include "content/course_geometry.h"
#include "content/course_library.h"
#include "gameplay/autopilot.h"
#include "gameplay/game_manager.h"
#include "gameplay/player.h"
#include "gameplay/route_hint.h"
#include "gameplay/route_planning.h"
#include "menu/menu_manager.h"
#include "platform/driving/driving.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "scenes/level_scene.h"
#include "state/keys.h"
#include "support/built_level.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

RoutePose pose(float x, float y, float z, bool reverse = false, bool lift = false) {
    RoutePose p;
    p.position = {x, y, z};
    p.reverse = reverse;
    p.liftRide = lift;
    return p;
}

TEST(RouteMarks, FollowTheDrivenPathOneEverySpacing) {
    {
        SCOPED_TRACE("straight ahead along +Z");
        RoutePlan plan;
        plan.ok = true;
        for (int i = 0; i <= 10; ++i) plan.poses.push_back(pose(0, 0, static_cast<float>(i)));
        const auto marks = routeMarks(plan, 1.5f);
        ASSERT_EQ(marks.size(), 7u);  // 0.75, 2.25, … 8.25, and 9.75 moved onto the end
        EXPECT_NEAR(marks.front().position.z, 0.75f, 1e-4f);
        for (std::size_t i = 1; i + 1 < marks.size(); ++i)
            EXPECT_NEAR(marks[i].position.z - marks[i - 1].position.z, 1.5f, 1e-4f);
        EXPECT_NEAR(marks.back().position.z, 10.0f, 1e-4f);
        for (const RouteMark& m : marks) {
            EXPECT_NEAR(m.yaw, 0, 1e-3f);
            EXPECT_FALSE(m.reverse);
        }
    }
    {
        SCOPED_TRACE("forward along +X, then backing up toward -Z");
        RoutePlan plan;
        plan.ok = true;
        for (int i = 0; i <= 6; ++i) plan.poses.push_back(pose(static_cast<float>(i), 0, 0));
        for (int i = 1; i <= 6; ++i)
            plan.poses.push_back(pose(6, 0, -static_cast<float>(i), /*reverse=*/true));
        const auto marks = routeMarks(plan, 1.0f);
        ASSERT_FALSE(marks.empty());
        for (const RouteMark& m : marks) {
            // They point the way the car moves: east forwards, south in reverse.
            if (m.reverse) {
                EXPECT_NEAR(std::abs(m.yaw), 180, 1e-3f);
                EXPECT_NEAR(m.position.x, 6, 1e-4f);
            } else {
                EXPECT_NEAR(m.yaw, 90, 1e-3f);
                EXPECT_NEAR(m.position.z, 0, 1e-4f);
            }
        }
        EXPECT_FALSE(marks.front().reverse);
        EXPECT_TRUE(marks.back().reverse);
        EXPECT_NE(routeMesh(marks, 0, false), nullptr);
        const MeshHandle back = routeMesh(marks, 0, true);
        ASSERT_NE(back, nullptr);
        // Reverse chevrons carry a bar as well: they differ by shape, not only colour.
        const auto reversing = static_cast<std::size_t>(std::count_if(
            marks.begin(), marks.end(), [](const RouteMark& m) { return m.reverse; }));
        EXPECT_EQ(back->triangleCount(), reversing * 6);
    }
    {
        SCOPED_TRACE("a lift ride between two floors is not drawn");
        RoutePlan plan;
        plan.ok = true;
        for (int i = 0; i <= 4; ++i) plan.poses.push_back(pose(0, 0, static_cast<float>(i)));
        plan.poses.push_back(pose(0, 6, 4, false, /*lift=*/true));
        for (int i = 5; i <= 9; ++i) plan.poses.push_back(pose(0, 6, static_cast<float>(i)));
        const auto marks = routeMarks(plan, 1.0f);
        int upstairs = 0;
        for (const RouteMark& m : marks) {
            EXPECT_TRUE(m.position.y == 0 || m.position.y == 6) << m.position.y;
            upstairs += m.position.y == 6 ? 1 : 0;
        }
        EXPECT_EQ(upstairs, 6);  // 4.5 … 8.5 and the end
        const MeshHandle mesh = routeMesh(marks, 0, false, 0.06f);
        ASSERT_NE(mesh, nullptr);
        EXPECT_NEAR(mesh->boundsMax().y, 6.06f, 1e-4f);
        // Each chevron is two flat arms, facing up.
        EXPECT_EQ(mesh->triangleCount(), marks.size() * 4);
        const auto& v = mesh->vertices();
        const auto& idx = mesh->indices();
        for (std::size_t t = 0; t < idx.size(); t += 3)
            EXPECT_GT(glm::cross(v[idx[t + 1]].position - v[idx[t]].position,
                                 v[idx[t + 2]].position - v[idx[t]].position)
                          .y,
                      0);
        EXPECT_EQ(routeMesh(marks, marks.size(), false), nullptr);
    }
}

class HintLevel {
  public:
    HintLevel() : physics(world.engine), input(world.engine) {
        log::setStderrEnabled(false);
        world.engine.setService<Input>(&input);
        world.engine.addSystem(&input);
        registerBuiltLevel(world);
    }
    ~HintLevel() {
        world.engine.clear();
        world.engine.setTimeScale(1);
        DrivingSettings::instance().reset();
        log::setStderrEnabled(true);
    }
    HintLevel(const HintLevel&) = delete;
    HintLevel& operator=(const HintLevel&) = delete;

    void play(int level, int vehicle) {
        world.prefs.setInt(keys::kLevelNo, level);
        world.prefs.setInt(keys::kCurrentVehicle, vehicle);
        world.prefs.setString(keys::kModeName, "city");
        world.prefs.setInt(keys::kPlayerCoins, 1000);
        world.engine.loadSceneNow("buspark");
        world.step();
        gm = GameManager::instance.get();
        ASSERT_NE(gm, nullptr);
        car = gm->cars[static_cast<std::size_t>(vehicle)].get();
        hint = world.engine.findObjectOfType<RouteHint>();
        ASSERT_NE(hint, nullptr);
        gm->adsControlExit();
    }
    // Pause, press the button and let the planner's thread finish (the frames go on meanwhile).
    void askTheWay() {
        gm->activePanel("pausePanel");
        ASSERT_TRUE(world.press("showRoute"));
        EXPECT_NE(hint->state(), RouteHint::State::Idle);
        for (int i = 0; i < 2000 && hint->state() == RouteHint::State::Planning; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            world.step();
        }
        ASSERT_NE(hint->state(), RouteHint::State::Planning);
    }
    Label& status() { return *hint->status.get(); }
    std::size_t drawnTriangles() {
        std::size_t n = 0;
        if (GameObject* t = hint->trail(); t != nullptr && t->activeInHierarchy())
            for (const char* part : {"forward", "reverse"})
                if (const MeshHandle& m = t->findChild(part)->getComponent<MeshRenderer>()->mesh())
                    n += m->triangleCount();
        return n;
    }

    TestWorld world{1.0 / 50.0};
    PhysicsWorld physics;
    Input input;
    GameManager* gm = nullptr;
    GameObject* car = nullptr;
    RouteHint* hint = nullptr;
};

// The first course (straight in), one that backs in, one up a lift.
TEST(RouteHint, TheButtonDrawsATrailFromTheCarIntoTheBay) {
    const std::pair<int, int> cases[] = {{0, 0}, {5, 1}, {13, 0}};
    for (const auto& [level, vehicle] : cases) {
        SCOPED_TRACE("level " + std::to_string(level + 1));
        HintLevel t;
        t.play(level, vehicle);
        t.askTheWay();
        ASSERT_EQ(t.hint->state(), RouteHint::State::Shown);
        EXPECT_TRUE(t.status().gameObject().activeInHierarchy());
        EXPECT_EQ(t.status().text, RouteHint::kShown);
        const auto& marks = t.hint->marks();
        ASSERT_GE(marks.size(), 2u);
        EXPECT_LT(glm::length(toXZ(marks.front().position) - toXZ(t.car->transform().position())),
                  1.6f);
        const std::optional<CourseDef> course = courseForLevel(level);
        ASSERT_TRUE(course);
        Rect2 bay;
        bay.centre = toXZ(course->goal.position);
        bay.half = course->goalSizeFor(vehicle) * 0.5f;
        bay.yaw = course->goal.yaw;
        EXPECT_TRUE(rectContains(bay, toXZ(marks.back().position)))
            << marks.back().position.x << " " << marks.back().position.z << " bay " << bay.centre.x
            << " " << bay.centre.y << " " << bay.half.x << " " << bay.half.y << " yaw " << bay.yaw;
        EXPECT_NEAR(marks.back().position.y, course->goal.position.y, 0.3f);
        EXPECT_GT(t.drawnTriangles(), 0u);

        // Resumed, the trail stays; the marks the car drives over go.
        t.gm->activePanel("resume");
        t.world.run(0.5);
        const std::size_t full = t.drawnTriangles();
        // The chevrons under the car are already behind it.
        EXPECT_GE(full, (marks.size() - 2) * 4);
        auto* ctl = t.car->getComponent<VehicleController>();
        const bool backwards = marks.front().reverse;
        ctl->setInput(backwards ? VehicleInput{.brake = 0.5f} : VehicleInput{.throttle = 0.5f});
        t.world.run(2.5);
        ctl->clearInput();
        EXPECT_GT(t.hint->passed(), 0u);
        EXPECT_LT(t.drawnTriangles(), full);

        // Parked: the trail and the line in the panel go.
        GameObject* finish = t.world.engine.findWithTag("finish");
        ASSERT_NE(finish, nullptr);
        t.car->getComponent<player>()->onTriggerEnter(*finish->getComponent<BoxCollider>());
        t.world.step();
        EXPECT_EQ(t.drawnTriangles(), 0u);
        EXPECT_FALSE(t.status().gameObject().activeSelf());
    }
}

TEST(RouteHint, NoRouteIsSaidInThePanelAndNothingIsDrawn) {
    HintLevel t;
    t.play(0, 0);
    // Far outside the course's ground: nowhere to plan from.
    t.car->transform().setPosition({900, 0, 900});
    t.world.step();
    t.askTheWay();
    EXPECT_EQ(t.hint->state(), RouteHint::State::NoRoute);
    EXPECT_TRUE(t.status().gameObject().activeInHierarchy());
    EXPECT_EQ(t.status().text, RouteHint::kNoRoute);
    EXPECT_EQ(t.drawnTriangles(), 0u);
    // Asked again from the start point, it finds one.
    t.gm->activePanel("resume");
    const GameObject* start = t.gm->cityModePos[0].get();
    t.car->transform().setPositionAndRotation(start->transform().position(),
                                              start->transform().rotation());
    t.world.step(3);
    t.askTheWay();
    EXPECT_EQ(t.hint->state(), RouteHint::State::Shown);
    EXPECT_EQ(t.status().text, RouteHint::kShown);
}

// In photo mode the driving keys move the camera, not the car; out of it they drive again.
// The plan as the browser's planner worker sends it back: read again whole, and nothing read
// from bytes that were cut short or carry more than a plan.
TEST(RoutePlanBytes, AreReadBackAsTheSamePlanAndRefusedWhenDamaged) {
    RoutePlan plan;
    plan.ok = true;
    plan.reason = "lined up";
    plan.expanded = 12345;
    plan.cusps = 2;
    plan.poses = {pose(1, 0, 2), pose(3, 0.5f, 4, true), pose(5, 3, 6, false, true)};
    plan.poses[1].yaw = -170.5f;
    plan.poses[2].floor = 1;
    const std::string bytes = encodeRoutePlan(plan);
    RoutePlan back;
    ASSERT_TRUE(decodeRoutePlan(bytes, back));
    EXPECT_EQ(back.ok, plan.ok);
    EXPECT_EQ(back.reason, plan.reason);
    EXPECT_EQ(back.expanded, plan.expanded);
    EXPECT_EQ(back.cusps, plan.cusps);
    ASSERT_EQ(back.poses.size(), plan.poses.size());
    for (std::size_t i = 0; i < plan.poses.size(); ++i) {
        EXPECT_EQ(back.poses[i].position, plan.poses[i].position);
        EXPECT_EQ(back.poses[i].yaw, plan.poses[i].yaw);
        EXPECT_EQ(back.poses[i].reverse, plan.poses[i].reverse);
        EXPECT_EQ(back.poses[i].liftRide, plan.poses[i].liftRide);
        EXPECT_EQ(back.poses[i].floor, plan.poses[i].floor);
    }
    for (const std::string& damaged :
         {std::string(), bytes.substr(0, bytes.size() - 1), bytes.substr(0, 9), bytes + "x"}) {
        RoutePlan untouched;
        EXPECT_FALSE(decodeRoutePlan(damaged, untouched)) << damaged.size() << " bytes";
        EXPECT_TRUE(untouched.poses.empty());
    }
}

TEST(PhotoMode, TheDrivingKeysLeaveTheCarAlone) {
    HintLevel t;
    t.play(0, 0);
    auto* ctl = t.car->getComponent<VehicleController>();
    auto pressKey = [&](const char* key) {
        t.input.injectKey(key, true);
        t.world.step();
        t.input.injectKey(key, false);
        t.world.step();
    };
    pressKey("p");
    ASSERT_TRUE(t.world.engine.find("PhotoCamera") != nullptr);
    t.input.injectKey("up", true);
    t.world.run(1.5);
    EXPECT_LT(std::abs(ctl->speedKmh()), 0.5f);
    t.input.injectKey("up", false);
    t.world.step();
    pressKey("p");
    EXPECT_EQ(t.world.engine.find("PhotoCamera"), nullptr);
    t.input.injectKey("up", true);
    t.world.run(1.5);
    EXPECT_GT(ctl->speedKmh(), 3.0f);
}

}  // namespace
}  // namespace ts::test

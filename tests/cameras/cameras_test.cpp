// The camera controllers, as scenarios over a headless world.
#include <gtest/gtest.h>

#include "cameras/orbit_cameras.h"
#include "cameras/showroom_cameras.h"
#include "cameras/smooth_follow.h"
#include "menu/menu_manager.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "support/test_world.h"

namespace ts {
namespace {

// A headless world with input added. Input is both a service, so that components can find it, and
// a system, so that injected events are taken up as frames step. The base class is built first,
// which is why the member can already use engine.
struct CameraWorld : test::TestWorld {
    Input input{engine};
    explicit CameraWorld(double dt = 1.0 / 60.0) : TestWorld(dt) {
        engine.setService<Input>(&input);
        engine.addSystem(&input);
    }
};

// The heading moves by the angle difference times damping × dt, with that factor limited to 1.
// From 0 towards 350 the difference is -10, so 0.3 of it gives 357; from 350 towards 10 it is +20,
// giving 356. A factor of 3 is cut to 1 and lands on 90 instead of overshooting to 270.
TEST(SmoothFollow, TurnsTheShortWayAndClampsItsDamping) {
    struct Case {
        float vehicleYaw, cameraYaw, damping, dt, expectedYaw;
    };
    const Case cases[] = {
        {350, 0, 3, 0.1f, 360 - 10 * 0.3f},  // −10 × tr, not +350 × tr
        {10, 350, 3, 0.1f, 350 + 20 * 0.3f},
        {90, 0, 30, 0.1f, 90},  // damping × dt ≥ 1: the vehicle's heading at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicleYaw);
        CameraWorld w(c.dt);
        GameObject& car = w.engine.create("car");
        car.transform().setEulerAngles({0, c.vehicleYaw, 0});
        GameObject& camObj = w.engine.create("cam");
        camObj.transform().setEulerAngles({0, c.cameraYaw, 0});
        auto& f = camObj.addComponent<SmoothFollow>();
        f.target = &car;
        f.rotationDamping = c.damping;
        f.heightDamping = c.damping;
        w.step();
        // The camera stands behind the pivot along the new heading and looks at it.
        Vec3 back = car.transform().position() - camObj.transform().position();
        // The vector runs from the camera to the car, so its direction is the camera's heading.
        // Height is left out so that the downward tilt cannot affect the yaw.
        float yaw = math::eulerAngles(math::lookRotation({back.x, 0, back.z})).y;
        EXPECT_NEAR(math::deltaAngle(yaw, c.expectedYaw), 0, 0.05);
        if (c.damping * c.dt >= 1) {
            // With the factor at its limit the height also arrives in a single frame.
            EXPECT_NEAR(camObj.transform().position().y, 5, 1e-4);
        }
    }
}

TEST(SmoothFollow, HeadingEasesTheShorterWay) {
    struct Case {
        float from, to, t, expected;
    };
    // Results are not wrapped into 0 to 360: 0 towards 350 gives -5, and 350 towards 10 gives 360.
    // An exact half turn goes the positive way from either side, so 180 to 0 passes through 270.
    // Whole turns in the target are dropped, so 750 counts as 30.
    const Case cases[] = {
        {0, 350, 0.5f, -5},  {350, 10, 0.5f, 360}, {0, 180, 0.5f, 90},
        {180, 0, 0.5f, 270}, {90, 90, 0.5f, 90},   {0, 720 + 30, 1, 30},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(easeHeading(c.from, c.to, c.t), c.expected);
}

TEST(SmoothFollow, ViewOperationsFollowTheFlag) {
    CameraWorld w;
    auto& f = w.engine.create("cam").addComponent<SmoothFollow>();
    // The level number is static and shared with other tests, so it is set before use and returned
    // to 0 at the end.
    MenuManager::currentlevel = 0;
    f.ChangeCamera();
    EXPECT_EQ(std::make_pair(f.distance, f.height), std::make_pair(10.0f, 4.0f));
    f.ChangeCamera();
    EXPECT_EQ(std::make_pair(f.distance, f.height), std::make_pair(6.0f, 2.5f));
    f.ChangeCameraPositionTrue();
    EXPECT_EQ(std::make_pair(f.distance, f.height), std::make_pair(10.0f, 10.5f));
    f.ChangeCameraPositionFalse();  // the flag was still false: the far view
    EXPECT_EQ(std::make_pair(f.distance, f.height), std::make_pair(10.0f, 4.0f));
    // The far view depends on the level: after ChangeCameraHeights it is 7 and 8 here, against 10
    // and 4 at level 0. ChangeCamera is called twice because the first call only brings back the
    // close view.
    MenuManager::currentlevel = 9;
    f.ChangeCameraHeights();
    f.ChangeCamera();  // the flag was true: close
    f.ChangeCamera();
    EXPECT_EQ(std::make_pair(f.distance, f.height), std::make_pair(7.0f, 8.0f));
    MenuManager::currentlevel = 0;
}

TEST(OrbitCameras, PitchIsClampedAndYawIsFree) {
    CameraWorld w;
    GameObject& car = w.engine.create("car");
    // The test hands the camera no target; the tag is the only thing that marks the car as the one
    // to orbit.
    car.setTag("Player");
    GameObject& camObj = w.engine.create("cam");
    camObj.addComponent<Camera>();
    auto& c = camObj.addComponent<cameraLerp>();
    w.step();
    c.ChangeCam();
    ASSERT_TRUE(c.canDrag);
    // Drag the finger down the screen for a while: the pitch climbs and stops at 80.
    w.input.injectFinger(0, InputInjector::PointerPhase::Down, 600, 100);
    w.step();
    // Forty moves of 10 pixels down add up to far more than the pitch range, so the result shows
    // the limit and not the sensitivity.
    for (int i = 1; i <= 40; ++i) {
        w.input.injectFinger(0, InputInjector::PointerPhase::Move, 600 + 20.0f * i,
                             100 + 10.0f * i);
        w.step();
    }
    EXPECT_FLOAT_EQ(c.pitch(), 80);
    EXPECT_NEAR(glm::length(camObj.transform().position() - car.transform().position()), 10, 1e-3)
        << "cameraSpeed 5 puts the camera exactly on the orbit point";
    c.ChangeCam();
    EXPECT_FALSE(c.canDrag);
}

// The wall's near face is 2 units from the target. Each frame in which the wall lies between the
// two takes that 2 off the distance: 5 becomes 3, then 1. At 1 the camera is in front of the wall,
// nothing is hit any more, and the distance holds.
TEST(MouseOrbitImproved, PullsInFrontOfAnObstacleAndStaysThere) {
    CameraWorld w;
    PhysicsWorld physics(w.engine);
    w.engine.setService<PhysicsWorld>(&physics);
    w.engine.addSystem(&physics);
    GameObject& target = w.engine.create("target");
    GameObject& wall = w.engine.create("wall");
    wall.transform().setPosition({0, 0, -2.05f});  // its near face 2 units behind the target
    wall.addComponent<BoxCollider>().setSize({10, 10, 0.1f});
    GameObject& camObj = w.engine.create("cam");
    camObj.transform().setPosition({0, 0, -5});
    auto& orbit = camObj.addComponent<MouseOrbitImproved>();
    orbit.target = &target;
    w.step();  // the first frame starts it and already pulls in
    EXPECT_NEAR(orbit.distance, 3, 1e-3);
    w.step();
    EXPECT_NEAR(orbit.distance, 1, 1e-3);
    w.step(5);
    EXPECT_NEAR(orbit.distance, 1, 1e-3);
}

TEST(MainMenu, ClampsTheFieldOfViewOnlyWhileDragging) {
    struct Case {
        bool dragging;
        float before, after;
    };
    // While dragging, 70 is first clamped to 60 and then eased towards 50, giving 59. Without a
    // drag there is no clamp, and 70 eases towards 60, giving 69.
    const float dt = 0.1f;
    const Case cases[] = {
        {true, 70, 60 + (50 - 60) * dt},
        {false, 70, 70 + (60 - 70) * dt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragging);
        CameraWorld w(dt);
        GameObject& camObj = w.engine.create("cam");
        auto& cam = camObj.addComponent<Camera>();
        cam.fieldOfView = c.before;
        GameObject& car = w.engine.create("car");
        auto& m = camObj.addComponent<MainMenu>();
        m.vehicleRoot = &car;
        if (c.dragging) w.input.injectPointer(InputInjector::PointerPhase::Down, 100, 100);
        w.step();
        EXPECT_NEAR(cam.fieldOfView, c.after, 1e-4);
    }
}

TEST(CameraRotator, TurnsTwentyDegreesASecondWhateverItsSpeed) {
    CameraWorld w(0.05);
    GameObject& car = w.engine.create("car");
    GameObject& rig = w.engine.create("rig");
    rig.transform().setPosition({0, 0, -10});
    auto& r = rig.addComponent<CameraRotator>();
    r.target = &car;
    // A speed far from 20 shows that the field has no influence on the turn; one second still
    // gives 20 degrees.
    r.speed = 100;
    w.run(1.0);
    Vec3 p = rig.transform().position();
    // The car is at the origin, so -p points from the rig to it. The rig starts straight behind at
    // yaw 0, and the yaw is therefore the angle travelled.
    float angle = math::eulerAngles(math::lookRotation(-p)).y;
    EXPECT_NEAR(math::deltaAngle(0, angle), 20, 0.01);
}

TEST(CameraScript, MovesDiagonallyNoFasterThanStraight) {
    CameraWorld w(0.02);
    PhysicsWorld physics(w.engine);
    w.engine.setService<PhysicsWorld>(&physics);
    w.engine.addSystem(&physics);
    GameObject& body = w.engine.create("photo");
    auto& rb = body.addComponent<Rigidbody>(1.0f);
    // A kinematic body is not pulled by gravity, so the distance measured comes from the script's
    // own movement.
    rb.setKinematic(true);
    body.addComponent<CameraScript>();
    w.input.injectKey("up", true);
    w.input.injectKey("right", true);
    w.run(1);  // both axes eased up to 1
    Vec3 before = body.transform().position();
    w.step(10);
    Vec3 moved = body.transform().position() - before;
    // Ten frames of 0.02 s at speed 5 make 1 unit. If the two axes were simply added, the diagonal
    // would cover about 1.41, far outside the tolerance.
    EXPECT_NEAR(glm::length(moved), 5 * 0.02f * 10, 0.02);
}

}  // namespace
}  // namespace ts

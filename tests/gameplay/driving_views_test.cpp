// The level's driving views: C, the pad's right shoulder and the HUD button cycle them, the
// choice is saved and the next level starts in it; the rear view comes on only in reverse; a
// set piece's camera move and the near/far button bring the chase view back.

#include <gtest/gtest.h>

#include "cameras/driving_views.h"
#include "cameras/smooth_follow.h"
#include "platform/engine/game_settings.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "support/built_level.h"

namespace ts::test {
namespace {

class ViewsLevel {
  public:
    ViewsLevel() : physics(world.engine), input(world.engine) {
        log::setStderrEnabled(false);
        world.engine.setService<Input>(&input);
        world.engine.addSystem(&input);
        world.engine.setService<GameSettings>(&settings);
    }
    ~ViewsLevel() {
        world.engine.clear();
        world.engine.setService<GameSettings>(nullptr);
        DrivingSettings::instance().reset();
        log::setStderrEnabled(true);
    }
    ViewsLevel(const ViewsLevel&) = delete;
    ViewsLevel& operator=(const ViewsLevel&) = delete;

    void play() {
        gm = startBuiltLevel(world, 2, 0);
        ASSERT_NE(gm, nullptr);
        gm->adsControlExit();
        views = world.engine.findObjectOfType<DrivingViews>();
        ASSERT_NE(views, nullptr);
        world.step();
    }
    void tap(const char* key) {
        input.injectKey(key, true);
        world.step();
        input.injectKey(key, false);
        world.step();
    }

    TestWorld world{1.0 / 50.0};
    PhysicsWorld physics;
    Input input;
    GameSettings settings{world.settings};
    GameManager* gm = nullptr;
    DrivingViews* views = nullptr;
};

TEST(DrivingViews, KeyPadAndButtonCycleTheViewsAndTheChoiceIsKeptForTheNextLevel) {
    ViewsLevel t;
    t.settings.persist = false;
    t.play();
    EXPECT_EQ(t.views->view(), DrivingView::Chase);
    // The views' camera is the one drawn, and in the chase view it stands where the follow
    // camera does.
    Camera* follow = SmoothFollow::_Instance->gameObject().getComponent<Camera>();
    EXPECT_EQ(Camera::main(t.world.engine), t.views->gameObject().getComponent<Camera>());
    EXPECT_LT(glm::length(t.views->transform().position() - follow->transform().position()), 1e-3f);

    t.tap("c");
    EXPECT_EQ(t.views->view(), DrivingView::Top);
    t.tap("pad rb");
    EXPECT_EQ(t.views->view(), DrivingView::Bonnet);
    ASSERT_TRUE(t.world.press("cameraView"));
    t.world.step();
    EXPECT_EQ(t.views->view(), DrivingView::Rear);
    EXPECT_EQ(t.settings.choice("cameraView"), "rear");
    t.tap("c");
    EXPECT_EQ(t.views->view(), DrivingView::Chase);

    // A remapped key cycles; the old one no longer does.
    KeyBindings b = t.input.bindings();
    b.assign("camera", "v");
    t.input.setBindings(b);
    t.tap("v");
    t.tap("c");
    EXPECT_EQ(t.views->view(), DrivingView::Top);
    EXPECT_EQ(t.settings.choice("cameraView"), "top");

    // The next level starts in the saved view, from straight above the car.
    t.play();
    EXPECT_EQ(t.views->view(), DrivingView::Top);
    t.world.step(2);
    const Vec3 car = t.gm->cars[0]->transform().position();
    const Vec3 eye = t.views->transform().position();
    EXPECT_GT(eye.y - car.y, 10.0f);
    EXPECT_LT(t.views->transform().forward().y, -0.99f);
}

TEST(DrivingViews, TheRearViewComesOnInReverseAndTheChaseViewTakesItsTurn) {
    ViewsLevel t;
    t.settings.persist = false;
    t.settings.set("cameraView", "rear");
    t.play();
    auto* ctl = t.gm->cars[0]->getComponent<VehicleController>();
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(t.views->shown(), DrivingView::Chase);
    ctl->setInput({.brake = 1});
    for (int i = 0; i < 200 && !ctl->reversing(); ++i) t.world.step();
    ASSERT_TRUE(ctl->reversing());
    t.world.step();
    EXPECT_EQ(t.views->shown(), DrivingView::Rear);
    // Looking back: along the car's tail, down at the ground.
    const Vec3 look = t.views->transform().forward();
    EXPECT_LT(glm::dot(look, t.gm->cars[0]->transform().forward()), -0.5f);
    EXPECT_LT(look.y, -0.1f);

    // A set piece's raised view has the camera until it lets go; the chosen view is kept.
    SmoothFollow* sf = SmoothFollow::_Instance.get();
    sf->ChangeCameraPositionTrue();
    t.world.step();
    EXPECT_EQ(t.views->shown(), DrivingView::Chase);
    sf->ChangeCameraPositionFalse();
    t.world.step();
    EXPECT_EQ(t.views->shown(), DrivingView::Rear);
    EXPECT_EQ(t.views->view(), DrivingView::Rear);

    // The near/far button while in the bonnet view: the chase view is what shows.
    t.views->choose(DrivingView::Bonnet);
    t.world.step();
    EXPECT_EQ(t.views->shown(), DrivingView::Bonnet);
    const bool far = sf->changeCameraFlag();
    ASSERT_TRUE(t.world.press("ChangeCamera"));
    t.world.step();
    EXPECT_EQ(t.views->shown(), DrivingView::Chase);
    EXPECT_EQ(t.views->view(), DrivingView::Chase);
    EXPECT_NE(sf->changeCameraFlag(), far);
}

// The top view: the vehicle in the middle of the room the HUD leaves, the bay in that room too
// while it fits, at landscape and portrait shapes.
TEST(DrivingViews, TheTopViewCentresTheVehicleInTheHudsRoomAndFitsTheBay) {
    const float fov = 60, tanHalf = std::tan(30.0f * math::kDeg2Rad);
    struct Shape {
        float aspect;
        Rect room;
    };
    for (const Shape& shape :
         {Shape{16.0f / 9.0f, {0, 0.16f, 1, 0.62f}}, Shape{1080.0f / 1920.0f, {0, 0.05f, 1, 0.75f}},
          Shape{4.0f / 3.0f, {0, 0, 1, 1}}}) {
        for (float apart : {0.0f, 10.0f, 20.0f, 120.0f}) {
            SCOPED_TRACE(testing::Message() << shape.aspect << " " << apart);
            const Vec3 car{5, 0, 0}, bay{5, 0, apart};
            const ViewPose p = topPose(car, bay, math::kForward, fov, shape.aspect, shape.room);
            const float h = p.eye.y;
            // Where a ground point lands, in fractions of the picture (y down); up the
            // picture is +z, its right -x.
            auto onScreen = [&](const Vec3& q) {
                return Vec2{0.5f - (q.x - p.at.x) / (2 * h * tanHalf * shape.aspect),
                            0.5f - (q.z - p.at.z) / (2 * h * tanHalf)};
            };
            const Vec2 c = onScreen(car), mid = shape.room.center();
            // In the middle, or a little below it to make room for a far bay ahead.
            EXPECT_NEAR(c.x, mid.x, 1e-3f);
            EXPECT_GE(c.y, mid.y - 1e-3f);
            EXPECT_LE(c.y, mid.y + shape.room.h * 0.31f);
            if (apart == 0) {
                EXPECT_NEAR(c.y, mid.y, 1e-3f);
            }
            if (apart <= 20) {
                EXPECT_TRUE(shape.room.contains(onScreen(bay)));
            }
            EXPECT_GE(h, 14.0f);
            EXPECT_LE(h, 40.0f);
            EXPECT_NEAR(p.eye.x, p.at.x, 1e-4f);
            EXPECT_NEAR(p.eye.z, p.at.z, 1e-4f);
        }
    }
}

}  // namespace
}  // namespace ts::test

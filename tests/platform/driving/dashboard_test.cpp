/*
 * Drives the on-screen dashboard with injected pointer and mouse events and checks what it asks of
 * the vehicle and what it shows. DashFixture builds an engine with input, UI events, physics and
 * the dashboard. A test injects an event, steps the world and reads the request from the shared
 * DrivingSettings, where a vehicle using the mobile input type picks it up. Those settings outlive
 * a test, so they are reset before and after it. The last tests add real vehicles to check the
 * gear and speed texts and which vehicle is followed.
 */
#include <gtest/gtest.h>

#include "../physics/physics_fixture.h"
#include "content/vehicles.h"
#include "platform/driving/dashboard.h"
#include "platform/input/input.h"

namespace ts::test {
namespace {

using Phase = InputInjector::PointerPhase;

struct DashFixture {
    TestWorld world{1.0 / 50.0};
    // The world comes first because the other members are built on its engine; being destroyed in
    // reverse order, they are gone before it.
    Input input{world.engine};
    EventSystem events{world.engine};
    PhysicsWorld physics{world.engine};
    GameObject* dash = nullptr;

    DashFixture() {
        DrivingSettings::instance().reset();
        Engine& e = world.engine;
        // One Input object is registered under two types: the engine's code looks it up as Input,
        // or as InputInjector to feed events in.
        e.setService<Input>(&input);
        e.setService<InputInjector>(&input);
        e.setService<EventSystem>(&events);
        e.addSystem(&input);
        e.addSystem(&events);
        // Both get the same size, so injected pointer pixels and the controls' screen rectangles
        // use the same coordinates. The tilt test also counts on the width of 1920.
        input.setScreenSize(1920, 1080);
        events.setScreenSize(1920, 1080);
        dash = &buildDashboard(ui::canvas(e, "Canvas"));
        world.step();
    }
    ~DashFixture() {
        // The objects go first, while the input and event systems they may use are still alive.
        // The systems are then taken out of the engine, which outlives them and would keep
        // dangling pointers.
        world.engine.clear();
        world.engine.removeSystem(&events);
        world.engine.removeSystem(&input);
        DrivingSettings::instance().reset();
    }
    GameObject& named(const char* n) {
        // Inactive objects are searched too, since the tests ask about controls that the chosen
        // scheme hides.
        GameObject* o = world.engine.findIncludingInactive(n);
        EXPECT_NE(o, nullptr) << n;
        return *o;
    }
    Vec2 centreOf(const char* n) {
        return named(n).getComponent<RectTransform>()->screenRect().center();
    }
    void pointer(Phase ph, Vec2 at) {
        // Injecting alone does not run a frame; the step after it lets the event systems and the
        // dashboard act before the test looks.
        input.injectPointer(ph, at.x, at.y);
        world.step();
    }
    const VehicleInput& asked() const { return DrivingSettings::instance().dashboardInput; }
};

TEST(Dashboard, ShowsTheControlsOfTheChosenScheme) {
    DashFixture f;
    // Scheme 1 steers by tilt and so shows no steering control. Scheme 3 has no pedals, as the
    // stick takes their place.
    struct Case {
        int scheme;
        bool arrows, wheel, pedals, stick;
    } cases[] = {{0, true, false, true, false},
                 {1, false, false, true, false},
                 {2, false, true, true, false},
                 {3, false, false, false, true}};
    for (const Case& c : cases) {
        DrivingSettings::instance().setMobileController(c.scheme);
        // The new scheme is set in the settings; the dashboard gets a step to show and hide its
        // controls.
        f.world.step();
        EXPECT_EQ(f.named("leftArrow").activeInHierarchy(), c.arrows) << c.scheme;
        EXPECT_EQ(f.named("rightArrow").activeInHierarchy(), c.arrows) << c.scheme;
        EXPECT_EQ(f.named("mySteer").activeInHierarchy(), c.wheel) << c.scheme;
        EXPECT_EQ(f.named("gasPedal").activeInHierarchy(), c.pedals) << c.scheme;
        EXPECT_EQ(f.named("brakePedal").activeInHierarchy(), c.pedals) << c.scheme;
        EXPECT_EQ(f.named("joystick").activeInHierarchy(), c.stick) << c.scheme;
        EXPECT_TRUE(f.named("gearText").activeInHierarchy());
    }
}

TEST(Dashboard, PedalsAndArrowsAskWhileHeld) {
    DashFixture f;
    Vec2 gas = f.centreOf("gasPedal");
    f.pointer(Phase::Down, gas);
    f.world.step();
    EXPECT_EQ(f.asked().throttle, 1.0f);
    EXPECT_EQ(f.asked().brake, 0.0f);
    f.pointer(Phase::Up, gas);
    EXPECT_EQ(f.asked().throttle, 0.0f);
    Vec2 left = f.centreOf("leftArrow");
    f.pointer(Phase::Down, left);
    EXPECT_EQ(f.asked().steer, -1.0f);
    // Hiding the dashboard (a level ends) lets go of everything at once.
    f.dash->setActive(false);
    // No step runs after the hiding, so the release has to happen in the deactivation itself, not
    // in a later update that a hidden object would miss.
    EXPECT_EQ(f.asked().steer, 0.0f);
}

TEST(Dashboard, HoldFreePedalsLatchOnATapAndExcludeEachOther) {
    DashFixture f;
    f.input.setHoldFree(true);
    const Vec2 gas = f.centreOf("gasPedal"), brake = f.centreOf("brakePedal");
    // A whole tap plus one more step, so what is read afterwards is what stays with no finger
    // down.
    auto tap = [&](Vec2 at) {
        f.pointer(Phase::Down, at);
        f.pointer(Phase::Up, at);
        f.world.step();
    };
    // A latched pedal is marked by a border, so its width tells whether the player can see the
    // latch.
    auto ringed = [&](const char* n) { return f.named(n).getComponent<Image>()->borderWidth > 0; };
    tap(gas);
    EXPECT_EQ(f.asked().throttle, 1.0f);  // kept after the finger left
    EXPECT_TRUE(ringed("gasPedal"));
    tap(brake);  // the brake lets go of the gas
    EXPECT_EQ(f.asked().throttle, 0.0f);
    EXPECT_EQ(f.asked().brake, 1.0f);
    EXPECT_FALSE(ringed("gasPedal"));
    EXPECT_TRUE(ringed("brakePedal"));
    // A second tap on a latched pedal releases it.
    tap(brake);
    EXPECT_EQ(f.asked().brake, 0.0f);
    tap(gas);
    // Hidden and shown again (a pause): nothing is kept.
    f.dash->setActive(false);
    f.dash->setActive(true);
    f.world.step();
    EXPECT_EQ(f.asked().throttle, 0.0f);
    // Off again: a pedal asks only while held.
    f.input.setHoldFree(false);
    // The tap leaves nothing behind now, while the press after it does ask: the latch is gone but
    // the pedal still works.
    tap(gas);
    EXPECT_EQ(f.asked().throttle, 0.0f);
    f.pointer(Phase::Down, gas);
    EXPECT_EQ(f.asked().throttle, 1.0f);
}

TEST(Dashboard, SteeringWheelTurnsWithTheDragAndSpringsBackToExactlyZero) {
    DashFixture f;
    DrivingSettings::instance().setMobileController(2);
    f.world.step();
    auto* wheel = f.named("mySteer").getComponent<SteeringWheel>();
    Rect r = f.named("mySteer").getComponent<RectTransform>()->screenRect();
    Vec2 c = r.center();
    float rad = r.w * 0.4f;
    f.pointer(Phase::Down, c + Vec2(0, -rad));  // the top of the rim
    // The halfway point at 45° (0.7071 is its sine and cosine) splits the drag into two short
    // turns, as a real finger would move along the rim.
    f.pointer(Phase::Move, c + Vec2(rad * 0.7071f, -rad * 0.7071f));
    f.pointer(Phase::Move, c + Vec2(rad, 0));  // a quarter turn clockwise
    EXPECT_NEAR(wheel->angle(), 90.0f, 0.5f);
    // Full lock is 270° of wheel, so a quarter turn asks for a third of the steering.
    EXPECT_NEAR(wheel->input(), 90.0f / 270.0f, 0.01f);
    EXPECT_NEAR(f.asked().steer, wheel->input(), 1e-6f);
    f.pointer(Phase::Up, c + Vec2(rad, 0));
    f.world.run(1);
    // An exact zero is required: a small remainder would keep the vehicle turning slightly with no
    // finger on the wheel.
    EXPECT_EQ(wheel->input(), 0.0f);
    EXPECT_EQ(f.asked().steer, 0.0f);
}

TEST(Dashboard, TiltFollowsThePointersOffsetFromTheCentre) {
    DashFixture f;
    DrivingSettings::instance().setMobileController(1);
    f.input.injectMouseMotion(1920 * 0.75f, 500, 10, 0);
    f.world.step();
    // x is 1440, which is 480 right of the centre. Full steering is reached at 60% of the half
    // width, 576 pixels, so this asks for about 0.83.
    EXPECT_NEAR(f.asked().steer, 480.0f / (960.0f * 0.6f), 1e-4f);
    f.input.injectMouseMotion(0, 500, -10, 0);
    f.world.step();
    // The left edge is 960 pixels off, which would give -1.67; the request is limited to -1.
    EXPECT_EQ(f.asked().steer, -1.0f);
}

TEST(Dashboard, DrivesTheVehicleAndShowsGearAndSpeed) {
    DashFixture f;
    // Type 1 is the mobile input type; with the keyboard type the dashboard's request does not
    // move the vehicle.
    DrivingSettings::instance().setInputType(1);
    Engine& e = f.world.engine;
    GameObject& g = e.create("ground");
    // The box is 1 high and centred half a unit down, so its top lies at y = 0.
    g.addComponent<BoxCollider>(Vec3(200, 1, 200), Vec3(0, -0.5f, 0));
    GameObject& car = e.create("car");
    ASSERT_NE(VehicleController::create(car, vehicleSpecs(0)), nullptr);
    f.world.run(1);
    Vec2 gas = f.centreOf("gasPedal");
    f.pointer(Phase::Down, gas);
    f.world.run(2);
    f.pointer(Phase::Up, gas);
    auto* v = car.getComponent<VehicleController>();
    EXPECT_GT(v->speedKmh(), 10.0f);
    EXPECT_EQ(f.named("gearText").getComponent<Label>()->text, "D");
    // The text is compared with the speed of the same step, rounded to the nearest whole number.
    EXPECT_EQ(f.named("speedText").getComponent<Label>()->text,
              fmt::format("{} km/h", static_cast<int>(std::lround(v->speedKmh()))));
    Vec2 brake = f.centreOf("brakePedal");
    f.pointer(Phase::Down, brake);  // stop, then hold at a standstill: reverse
    f.world.run(4);
    EXPECT_EQ(f.named("gearText").getComponent<Label>()->text, "R");
    EXPECT_LT(v->speedKmh(), -3.0f);
}

// The vehicle followed is the first made of the live ones, through every way one comes and goes.
TEST(Dashboard, FollowsTheFirstLiveVehicle) {
    DashFixture f;
    Engine& e = f.world.engine;
    GameObject& a = e.create("a");
    GameObject& b = e.create("b");
    // The controllers are added in the opposite order to the objects, so the two possible meanings
    // of "first" give different answers.
    ASSERT_NE(VehicleController::create(b, vehicleSpecs(1)), nullptr);
    ASSERT_NE(VehicleController::create(a, vehicleSpecs(0)), nullptr);
    f.world.step();
    auto followed = [&] {
        VehicleController* v = VehicleController::first(e);
        return v != nullptr ? v->gameObject().name() : std::string("none");
    };
    EXPECT_EQ(followed(), "a") << "made first, though given its controller last";
    a.setActive(false);
    EXPECT_EQ(followed(), "b");
    a.setActive(true);
    EXPECT_EQ(followed(), "a");
    // Switching off the controller alone is enough to be passed over, even with its object still
    // active.
    a.getComponent<VehicleController>()->setEnabled(false);
    EXPECT_EQ(followed(), "b");
    // The controller of a is still off here, so once b is marked for destruction no vehicle is
    // left, even before the step that follows.
    e.destroy(b);
    EXPECT_EQ(followed(), "none") << "on its way out, it is not followed";
    f.world.step();
    EXPECT_EQ(followed(), "none");
}

}  // namespace
}  // namespace ts::test

#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/input/input.h"
#include "support/test_world.h"

namespace ts {
namespace {

using Phase = InputInjector::PointerPhase;

struct InputWorld : test::TestWorld {
    InputWorld() : input(engine) {
        engine.setService<Input>(&input);
        engine.addSystem(&input);
    }
    ~InputWorld() { engine.removeSystem(&input); }
    Input input;
};

TEST(InputAxes, KeysEaseTowardTheirTargetAtThreeUnitsASecond) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, bool>> keys;  // applied before the frames
        int frames;
        float horizontal, horizontalRaw;
    };
    const Case cases[] = {
        {"right held 10 frames", {{"right", true}}, 10, 0.5f, 1.0f},
        {"d counts as right", {{"D", true}}, 10, 0.5f, 1.0f},
        {"left held to the end", {{"left", true}}, 30, -1.0f, -1.0f},
        {"both sides cancel", {{"left", true}, {"right", true}}, 10, 0.0f, 0.0f},
        {"nothing held", {}, 10, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        InputWorld w;
        for (auto [k, down] : c.keys) w.input.injectKey(k, down);
        w.step(c.frames);
        EXPECT_NEAR(w.input.getAxis("Horizontal"), c.horizontal, 1e-4) << c.what;
        EXPECT_FLOAT_EQ(w.input.getAxisRaw("Horizontal"), c.horizontalRaw) << c.what;
    }
}

TEST(InputAxes, ReleaseFallsBackAndOppositeKeySnapsThroughZero) {
    InputWorld w;
    w.input.injectKey("up", true);
    w.step(60);
    EXPECT_FLOAT_EQ(w.input.getAxis("Vertical"), 1.0f);
    w.input.injectKey("up", false);
    w.step(10);
    EXPECT_NEAR(w.input.getAxis("Vertical"), 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(w.input.getAxisRaw("Vertical"), 0.0f);
    // Reversing while still positive starts from zero rather than easing through it.
    w.input.injectKey("s", true);
    w.step(1);
    EXPECT_NEAR(w.input.getAxis("Vertical"), -0.05f, 1e-4);
}

TEST(InputAxes, StickOutweighsKeysAndHonoursTheDeadZone) {
    InputWorld w;
    w.input.injectPadAxis(PadAxis::LeftX, 0.1f);
    w.step();
    EXPECT_EQ(w.input.getAxis("Horizontal"), 0.0f);
    w.input.injectPadAxis(PadAxis::LeftX, -1.0f);
    w.step();
    EXPECT_FLOAT_EQ(w.input.getAxis("Horizontal"), -1.0f);
    EXPECT_FLOAT_EQ(w.input.getAxisRaw("Horizontal"), -1.0f);
}

TEST(InputAxes, PointerAxesCountThisFrameOnlyAndUnknownAxisWarnsOnce) {
    InputWorld w;
    w.step();
    w.input.injectMouseMotion(110, 90, 10, -10);
    w.input.injectWheel(2);
    w.step();
    EXPECT_FLOAT_EQ(w.input.getAxis("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(w.input.getAxis("Mouse Y"), 1.0f);  // moving up is positive
    EXPECT_FLOAT_EQ(w.input.getAxis("Mouse ScrollWheel"), 0.2f);
    w.step();
    EXPECT_EQ(w.input.getAxis("Mouse X"), 0.0f);
    EXPECT_EQ(w.input.getAxis("Mouse ScrollWheel"), 0.0f);
    EXPECT_EQ(w.input.getAxis("Jump"), 0.0f);
    EXPECT_EQ(w.input.getAxis("Jump"), 0.0f);
    EXPECT_EQ(w.log.countLevel(log::Level::Warning), 1);
}

// Every spelling of a key reaches the same key, held, pressed and released; others do not.
TEST(InputKeys, AnySpellingOfAKeyFindsIt) {
    const struct {
        const char *injected, *asked;
        bool same;
    } cases[] = {
        {"left shift", "Left_Shift", true},
        {"Left-Shift", "shift", true},
        {"LShift", "left shift", true},
        {"space", " Spacebar ", true},
        {"Return", "enter", true},
        {"left", "Left-Arrow", true},
        {"pad a", "PAD_A", true},
        {"left shift", "right shift", false},
        {"a", "pad a", false},
        {"left", "left arrows", false},
    };
    for (const auto& c : cases) {
        InputWorld w;
        w.input.injectKey(c.injected, true);
        w.step();
        EXPECT_EQ(w.input.getKey(c.asked), c.same) << c.injected << " / " << c.asked;
        EXPECT_EQ(w.input.getKeyDown(c.asked), c.same) << c.injected << " / " << c.asked;
        w.input.injectKey(c.injected, false);
        w.step();
        EXPECT_EQ(w.input.getKeyUp(c.asked), c.same) << c.injected << " / " << c.asked;
        EXPECT_FALSE(w.input.getKey(c.asked));
    }
}

TEST(InputKeys, DownAndUpLastOneFrameHeldLasts) {
    InputWorld w;
    w.input.injectKey("Escape", true);
    w.step();
    EXPECT_TRUE(w.input.getKeyDown("escape"));
    EXPECT_TRUE(w.input.getKey("Esc"));
    w.step();
    EXPECT_FALSE(w.input.getKeyDown("escape"));
    EXPECT_TRUE(w.input.getKey("escape"));
    w.input.injectKey("escape", false);
    w.step();
    EXPECT_TRUE(w.input.getKeyUp("Escape"));
    EXPECT_FALSE(w.input.getKey("escape"));
    w.step();
    EXPECT_FALSE(w.input.getKeyUp("escape"));
    // Pressed and released between two frames still shows both edges.
    w.input.injectKey("space", true);
    w.input.injectKey("space", false);
    w.step();
    EXPECT_TRUE(w.input.getKeyDown("space"));
    EXPECT_TRUE(w.input.getKeyUp("space"));
    EXPECT_FALSE(w.input.getKey("space"));
}

TEST(InputTouches, MouseCountsAsATouchThroughItsPhases) {
    InputWorld w;
    struct Frame {
        std::vector<std::tuple<Phase, float, float>> events;
        int count;
        TouchPhase phase;
        Vec2 delta;
        bool held, down, up;
    };
    const Frame frames[] = {
        {{{Phase::Down, 100, 100}}, 1, TouchPhase::Began, {0, 0}, true, true, false},
        {{{Phase::Move, 130, 90}}, 1, TouchPhase::Moved, {30, -10}, true, false, false},
        {{}, 1, TouchPhase::Stationary, {0, 0}, true, false, false},
        {{{Phase::Up, 130, 90}}, 1, TouchPhase::Ended, {0, 0}, false, false, true},
        {{}, 0, TouchPhase::Ended, {0, 0}, false, false, false},
    };
    int i = 0;
    for (const Frame& f : frames) {
        for (auto [p, x, y] : f.events) w.input.injectPointer(p, x, y);
        w.step();
        ASSERT_EQ(w.input.touchCount(), f.count) << "frame " << i;
        if (f.count > 0) {
            EXPECT_EQ(w.input.getTouch(0).phase, f.phase) << "frame " << i;
            EXPECT_EQ(w.input.getTouch(0).deltaPosition, f.delta) << "frame " << i;
            EXPECT_TRUE(w.input.getTouch(0).fromMouse());
        }
        EXPECT_EQ(w.input.getMouseButton(0), f.held) << "frame " << i;
        EXPECT_EQ(w.input.getMouseButtonDown(0), f.down) << "frame " << i;
        EXPECT_EQ(w.input.getMouseButtonUp(0), f.up) << "frame " << i;
        ++i;
    }
}

TEST(InputTouches, TwoFingersAndATapWithinOneFrame) {
    InputWorld w;
    w.input.injectFinger(0, Phase::Down, 10, 10);
    w.input.injectFinger(1, Phase::Down, 200, 10);
    w.step();
    EXPECT_EQ(w.input.touchCount(), 2);
    EXPECT_TRUE(w.input.getMouseButton(0));
    w.input.injectFinger(0, Phase::Up, 10, 10);
    w.step();
    EXPECT_TRUE(w.input.getMouseButton(0)) << "one finger still down";
    EXPECT_FALSE(w.input.getMouseButtonUp(0));
    w.step();
    EXPECT_EQ(w.input.touchCount(), 1);
    EXPECT_EQ(w.input.getTouch(0).fingerId, 1);
    w.input.injectFinger(1, Phase::Up, 200, 10);
    // A tap that begins and ends between two frames is seen as began, then ended.
    w.input.injectFinger(2, Phase::Down, 50, 50);
    w.input.injectFinger(2, Phase::Up, 50, 50);
    w.step();
    ASSERT_EQ(w.input.touchCount(), 2);
    EXPECT_EQ(w.input.getTouch(1).phase, TouchPhase::Began);
    w.step();
    ASSERT_EQ(w.input.touchCount(), 1);
    EXPECT_EQ(w.input.getTouch(0).phase, TouchPhase::Ended);
    w.step();
    EXPECT_EQ(w.input.touchCount(), 0);
    EXPECT_FALSE(w.input.getMouseButton(0));
}

TEST(InputCursor, LockAndVisibilityAreKeptHeadless) {
    InputWorld w;
    w.input.setCursorLocked(true);
    w.input.setCursorVisible(false);
    EXPECT_TRUE(w.input.cursorLocked());
    EXPECT_FALSE(w.input.cursorVisible());
    EXPECT_FALSE(w.input.rumble(0.5f, 100)) << "no controller to rumble";
    EXPECT_FLOAT_EQ(w.input.lastRumbleStrength(), 0.5f);
}

}  // namespace
}  // namespace ts

namespace ts {
namespace {

TEST(InputReaders, NeutralWithoutAServiceAndLiveWithOne) {
    {
        test::TestWorld w;
        EXPECT_EQ(input::touchCount(), 0);
        EXPECT_EQ(input::getAxis("Horizontal"), 0.0f);
        EXPECT_FALSE(input::getMouseButton(0));
        EXPECT_FALSE(input::getKeyUp("escape"));
        input::setCursorLocked(true);  // nothing to lock; must not crash
        EXPECT_FALSE(input::cursorLocked());
    }
    InputWorld w;
    w.input.injectPointer(InputInjector::PointerPhase::Down, 5, 6);
    w.input.injectKey("escape", true);
    w.step();
    w.input.injectKey("escape", false);
    w.step();
    EXPECT_EQ(input::touchCount(), 1);
    EXPECT_EQ(input::mousePosition(), Vec2(5, 6));
    EXPECT_TRUE(input::getMouseButton(0));
    EXPECT_TRUE(input::getKeyUp("Escape"));
}

}  // namespace
}  // namespace ts

namespace ts {
namespace {

TEST(InputKeys, ScriptSpellingsAndUnknownNames) {
    InputWorld w;
    w.input.injectKey("pad_a", true);
    w.input.injectKey("left-shift", true);
    w.input.injectKey("Enter", true);
    w.step();
    EXPECT_TRUE(w.input.getKeyDown("pad a"));
    EXPECT_TRUE(w.input.getKey("left shift"));
    EXPECT_TRUE(w.input.getKey("return"));
    EXPECT_EQ(w.log.countLevel(log::Level::Warning), 0);
    w.input.injectKey("flux", true);
    w.input.injectKey("flux", false);
    EXPECT_TRUE(w.log.contains("there is no key named flux"));
    EXPECT_EQ(w.log.countLevel(log::Level::Warning), 1) << "once per name";
}

TEST(InputKeys, LosingTheWindowLetsGoOfEverything) {
    InputWorld w;
    w.input.injectKey("up", true);
    w.input.injectPointer(InputInjector::PointerPhase::Down, 10, 10);
    w.input.injectFinger(3, InputInjector::PointerPhase::Down, 50, 50);
    w.step();
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    w.input.handleEvent(ev);
    w.step();
    EXPECT_FALSE(w.input.getKey("up"));
    EXPECT_TRUE(w.input.getKeyUp("up"));
    EXPECT_FALSE(w.input.getMouseButton(0));
    EXPECT_TRUE(w.input.getMouseButtonUp(0));
    w.step();
    EXPECT_EQ(w.input.touchCount(), 0);
}

}  // namespace
}  // namespace ts

/*
 * Checks how pointer, wheel, key and pad input reaches the controls on screen: hit order, clicks,
 * holds, slider and scroll values, and focus. A test builds a UiWorld, adds controls to it and
 * drives them by one of two routes. Calls on w.events act at once, while events injected into
 * w.input take effect in the frame that w.step() runs. Results are read from the components, from
 * listeners' logs or from what a RecordingPainter was given to draw. Positions are pixels of a
 * 1920 x 1080 screen, where a canvas unit is a pixel.
 */
#include <gtest/gtest.h>

#include "ui_world.h"

namespace ts {
namespace {

using test::RecordingPainter;
using test::UiWorld;

// Logs the names of clicked buttons in order, so one comparison shows which buttons clicked and
// how often. The listeners hold a pointer to this object, so it has to stay in place while wired
// buttons can still click; after a copy they would go on writing to the first one's log.
struct Clicks {
    std::vector<std::string> log;
    void wire(GameObject& o) {
        o.getComponent<Button>()->onClick.addListener([this, n = o.name()] { log.push_back(n); });
    }
};

TEST(UiHitTest, TopmostFirstAcrossSortOrderClipsAndFlags) {
    UiWorld w;
    // Canvas 0: a backdrop and a button on it; canvas 5: a pop-up card over the left half.
    GameObject& back = ui::panel(*w.root, "backdrop");
    GameObject& b = ui::button(back, "play", "Play", ui::kCenter, {0, 0}, {400, 120});
    GameObject& top = ui::canvas(w.engine, "Popups", 5);
    GameObject& card = ui::card(top, "card", ui::kLeft, {0, 0}, {900, 1080});
    GameObject& ghost = ui::image(top, "ghost", ui::kRight, {0, 0}, {300, 300}, {1, 1, 1, 1});
    ghost.getComponent<Image>()->raycastTarget = false;
    GameObject& sv = ui::scrollView(back, "list", ui::kBottom, {0, 0}, {400, 200});
    // The viewport is 400 wide and ends at x = 1160, while five items of 200 need at least 1000
    // and run on to x = 1760 or beyond. The row therefore reaches past (1400, 980), the point of
    // the clipping case.
    GameObject& farItem = ui::button(*sv.child(0), "far", "", ui::kLeft, {0, 0}, {200, 200});
    for (int i = 0; i < 4; ++i)
        ui::button(*sv.child(0), "i" + std::to_string(i), "", {}, {}, {200, 200});
    (void)farItem;

    struct Case {
        const char* what;
        Vec2 at;
        // Names from the topmost down. The full list is compared, so an extra hit fails just as a
        // missing one does.
        std::vector<std::string> hits;
    };
    const Case cases[] = {
        {"button over backdrop", {960, 540}, {"play", "backdrop"}},
        {"pop-up canvas is on top", {100, 540}, {"card", "backdrop"}},
        {"rays pass a graphic that takes none", {1770, 540}, {"backdrop"}},
        {"the list's first item", {940, 980}, {"far", "list", "backdrop"}},
        {"items scrolled out of the viewport are clipped", {1400, 980}, {"backdrop"}},
    };
    w.step();
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (GameObject* o : w.events.raycastAll(c.at)) names.push_back(o->name());
        EXPECT_EQ(names, c.hits) << c.what;
    }
    (void)b;
    (void)card;
}

TEST(UiActive, HiddenPanelsTakeNoRaysDrawNothingAndRefusePresses) {
    struct Case {
        const char* what;
        bool panelActive, buttonActive, interactable;
        // pressed is what press() returns, hit what a ray at the button's centre finds. They
        // differ for a button that is not interactable, which still catches the ray, and for a
        // disabled canvas, where press() still works.
        bool pressed, hit;
        bool canvasEnabled = true;
    };
    const Case cases[] = {
        {"all shown", true, true, true, true, true},
        {"panel hidden", false, true, true, false, false},
        {"button hidden", true, false, true, false, false},
        {"not interactable", true, true, false, false, true},
        // A disabled canvas shows and catches nothing; a press by name still reaches the button.
        {"canvas disabled", true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        UiWorld w;
        GameObject& panel = ui::panel(*w.root, "pausePanel", {0, 0, 0, 0});
        panel.getComponent<Image>()->raycastTarget = false;
        GameObject& b = ui::button(panel, "home", "Home", ui::kCenter, {0, 0}, {400, 120});
        int clicks = 0;
        b.getComponent<Button>()->onClick.addListener([&] { ++clicks; });
        b.getComponent<Button>()->interactable = c.interactable;
        panel.setActive(c.panelActive);
        b.setActive(c.buttonActive);
        w.root->getComponent<Canvas>()->setEnabled(c.canvasEnabled);
        w.step();
        EXPECT_EQ(b.getComponent<Button>()->press(), c.pressed) << c.what;
        EXPECT_EQ(clicks, c.pressed ? 1 : 0) << c.what;
        EXPECT_EQ(!w.events.raycastAll({960, 540}).empty(), c.hit) << c.what;
        EXPECT_EQ(w.events.isPointerOverUi({960, 540}), c.hit) << c.what;
        RecordingPainter p;
        w.events.draw(p);
        // The caption stands for the button as a whole. interactable is left out of the expected
        // value, because a button that refuses presses is still drawn.
        const bool drawn = std::any_of(p.calls.begin(), p.calls.end(),
                                       [](const auto& k) { return k.text == "Home"; });
        EXPECT_EQ(drawn, c.panelActive && c.buttonActive && c.canvasEnabled) << c.what;
    }
}

TEST(UiPress, ByNameThroughPressable) {
    UiWorld w;
    GameObject& b = ui::button(*w.root, "garagePanel", "Garage", ui::kCenter, {0, 0}, {400, 120});
    int n = 0;
    b.getComponent<Button>()->onClick.addListener([&] { ++n; });
    int any = 0;
    // Called for a click on top of the button's own listeners, so one successful press raises both
    // counts to 1. The refused press and the unknown name below leave both there.
    w.events.onAnyClick = [&](Button&) { ++any; };
    EXPECT_TRUE(w.press("garagePanel"));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(any, 1);
    b.getComponent<Button>()->interactable = false;
    EXPECT_FALSE(w.press("garagePanel"));
    EXPECT_FALSE(w.press("noSuchButton"));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(any, 1);
}

TEST(UiRouting, ClicksFireOnlyWhenThePressEndsOverTheButton) {
    struct Case {
        const char* what;
        std::vector<std::pair<char, Vec2>> events;  // d(own) m(ove) u(p)
        std::vector<std::string> clicks;
    };
    // The ok button covers x 760 to 1160 and y 480 to 600, so (1500, 540) is off it and (970, 540)
    // on it. The disabled one sits 260 lower, centred on (960, 800).
    const Case cases[] = {
        {"tap", {{'d', {960, 540}}, {'u', {960, 540}}}, {"ok"}},
        {"slide off and let go", {{'d', {960, 540}}, {'m', {1500, 540}}, {'u', {1500, 540}}}, {}},
        {"slide off and back",
         {{'d', {960, 540}}, {'m', {1500, 540}}, {'m', {970, 540}}, {'u', {970, 540}}},
         {"ok"}},
        {"press elsewhere, release on it", {{'d', {100, 100}}, {'u', {960, 540}}}, {}},
        {"disabled button takes the press but does nothing",
         {{'d', {960, 800}}, {'u', {960, 800}}},
         {}},
    };
    for (const Case& c : cases) {
        UiWorld w;
        Clicks clicks;
        clicks.wire(ui::button(*w.root, "ok", "OK", ui::kCenter, {0, 0}, {400, 120}));
        GameObject& off = ui::button(*w.root, "off", "Off", ui::kCenter, {0, 260}, {400, 120});
        off.getComponent<Button>()->interactable = false;
        clicks.wire(off);
        for (auto [k, p] : c.events) {
            if (k == 'd') w.events.pointerDown(0, p);
            if (k == 'm') w.events.pointerMove(0, p);
            if (k == 'u') w.events.pointerUp(0, p);
        }
        EXPECT_EQ(clicks.log, c.clicks) << c.what;
    }
}

TEST(UiRouting, InputTouchesReachButtonsEachFrame) {
    UiWorld w;
    Clicks clicks;
    GameObject& b = ui::button(*w.root, "ok", "OK", ui::kCenter, {0, 0}, {400, 120});
    clicks.wire(b);
    w.step();
    w.input.injectPointer(InputInjector::PointerPhase::Down, 960, 540);
    w.step();
    EXPECT_TRUE(b.getComponent<Button>()->isHeld());
    EXPECT_TRUE(w.events.isPointerOverUi());
    w.input.injectPointer(InputInjector::PointerPhase::Up, 960, 540);
    w.step();
    EXPECT_EQ(clicks.log, std::vector<std::string>{"ok"});
    EXPECT_FALSE(b.getComponent<Button>()->isHeld());
    w.input.injectPointer(InputInjector::PointerPhase::Move, 10, 10);
    w.step();
    EXPECT_FALSE(w.events.isPointerOverUi());
    // Two fingers hold two buttons at once (pedals).
    GameObject& gas = ui::button(*w.root, "gas", "", ui::kBottomRight, {-50, -50}, {150, 150});
    GameObject& brake = ui::button(*w.root, "brake", "", ui::kBottomLeft, {50, -50}, {150, 150});
    // The gas pedal's right and bottom edges are 50 in from the screen's, at 1870 and 1030; half
    // its size of 150 less gives the centre, (1795, 955). The brake starts at x = 50 and is
    // centred on (125, 955).
    w.input.injectFinger(0, InputInjector::PointerPhase::Down, 1870 - 75, 1030 - 75);
    w.input.injectFinger(1, InputInjector::PointerPhase::Down, 50 + 75, 1030 - 75);
    w.step();
    EXPECT_TRUE(gas.getComponent<Button>()->isHeld());
    EXPECT_TRUE(brake.getComponent<Button>()->isHeld());
    w.input.injectFinger(1, InputInjector::PointerPhase::Up, 50 + 75, 1030 - 75);
    w.step();
    EXPECT_TRUE(gas.getComponent<Button>()->isHeld());
    EXPECT_FALSE(brake.getComponent<Button>()->isHeld());
}

// A banner arriving mid-level moves the pedals up under a finger that holds one: the pedal
// stays held (the finger is on it as far as it is concerned) until the finger itself slides
// off, and a release there still counts as on it.
TEST(UiRouting, AHeldPedalMovedByTheLayoutKeepsItsFinger) {
    UiWorld w;
    Clicks clicks;
    GameObject& gas = ui::button(*w.root, "gas", "", ui::kBottomRight, {-50, -50}, {150, 150});
    clicks.wire(gas);
    auto* b = gas.getComponent<Button>();
    const Vec2 finger{1870 - 75, 1030 - 75};
    w.events.pointerDown(0, finger);
    ASSERT_TRUE(b->isHeld());
    // y grows downwards, so taking off 300 lifts the pedal from y 880 to 1030 up to y 580 to 730,
    // away from the finger at 955.
    ui::rt(gas).setAnchoredPosition(ui::rt(gas).anchoredPosition() -
                                    Vec2(0, 300));  // the banner's height, upwards
    // (1797, 956) is outside the pedal as it now stands, so a plain test against the new rectangle
    // would let go here.
    w.events.pointerMove(0, finger + Vec2{2, 1});
    EXPECT_TRUE(b->isHeld());
    w.events.pointerUp(0, finger + Vec2{2, 1});
    EXPECT_EQ(clicks.log, std::vector<std::string>{"gas"});
    // The finger's own slide still lets go of it.
    w.events.pointerDown(1, finger - Vec2{0, 300});
    ASSERT_TRUE(b->isHeld());
    // Pointer 1 pressed the pedal at its new centre, (1795, 655). This move takes it to x = 1395,
    // past the left edge at 1720, while the pedal stays put, so the hold has to end.
    w.events.pointerMove(1, finger - Vec2{400, 300});
    EXPECT_FALSE(b->isHeld());
}

TEST(UiSlider, NotifiesOnChangeFromCodeAndFromADrag) {
    UiWorld w;
    GameObject& o = ui::slider(*w.root, "musicSlider", ui::kTopLeft, {100, 100}, {600, 60}, 0);
    auto* s = o.getComponent<Slider>();
    std::vector<float> seen;
    s->onValueChanged.addListener([&](float v) { seen.push_back(v); });
    struct Step {
        float set;
        std::vector<float> seenAfter;
        float value;
    };
    const Step steps[] = {
        {1.0f, {1.0f}, 1.0f},         // code sets it: notified
        {1.0f, {1.0f}, 1.0f},         // same value: quiet
        {2.0f, {1.0f}, 1.0f},         // clamped to the same: quiet
        {-1.0f, {1.0f, 0.0f}, 0.0f},  // clamped to the floor: notified with the clamped value
    };
    for (const Step& st : steps) {
        s->setValue(st.set);
        EXPECT_EQ(seen, st.seenAfter);
        EXPECT_FLOAT_EQ(s->value(), st.value);
    }
    // The value changes without a call, so the log keeps its two entries. The 0.5 also matters
    // below: pressing the track's start then changes the value to 0 and is notified, whereas from
    // the 0 set above it would be quiet.
    s->setValueWithoutNotify(0.5f);
    EXPECT_EQ(seen.size(), 2u);
    seen.clear();
    // The track runs from x = 130 to 670 (the knob's radius in from each end).
    w.events.pointerDown(0, {130, 130});
    w.events.pointerMove(0, {400, 140});
    w.events.pointerMove(0, {900, 140});
    w.events.pointerUp(0, {900, 140});
    // The press itself sets 0, then (400 - 130) / 540 gives 0.5, and x = 900 lies past the track's
    // end and is clamped to 1. Releasing at the same place changes nothing, so it adds no fourth
    // call.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[0], 0.0f);
    EXPECT_FLOAT_EQ(seen[1], 0.5f);
    EXPECT_FLOAT_EQ(seen[2], 1.0f);
    s->interactable = false;
    w.events.pointerDown(0, {130, 130});
    w.events.pointerUp(0, {130, 130});
    EXPECT_FLOAT_EQ(s->value(), 1.0f) << "a disabled slider does not move";
}

TEST(UiScroll, ScrollbarAndDragMoveTheContentAndCancelTheButtonsClick) {
    UiWorld w;
    GameObject& view = ui::scrollView(*w.root, "cityLevels", ui::kTopLeft, {0, 0}, {1000, 200});
    GameObject& content = *view.child(0);
    auto& lg = *content.getComponent<LayoutGroup>();
    // Without padding and spacing the positions below come out exact: button n covers (n - 1) *
    // 100 to n * 100 of the content.
    lg.padLeft = lg.padRight = 0;
    lg.spacing = 0;
    Clicks clicks;
    for (int i = 1; i <= 30; ++i)
        clicks.wire(ui::button(content, "levelSelect" + std::to_string(i), std::to_string(i), {},
                               {}, {100, 100}));
    GameObject& barObj =
        ui::scrollbar(*w.root, "cityPanelSlider", ui::kTopLeft, {0, 220}, {1000, 40});
    auto* bar = barObj.getComponent<Scrollbar>();
    auto* sv = view.getComponent<ScrollView>();
    sv->setScrollbar(*bar);
    // 30 buttons of 100 make 3000, and less the viewport's 1000 that leaves 2000 to scroll. The
    // bar's size is the visible share, 1000 / 3000.
    EXPECT_FLOAT_EQ(sv->scrollRange(), 2000);
    EXPECT_NEAR(bar->size, 1.0f / 3, 1e-5);

    bar->setValue(0.5f);  // code moves the bar: the content follows
    EXPECT_FLOAT_EQ(ui::rt(content).anchoredPosition().x, -1000);
    EXPECT_FLOAT_EQ(sv->normalizedPosition(), 0.5f);

    // A drag that starts on a level button scrolls, and the button does not click.
    w.events.pointerDown(0, {550, 100});
    w.events.pointerMove(0, {450, 100});
    w.events.pointerMove(0, {350, 100});
    w.events.pointerUp(0, {350, 100});
    EXPECT_TRUE(clicks.log.empty());
    // The content stood at 1000 and the finger went 200 to the left: 1200 / 2000 = 0.6. The whole
    // distance from the press counts, with nothing lost to telling a drag from a tap.
    EXPECT_FLOAT_EQ(sv->normalizedPosition(), 0.6f);
    EXPECT_FLOAT_EQ(bar->value(), 0.6f);

    // A tap still clicks the button under it, at its scrolled place.
    w.events.pointerDown(0, {50, 100});
    w.events.pointerUp(0, {50, 100});
    // With 1200 scrolled away, x = 50 is 1250 into the content, inside button 13, which covers
    // 1200 to 1300.
    EXPECT_EQ(clicks.log, std::vector<std::string>{"levelSelect13"});
}

TEST(UiOutline, SwitchedByItsEnabledFlag) {
    UiWorld w;
    GameObject& b = ui::iconButton(*w.root, "SteeringBtn", Icon::Pause, ui::kCenter, {0, 0});
    auto& outline = b.addComponent<Outline>();
    auto strokes = [&] {
        RecordingPainter p;
        w.events.draw(p);
        return p.count("rect", true);
    };
    EXPECT_EQ(strokes(), 1);
    outline.setEnabled(false);
    EXPECT_EQ(strokes(), 0);
    outline.setEnabled(true);
    EXPECT_EQ(strokes(), 1);
}

TEST(UiFocus, ArrowsMoveAmongInteractableButtonsEnterPressesEscapeGoesBack) {
    UiWorld w;
    Clicks clicks;
    clicks.wire(ui::button(*w.root, "play", "Play", ui::kCenter, {0, -200}, {400, 120}));
    clicks.wire(ui::button(*w.root, "store", "Store", ui::kCenter, {0, 0}, {400, 120}));
    GameObject& locked = ui::button(*w.root, "locked", "Locked", ui::kCenter, {0, 200}, {400, 120});
    locked.getComponent<Button>()->interactable = false;
    clicks.wire(ui::button(*w.root, "quit", "Quit", ui::kCenter, {0, 400}, {400, 120}));
    int backs = 0;
    w.events.setBackHandler([&] { ++backs; });
    // A tap takes two frames, one with the key down and one with it up, so using the same key
    // twice gives two separate presses.
    auto key = [&](const char* k) {
        w.input.injectKey(k, true);
        w.step();
        w.input.injectKey(k, false);
        w.step();
    };
    auto focused = [&] { return w.events.focused() ? w.events.focused()->name() : std::string(); };
    key("down");
    EXPECT_EQ(focused(), "play") << "the first press shows the focus on the first control";
    key("down");
    EXPECT_EQ(focused(), "store");
    key("pad down");
    EXPECT_EQ(focused(), "quit") << "the disabled button is skipped";
    key("down");
    EXPECT_EQ(focused(), "quit") << "nothing further down";
    key("up");
    // Going up from quit passes over the locked button again, so return clicks store. The focus
    // stays there, and pad a clicks it a second time.
    key("return");
    EXPECT_EQ(clicks.log, std::vector<std::string>{"store"});
    key("pad a");
    EXPECT_EQ(clicks.log.size(), 2u);
    key("escape");
    key("pad b");
    EXPECT_EQ(backs, 2);
    // The stick steps once per push, however long it is held.
    w.input.injectPadAxis(PadAxis::LeftY, 1.0f);
    w.step(5);
    EXPECT_EQ(focused(), "play");
    // A frame with the stick at rest ends the first push, so the opposite one counts as new and
    // moves the focus back down to store.
    w.input.injectPadAxis(PadAxis::LeftY, 0.0f);
    w.step();
    w.input.injectPadAxis(PadAxis::LeftY, -1.0f);
    w.step();
    EXPECT_EQ(focused(), "store");
    w.input.injectPadAxis(PadAxis::LeftY, 0.0f);
    w.step();
    // A hidden focused control loses the focus.
    w.engine.find("store")->setActive(false);
    w.step();
    EXPECT_EQ(w.events.focused(), nullptr);
}

TEST(UiFocus, WalksALongListAndScrollsItIntoView) {
    UiWorld w;
    GameObject& view = ui::scrollView(*w.root, "levels", ui::kTopLeft, {0, 0}, {1000, 200});
    GameObject& content = *view.child(0);
    for (int i = 1; i <= 30; ++i)
        ui::button(content, "levelSelect" + std::to_string(i), std::to_string(i), {}, {},
                   {100, 100});
    auto* sv = view.getComponent<ScrollView>();
    auto key = [&](const char* k) {
        w.input.injectKey(k, true);
        w.step();
        w.input.injectKey(k, false);
        w.step();
    };
    key("right");  // shows the focus on the first item
    ASSERT_NE(w.events.focused(), nullptr);
    EXPECT_EQ(w.events.focused()->name(), "levelSelect1");
    // Item 15 starts at least 1400 into the content, beyond the 1000 wide viewport, so it can be
    // in view only if the list has scrolled.
    for (int i = 0; i < 14; ++i) key("right");
    EXPECT_EQ(w.events.focused()->name(), "levelSelect15");
    EXPECT_GT(sv->normalizedPosition(), 0.0f);
    const Rect r = ui::rt(w.events.focused()->gameObject()).rect();
    EXPECT_GE(r.x, 0.0f);
    EXPECT_LE(r.xMax(), 1000.0f) << "the focused item is inside the viewport";
    for (int i = 0; i < 20; ++i) key("right");
    EXPECT_EQ(w.events.focused()->name(), "levelSelect30");
    EXPECT_FLOAT_EQ(sv->normalizedPosition(), 1.0f);
}

TEST(UiScroll, WheelFlingAndScrollbarDrag) {
    UiWorld w;
    GameObject& view = ui::scrollView(*w.root, "levels", ui::kTopLeft, {0, 0}, {1000, 200});
    for (int i = 1; i <= 30; ++i)
        ui::button(*view.child(0), "l" + std::to_string(i), "", {}, {}, {100, 100});
    GameObject& barObj = ui::scrollbar(*w.root, "bar", ui::kTopLeft, {0, 220}, {1000, 40});
    auto* sv = view.getComponent<ScrollView>();
    auto* bar = barObj.getComponent<Scrollbar>();
    sv->setScrollbar(*bar);
    w.step();

    // The wheel over the list scrolls it; over nothing it does not.
    w.events.scroll({500, 100}, -2);
    const float afterWheel = sv->normalizedPosition();
    EXPECT_GT(afterWheel, 0.0f);
    // (500, 600) is below the list, which ends at y = 200, and below the bar, which ends at 260,
    // so this wheel call finds nothing to scroll.
    w.events.scroll({500, 600}, -2);
    EXPECT_FLOAT_EQ(sv->normalizedPosition(), afterWheel);

    // A quick flick keeps the list moving after the finger lifts, slowing to a stop.
    sv->setNormalizedPosition(0);
    // The flick goes through the input with a frame per move, because coasting depends on how fast
    // the finger moved over time. Five moves of 40 take it from 900 to 700.
    w.input.injectPointer(InputInjector::PointerPhase::Down, 900, 100);
    w.step();
    for (int x = 860; x >= 700; x -= 40) {
        w.input.injectPointer(InputInjector::PointerPhase::Move, static_cast<float>(x), 100);
        w.step();
    }
    w.input.injectPointer(InputInjector::PointerPhase::Up, 700, 100);
    w.step();
    const float released = sv->normalizedPosition();
    w.run(0.5);
    const float coasted = sv->normalizedPosition();
    EXPECT_GT(coasted, released) << "it coasts on";
    w.run(5);
    const float settled = sv->normalizedPosition();
    w.run(1);
    EXPECT_FLOAT_EQ(sv->normalizedPosition(), settled) << "and stops";
    EXPECT_FLOAT_EQ(bar->value(), settled) << "the bar follows";

    // Dragging the bar's handle to the far end shows the end of the list.
    const Rect br = ui::rt(barObj).screenRect();
    // The handle is br.w * size wide and its left edge travels over the rest of the bar; half a
    // handle more gives its centre. On a bar of 1000 with size 0.3, a value of 0.5 gives 350 + 150
    // = 500.
    const float handleX = br.x + bar->value() * (br.w - br.w * bar->size) + br.w * bar->size / 2;
    w.events.pointerDown(1, {handleX, br.center().y});
    // 2000 is twice the bar's width, so the handle overshoots from wherever it starts and the
    // value has to be clamped.
    w.events.pointerMove(1, {handleX + 2000, br.center().y});
    w.events.pointerUp(1, {handleX + 2000, br.center().y});
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
    EXPECT_FLOAT_EQ(sv->normalizedPosition(), 1.0f);
}

}  // namespace
}  // namespace ts

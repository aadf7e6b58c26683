// The main menu's demo on the built "Main Menu" scene, headless: when it starts (the idle timer,
// the button), that any input ends it with the menu exactly as it was, and that a whole demo
// leaves the saved game as it found it, byte for byte.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "menu/car_specs.h"
#include "menu/menu_manager.h"
#include "menu/store_manager.h"
#include "platform/driving/driving.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "scenes/demo_mode.h"
#include "scenes/menu_scene.h"
#include "state/keys.h"
#include "support/built_menu.h"
#include "support/test_device.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

// Test fixture holding one menu scene with its own engine, input and event system. The world comes
// first among the members because the others are built on its engine: it is constructed before
// them and destroyed after them.
class DemoMenu {
  public:
    // A step of 1/16 s has an exact binary form, so steps add up to whole seconds without
    // rounding: 16 make 1.0 s and 464 make 29.0 s. A store passed in stays the caller's and must
    // outlive the fixture.
    explicit DemoMenu(double dt = 1.0 / 16, PrefStore* store = nullptr)
        : w(dt), physics(w.engine), input(w.engine), events(w.engine) {
        log::setStderrEnabled(false);
        // The store goes in before the scene is loaded, so objects that ask for it while starting
        // already get this one. Its PrefsSystem keeps working on the caller's store.
        if (store != nullptr) {
            w.engine.setService<PrefStore>(store);
            commits = std::make_unique<PrefsSystem>(*store);
            w.engine.addSystem(commits.get());
        }
        w.engine.setService<Input>(&input);
        w.engine.addSystem(&input);
        w.engine.setService<EventSystem>(&events);
        w.engine.addSystem(&events);
        // This is static and survives from one fixture to the next, so a value left by an earlier
        // test is cleared before the menu starts.
        MenuManager::currentlevel = 0;
        loadBuiltMainMenu(w, devices);
        w.step();
    }
    // The scene is cleared first, while the systems it uses still exist. The engine holds a plain
    // pointer to the PrefsSystem, so that is taken out before its owner frees it. The driving
    // settings and the log switch are global and would otherwise carry over into the next test.
    ~DemoMenu() {
        w.engine.clear();
        if (commits) w.engine.removeSystem(commits.get());
        DrivingSettings::instance().reset();
        log::setStderrEnabled(true);
    }
    DemoMenu(const DemoMenu&) = delete;
    DemoMenu& operator=(const DemoMenu&) = delete;

    DemoMode& demo() { return *w.engine.findObjectOfType<DemoMode>(); }
    MenuManager& menu() { return *MenuManager::instance.get(); }
    // True when some logged line starts with `text`.
    bool logged(const std::string& text) const {
        // Searching backwards from position 0 can match at the very start and nowhere else, which
        // makes this a prefix test.
        for (const std::string& l : w.log.texts())
            if (l.rfind(text, 0) == 0) return true;
        return false;
    }
    bool active(const char* name) {
        // The lookup has to include switched-off objects. An object that is missing and one that
        // is off, itself or through a parent, both give false.
        GameObject* o = w.engine.findIncludingInactive(name);
        return o != nullptr && o->activeInHierarchy();
    }
    // Every live object and whether it is switched on.
    std::map<const GameObject*, std::pair<std::string, bool>> snapshot() const {
        // The name is copied next to the pointer so that a failure can still print it once the
        // object is gone. Each object's own switch is recorded, so one hidden parent does not show
        // up as a change in its children.
        std::map<const GameObject*, std::pair<std::string, bool>> s;
        for (const auto& o : w.engine.objects())
            if (!o->destroyed()) s[o.get()] = {o->name(), o->activeSelf()};
        return s;
    }
    // Where a button is on the screen, in pixels.
    Vec2 screenPosOf(const std::string& name) const {
        // Item rectangles are in canvas units, and the scale factor turns them into the pixels
        // that injected pointers use: a centre of (100, 50) at scale 2 gives (200, 100).
        for (const EventSystem::Item& i : events.collect())
            if (i.object->name() == name && i.object->getComponent<Button>() != nullptr)
                return i.rect.center() * i.canvas->scaleFactor();
        ADD_FAILURE() << "no button " << name << " on screen";
        return {0, 0};
    }

    TestWorld w;
    PhysicsWorld physics;
    Input input;
    EventSystem events;
    TestDevice devices;
    std::unique_ptr<PrefsSystem> commits;
    // Filled in before the demo starts, for the click case: once the menu is hidden its buttons
    // can no longer be looked up.
    Vec2 play{0, 0};
};

TEST(DemoMode, StartsAfterThirtyIdleSecondsOnTheFirstPanel) {
    {
        SCOPED_TRACE("29 s idle: not yet; 30 s: playing");
        DemoMenu t;
        // The constructor has already run one step, so at most 29.0625 s have passed here and at
        // least 30 s after the next run.
        t.w.run(29.0);
        EXPECT_FALSE(t.demo().playing());
        t.w.run(1.0);
        EXPECT_TRUE(t.demo().playing());
        EXPECT_FALSE(t.menu().menuPanel->activeInHierarchy());
        EXPECT_TRUE(t.active("DemoOverlay"));
    }
    {
        SCOPED_TRACE("a key at 20 s starts the 30 s again");
        DemoMenu t;
        t.w.run(20.0);
        t.input.injectKey("x", true);
        t.w.step();
        t.input.injectKey("x", false);
        // Counted from the opening of the menu this reaches 49 s, so a timer that the key had not
        // restarted would have fired long before.
        t.w.run(29.0);
        EXPECT_FALSE(t.demo().playing());
        t.w.run(1.0);
        EXPECT_TRUE(t.demo().playing());
    }
    {
        SCOPED_TRACE("the mouse moving counts as input too");
        DemoMenu t;
        // Four rounds make 40 s, past the limit of 30 s, while no pause between two moves is
        // longer than 10 s.
        for (int s = 0; s < 40; s += 10) {
            t.w.run(10.0);
            t.input.injectMouseMotion(300.0f + static_cast<float>(s), 300, 4, 0);
        }
        t.w.step();
        EXPECT_FALSE(t.demo().playing());
    }
    {
        SCOPED_TRACE("another panel open: no demo");
        DemoMenu t;
        ASSERT_TRUE(t.w.press("settingsPanel"));
        t.w.run(45.0);
        EXPECT_FALSE(t.demo().playing());
        EXPECT_TRUE(t.menu().settingsPanel->activeSelf());
    }
}

TEST(DemoMode, AnyInputEndsItAndTheMenuIsAsItWasLeft) {
    struct Case {
        const char* name;
        std::function<void(DemoMenu&)> act;
    };
    // The key cases inject the press and no release, so going down has to be enough to end the
    // demo.
    const Case cases[] = {
        {"a key", [](DemoMenu& t) { t.input.injectKey("space", true); }},
        // Escape would open the quit panel and Enter press the focused button, were they not
        // taken by the demo.
        {"escape", [](DemoMenu& t) { t.input.injectKey("escape", true); }},
        {"enter", [](DemoMenu& t) { t.input.injectKey("return", true); }},
        {"a pad button", [](DemoMenu& t) { t.input.injectKey("pad a", true); }},
        {"a pad stick", [](DemoMenu& t) { t.input.injectPadAxis(PadAxis::LeftX, 0.8f); }},
        {"the mouse moving", [](DemoMenu& t) { t.input.injectMouseMotion(500, 400, 30, 8); }},
        {"the wheel", [](DemoMenu& t) { t.input.injectWheel(1); }},
        {"a finger",
         [](DemoMenu& t) { t.input.injectFinger(0, InputInjector::PointerPhase::Down, 640, 360); }},
        // A click where the play button is must not press it once the menu is back.
        {"a click on a hidden button",
         [](DemoMenu& t) {
             // The press gets a frame of its own, so the release arrives after the demo has
             // already reacted. If the click reached the button, the panel it opened would show in
             // the comparison with the snapshot.
             const Vec2 at = t.play;
             t.input.injectPointer(InputInjector::PointerPhase::Down, at.x, at.y);
             t.w.step();
             t.input.injectPointer(InputInjector::PointerPhase::Up, at.x, at.y);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemoMenu t;
        t.w.run(0.5);
        t.play = t.screenPosOf("garagePanel");
        const auto before = t.snapshot();
        // Read before the demo button is pressed, so the later comparison also fails if that
        // button's own command is left behind in the menu.
        const std::string lastCommand = t.menu().currentActiveMode;
        ASSERT_TRUE(t.w.press("watchDemo"));
        t.w.run(1.5);
        ASSERT_TRUE(t.demo().playing());
        const DemoCourse& course = t.demo().current();
        ASSERT_NE(course.vehicle.get(), nullptr);
        EXPECT_TRUE(course.vehicle->activeInHierarchy());
        EXPECT_NE(MenuManager::currentlevel, 0);
        EXPECT_FALSE(t.active("MenuCanvas"));
        EXPECT_FALSE(t.active("Showroom"));
        EXPECT_TRUE(t.active("DemoOverlay"));

        c.act(t);
        // Several frames, not one, so that the input is taken, the demo's objects are gone and the
        // menu is back before the checks.
        t.w.step(3);
        EXPECT_FALSE(t.demo().playing());
        EXPECT_EQ(MenuManager::currentlevel, 0);
        EXPECT_EQ(t.menu().currentActiveMode, lastCommand);
        // The same objects, each on or off as before: the demo's own are gone.
        const auto after = t.snapshot();
        // The comparison runs both ways: this loop finds objects that vanished or were switched,
        // the next one finds objects that were added.
        for (const auto& [obj, was] : before) {
            auto it = after.find(obj);
            ASSERT_NE(it, after.end()) << was.first << " went";
            EXPECT_EQ(it->second.second, was.second) << was.first;
        }
        for (const auto& [obj, now] : after)
            EXPECT_TRUE(before.count(obj)) << now.first << " stayed from the demo";
        EXPECT_TRUE(t.menu().menuPanel->activeInHierarchy());
        EXPECT_EQ(t.events.keyboardNavigation, true);
    }
    {
        SCOPED_TRACE("the hand that clicked resting on the mouse");
        DemoMenu t;
        ASSERT_TRUE(t.w.press("watchDemo"));
        // Five moves of one pixel on each axis must not end the demo, while the single move of 20
        // pixels after them must.
        for (int i = 0; i < 5; ++i) {
            t.input.injectMouseMotion(400.0f + static_cast<float>(i), 300, 1, 1);
            t.w.step();
        }
        EXPECT_TRUE(t.demo().playing());
        t.input.injectMouseMotion(450, 300, 20, 0);
        t.w.step();
        EXPECT_FALSE(t.demo().playing());
    }
}

std::string fileBytes(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty string, so a log file that is absent both
    // before and after compares as equal.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DemoMode, AWholeDemoLeavesTheSavedGameByteForByte) {
    char tmpl[] = "/tmp/tsdemoXXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::filesystem::path file = dir / "prefs.db";
    {
        // The inner scope closes the store before its directory is deleted. The fixture is
        // declared after the store and so goes first, while the store it refers to is still open.
        auto store = SqlitePrefStore::open(file.string());
        store->setInt(keys::kCurrentVehicle, 1);
        store->setInt(keys::carBody(2), 2);
        store->setInt(keys::carColor(2), 5);
        DemoMenu t(1.0 / 50, store.get());
        t.w.step(5);
        // Flushing first puts whatever the menu wrote at its start into the baseline. The log file
        // is compared too, because SQLite in WAL mode can leave new commits there without touching
        // the main file.
        ASSERT_TRUE(store->flush());
        const std::string db = fileBytes(file);
        const std::string wal = fileBytes(dir / "prefs.db-wal");
        // The count reveals a commit even if it wrote the same values again, which a comparison of
        // values would miss.
        const int commits = store->commitCount();
        const std::string values = dumpPrefsJsonLines(*store);

        // A short course, so that it is won, celebrated and followed by the next one.
        t.demo().showcase = {5};
        t.demo().watchDemo();
        t.w.run(30.0);
        // The log counts courses from one, so index 5 appears as course=6. With a single entry in
        // the list, the course that follows is index 5 again.
        EXPECT_TRUE(t.logged("Demo: course=6 vehicle=1 outcome=complete contacts=0"));
        EXPECT_TRUE(t.demo().playing());
        EXPECT_EQ(t.demo().course(), 5);
        t.input.injectKey("space", true);
        t.w.step(2);
        ASSERT_FALSE(t.demo().playing());

        // Compared before the next flush, which could itself commit. That flush then forces out
        // anything still pending, so the byte comparison would see it.
        EXPECT_EQ(store->commitCount(), commits);
        EXPECT_EQ(dumpPrefsJsonLines(*store), values);
        ASSERT_TRUE(store->flush());
        EXPECT_EQ(fileBytes(file), db);
        EXPECT_EQ(fileBytes(dir / "prefs.db-wal"), wal);
    }
    // With an error code the removal does not throw, so a failed cleanup does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace ts::test

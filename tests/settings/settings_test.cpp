// The player's options: settings.json in and out, bad values, "Reset to defaults", the option
// screens of the menu's settings panel, what applies them, and the quality presets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../reliability/temp_dir.h"
#include "app/captions.h"
#include "app/options.h"
#include "app/platform_setup.h"
#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/engine/game_settings.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/render/render_quality.h"
#include "platform/ui/ui.h"
#include "scenes/options_panel.h"
#include "state/keys.h"
#include "support/built_level.h"
#include "support/built_menu.h"
#include "support/menu_with_input.h"

namespace ts::test {
namespace {

using nlohmann::json;

// Gives the whole file as one string. A file that cannot be opened gives an empty string and no
// error, which the callers notice because they compare the text or parse it as JSON.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the text
// is on disk before the next line loads it. Whatever the file held before is replaced.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// A settings file and the options read from it, as the game has them after a start.
struct Options {
    // A failed load is kept in fileOk and does not stop the second step, so a test can go on to
    // see how the options behave over a broken file. Complaints about single values are gathered
    // apart, in errors.
    explicit Options(const std::string& path) {
        std::string why;
        fileOk = file.load(path, &why);
        gs.load(&errors);
    }
    Settings file;
    // Must stay declared after file: members are built in declaration order, and this one is built
    // from file.
    GameSettings gs{file};
    std::vector<std::string> errors;
    bool fileOk = false;
};

TEST(GameSettings, EveryOptionIsSavedTheListenersToldAndReadBackAfterARestart) {
    // Each value has to differ from its option's default, because setting an equal value tells
    // nobody and the check on the last key told would fail. A new option needs an entry here too,
    // or the count check below stops the test.
    const std::map<std::string, json> changed = {
        {"windowMode", "borderless"},
        {"resolution", "1280x720"},
        {"refreshRate", 144},
        {"vsync", false},
        {"frameCap", 60},
        {"fieldOfView", 75},
        {"uiScale", 130},
        {"quality", "medium"},
        {"steeringSensitivity", 1.5},
        {"steeringSpeed", 0.75},
        {"touchControls", "wheel"},
        {"reverseMode", "toggle"},
        {"holdFreePedals", true},
        {"parkingSensors", "off"},
        {"guideLines", "on"},
        {"cameraView", "bonnet"},
        {"controllerGlyphs", "playstation"},
        {"colorBlindMarkings", true},
        {"highContrast", true},
        {"reduceMotion", true},
        {"captions", true},
        {"gameSpeed", 0.6},
    };
    TempDir dir;
    const std::string path = dir.file("settings.json");
    // Neither key is an option. They are here to show that saving options leaves the rest of the
    // file alone.
    writeFile(path, R"({"remoteConfigUrl": "file:///x.json", "keys": {"brake": "k"}})");
    {
        // The block ends this object's life before the file is read again, so the second Options
        // can know the values from the disk alone.
        Options o(path);
        ASSERT_TRUE(o.errors.empty());
        std::vector<std::string> told;
        o.gs.subscribe([&](const std::string& k) { told.push_back(k); });
        for (const OptionDef& d : GameSettings::options()) {
            SCOPED_TRACE(d.key);
            ASSERT_TRUE(changed.count(d.key)) << "no case for this option";
            // Checked before the change: an option that is absent from the file must start at its
            // default, which also shows that the earlier changes in this loop did not spill over
            // to it.
            EXPECT_EQ(o.gs.value(d.key), GameSettings::defaultOf(d));
            std::string why;
            EXPECT_TRUE(o.gs.set(d.key, changed.at(d.key), &why)) << why;
            EXPECT_EQ(told.back(), d.key);
            EXPECT_TRUE(o.gs.saveError().empty()) << o.gs.saveError();
        }
        EXPECT_EQ(told.size(), GameSettings::options().size());
        o.gs.set("uiScale", 130);  // unchanged: nobody is told
        EXPECT_EQ(told.size(), GameSettings::options().size());
    }
    Options again(path);
    EXPECT_TRUE(again.errors.empty());
    // Compares what came back from the file with the map itself, so a value that was altered on
    // its way through save and load shows up under its key.
    for (const auto& [key, v] : changed) EXPECT_EQ(again.gs.value(key), v) << key;
    // The keys of other areas stay as they were.
    EXPECT_EQ(again.file.getString("remoteConfigUrl", ""), "file:///x.json");
    EXPECT_EQ(again.file.doc()["keys"]["brake"], "k");
}

TEST(GameSettings, BadValuesFallBackWithOneLineNamingFileKeyAndReason) {
    // The JSON text holds one bad key and nothing else, so exactly one error line is expected. The
    // same key is used again below to take the value out of the text and offer it to set().
    struct Case {
        const char* json;
        const char* key;
        const char* reason;
    };
    // Each value breaks one rule at a time: 95.5 lies inside 80 to 150 and fails for not being
    // whole, while 200 is whole and fails for the range. "100x100" has the right form and is still
    // refused, with the same reason as "huge".
    const Case cases[] = {
        {R"({"uiScale": 200})", "uiScale", "must be from 80 to 150"},
        {R"({"uiScale": 95.5})", "uiScale", "must be a whole number"},
        {R"({"fieldOfView": "wide"})", "fieldOfView", "must be a number"},
        {R"({"vsync": "yes"})", "vsync", "must be true or false"},
        {R"({"quality": "ultra"})", "quality", R"(must be one of "auto", "low", "medium", "high")"},
        {R"({"frameCap": 50})", "frameCap", "must be one of 0, 30, 60"},
        {R"({"resolution": "huge"})", "resolution", "WIDTHxHEIGHT"},
        {R"({"resolution": "100x100"})", "resolution", "WIDTHxHEIGHT"},
        {R"({"refreshRate": -5})", "refreshRate", "whole number of hertz"},
        {R"({"gameSpeed": 0.2})", "gameSpeed", "must be from 0.5 to 1"},
        {R"({"reverseMode": 1})", "reverseMode", "must be one of"},
        {R"({"cameraView": "orbit"})", "cameraView",
         R"(must be one of "chase", "top", "bonnet", "rear")"},
    };
    TempDir dir;
    const std::string path = dir.file("settings.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        writeFile(path, c.json);
        Options o(path);
        ASSERT_EQ(o.errors.size(), 1u);
        // rfind with start position 0 can match at the very beginning only, so a result of 0 means
        // the line starts with the path, then the quoted key. Text in front of the path would fail
        // this.
        EXPECT_EQ(o.errors[0].rfind(path + ": setting \"" + c.key + "\" ", 0), 0u) << o.errors[0];
        EXPECT_NE(o.errors[0].find(c.reason), std::string::npos) << o.errors[0];
        EXPECT_EQ(o.gs.value(c.key), GameSettings::defaultOf(*GameSettings::find(c.key)));
        // The screen refuses the same value with the same reason.
        std::string why;
        // The bad value is taken out of the parsed case by its key, so the file route and the
        // screen route are tested with the identical JSON value. Here only the reason is looked
        // for, not the path and key in front of it.
        EXPECT_FALSE(o.gs.set(c.key, json::parse(c.json)[c.key], &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // A mode the display does not list today (another monitor's) is kept.
    writeFile(path, R"({"resolution": "3840x2160", "refreshRate": 75})");
    Options o(path);
    EXPECT_TRUE(o.errors.empty());
    // The first list holds the values as stored, the second the labels for them in the same order.
    // The current 3840x2160 is in neither, and replacing the list must not change it.
    o.gs.setChoices("resolution", {"desktop", "1920x1080"}, {"Desktop", "1920 × 1080"});
    EXPECT_EQ(o.gs.choice("resolution"), "3840x2160");
    EXPECT_EQ(o.gs.display("refreshRate"), "75 Hz");
    o.gs.step("resolution", 1);  // off the list: the arrows start again from its top
    EXPECT_EQ(o.gs.choice("resolution"), "desktop");
}

TEST(GameSettings, StepsWrapChoicesClampNumbersAndResetOneGroup) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    writeFile(path,
              R"({"uiScale": 145, "quality": "high", "reduceMotion": true, "captions": true})");
    Options o(path);
    // One step is 10, so 145 would become 155 and is clamped to 150. The next step up stays there,
    // and a step down counts from the clamped 150, giving 140 and not 135 or 145.
    o.gs.step("uiScale", 1);
    EXPECT_EQ(o.gs.value("uiScale"), 150);
    o.gs.step("uiScale", 1);
    EXPECT_EQ(o.gs.value("uiScale"), 150);
    o.gs.step("uiScale", -1);
    EXPECT_EQ(o.gs.display("uiScale"), "140%");
    o.gs.step("quality", 1);  // after the last, the first
    EXPECT_EQ(o.gs.choice("quality"), "auto");
    o.gs.step("quality", -1);
    EXPECT_EQ(o.gs.display("quality"), "High");
    // Nothing in the file sets the speed, so it starts from its default 1.0 and one step down
    // makes it 0.9. This change also serves as a marker for the group reset further down.
    o.gs.step("gameSpeed", -1);
    EXPECT_EQ(o.gs.display("gameSpeed"), "0.9×");

    std::vector<std::string> told;
    // Subscribed after the steps above, so told holds just the keys that the reset announces.
    o.gs.subscribe([&](const std::string& k) { told.push_back(k); });
    const OptionGroup display = OptionGroup::Display;
    // The group goes in by pointer, which is why it has a named variable. The call without an
    // argument, at the end of the test, resets every group.
    o.gs.resetToDefaults(&display);
    EXPECT_EQ(o.gs.value("uiScale"), 100);
    EXPECT_EQ(o.gs.choice("quality"), "auto");
    // Gives back the state as stored, true from the file, and not a flipped one.
    EXPECT_TRUE(o.gs.toggle("reduceMotion"));  // another group's
    EXPECT_NE(std::find(told.begin(), told.end(), "quality"), told.end());
    EXPECT_EQ(std::find(told.begin(), told.end(), "captions"), told.end());
    // A fresh read shows that the reset was saved and reached no further than its group: the size
    // is back at 100, while captions and the 0.9 speed are still as they were.
    Options again(path);
    EXPECT_EQ(again.gs.value("uiScale"), 100);
    EXPECT_TRUE(again.gs.toggle("captions"));
    // Compared with a tolerance because 0.9 has no exact binary form and was reached by stepping,
    // whereas the 1.0 after the full reset can be compared exactly.
    EXPECT_NEAR(again.gs.number("gameSpeed"), 0.9, 1e-9);
    o.gs.resetToDefaults();
    Options all(path);
    EXPECT_FALSE(all.gs.toggle("captions"));
    EXPECT_EQ(all.gs.number("gameSpeed"), 1.0);
}

TEST(GameSettings, AFileThatIsNotJsonIsNeverOverwritten) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    writeFile(path, "{ \"uiScale\": 120,");  // cut short by hand
    Options o(path);
    EXPECT_FALSE(o.fileOk);
    // The change succeeds although it cannot be saved. The failure is reported through saveError()
    // and not through the result of set().
    EXPECT_TRUE(o.gs.set("uiScale", 120));  // holds for this run
    EXPECT_EQ(o.gs.value("uiScale"), 120);
    EXPECT_NE(o.gs.saveError().find("is not a JSON object"), std::string::npos) << o.gs.saveError();
    // Compared character for character: the player's half-finished edit must survive a change made
    // in the game.
    EXPECT_EQ(readFile(path), "{ \"uiScale\": 120,");
}

TEST(QualityPreset, AutoPicksLowOnASoftwareRenderer) {
    struct Case {
        const char* renderer;
        QualityPreset preset;
    };
    // The near misses matter most. One hardware renderer's name contains "LLVM 15.0.6" and must
    // still get High, so the match cannot rest on "LLVM" alone. One software renderer is named
    // deep inside a longer driver string and must still be found.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", QualityPreset::Low},
        {"softpipe", QualityPreset::Low},
        {"Software Rasterizer", QualityPreset::Low},
        {"Mesa X11 swrast", QualityPreset::Low},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader "
         "driver)",
         QualityPreset::Low},
        {"Google SwiftShader", QualityPreset::Low},
        {"", QualityPreset::Low},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", QualityPreset::High},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", QualityPreset::High},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", QualityPreset::High},
        {"virgl (Apple M1)", QualityPreset::High},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(autoPreset(c.renderer), c.preset) << c.renderer;
        // "auto" has to lead to the same answer as asking autoPreset directly, so the two are
        // checked side by side for each name.
        EXPECT_EQ(resolvePreset("auto", c.renderer), c.preset) << c.renderer;
    }
    // A preset chosen by hand holds on any renderer.
    EXPECT_EQ(resolvePreset("high", "llvmpipe"), QualityPreset::High);
    EXPECT_EQ(resolvePreset("low", "NVIDIA GeForce RTX 3060"), QualityPreset::Low);
    // Each step up costs more: Low plain colours, hard shadows and no multisampling; Medium
    // the textures and soft shadows, still without multisampling; High multisampled.
    const RendererOptions low = qualityOf(QualityPreset::Low),
                          mid = qualityOf(QualityPreset::Medium),
                          high = qualityOf(QualityPreset::High);
    EXPECT_EQ(low.msaaSamples, 0);
    EXPECT_EQ(low.shadows, ShadowFilter::Hard);
    EXPECT_EQ(low.textureSize, 0);
    EXPECT_EQ(mid.msaaSamples, 0);
    EXPECT_EQ(mid.shadows, ShadowFilter::Soft);
    EXPECT_GT(mid.textureSize, 0);
    // Medium is 0 by the check above, so this requires High to have at least one sample.
    EXPECT_LT(mid.msaaSamples, high.msaaSamples);
    EXPECT_LE(low.shadowMapSize, mid.shadowMapSize);
    // High is left out of this ordering. Its distance is 0, which stands for the scene's own, so
    // comparing it by size would give a wrong answer.
    EXPECT_LT(low.drawDistance, mid.drawDistance);
    EXPECT_EQ(high.drawDistance, 0);  // the scene's own

    // Renderer keys written by hand hold over the preset; missing ones follow it.
    Settings file;
    ASSERT_TRUE(file.loadText(R"({"msaaSamples": 8, "shadows": "off"})", "settings.json", nullptr));
    // The low preset has no multisampling and hard shadows, so 8 samples and shadows off can only
    // have come from the file. Shadow map size and draw distance are not in the file and must
    // equal the preset's.
    const RendererOptions mine = withHandSetKeys(low, file, rendererOptions(file));
    EXPECT_EQ(mine.msaaSamples, 8);
    EXPECT_EQ(mine.shadows, ShadowFilter::Off);
    EXPECT_EQ(mine.shadowMapSize, low.shadowMapSize);
    EXPECT_EQ(mine.drawDistance, low.drawDistance);
}

// The headless game's start-up: the options service and the UI that applies the UI size.
TEST(GameSettings, StartUpAppliesTheSavedUiSizeAndAChangeAtOnce) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    // A good value next to a bad one: the wrong vsync costs one log line and must not keep the 120
    // from being applied.
    writeFile(path, R"({"uiScale": 120, "vsync": 3})");
    TestWorld w;
    std::string why;
    w.settings.load(path, &why);
    ts::Options opts;
    opts.headless = true;
    PlatformContext ctx{w.engine, opts, w.settings, w.prefs};
    // Goes before setupUi, so that the saved options are already there when the UI takes its size
    // from them.
    setupSettings(ctx);
    setupUi(ctx);
    EXPECT_EQ(w.log.count(path + ": setting \"vsync\" must be true or false; using the default"),
              1);
    auto* es = w.engine.service<EventSystem>();
    ASSERT_NE(es, nullptr);
    GameObject& c = ui::canvas(w.engine, "c");
    // At 1920 by 1080 the canvas scale is the UI size alone: 120% gives 1.2, and 80% gives 0.8.
    // The canvas then has to cover the same 1080 pixels with smaller units, so its height becomes
    // 1080 / 0.8 = 1350.
    es->setScreenSize(1920, 1080);
    EXPECT_FLOAT_EQ(c.getComponent<Canvas>()->scaleFactor(), 1.2f);
    w.engine.service<GameSettings>()->set("uiScale", 80);
    EXPECT_FLOAT_EQ(c.getComponent<Canvas>()->scaleFactor(), 0.8f);
    EXPECT_FLOAT_EQ(c.getComponent<Canvas>()->rect().h, 1350.0f);
    // The scene's objects go first, while the services from the set-up still exist, and the
    // context is released after them.
    w.engine.clear();
    ctx.release();
}

TEST(OptionScreens, EachOptionChangesThroughItsArrowsAndValueAndResets) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    // No file is written beforehand, so the menu starts from the defaults: size 100%, quality
    // Auto, windowed. The file read further down exists because the menu saved it.
    MenuWithInput m(path);
    ASSERT_TRUE(m.w.press("settingsPanel"));
    m.w.step();
    // Ties the button that opens a screen to the panel it shows and to the option group whose rows
    // must be on it.
    struct Screen {
        const char* button;
        const char* panel;
        OptionGroup group;
    };
    for (const Screen s :
         {Screen{"displayButton", "displayPanel", OptionGroup::Display},
          Screen{"drivingButton", "drivingPanel", OptionGroup::Controls},
          Screen{"accessibilityButton", "accessibilityPanel", OptionGroup::Accessibility}}) {
        SCOPED_TRACE(s.panel);
        ASSERT_TRUE(m.w.press(s.button));
        m.w.step();
        EXPECT_TRUE(m.shown(s.panel));
        EXPECT_FALSE(m.shown("settingsPanel"));
        // Every row of this screen's group is there and shows its value.
        for (const OptionDef& d : GameSettings::options())
            if (d.group == s.group) {
                // The row's text is compared with display() and not with a fixed string, so a new
                // option in the group is covered at once and fails here if it has no row.
                EXPECT_EQ(m.valueText(d.key), m.gs.display(d.key)) << d.key;
            }
        // Leads back to the settings panel, which the next round needs because its button sits
        // there.
        m.tap("escape");
        EXPECT_FALSE(m.shown(s.panel));
        EXPECT_TRUE(m.shown("settingsPanel"));
    }

    ASSERT_TRUE(m.w.press("displayButton"));
    m.w.step();
    // Two presses take the size from 100 to 110 to 120. No frame runs between them, so a press
    // must change the option itself and not wait for an update.
    ASSERT_TRUE(m.w.press("option_uiScale_next"));
    ASSERT_TRUE(m.w.press("option_uiScale_next"));
    ASSERT_TRUE(m.w.press("option_quality"));  // the value steps forward
    ASSERT_TRUE(m.w.press("option_windowMode_prev"));
    m.w.step();
    EXPECT_EQ(m.valueText("uiScale"), "120%");
    EXPECT_EQ(m.valueText("quality"), "Low");
    EXPECT_EQ(m.valueText("windowMode"), "Fullscreen");
    // Read while the screen is still open, so changes are saved as they are made and not on
    // leaving. The file holds the raw values, 120 and "low", where the screen shows "120%" and
    // "Low".
    json saved = json::parse(readFile(path));
    EXPECT_EQ(saved["uiScale"], 120);
    EXPECT_EQ(saved["quality"], "low");
    EXPECT_EQ(saved["windowMode"], "fullscreen");

    ASSERT_TRUE(m.w.press("displayPanelReset"));
    m.w.step();
    EXPECT_EQ(m.valueText("uiScale"), "100%");
    EXPECT_EQ(m.valueText("quality"), "Auto");
    // A reset writes the defaults into the file as values: a key that had been removed would read
    // as null here and fail.
    saved = json::parse(readFile(path));
    EXPECT_EQ(saved["uiScale"], 100);
    EXPECT_EQ(saved["windowMode"], "windowed");
    ASSERT_TRUE(m.w.press("displayPanelBack"));
    m.w.step();
    EXPECT_TRUE(m.shown("settingsPanel"));
    EXPECT_EQ(m.w.log.countLevel(log::Level::Error), 0);
}

TEST(HoldFreePedals, ATapLatchesAPedalUntilTheNextTapAndThePedalsExcludeEachOther) {
    TestWorld w;
    Input in(w.engine);
    in.setHoldFree(true);
    // Press and release get a frame each, so after a tap no key is down. Whatever actionHeld
    // reports then comes from the latch.
    auto tap = [&](const char* key) {
        in.injectKey(key, true);
        in.beginFrame();
        in.injectKey(key, false);
        in.beginFrame();
    };
    tap("up");
    EXPECT_TRUE(in.actionHeld("throttle"));
    // A latched pedal has to drive the axis as well as the action, at full strength.
    EXPECT_EQ(in.getAxisRaw("Vertical"), 1.0f);
    tap("s");  // the brake lets go of the throttle
    EXPECT_FALSE(in.actionHeld("throttle"));
    EXPECT_TRUE(in.actionHeld("brake"));
    // The brake was latched with "s" and is let go with "down". The latch belongs to the action
    // and not to the key that set it.
    tap("down");
    EXPECT_FALSE(in.actionHeld("brake"));
    tap("w");
    in.releaseLatches();  // a new level
    EXPECT_FALSE(in.actionHeld("throttle"));
    // With the option off a pedal is on while its key is down and goes off in the frame after the
    // release.
    in.setHoldFree(false);
    in.injectKey("up", true);
    in.beginFrame();
    EXPECT_TRUE(in.actionHeld("throttle"));
    in.injectKey("up", false);
    in.beginFrame();
    EXPECT_FALSE(in.actionHeld("throttle"));
}

TEST(LevelOptions, FieldOfViewAndBayMarkingsAtOnceAndTheDrivingSpeedOnlyWhileDriving) {
    BuiltLevelWorld level;
    TestWorld& world = level.world;
    registerBuiltLevel(world);
    GameSettings& gs = level.settings();
    // Set before the scene is loaded, to show that a level takes up saved values when it starts.
    // The changes further down cover a level that is already running.
    gs.set("fieldOfView", 80);
    gs.set("gameSpeed", 0.5);
    world.prefs.setInt(keys::kLevelNo, 1);
    world.prefs.setInt(keys::kCurrentVehicle, 0);
    world.prefs.setString(keys::kModeName, "city");
    world.prefs.setInt(keys::kPlayerCoins, 1000);
    world.engine.loadSceneNow("buspark");
    world.step(3);
    ASSERT_NE(Camera::main(world.engine), nullptr);
    EXPECT_EQ(Camera::main(world.engine)->fieldOfView, 80.0f);
    EXPECT_EQ(world.engine.playSpeed(), 0.5f);
    // The chosen speed is a factor of its own beside the time scale. With a time scale of 1 and a
    // speed of 0.5, the 0.01 s checked next comes from a frame of 0.02 s.
    EXPECT_EQ(world.engine.timeScale(), 1.0f);  // what the game set stays as it was
    EXPECT_FLOAT_EQ(world.engine.deltaTime(), 0.01f);
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    // Opening the pause panel puts the driving speed back to 1, and resuming must bring back the
    // player's 0.5 without the option being set again.
    gm->activePanel("pausePanel");
    world.step();
    EXPECT_EQ(world.engine.playSpeed(), 1.0f);
    gm->activePanel("resume");
    world.step();
    EXPECT_EQ(world.engine.playSpeed(), 0.5f);
    gs.set("fieldOfView", 55);
    gs.set("gameSpeed", 1.0);
    world.step();
    EXPECT_EQ(Camera::main(world.engine)->fieldOfView, 55.0f);
    EXPECT_EQ(world.engine.playSpeed(), 1.0f);
    // Moves the speed away from 1 again, so that the 1.0 expected after the fail panel is a real
    // change and not a leftover.
    gs.set("gameSpeed", 0.7);
    world.step();
    // The bay carries its chevrons only with the colour-blind-safe markings on.
    GameObject* pattern = world.engine.findIncludingInactive("bayPattern");
    ASSERT_NE(pattern, nullptr);
    EXPECT_FALSE(pattern->activeSelf());
    // The chevrons are built with the level even while hidden, so switching the option on only has
    // to activate them.
    EXPECT_GE(pattern->children().size(), 2u);
    gs.set("colorBlindMarkings", true);
    world.step();
    EXPECT_TRUE(pattern->activeInHierarchy());
    gm->activePanel("failPanel");  // the outcome's timers run at the game's own speed
    world.step();
    EXPECT_EQ(world.engine.playSpeed(), 1.0f);
    world.engine.clear();
    EXPECT_EQ(world.engine.playSpeed(), 1.0f);
}

TEST(PauseOptions, TheOptionScreensOpenFromThePausePanelAndLeadBackToIt) {
    BuiltLevelWorld level;
    TestWorld& world = level.world;
    GameSettings& gs = level.settings();
    level.events();
    Input& input = level.input();
    GameManager* gm = startBuiltLevel(world, 0, 0);
    ASSERT_NE(gm, nullptr);
    // Looks among inactive objects too, then asks for activeInHierarchy, so a panel under a hidden
    // parent counts as not shown. A name that does not exist also counts as not shown.
    auto shown = [&](const char* name) {
        GameObject* o = world.engine.findIncludingInactive(name);
        return o != nullptr && o->activeInHierarchy();
    };
    // The release needs its own frame, or the next call would look like the same key still held
    // down. Each call closes one level: option screen, card, pause panel.
    auto escape = [&] {
        input.injectKey("escape", true);
        world.step();
        input.injectKey("escape", false);
        world.step();
    };
    world.step(2);
    gm->activePanel("pausePanel");
    world.step();
    // The paused value is remembered instead of being written out, so the later check says that
    // opening and closing the screens left the time scale exactly alone.
    const float paused = world.engine.timeScale();
    ASSERT_LT(paused, 1.0f);
    ASSERT_TRUE(world.press("pauseOptions"));
    world.step();
    EXPECT_TRUE(shown("pauseOptionsPanel"));
    EXPECT_FALSE(gm->pausePanel->activeInHierarchy());
    ASSERT_TRUE(world.press("drivingButton"));
    world.step();
    EXPECT_TRUE(shown("drivingPanel"));
    ASSERT_TRUE(world.press("option_holdFreePedals"));
    EXPECT_TRUE(gs.toggle("holdFreePedals"));
    escape();  // the screen, back to the card
    EXPECT_FALSE(shown("drivingPanel"));
    EXPECT_TRUE(shown("pauseOptionsPanel"));
    ASSERT_TRUE(world.press("accessibilityButton"));
    world.step();
    ASSERT_TRUE(world.press("accessibilityPanelBack"));
    world.step();
    EXPECT_TRUE(shown("pauseOptionsPanel"));
    escape();  // the card, back to the pause panel
    EXPECT_FALSE(shown("pauseOptionsPanel"));
    EXPECT_TRUE(gm->pausePanel->activeInHierarchy());
    EXPECT_EQ(world.engine.timeScale(), paused);  // paused all along
    escape();                                     // and the pause panel resumes
    EXPECT_FALSE(gm->pausePanel->activeInHierarchy());
    EXPECT_EQ(world.engine.timeScale(), 1.0f);
}

TEST(Tilt, OfferedOnlyWithASensorAndAStoredTiltFallsBackWithOneLine) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    writeFile(path, R"({"touchControls": "tilt"})");
    {
        TestWorld w;
        std::string why;
        ASSERT_TRUE(w.settings.load(path, &why)) << why;
        ts::Options opts;
        opts.headless = true;
        PlatformContext ctx{w.engine, opts, w.settings, w.prefs};
        setupSettings(ctx);
        // Drops what setupSettings logged, so the single warning counted below is the one from
        // setupInput.
        w.log.clear();
        setupInput(ctx);  // headless: no sensor
        GameSettings& gs = *w.engine.service<GameSettings>();
        std::vector<std::string> warnings;
        for (const auto& l : w.log.lines())
            if (l.level == log::Level::Warning) warnings.push_back(l.text);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(path + ": setting \"touchControls\" is \"tilt\""),
                  std::string::npos)
            << warnings[0];
        EXPECT_NE(warnings[0].find("no tilt sensor"), std::string::npos);
        // What applies in this run and what is stored differ on purpose: touch steering is in use,
        // while the option and the file still say "tilt".
        EXPECT_EQ(DrivingSettings::instance().mobileController(), MobileController::TouchScreen);
        EXPECT_EQ(gs.choice("touchControls"), "tilt");  // kept for a device that has one
        EXPECT_EQ(json::parse(readFile(path))["touchControls"], "tilt");
        // The Driving screen does not offer it, and a choice made on a panel is kept.
        EXPECT_EQ(gs.def("touchControls").choices, (std::vector<json>{"arrows", "wheel"}));
        // Refused because the offered choices have shrunk to arrows and wheel. The stored "tilt"
        // is allowed to stay, but it cannot be chosen anew.
        EXPECT_FALSE(gs.set("touchControls", "tilt"));
        // The number 2 is the wheel. The change is made on DrivingSettings and must travel back
        // into the option and the file.
        DrivingSettings::instance().setMobileController(2);
        EXPECT_EQ(gs.choice("touchControls"), "wheel");
        EXPECT_EQ(json::parse(readFile(path))["touchControls"], "wheel");
        w.engine.clear();
        ctx.release();
        // This object is shared by the whole process and outlives the block, so it is reset to
        // keep the wheel out of the tests that follow.
        DrivingSettings::instance().reset();
    }
    // The settings panel's Tilt button: greyed with the reason, offered once there is a sensor.
    MenuWithInput m(path);
    ASSERT_TRUE(m.w.press("settingsPanel"));
    m.w.step();
    GameObject* tilt = m.w.engine.findIncludingInactive("ChangeControls1");
    ASSERT_NE(tilt, nullptr);
    auto caption = [&] {
        return m.w.engine.findIncludingInactive("ChangeControls1Caption")
            ->getComponent<Label>()
            ->text;
    };
    EXPECT_FALSE(tilt->getComponent<Button>()->isInteractable());
    EXPECT_EQ(caption(), "No sensor");
    // press() reports false for a button that cannot be used, so the greyed look is also shown to
    // block the action.
    EXPECT_FALSE(m.w.press("ChangeControls1"));
    // The first tilt value is what makes a sensor count as present. The button and its caption
    // follow in the next frame, hence the step.
    m.input.injectTilt(0.4f);
    m.w.step();
    EXPECT_TRUE(tilt->getComponent<Button>()->isInteractable());
    EXPECT_EQ(caption(), "Tilt");
    EXPECT_FLOAT_EQ(m.input.tilt(), 0.4f);
}

TEST(ReduceMotion, SilencesTheCameraShake) {
    device::CameraShake shake;
    // The time is passed in and no clock is involved: 10.1 is a tenth after the start at 10.0,
    // while the shake still runs.
    shake.trigger(0.15f, 0.25f, 10.0);
    EXPECT_GT(shake.amplitude(10.1), 0.0f);
    shake.reduceMotion = true;
    // Same moment as above, so the switch silences a shake that has already begun as well as later
    // ones.
    EXPECT_EQ(shake.amplitude(10.1), 0.0f);
    shake.trigger(0.15f, 0.25f, 11.0);
    EXPECT_EQ(shake.count(), 2u);  // still asked for, never shown
    EXPECT_EQ(shake.amplitude(11.0), 0.0f);
}

// What a widget asks the painter for: text colours and outline strokes.
struct ColourPainter : UiPainter {
    // One colour for each run of text, in drawing order, so the position tells which label it came
    // from.
    std::vector<Color> textColours;
    int strokes = 0;
    void setClip(const Rect*) override {}
    void roundRect(const Rect&, float, Color, Color, float stroke, float) override {
        // A stroke width of 0 is a shape with no outline and is not counted.
        if (stroke > 0) ++strokes;
    }
    void capsule(Vec2, Vec2, float, Color) override {}
    void triangle(Vec2, Vec2, Vec2, Color, int) override {}
    void text(const std::vector<TextRun>& runs, const Rect&, const TextStyle&) override {
        for (const TextRun& r : runs) textColours.push_back(r.color);
    }
};

TEST(HighContrast, TextTurnsBlackOrWhiteAndButtonsGetAnEdge) {
    TestWorld w;
    EventSystem es(w.engine);
    w.engine.setService<EventSystem>(&es);
    GameObject& canvas = ui::canvas(w.engine, "c");
    Label& soft = *ui::label(canvas, "soft", "Music", ui::kCenter, {0, 0}, {300, 50}, style::kBody,
                             style::kInkSoft)
                       .getComponent<Label>();
    Label& paper = *ui::label(canvas, "paper", "Play", ui::kCenter, {0, 0}, {300, 50}, style::kBody,
                              style::kPaper)
                        .getComponent<Label>();
    GameObject& button = ui::button(canvas, "b", "", ui::kCenter, {0, 0}, {300, 110});
    // Each call paints with a fresh painter and returns it by value, so the normal and the
    // high-contrast results can be held side by side. The widgets are drawn directly, without the
    // event system's own pass, so the flag has to be handed over here.
    auto paint = [&] {
        ColourPainter p;
        p.highContrast = es.highContrast();  // as EventSystem::draw hands it on
        soft.draw(p, {0, 0, 300, 50}, {1, 1, 1, 1});
        paper.draw(p, {0, 0, 300, 50}, {1, 1, 1, 1});
        button.getComponent<Image>()->draw(p, {0, 0, 300, 110}, {1, 1, 1, 1});
        return p;
    };
    ColourPainter normal = paint();
    ASSERT_EQ(normal.textColours.size(), 2u);
    EXPECT_FLOAT_EQ(normal.textColours[0].r, style::kInkSoft.r);
    EXPECT_EQ(normal.strokes, 0);
    es.setHighContrast(true);
    ColourPainter high = paint();
    ASSERT_EQ(high.textColours.size(), 2u);
    // With colour parts from 0 to 1, a sum of 0 can only be black and a sum of 3 only white. The
    // soft dark ink must turn into the first, the light paper colour into the second.
    EXPECT_EQ(high.textColours[0].r + high.textColours[0].g + high.textColours[0].b, 0.0f);
    EXPECT_EQ(high.textColours[1].r + high.textColours[1].g + high.textColours[1].b, 3.0f);
    EXPECT_EQ(high.strokes, 1);
    w.engine.clear();
    // The event system is a local declared after the world, so it is destroyed first. Taking it
    // out of the services keeps the engine from holding a pointer to a dead object.
    w.engine.setService<EventSystem>(nullptr);
}

TEST(Captions, MeaningfulSoundsAreCaptionedWhileCaptionsAreOn) {
    // Several sounds may share one caption, and a sound with no meaning for the player gives an
    // empty text, which keeps it off the screen.
    EXPECT_EQ(captionOf("thud"), "[Bump]");
    EXPECT_EQ(captionOf("hit_metal"), "[Bump]");
    EXPECT_EQ(captionOf("chime"), "[Goal chime]");
    EXPECT_EQ(captionOf("sensor-beep"), "[Sensor beep]");
    EXPECT_EQ(captionOf("music"), "");
    EXPECT_EQ(captionOf("engine"), "");

    TestWorld w;
    ts::Options opts;
    opts.headless = true;
    PlatformContext ctx{w.engine, opts, w.settings, w.prefs};
    setupSettings(ctx);
    setupAudio(ctx);
    setupUi(ctx);
    // Comes last because captions draw on all that was set up before: the option that switches
    // them, the sounds played and the UI that shows them.
    installCaptions(ctx);
    GameSettings& gs = *w.engine.service<GameSettings>();
    // No settings file was loaded in this test, so saving is switched off and the change below
    // stays in memory.
    gs.persist = false;
    Audio& audio = *w.engine.service<Audio>();
    // The box may not exist yet or may be hidden. Both count as no caption, so the checks need not
    // know when it is created.
    auto shown = [&]() -> std::string {
        GameObject* box = w.engine.findIncludingInactive("captions");
        if (box == nullptr || !box->activeSelf()) return "";
        return box->findChild("captionsText")->getComponent<Label>()->text;
    };
    audio.playOneShot("thud");  // captions are off by default
    w.step();
    EXPECT_EQ(shown(), "");
    gs.set("captions", true);
    audio.playOneShot("thud");
    audio.playOneShot("music");
    audio.playOneShot("chime");
    w.step();
    // Three sounds were played and two appear: the music has no caption. They are joined in
    // playing order with three spaces, and the thud from before the option was on is not made up
    // for.
    EXPECT_EQ(shown(), "[Bump]   [Goal chime]");
    w.run(3.0);  // gone after a while
    EXPECT_EQ(shown(), "");
    w.engine.clear();
    ctx.release();
}

}  // namespace
}  // namespace ts::test

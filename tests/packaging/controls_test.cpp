// The remappable driving keys: the settings file's "keys" object, the axes and the vehicle
// reading them, and the Controls screen of the menu's settings panel that edits and saves them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gameplay/level_intro.h"
#include "menu/car_specs.h"
#include "menu/menu_manager.h"
#include "menu/store_manager.h"
#include "platform/driving/driving.h"
#include "platform/engine/game_settings.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/ui/pad_glyphs.h"
#include "platform/ui/ui.h"
#include "scenes/controls_panel.h"
#include "scenes/menu_scene.h"
#include "state/keys.h"
#include "support/built_level.h"
#include "support/built_menu.h"
#include "support/menu_with_input.h"
#include "support/test_device.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

namespace fs = std::filesystem;
using Keys = std::vector<std::string>;

// The text itself must be valid JSON, since nlohmann's parse throws otherwise; wrong content
// inside valid JSON is what fromJson reports through errors. The name "settings.json" is there to
// be put in front of each message.
KeyBindings parse(const std::string& text, std::vector<std::string>* errors) {
    return KeyBindings::fromJson(nlohmann::json::parse(text), "settings.json", errors);
}

TEST(KeyBindings, ReadsTheKeysObjectOverTheDefaults) {
    struct Case {
        const char* json;
        const char* action;
        Keys keys;
        const char* error;  // part of the one expected message, or "" for none
    };
    // Names are lowercased, underscores become spaces and repeats are dropped, so "Left_Shift",
    // "space", "space" gives two keys. An empty list is valid and unbinds the action. A bad value
    // leaves the whole action at its defaults: in ["k", 3] the good "k" is not kept either.
    const Case cases[] = {
        {R"({})", "throttle", {"up", "w"}, ""},
        {R"({"throttle": "I"})", "throttle", {"i"}, ""},
        {R"({"handbrake": ["Left_Shift", "space", "space"]})",
         "handbrake",
         {"left shift", "space"},
         ""},
        {R"({"brake": []})", "brake", {}, ""},
        {R"({"brake": 5})", "brake", {"down", "s"}, "\"brake\" must be a key name"},
        {R"({"brake": ["k", 3]})", "brake", {"down", "s"}, "\"brake\" must be a key name"},
        {R"({"brake": ["a", "b", "c", "e", "f"]})", "brake", {"down", "s"}, "at most 4"},
        {R"({"brake": "kk"})", "brake", {"down", "s"}, "names no key \"kk\""},
        {R"({"jump": "j"})", "throttle", {"up", "w"}, "unknown action \"jump\""},
        {R"(["w"])", "throttle", {"up", "w"}, "must be an object"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        const KeyBindings b = parse(c.json, &errors);
        // Checked for the faulty rows as well, so a reported error must still leave usable
        // bindings behind.
        EXPECT_EQ(b.of(c.action), c.keys) << c.json;
        if (*c.error == '\0') {
            EXPECT_TRUE(errors.empty()) << c.json << ": " << (errors.empty() ? "" : errors[0]);
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.json;
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
            // rfind with start position 0 can match at the very beginning alone, so this asks
            // whether the message starts with the file's name.
            EXPECT_EQ(errors[0].rfind("settings.json: ", 0), 0u) << errors[0];
        }
    }
}

TEST(KeyBindings, AssignReplacesTheFirstKeyAndTakesItFromOtherActions) {
    KeyBindings b = KeyBindings::defaults();
    // Throttle starts as up, w. The new key takes the first place, giving space, w, and because
    // the handbrake had no key but space it is left with an empty list. The capital in "Space" is
    // normalised as in the settings file.
    b.assign("throttle", "Space");
    EXPECT_EQ(b.of("throttle"), (Keys{"space", "w"}));
    EXPECT_EQ(b.of("handbrake"), Keys{});
    b.assign("brake", "w");  // W leaves throttle; brake keeps S as its second key
    EXPECT_EQ(b.of("throttle"), Keys{"space"});
    EXPECT_EQ(b.of("brake"), (Keys{"w", "s"}));
    // Assigning to an action with an empty list adds the key as its first.
    b.assign("handbrake", "h");
    EXPECT_EQ(b.of("handbrake"), Keys{"h"});
    // Written and read back, unbound actions included.
    std::vector<std::string> errors;
    const KeyBindings back = KeyBindings::fromJson(b.toJson(), "x", &errors);
    EXPECT_TRUE(errors.empty());
    // Compares the whole table, so an action lost or reordered on the way through JSON would show,
    // not just the ones changed above.
    EXPECT_EQ(back.keys, b.keys);
}

TEST(KeyBindings, TheAxesAndActionsFollowTheBindings) {
    TestWorld w;
    Input in(w.engine);
    w.engine.setService<Input>(&in);
    KeyBindings b = KeyBindings::defaults();
    b.assign("throttle", "i");
    b.assign("steerLeft", "j");
    in.setBindings(b);
    // Injected keys take effect at the next beginFrame, so each group of injections here is
    // followed by one before anything is read.
    in.injectKey("i", true);
    in.injectKey("j", true);
    in.beginFrame();
    EXPECT_EQ(in.getAxisRaw("Vertical"), 1.0f);
    // Left is the negative end of the horizontal axis and throttle the positive end of the
    // vertical one; the raw axes give the full value with no smoothing.
    EXPECT_EQ(in.getAxisRaw("Horizontal"), -1.0f);
    EXPECT_TRUE(in.actionHeld("throttle"));
    in.injectKey("i", false);
    in.injectKey("j", false);
    in.injectKey("up", true);  // replaced by I
    in.injectKey("w", true);   // still the second throttle key
    in.beginFrame();
    EXPECT_TRUE(in.actionHeld("throttle"));
    // "up" is still down at this point, so the throttle reading as released proves that the
    // replaced key no longer counts.
    in.injectKey("w", false);
    in.beginFrame();
    EXPECT_FALSE(in.actionHeld("throttle"));
    EXPECT_EQ(in.getAxisRaw("Vertical"), 0.0f);
    // An action name that is not in the table reads as not held and raises nothing.
    EXPECT_FALSE(in.actionHeld("fly"));
    // in was declared after w and is destroyed first, so the engine must drop its pointer before
    // the test ends.
    w.engine.setService<Input>(nullptr);
}

TEST(PadBindings, ReadsThePadButtonsObjectOverTheDefaults) {
    struct Case {
        const char* json;
        const char* action;
        Keys buttons;
        const char* error;  // part of the one expected message, or "" for none
    };
    const Case cases[] = {
        {R"({})", "handbrake", {"pad a", "pad x"}, ""},
        {R"({})", "steerLeft", {}, ""},
        {R"({"handbrake": "pad_rb"})", "handbrake", {"pad rb"}, ""},
        {R"({"steerLeft": ["Pad Left", "pad lb"]})", "steerLeft", {"pad left", "pad lb"}, ""},
        {R"({"throttle": ["pad a", "pad rt"]})", "throttle", {"pad a", "pad rt"}, ""},
        // B is back and pause, the guide button the system's; keyboard keys are not buttons.
        {R"({"gear": "pad b"})", "gear", {"pad y"}, "names no controller button \"pad b\""},
        {R"({"gear": "pad guide"})", "gear", {"pad y"}, "names no controller button"},
        {R"({"gear": "r"})", "gear", {"pad y"}, "names no controller button \"r\""},
        {R"({"gear": true})", "gear", {"pad y"}, "must be a controller button name"},
        {R"({"jump": "pad a"})", "handbrake", {"pad a", "pad x"}, "unknown action \"jump\""},
        {R"("pad a")", "gear", {"pad y"}, "\"padButtons\" must be an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::vector<std::string> errors;
        // The last argument switches fromJson to controller buttons: other defaults, other valid
        // names, and messages that speak of "padButtons". The rules on bad values stay the same,
        // so an invalid entry keeps the action's default buttons.
        const KeyBindings b =
            KeyBindings::fromJson(nlohmann::json::parse(c.json), "settings.json", &errors, true);
        EXPECT_EQ(b.of(c.action), c.buttons);
        if (*c.error == '\0') {
            EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
            EXPECT_EQ(errors[0].rfind("settings.json: setting \"padButtons\"", 0), 0u) << errors[0];
        }
    }
    // Every action of the table has a controller entry, bound or not.
    for (const std::string& a : KeyBindings::actions())
        EXPECT_EQ(KeyBindings::padDefaults().keys.count(a), 1u) << a;
}

TEST(PadBindings, ButtonsAndTriggersDriveTheirActions) {
    TestWorld w;
    Input in(w.engine);
    KeyBindings pad = KeyBindings::padDefaults();
    // Handbrake goes from pad a, pad x to pad rb, pad x. That frees pad a, which then replaces pad
    // y as the gear button.
    pad.assign("handbrake", "pad rb");  // A leaves; X stays as the second
    pad.assign("gear", "pad a");
    pad.assign("steerLeft", "pad left");
    in.setPadBindings(pad);
    in.injectKey("pad rb", true);
    in.injectKey("pad left", true);
    in.injectPadAxis(PadAxis::TriggerRight, 0.3f);
    in.beginFrame();
    EXPECT_TRUE(in.actionHeld("handbrake"));
    // actionHeld joins keyboard and controller, while keyHeld looks at the keyboard's bindings
    // alone, so a pad button must not show up in it.
    EXPECT_FALSE(in.keyHeld("handbrake"));
    // A plain button has no travel, so it gives the full 1.0 where a trigger gives a share.
    EXPECT_EQ(in.padAction("steerLeft"), 1.0f);
    // The travel beyond the dead zone is stretched back over the whole range: a pull of exactly
    // kDeadZone gives 0 and a full pull gives 1, with no jump where the dead zone ends.
    EXPECT_FLOAT_EQ(in.padAction("throttle"), (0.3f - Input::kDeadZone) / (1 - Input::kDeadZone));
    EXPECT_FALSE(in.actionHeld("throttle"));  // not past half way
    in.injectKey("pad rb", false);
    in.injectKey("pad a", true);
    in.injectPadAxis(PadAxis::TriggerRight, 0.9f);  // the trigger reads as a button too
    in.beginFrame();
    EXPECT_FALSE(in.actionHeld("handbrake"));
    EXPECT_TRUE(in.actionDown("gear"));
    EXPECT_TRUE(in.actionDown("throttle"));
    EXPECT_TRUE(in.getKey("pad rt"));
    // A frame with no new input: the down edge lasts one frame, while held stays true for as long
    // as the trigger is pulled.
    in.beginFrame();
    EXPECT_FALSE(in.actionDown("gear"));
    EXPECT_TRUE(in.actionHeld("throttle"));
    // Press and release have separate thresholds, so a trigger resting near one of them does not
    // flicker between held and released from frame to frame.
    in.injectPadAxis(PadAxis::TriggerRight, 0.55f);  // between press and release: still held
    in.beginFrame();
    EXPECT_TRUE(in.getKey("pad rt"));
    in.injectPadAxis(PadAxis::TriggerRight, 0.0f);
    in.beginFrame();
    EXPECT_FALSE(in.getKey("pad rt"));
    // The release edge is reported in the same frame in which the trigger stops reading as held.
    EXPECT_TRUE(in.getKeyUp("pad rt"));
}

TEST(PadGlyphs, EachControllerTypeGetsItsFamilysNames) {
    struct Case {
        // Plain numbers from SDL's controller type enumeration, because padFamilyOfType takes an
        // int. Types without a family of their own fall back to Generic, whose label for the
        // lowest face button is its position, not a letter.
        int sdlType;  // SDL_GameControllerType
        PadFamily family;
        const char* a;  // what "pad a", "pad rt" and "pad start" are called
        const char* rt;
        const char* start;
    };
    const Case cases[] = {
        {0, PadFamily::Generic, "Bottom", "RT", "Start"},       // unknown
        {1, PadFamily::Xbox, "A", "RT", "Menu"},                // Xbox 360
        {2, PadFamily::Xbox, "A", "RT", "Menu"},                // Xbox One
        {4, PadFamily::PlayStation, "Cross", "R2", "Options"},  // PS4
        {7, PadFamily::PlayStation, "Cross", "R2", "Options"},  // PS5
        {5, PadFamily::Nintendo, "A", "ZR", "+"},               // Switch Pro
        {13, PadFamily::Nintendo, "A", "ZR", "+"},              // Joy-Con pair
        {6, PadFamily::Generic, "Bottom", "RT", "Start"},       // virtual
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdlType);
        EXPECT_EQ(padFamilyOfType(c.sdlType), c.family);
        EXPECT_EQ(padInputLabel("pad a", c.family), c.a);
        EXPECT_EQ(padInputLabel("pad rt", c.family), c.rt);
        EXPECT_EQ(padInputLabel("pad start", c.family), c.start);
    }
    // The last two names are joined by "or", those before by commas. The order is that of the list
    // passed in.
    EXPECT_EQ(padInputsLabel({"pad a", "pad x", "pad lb"}, PadFamily::PlayStation),
              "Cross, Square or L1");

    // The option wins over the connected controller; with neither, generic.
    TestWorld w;
    Input in(w.engine);
    GameSettings gs(w.settings);
    // Keeps the option set below in memory, so the test leaves no settings file behind.
    gs.persist = false;
    EXPECT_EQ(glyphFamily(&in, &gs), PadFamily::Generic);
    in.injectPadConnected(PadFamily::Nintendo);
    EXPECT_EQ(glyphFamily(&in, &gs), PadFamily::Nintendo);
    // The Nintendo controller is still connected here, so the Xbox result can come from the option
    // alone.
    gs.set("controllerGlyphs", "xbox");
    EXPECT_EQ(glyphFamily(&in, &gs), PadFamily::Xbox);
}

// What a glyph asks the painter for.
struct GlyphPainter : UiPainter {
    std::vector<std::string> texts;
    // Holds the top colour of each filled shape in drawing order, so fills[0] is the one painted
    // first, beneath the rest.
    std::vector<Color> fills;
    int capsules = 0, strokes = 0;
    void setClip(const Rect*) override {}
    void roundRect(const Rect&, float, Color top, Color, float stroke, float) override {
        // A stroke width above zero means an outline, which is just counted; zero means a filled
        // shape, whose colour is kept. The PlayStation circle is recognised by its one outline.
        if (stroke > 0)
            ++strokes;
        else
            fills.push_back(top);
    }
    void capsule(Vec2, Vec2, float, Color) override { ++capsules; }
    void triangle(Vec2, Vec2, Vec2, Color, int) override {}
    void text(const std::vector<TextRun>& runs, const Rect&, const TextStyle&) override {
        for (const TextRun& r : runs) texts.push_back(r.text);
    }
};

TEST(PadGlyphs, TheFaceButtonsAreDrawnInTheFamilysStyle) {
    // A new painter for each call, returned by value, so counts and texts from one glyph cannot
    // leak into the next.
    auto draw = [](std::string_view input, PadFamily f) {
        GlyphPainter p;
        drawPadGlyph(p, input, f, {0, 0, 60, 60});
        return p;
    };
    // Xbox style: a green disc lettered A; PlayStation style: a cross of two strokes, no letter.
    const GlyphPainter xa = draw("pad a", PadFamily::Xbox);
    EXPECT_EQ(xa.texts, std::vector<std::string>{"A"});
    ASSERT_FALSE(xa.fills.empty());
    // Asks for more green than red and no exact shade, so the colour may be adjusted without
    // breaking the test.
    EXPECT_GT(xa.fills[0].g, xa.fills[0].r);
    const GlyphPainter pa = draw("pad a", PadFamily::PlayStation);
    EXPECT_TRUE(pa.texts.empty());
    // The family's symbols are told apart by their line count: two capsules for the cross, three
    // for the triangle.
    EXPECT_EQ(pa.capsules, 2);
    EXPECT_EQ(draw("pad y", PadFamily::PlayStation).capsules, 3);  // the triangle
    EXPECT_EQ(draw("pad b", PadFamily::PlayStation).strokes, 1);   // the circle
    EXPECT_EQ(draw("pad b", PadFamily::Nintendo).texts, std::vector<std::string>{"B"});
    // Generic: no letter, the four positions as dots.
    const GlyphPainter ga = draw("pad a", PadFamily::Generic);
    EXPECT_TRUE(ga.texts.empty());
    // Four of the fills are the position dots; the fifth is one further filled shape of the glyph.
    EXPECT_EQ(ga.fills.size(), 5u);
    EXPECT_EQ(draw("pad rt", PadFamily::Nintendo).texts, std::vector<std::string>{"ZR"});
    EXPECT_EQ(draw("pad lb", PadFamily::PlayStation).texts, std::vector<std::string>{"L1"});
}

TEST(LevelTips, NameThePlayersKeysOrTheControllersButtons) {
    TestWorld w;
    Input in(w.engine);
    using F = PadFamily;
    // With the second argument false the tip is written from the keyboard bindings. First keys are
    // paired in the sentence and second keys in the brackets, so remapping steerLeft to J below
    // changes the first pair and leaves "A and D" alone.
    EXPECT_EQ(LevelIntro::steeringTip(in, false, F::Generic).text,
              "Steer with Left and Right (or A and D)");
    EXPECT_EQ(LevelIntro::brakingTip(in, false, F::Generic, false).text,
              "Down brakes; hold it at a standstill to reverse");
    EXPECT_TRUE(LevelIntro::brakingTip(in, false, F::Generic, false).glyphs.empty());
    KeyBindings keys = KeyBindings::defaults();
    keys.assign("steerLeft", "j");
    keys.assign("brake", "left shift");
    in.setBindings(keys);
    EXPECT_EQ(LevelIntro::steeringTip(in, false, F::Generic).text,
              "Steer with J and Right (or A and D)");
    // The last argument selects how reverse is reached: false describes holding the brake, true
    // names the gear key. Brake still has S as its second key, but this tip mentions the first key
    // alone.
    EXPECT_EQ(LevelIntro::brakingTip(in, false, F::Generic, true).text,
              "Left Shift brakes; R puts it in reverse at a standstill");

    // By default no pad button steers, so the text has no brackets. Once both directions have a
    // button, as set further down, the pair is added after the stick.
    const LevelIntro::Tip steer = LevelIntro::steeringTip(in, true, F::PlayStation);
    EXPECT_EQ(steer.text, "Steer with the left stick");
    EXPECT_EQ(steer.glyphs, Keys{"left stick"});
    const LevelIntro::Tip brake = LevelIntro::brakingTip(in, true, F::PlayStation, false);
    EXPECT_EQ(brake.text, "L2 brakes; hold it at a standstill to reverse");
    EXPECT_EQ(brake.glyphs, Keys{"pad lt"});
    KeyBindings pad = KeyBindings::padDefaults();
    pad.assign("steerLeft", "pad left");
    pad.assign("steerRight", "pad right");
    pad.assign("gear", "pad rb");
    in.setPadBindings(pad);
    EXPECT_EQ(LevelIntro::steeringTip(in, true, F::Xbox).text,
              "Steer with the left stick (or D-pad left and D-pad right)");
    const LevelIntro::Tip gear = LevelIntro::brakingTip(in, true, F::Xbox, true);
    EXPECT_EQ(gear.text, "LT brakes; RB puts it in reverse at a standstill");
    // The glyphs follow the order in which the sentence names the buttons, brake first and gear
    // second.
    EXPECT_EQ(gear.glyphs, (Keys{"pad lt", "pad rb"}));
}

// On the first level the tips lead with the controller's glyphs once one is connected.
TEST(LevelTips, ShowTheControllersGlyphsWhenOneIsConnected) {
    BuiltLevelWorld level;
    TestWorld& w = level.world;
    Input& in = level.input();
    GameManager* gm = startBuiltLevel(w, 0, 0);
    ASSERT_NE(gm, nullptr);
    // The tips are filled in while the level runs, so a frame must pass before they are read, and
    // again after the controller is connected.
    w.step();
    GameObject* tips = w.engine.findIncludingInactive("levelTips");
    ASSERT_NE(tips, nullptr);
    ASSERT_TRUE(tips->activeSelf());
    auto text = [&](const char* n) { return tips->findChild(n)->getComponent<Label>()->text; };
    EXPECT_EQ(text("tip1"), "Steer with Left and Right (or A and D)");
    // Icon and glyphs share one place on the card, so exactly one of them is shown: the icon for
    // the keyboard, the glyphs for a controller.
    EXPECT_TRUE(tips->findChild("tipIcon2")->activeSelf());
    EXPECT_FALSE(tips->findChild("tipGlyphs2")->activeSelf());
    in.injectPadConnected(PadFamily::PlayStation);
    w.step();
    EXPECT_EQ(text("tip2"), "L2 brakes; hold it at a standstill to reverse");
    EXPECT_FALSE(tips->findChild("tipIcon2")->activeSelf());
    GameObject* glyphs = tips->findChild("tipGlyphs2");
    ASSERT_TRUE(glyphs->activeSelf());
    const PadGlyphs* g = glyphs->getComponent<PadGlyphs>();
    EXPECT_EQ(g->inputs, Keys{"pad lt"});
    EXPECT_EQ(g->family, PadFamily::PlayStation);
    // The text moves over to make room, inside the card.
    const RectTransform& t = ui::rt(*tips->findChild("tip2"));
    EXPECT_GT(t.anchoredPosition().x, 100.0f);
    // The text's left position plus its width must stay within the card's width. Moving the text
    // without narrowing it to match would push its end over the edge.
    EXPECT_LE(t.anchoredPosition().x + t.sizeDelta().x, ui::rt(*tips).sizeDelta().x);
}

// A settings file in a temporary folder that does not exist yet.
class SettingsDir {
  public:
    // Builds the names and creates nothing on disk, which lets a test start without file or
    // folder. The process id keeps test processes running at the same time apart, the counter
    // several instances within one process.
    SettingsDir() {
        dir = fs::temp_directory_path() /
              ("ts_controls_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        path = (dir / "tightspot" / "settings.json").string();
    }
    // remove_all does not mind a path that does not exist, so this also works when nothing was
    // written.
    ~SettingsDir() { fs::remove_all(dir); }
    void write(const std::string& text) {
        // An output stream creates the file but not its folders, so these come first. The stream
        // in the next line is a temporary and closes at the end of its statement, so the text is
        // on disk when write returns.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // A missing file gives an empty string, which a JSON parse in the test then rejects with an
    // exception.
    std::string read() const {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
    fs::path dir;
    std::string path;
};

TEST(ControlsScreen, RemapsAKeyAndSavesItBesideTheOtherSettings) {
    SettingsDir sd;
    // futureKey stands for a setting the program does not know; saving the keys must carry it over
    // with its nested value.
    sd.write(R"({"msaaSamples": 0, "futureKey": {"a": 1}})");
    // Constructed after the file is written, so the menu starts with these settings.
    MenuWithInput m(sd.path);
    m.openControls();
    EXPECT_TRUE(m.shown("controlsPanel"));
    EXPECT_FALSE(m.shown("settingsPanel"));
    EXPECT_EQ(m.keyText("throttle"), "Up, W");
    EXPECT_EQ(m.keyText("handbrake"), "Space");

    ASSERT_TRUE(m.w.press("controlsKey_throttle"));
    EXPECT_EQ(m.screen().listening(), "throttle");
    EXPECT_NE(m.screen().status().find("Press a key for Throttle"), std::string::npos);
    m.tap("return");  // Enter presses buttons; it is not taken
    EXPECT_EQ(m.screen().listening(), "throttle");
    m.tap("k");
    EXPECT_EQ(m.screen().listening(), "");
    EXPECT_EQ(m.keyText("throttle"), "K, W");
    EXPECT_EQ(m.input.bindings().of("throttle"), (Keys{"k", "w"}));

    const nlohmann::json saved = nlohmann::json::parse(sd.read());
    EXPECT_EQ(saved["keys"]["throttle"], nlohmann::json({"k", "w"}));
    // Saving writes the whole key table, so brake appears with its defaults although it was not
    // touched and the file had no "keys" before.
    EXPECT_EQ(saved["keys"]["brake"], nlohmann::json({"down", "s"}));
    EXPECT_EQ(saved["msaaSamples"], 0);
    EXPECT_EQ(saved["futureKey"]["a"], 1);

    // Escape first stops listening, then closes the screen back onto the settings panel.
    ASSERT_TRUE(m.w.press("controlsKey_brake"));
    m.tap("escape");
    EXPECT_EQ(m.screen().listening(), "");
    EXPECT_TRUE(m.shown("controlsPanel"));
    EXPECT_EQ(m.input.bindings().of("brake"), (Keys{"down", "s"}));
    m.tap("escape");
    EXPECT_FALSE(m.shown("controlsPanel"));
    EXPECT_TRUE(m.shown("settingsPanel"));
    EXPECT_EQ(m.w.log.countLevel(log::Level::Error), 0);
}

TEST(ControlsScreen, CreatesTheSettingsFolderAndResets) {
    SettingsDir sd;  // no file, no folder
    MenuWithInput m(sd.path);
    m.openControls();
    ASSERT_TRUE(m.w.press("controlsKey_handbrake"));
    m.tap("h");
    EXPECT_EQ(nlohmann::json::parse(sd.read())["keys"]["handbrake"], nlohmann::json({"h"}));
    // The menu already holds its own copy of the settings by now. msaaSamples must still be 2
    // after the reset, so saving has to start from the file as it is on disk at that moment.
    sd.write(R"({"msaaSamples": 2, "keys": {"handbrake": "h"}})");  // edited by hand meanwhile
    ASSERT_TRUE(m.w.press("controlsReset"));
    EXPECT_EQ(nlohmann::json::parse(sd.read())["msaaSamples"], 2);
    EXPECT_EQ(m.keyText("handbrake"), "Space");
    // Reset writes the defaults out in full and does not remove the entry.
    EXPECT_EQ(nlohmann::json::parse(sd.read())["keys"]["handbrake"], nlohmann::json({"space"}));
}

TEST(ControlsScreen, NeverOverwritesASettingsFileThatIsNotJson) {
    SettingsDir sd;
    sd.write("{ \"msaaSamples\": 0,   oops");
    MenuWithInput m(sd.path);
    // Drops what loading the broken file has logged, so the single error counted at the end comes
    // from the attempt to save.
    m.w.log.clear();
    m.openControls();
    ASSERT_TRUE(m.w.press("controlsKey_throttle"));
    m.tap("k");
    // The key works for this run; the broken file stays as the player left it.
    EXPECT_EQ(m.input.bindings().of("throttle"), (Keys{"k", "w"}));
    EXPECT_EQ(sd.read(), "{ \"msaaSamples\": 0,   oops");
    EXPECT_NE(m.screen().status().find("this run only"), std::string::npos);
    EXPECT_EQ(m.w.log.countLevel(log::Level::Error), 1);
}

TEST(ControlsScreen, RemapsAControllerButtonWithTheFamilysGlyphs) {
    SettingsDir sd;
    sd.write(R"({"keys": {"brake": "k"}})");
    MenuWithInput m(sd.path);
    m.input.injectPadConnected(PadFamily::PlayStation);
    m.openControls();
    EXPECT_EQ(m.padText("handbrake"), "Cross or Square");
    // No button is bound to steerLeft, so the row shows the stick that steers in any case.
    EXPECT_EQ(m.padText("steerLeft"), "Left stick");
    EXPECT_EQ(m.buttonText("controlsPad_back"), "Circle");

    ASSERT_TRUE(m.w.press("controlsPad_handbrake"));
    EXPECT_TRUE(m.screen().listeningPad());
    EXPECT_NE(m.screen().status().find("Press a controller button for Handbrake"),
              std::string::npos);
    m.tap("h");  // keys do not count while a button is asked for
    EXPECT_EQ(m.screen().listening(), "handbrake");
    m.tap("pad rb");
    EXPECT_EQ(m.screen().listening(), "");
    EXPECT_EQ(m.input.padBindings().of("handbrake"), (Keys{"pad rb", "pad x"}));
    EXPECT_EQ(m.padText("handbrake"), "R1 or Square");
    nlohmann::json saved = nlohmann::json::parse(sd.read());
    EXPECT_EQ(saved["padButtons"]["handbrake"], nlohmann::json({"pad rb", "pad x"}));
    // Still the bare string from the file, not a list: saving a controller button rewrites
    // "padButtons" and leaves the "keys" object alone.
    EXPECT_EQ(saved["keys"]["brake"], "k");  // the keys as they were

    // A, which presses buttons in the menus, can be taken while a button is asked for; it is
    // taken from the handbrake's second place only if there.
    ASSERT_TRUE(m.w.press("controlsPad_gear"));
    m.tap("pad a");
    EXPECT_EQ(m.input.padBindings().of("gear"), Keys{"pad a"});
    // While a button is asked for, navigation by controller has to be off, or the same press of A
    // would also activate the focused button. This checks that it comes back afterwards.
    EXPECT_TRUE(m.events.keyboardNavigation);  // the controller moves the focus again
    // B cancels, as Escape does.
    ASSERT_TRUE(m.w.press("controlsPad_brake"));
    m.tap("pad b");
    EXPECT_EQ(m.screen().listening(), "");
    EXPECT_TRUE(m.shown("controlsPanel"));
    EXPECT_EQ(m.input.padBindings().of("brake"), Keys{"pad lt"});

    // The option names the family whatever is connected.
    m.gs.set("controllerGlyphs", "nintendo");
    m.w.step();
    EXPECT_EQ(m.buttonText("controlsPad_back"), "B");
    EXPECT_EQ(m.padText("throttle"), "ZR");

    // One button resets both tables. In the file gear returns to pad y, and brake changes from the
    // bare "k" to the full default list.
    ASSERT_TRUE(m.w.press("controlsReset"));
    EXPECT_EQ(m.input.padBindings().keys, KeyBindings::padDefaults().keys);
    EXPECT_EQ(m.input.bindings().keys, KeyBindings::defaults().keys);
    saved = nlohmann::json::parse(sd.read());
    EXPECT_EQ(saved["padButtons"]["gear"], nlohmann::json({"pad y"}));
    EXPECT_EQ(saved["keys"]["brake"], nlohmann::json({"down", "s"}));
    EXPECT_EQ(m.w.log.countLevel(log::Level::Error), 0);
}

}  // namespace
}  // namespace ts::test

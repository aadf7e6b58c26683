// The remappable driving keys: the settings file's "keys" object, the axes and the vehicle
// reading them, and the Controls screen of the menu's settings panel that edits and saves them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "menu/car_specs.h"
#include "menu/menu_manager.h"
#include "menu/store_manager.h"
#include "platform/driving/driving.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "scenes/controls_panel.h"
#include "scenes/menu_scene.h"
#include "support/built_menu.h"
#include "support/menu_with_input.h"
#include "support/test_device.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

namespace fs = std::filesystem;
using Keys = std::vector<std::string>;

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
        EXPECT_EQ(b.of(c.action), c.keys) << c.json;
        if (*c.error == '\0') {
            EXPECT_TRUE(errors.empty()) << c.json << ": " << (errors.empty() ? "" : errors[0]);
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.json;
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
            EXPECT_EQ(errors[0].rfind("settings.json: ", 0), 0u) << errors[0];
        }
    }
}

TEST(KeyBindings, AssignReplacesTheFirstKeyAndTakesItFromOtherActions) {
    KeyBindings b = KeyBindings::defaults();
    b.assign("throttle", "Space");
    EXPECT_EQ(b.of("throttle"), (Keys{"space", "w"}));
    EXPECT_EQ(b.of("handbrake"), Keys{});
    b.assign("brake", "w");  // W leaves throttle; brake keeps S as its second key
    EXPECT_EQ(b.of("throttle"), Keys{"space"});
    EXPECT_EQ(b.of("brake"), (Keys{"w", "s"}));
    b.assign("handbrake", "h");
    EXPECT_EQ(b.of("handbrake"), Keys{"h"});
    // Written and read back, unbound actions included.
    std::vector<std::string> errors;
    const KeyBindings back = KeyBindings::fromJson(b.toJson(), "x", &errors);
    EXPECT_TRUE(errors.empty());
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
    in.injectKey("i", true);
    in.injectKey("j", true);
    in.beginFrame();
    EXPECT_EQ(in.getAxisRaw("Vertical"), 1.0f);
    EXPECT_EQ(in.getAxisRaw("Horizontal"), -1.0f);
    EXPECT_TRUE(in.actionHeld("throttle"));
    in.injectKey("i", false);
    in.injectKey("j", false);
    in.injectKey("up", true);  // replaced by I
    in.injectKey("w", true);   // still the second throttle key
    in.beginFrame();
    EXPECT_TRUE(in.actionHeld("throttle"));
    in.injectKey("w", false);
    in.beginFrame();
    EXPECT_FALSE(in.actionHeld("throttle"));
    EXPECT_EQ(in.getAxisRaw("Vertical"), 0.0f);
    EXPECT_FALSE(in.actionHeld("fly"));
    w.engine.setService<Input>(nullptr);
}

// A settings file in a temporary folder that does not exist yet.
class SettingsDir {
  public:
    SettingsDir() {
        dir = fs::temp_directory_path() /
              ("ts_controls_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        path = (dir / "tightspot" / "settings.json").string();
    }
    ~SettingsDir() { fs::remove_all(dir); }
    void write(const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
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
    sd.write(R"({"msaaSamples": 0, "futureKey": {"a": 1}})");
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
    sd.write(R"({"msaaSamples": 2, "keys": {"handbrake": "h"}})");  // edited by hand meanwhile
    ASSERT_TRUE(m.w.press("controlsReset"));
    EXPECT_EQ(nlohmann::json::parse(sd.read())["msaaSamples"], 2);
    EXPECT_EQ(m.keyText("handbrake"), "Space");
    EXPECT_EQ(nlohmann::json::parse(sd.read())["keys"]["handbrake"], nlohmann::json({"space"}));
}

TEST(ControlsScreen, NeverOverwritesASettingsFileThatIsNotJson) {
    SettingsDir sd;
    sd.write("{ \"msaaSamples\": 0,   oops");
    MenuWithInput m(sd.path);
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

}  // namespace
}  // namespace ts::test

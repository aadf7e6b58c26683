#pragma once
// The real Main Menu scene, headless, with the services a player's input goes through: the
// settings file at `settingsPath` (a broken one still sets the path), the options read from it
// as the game sets them up, the event system and an Input service the test injects keys into.
// For test binaries that link the game library.

#include <string>

#include "platform/engine/game_settings.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "scenes/controls_panel.h"
#include "support/built_menu.h"

namespace ts::test {

class MenuWithInput {
  public:
    explicit MenuWithInput(const std::string& settingsPath) {
        std::string why;
        w.settings.load(settingsPath, &why);
        gs.load(nullptr);
        w.engine.setService<GameSettings>(&gs);
        w.engine.setService<EventSystem>(&events);
        w.engine.setService<Input>(&input);
        w.engine.setService<InputInjector>(&input);
        w.engine.addSystem(&input);
        w.engine.addSystem(&events);
        loadBuiltMainMenu(w, devices);
        w.run(0.5);
    }
    ~MenuWithInput() {
        w.engine.clear();
        w.engine.removeSystem(&events);
        w.engine.removeSystem(&input);
        w.engine.setService<Input>(nullptr);
        w.engine.setService<InputInjector>(nullptr);
        w.engine.setService<GameSettings>(nullptr);
        DrivingSettings::instance().reset();
    }
    MenuWithInput(const MenuWithInput&) = delete;
    MenuWithInput& operator=(const MenuWithInput&) = delete;

    // The panel of that name (not the button that opens it).
    GameObject* panel(const std::string& name) {
        for (const auto& o : w.engine.objects())
            if (o->name() == name && o->getComponent<Button>() == nullptr) return o.get();
        return nullptr;
    }
    bool shown(const std::string& name) {
        GameObject* p = panel(name);
        return p != nullptr && p->activeInHierarchy();
    }
    // The text on the shown button of that name ("?" when there is none).
    std::string buttonText(const std::string& name) {
        for (const auto& o : w.engine.objects())
            if (o->name() == name && o->activeInHierarchy())
                if (GameObject* t = o->findChild("Text"))
                    if (Label* l = t->getComponent<Label>()) return l->text;
        return "?";
    }
    std::string keyText(const std::string& action) { return buttonText("controlsKey_" + action); }
    std::string padText(const std::string& action) { return buttonText("controlsPad_" + action); }
    std::string valueText(const std::string& key) { return buttonText("option_" + key); }
    ControlsScreen& screen() { return *panel("controlsPanel")->getComponent<ControlsScreen>(); }

    // Down in one frame, up in the next.
    void tap(const std::string& key) {
        input.injectKey(key, true);
        w.step();
        input.injectKey(key, false);
        w.step();
    }
    void openControls() {
        ASSERT_TRUE(w.press("settingsPanel"));
        w.step();
        ASSERT_TRUE(w.press("controlsButton"));
        w.step();
    }

    TestWorld w;
    GameSettings gs{w.settings};
    EventSystem events{w.engine};
    Input input{w.engine};
    TestDevice devices;
};

}  // namespace ts::test

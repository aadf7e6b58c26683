#pragma once
// The settings panel's option screens (Display, Driving, Accessibility): one row per option of
// the group in GameSettings' table, each with ‹ and › arrows around its value (the value
// itself steps forward too), "Reset to defaults" and a back button. Every change is applied
// and saved at once by GameSettings; the rows read the values back every frame.

#include <string>
#include <vector>

#include "platform/engine/game_settings.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace ts {

class Label;

class OptionsScreen : public Component {
  public:
    TS_COMPONENT(OptionsScreen)

    OptionGroup group = OptionGroup::Display;
    Handle<GameObject> settingsPanel;  // shown again when the screen closes
    Handle<Label> statusLabel;
    std::vector<std::pair<std::string, Handle<Label>>> values;  // key → its value's text

    void step(const std::string& key, int direction);
    void resetToDefaults();
    // Escape / pad B / the back button.
    void back();

    void onEnable() override;
    void update() override;

  private:
    friend void buildOptionScreens(GameObject&, GameObject&, GameObject&);
    // The rows go in two columns when the room is wide enough for them, else in one (a large
    // UI size on a narrow window), and the card follows.
    void layOut();
    Handle<GameObject> card_;
    std::vector<Handle<GameObject>> rows_;
    Vec2 cell_{0, 0}, origin_{0, 0};
    float foot_ = 0;
    int columns_ = 0;
};

// Hidden screens under `canvasRoot` ("displayPanel", "drivingPanel", "accessibilityPanel")
// and their three buttons on the settings card, which grows to hold them.
void buildOptionScreens(GameObject& canvasRoot, GameObject& settingsPanel,
                        GameObject& settingsCard);

// The open option screen under `root`, if any (the menu's back key closes it).
OptionsScreen* openOptionsScreen(GameObject& root);
// An option screen or the Controls screen is open under `root`, or the settings card meets
// `badge` on screen (at a large UI size): the menu's coin badge, which their cards would
// meet, steps aside meanwhile.
bool settingsScreenOpen(GameObject& root, const GameObject* badge = nullptr);

}  // namespace ts

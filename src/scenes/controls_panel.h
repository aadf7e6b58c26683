#pragma once
// The Controls screen of the menu's settings panel: the keyboard and game-controller bindings of
// the driving actions, both remappable, the controller's drawn in its family's glyphs. A remapped
// key or button goes to the Input service at once and to the settings file's "keys" or
// "padButtons" object (docs/settings.md), which setup_input reads at start-up.

#include <string>

#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/input/input.h"

namespace ts {

class Label;

class ControlsScreen : public Component {
  public:
    TS_COMPONENT(ControlsScreen)

    // Waits for the next key for `action`; the key-down that started it does not count.
    void listen(const std::string& action);
    // Waits for the next controller button (or trigger) for `action`. Meanwhile the controller
    // does not move the focus, so A and the d-pad can be taken too; B cancels.
    void listenPad(const std::string& action);
    const std::string& listening() const { return listening_; }
    bool listeningPad() const { return pad_; }
    // Escape / pad B / the back button: stops listening, or else closes the screen.
    void back();
    // The keys and the controller's buttons back to their defaults.
    void resetToDefaults();
    // The message under the table ("Press a key for Throttle", "Saved to …", errors).
    std::string status() const;

    void onEnable() override;
    void onDisable() override;
    void update() override;

    Handle<GameObject> settingsPanel;  // shown again when the screen closes
    Handle<Label> statusLabel;

  private:
    void assign(const std::string& key);
    void apply(const KeyBindings* keys, const KeyBindings* pad);
    void refresh();
    void setStatus(const std::string& text);
    void stopListening();

    std::string listening_;
    bool pad_ = false;
    PadFamily family_ = PadFamily::Generic;
    bool navigationWas_ = true;
    long long listenFrame_ = -1;
};

// The "controlsPanel" under `canvasRoot`, hidden; its ControlsScreen is returned.
ControlsScreen& buildControlsPanel(GameObject& canvasRoot, GameObject& settingsPanel);

// Writes `bindings` into the settings' "keys" object and saves the file, creating its folder.
// Refuses (false, reason in `why`) when the file on disk is not a JSON object, so a file the
// player broke by hand is never replaced by one holding only the keys.
class Settings;
bool saveKeyBindings(Settings& settings, const KeyBindings& bindings, std::string* why);
// The same for both objects at once ("keys" and "padButtons"); either may be null.
bool saveBindings(Settings& settings, const KeyBindings* keys, const KeyBindings* pad,
                  std::string* why);

}  // namespace ts

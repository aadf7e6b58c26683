#pragma once
// The player's options (display, controls, accessibility): one table says each option's key
// in settings.json, its kind, range or choices, default and caption, so that reading the file,
// the settings screens, "Reset to defaults" and the docs all follow the same rows.
//
// A changed option is stored, saved to the file (reread first, so hand edits and other keys
// stay) and announced to the listeners at once: whatever applies it (the window, the renderer,
// the input, the level) applies the values it finds when it starts and subscribes for changes.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ts {

class Settings;

enum class OptionKind { Toggle, Choice, Number };
enum class OptionGroup { Display, Controls, Accessibility };

struct OptionDef {
    std::string key;  // the settings.json key
    std::string caption;
    OptionGroup group = OptionGroup::Display;
    OptionKind kind = OptionKind::Toggle;
    // Choice: the stored values (texts or numbers) and what the screen shows for each.
    std::vector<nlohmann::json> choices;
    std::vector<std::string> choiceCaptions;
    // Number: range and the step of the screen's arrows; Toggle: def is 0 or 1.
    double def = 0, min = 0, max = 1, step = 1;
    nlohmann::json defChoice;
    // Choices filled in at run time (setChoices): any value this accepts may be stored, so a
    // mode of a monitor that is unplugged today is kept ("" = fine, else the reason).
    std::function<std::string(const nlohmann::json&)> accepts;
    std::string unit;  // shown after a number: "%", "°", "×"
    bool integer = false;
};

class GameSettings {
  public:
    explicit GameSettings(Settings& file) : file_(file) {}

    static const std::vector<OptionDef>& options();
    static const OptionDef* find(std::string_view key);
    static nlohmann::json defaultOf(const OptionDef& d);

    // Reads every option from the file; each bad value keeps its default and adds one line
    // naming the file, the key and the reason to `errors`.
    void load(std::vector<std::string>* errors);

    const nlohmann::json& value(std::string_view key) const;
    bool toggle(std::string_view key) const;
    double number(std::string_view key) const;
    int integer(std::string_view key) const { return static_cast<int>(number(key)); }
    std::string choice(std::string_view key) const;
    // What the settings screen shows: "On", "110%", "Borderless fullscreen".
    std::string display(std::string_view key) const;

    // Checks `v` against the option's row (false, reason in `why`), stores it, saves the file
    // and tells the listeners. A value equal to the current one changes nothing.
    bool set(std::string_view key, const nlohmann::json& v, std::string* why = nullptr);
    // The screen's arrows: the next or previous choice, a number step (clamped), a toggle flip.
    void step(std::string_view key, int direction);
    // Every option of the group back to its default (all groups with none), one save.
    void resetToDefaults(const OptionGroup* group = nullptr);

    // Choices known only at run time (the display's resolutions); the stored value stays
    // whatever it was, so an unplugged monitor's mode is not forgotten.
    void setChoices(std::string_view key, std::vector<nlohmann::json> choices,
                    std::vector<std::string> captions);
    const OptionDef& def(std::string_view key) const;

    using Listener = std::function<void(const std::string& key)>;
    int subscribe(Listener l);
    void unsubscribe(int id);

    // Why the last save failed ("" when it worked); the screens show it.
    const std::string& saveError() const { return saveError_; }
    bool persist = true;  // false: changes hold for this run only (tests, a broken file)

  private:
    void changed(const std::vector<std::string>& keys);
    void save(const std::vector<std::string>& keys);
    Settings& file_;
    std::map<std::string, nlohmann::json, std::less<>> values_;
    std::map<std::string, OptionDef, std::less<>> runtimeDefs_;
    std::map<int, Listener> listeners_;
    int nextId_ = 1;
    std::string saveError_;
};

}  // namespace ts

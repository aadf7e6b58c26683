/*
 * Holds the player's options as a table of rows plus a map of current values, and keeps file,
 * memory and listeners in step. load() checks the settings document against the table and fills
 * the map, using defaults where an entry is absent or bad. A single change goes through set(),
 * which checks, stores, saves and then announces; step() works out a neighbouring value and hands
 * it to set(). setChoices() lays a run-time copy of a row over the fixed one, and def() prefers
 * that copy.
 */
#include "platform/engine/game_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/engine/log.h"
#include "platform/engine/settings.h"

namespace ts {
namespace {

using nlohmann::json;

OptionDef toggle(std::string key, std::string caption, OptionGroup g, bool def) {
    OptionDef d;
    d.key = std::move(key);
    d.caption = std::move(caption);
    d.group = g;
    d.kind = OptionKind::Toggle;
    d.def = def ? 1 : 0;
    return d;
}

// Values and captions are paired by position, so both lists must keep the same order. The default
// stands apart in defChoice, since it may be a text or a number.
OptionDef choice(std::string key, std::string caption, OptionGroup g, std::vector<json> values,
                 std::vector<std::string> captions, json def) {
    OptionDef d;
    d.key = std::move(key);
    d.caption = std::move(caption);
    d.group = g;
    d.kind = OptionKind::Choice;
    d.choices = std::move(values);
    d.choiceCaptions = std::move(captions);
    d.defChoice = std::move(def);
    return d;
}

// min is also the origin of the grid that step() snaps to: with min 50 and step 5 the arrows land
// on 50, 55, 60 and so on up to max.
OptionDef number(std::string key, std::string caption, OptionGroup g, double min, double max,
                 double step, double def, std::string unit, bool integer) {
    OptionDef d;
    d.key = std::move(key);
    d.caption = std::move(caption);
    d.group = g;
    d.kind = OptionKind::Number;
    d.min = min;
    d.max = max;
    d.step = step;
    d.def = def;
    d.unit = std::move(unit);
    d.integer = integer;
    return d;
}

// "1920x1080", or "desktop" for the display's own mode.
std::string checkResolution(const json& v) {
    if (!v.is_string()) return "must be a text such as \"1920x1080\" or \"desktop\"";
    const std::string s = v.get<std::string>();
    if (s == "desktop") return "";
    unsigned w = 0, h = 0;
    char x = 0, extra = 0;
    // Exactly three conversions must succeed: "1920x1080" gives 3, "1920x" gives 2, and
    // "1920x1080p" gives 4 because the last %c catches the trailing character.
    if (std::sscanf(s.c_str(), "%u%c%u%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 320 ||
        h < 240 || w > 16384 || h > 16384)
        return "must be \"WIDTHxHEIGHT\" (320x240 to 16384x16384) or \"desktop\"";
    return "";
}

std::string checkRefresh(const json& v) {
    if (!v.is_number()) return "must be a number of hertz (0: the mode's own)";
    const double hz = v.get<double>();
    if (!std::isfinite(hz) || hz < 0 || hz > 1000 || hz != std::floor(hz))
        return "must be a whole number of hertz from 0 to 1000";
    return "";
}

std::vector<OptionDef> buildTable() {
    using G = OptionGroup;
    std::vector<OptionDef> t;
    t.push_back(choice("windowMode", "Window", G::Display, {"windowed", "borderless", "fullscreen"},
                       {"Windowed", "Borderless", "Fullscreen"}, "windowed"));
    // The only fixed choice is "desktop"; other modes get in through accepts, so load() can take a
    // stored "1920x1080" before setChoices() has supplied a list.
    OptionDef res =
        choice("resolution", "Resolution", G::Display, {"desktop"}, {"Desktop"}, "desktop");
    res.accepts = checkResolution;
    t.push_back(res);
    OptionDef hz = choice("refreshRate", "Refresh rate", G::Display, {0}, {"Auto"}, 0);
    hz.accepts = checkRefresh;
    t.push_back(hz);
    t.push_back(toggle("vsync", "Vsync", G::Display, true));
    t.push_back(choice("frameCap", "Frame cap", G::Display, {0, 30, 60, 120, 144, 240},
                       {"Off", "30 fps", "60 fps", "120 fps", "144 fps", "240 fps"}, 0));
    t.push_back(number("fieldOfView", "Field of view", G::Display, 50, 90, 5, 60, "°", true));
    t.push_back(number("uiScale", "Text and UI size", G::Display, 80, 150, 10, 100, "%", true));
    t.push_back(choice("quality", "Quality", G::Display, {"auto", "low", "medium", "high"},
                       {"Auto", "Low", "Medium", "High"}, "auto"));

    t.push_back(number("steeringSensitivity", "Steering sensitivity", G::Controls, 0.5, 2, 0.25, 1,
                       "×", false));
    t.push_back(
        number("steeringSpeed", "Steering speed", G::Controls, 0.5, 2, 0.25, 1, "×", false));
    t.push_back(choice("touchControls", "Touch steering", G::Controls, {"arrows", "wheel", "tilt"},
                       {"Arrows", "Wheel", "Tilt"}, "arrows"));
    t.push_back(choice("reverseMode", "Reverse", G::Controls, {"hold", "toggle"},
                       {"Hold brake", "Gear toggle"}, "hold"));
    t.push_back(toggle("holdFreePedals", "Tap to hold pedals", G::Controls, false));
    t.push_back(choice("parkingSensors", "Parking sensors", G::Controls, {"auto", "on", "off"},
                       {"First levels", "On", "Off"}, "auto"));
    t.push_back(choice("guideLines", "Guide lines", G::Controls, {"auto", "on", "off"},
                       {"First levels", "On", "Off"}, "auto"));
    t.push_back(choice("cameraView", "Camera view", G::Controls, {"chase", "top", "bonnet", "rear"},
                       {"Chase", "Top", "Bonnet", "Chase, rear in reverse"}, "chase"));
    t.push_back(choice(
        "controllerGlyphs", "Controller buttons", G::Controls,
        {"auto", "generic", "xbox", "playstation", "nintendo"},
        {"As connected", "Generic", "Xbox style", "PlayStation style", "Nintendo style"}, "auto"));

    t.push_back(
        toggle("colorBlindMarkings", "Colour-blind-safe markings", G::Accessibility, false));
    t.push_back(toggle("highContrast", "High contrast", G::Accessibility, false));
    t.push_back(toggle("reduceMotion", "Reduce motion", G::Accessibility, false));
    t.push_back(toggle("captions", "Captions", G::Accessibility, false));
    t.push_back(number("gameSpeed", "Driving speed", G::Accessibility, 0.5, 1, 0.1, 1, "×", false));
    return t;
}

std::string describe(const json& v) {
    return v.is_string() ? "\"" + v.get<std::string>() + "\"" : v.dump();
}

// Numbers compare by value whatever their JSON type, so 60 and 60.0 match; a boolean is no number
// here, so true does not equal 1.
bool sameValue(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
    return a == b;
}

// "" when `v` fits the row, else the reason.
std::string check(const OptionDef& d, const json& v) {
    switch (d.kind) {
        case OptionKind::Toggle:
            return v.is_boolean() ? "" : "must be true or false";
        case OptionKind::Number: {
            if (!v.is_number()) return "must be a number";
            const double x = v.get<double>();
            // The small margin lets through values that miss a bound only by floating-point
            // rounding.
            if (!std::isfinite(x) || x < d.min - 1e-9 || x > d.max + 1e-9)
                return fmt::format("must be from {} to {}", d.min, d.max);
            if (d.integer && x != std::floor(x)) return "must be a whole number";
            return "";
        }
        case OptionKind::Choice: {
            // The list is tried before accepts, so a row with accepts treats its choices as
            // suggestions, while a row without it takes nothing else.
            for (const json& c : d.choices)
                if (sameValue(c, v)) return "";
            if (d.accepts) return d.accepts(v);
            std::string list;
            for (const json& c : d.choices) list += (list.empty() ? "" : ", ") + describe(c);
            return "must be one of " + list;
        }
    }
    return "";
}

std::string trimNumber(double x) {
    // Two fixed decimals guarantee a point at which the stripping of zeros stops: 100 becomes
    // "100.00", then "100.", then "100".
    std::string s = fmt::format("{:.2f}", x);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

const std::vector<OptionDef>& GameSettings::options() {
    // Built on the first call and not changed afterwards, so pointers from find() stay valid.
    static const std::vector<OptionDef> table = buildTable();
    return table;
}

const OptionDef* GameSettings::find(std::string_view key) {
    for (const OptionDef& d : options())
        if (d.key == key) return &d;
    return nullptr;
}

json GameSettings::defaultOf(const OptionDef& d) {
    switch (d.kind) {
        case OptionKind::Toggle:
            return d.def != 0;
        case OptionKind::Number:
            return d.integer ? json(static_cast<int>(d.def)) : json(d.def);
        case OptionKind::Choice:
            return d.defChoice;
    }
    return nullptr;
}

// An unknown key gets an empty toggle row instead of a failure: display() then shows "Off", and
// step() ends in set() refusing the key.
const OptionDef& GameSettings::def(std::string_view key) const {
    if (auto it = runtimeDefs_.find(key); it != runtimeDefs_.end()) return it->second;
    if (const OptionDef* d = find(key)) return *d;
    static const OptionDef none;
    return none;
}

// Defaults are not written back and listeners are not told, so code that applies options must read
// them after this call.
void GameSettings::load(std::vector<std::string>* errors) {
    const std::string source = file_.path().empty() ? "settings" : file_.path();
    values_.clear();
    for (const OptionDef& d : options()) {
        json v = defaultOf(d);
        auto it = file_.doc().find(d.key);
        if (it != file_.doc().end()) {
            const std::string why = check(d, *it);
            if (why.empty()) {
                v = *it;
            } else if (errors) {
                errors->push_back(
                    fmt::format("{}: setting \"{}\" {}; using the default", source, d.key, why));
            }
        }
        values_.emplace(d.key, std::move(v));
    }
}

// Before load() a known key yields its default; an unknown one yields null. Both come back through
// one shared static, so such a reference keeps its value only until the next lookup that falls
// back.
const json& GameSettings::value(std::string_view key) const {
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    static json fallback;
    if (const OptionDef* d = find(key)) return fallback = defaultOf(*d);
    return fallback = nullptr;
}

bool GameSettings::toggle(std::string_view key) const {
    const json& v = value(key);
    return v.is_boolean() && v.get<bool>();
}

double GameSettings::number(std::string_view key) const {
    const json& v = value(key);
    return v.is_number() ? v.get<double>() : 0.0;
}

std::string GameSettings::choice(std::string_view key) const {
    const json& v = value(key);
    return v.is_string() ? v.get<std::string>() : v.dump();
}

std::string GameSettings::display(std::string_view key) const {
    const OptionDef& d = def(key);
    const json& v = value(key);
    switch (d.kind) {
        case OptionKind::Toggle:
            return toggle(key) ? "On" : "Off";
        case OptionKind::Number:
            return trimNumber(number(key)) + d.unit;
        case OptionKind::Choice:
            for (std::size_t i = 0; i < d.choices.size(); ++i)
                if (sameValue(d.choices[i], v))
                    return i < d.choiceCaptions.size() ? d.choiceCaptions[i] : describe(v);
            // Reached when the current list lacks the stored value, such as a mode chosen on
            // another display: 75 shows as "75 Hz" and a resolution as its own text.
            return v.is_number() ? fmt::format("{} Hz", v.get<int>()) : choice(key);
    }
    return "";
}

// True means the value is valid and in force, not that it reached the disk: a failed save shows
// only in saveError_ and the log.
bool GameSettings::set(std::string_view key, const json& v, std::string* why) {
    const OptionDef* d = find(key);
    if (d == nullptr) {
        if (why) *why = fmt::format("there is no setting \"{}\"", key);
        return false;
    }
    const std::string bad = check(def(key), v);
    if (!bad.empty()) {
        if (why) *why = fmt::format("setting \"{}\" {}", key, bad);
        return false;
    }
    json& slot = values_[std::string(key)];
    if (sameValue(slot, v)) return true;
    slot = v;
    // The value must be stored before these two calls, because save() reads it from values_ and
    // listeners are given only the key.
    save({std::string(key)});
    changed({std::string(key)});
    return true;
}

void GameSettings::step(std::string_view key, int direction) {
    const OptionDef& d = def(key);
    const int dir = direction < 0 ? -1 : 1;
    switch (d.kind) {
        case OptionKind::Toggle:
            set(key, !toggle(key));
            break;
        case OptionKind::Number: {
            // A field of view of 62 stepped up gives 67; that is 3.4 steps above 50, rounded to 3,
            // so the result is 65.
            const double x = std::clamp(number(key) + dir * d.step, d.min, d.max);
            // Steps land on the grid even from a hand-written value in between.
            const double snapped = d.min + std::round((x - d.min) / d.step) * d.step;
            // Rounding could pass max in a row whose range is not a whole number of steps, hence
            // the second clamp.
            const double v = std::clamp(snapped, d.min, d.max);
            set(key, d.integer ? json(static_cast<int>(std::lround(v))) : json(v));
            break;
        }
        case OptionKind::Choice: {
            if (d.choices.empty()) break;
            const json& now = value(key);
            std::size_t i = 0;
            bool found = false;
            for (; i < d.choices.size(); ++i)
                if (sameValue(d.choices[i], now)) {
                    found = true;
                    break;
                }
            const std::size_t n = d.choices.size();
            // The list wraps at both ends. Adding n before subtracting 1 keeps the unsigned index
            // from underflowing: with three choices, back from 0 gives (0 + 3 - 1) % 3 = 2. A
            // value that is not in the list moves to the first choice in either direction.
            const std::size_t next = !found ? 0 : dir > 0 ? (i + 1) % n : (i + n - 1) % n;
            set(key, d.choices[next]);
            break;
        }
    }
}

// All values are in place before the save and the first announcement, so a listener that reads
// another option of the group finds its default. Keys that already had their default are announced
// too.
void GameSettings::resetToDefaults(const OptionGroup* group) {
    std::vector<std::string> keys;
    for (const OptionDef& d : options()) {
        if (group != nullptr && d.group != *group) continue;
        values_[d.key] = defaultOf(d);
        keys.push_back(d.key);
    }
    save(keys);
    changed(keys);
}

// Copies the fixed row, so its default and accepts carry over. A later call starts from the fixed
// row again and replaces the earlier lists.
void GameSettings::setChoices(std::string_view key, std::vector<json> choices,
                              std::vector<std::string> captions) {
    const OptionDef* base = find(key);
    if (base == nullptr) return;
    OptionDef d = *base;
    d.choices = std::move(choices);
    d.choiceCaptions = std::move(captions);
    runtimeDefs_[std::string(key)] = std::move(d);
}

int GameSettings::subscribe(Listener l) {
    const int id = nextId_++;
    listeners_.emplace(id, std::move(l));
    return id;
}

void GameSettings::unsubscribe(int id) {
    listeners_.erase(id);
}

void GameSettings::changed(const std::vector<std::string>& keys) {
    // A listener may subscribe or leave while it is told: walk a copy.
    const auto listeners = listeners_;
    // The id is looked up again before each call, so a listener removed by an earlier one is not
    // run; one added meanwhile waits for the next announcement.
    for (const std::string& k : keys)
        for (const auto& [id, l] : listeners)
            if (listeners_.count(id)) l(k);
}

void GameSettings::save(const std::vector<std::string>& keys) {
    if (!persist) return;
    json patch = json::object();
    for (const std::string& k : keys) patch[k] = values_[k];
    std::string why;
    if (file_.update(patch, &why)) {
        saveError_.clear();
    } else {
        // A failed save is not undone in memory: the new value stays in force, and the message
        // stays until a save works.
        saveError_ = why;
        log::error("Settings: {}", why);
    }
}

}  // namespace ts

/*
 * Gathers SDL events and injected input into one state of held, pressed and released keys,
 * touches, pointer and pad axes that the game queries by name. Events enter through handleEvent or
 * the inject methods and meet in keyEvent, fingerEvent and the mouse methods. These call newFrame,
 * which drops the previous frame's edges once beginFrame has run, so a frame's events must be fed
 * in before its beginFrame. beginFrame then flips latched pedals and eases the key axes.
 * KeyBindings ties actions to key names, and the free functions at the end forward to the current
 * engine's Input.
 */
#include "platform/input/input.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/engine/log.h"

namespace ts {
namespace {

// Lands exactly on the target once it is within one step, so the value neither overshoots nor
// jitters around it: 0.95 towards 1 with a step of 0.1 gives 1.
float moveTowards(float v, float target, float step) {
    if (std::fabs(target - v) <= step) return target;
    return v + (target > v ? step : -step);
}

// Rescales what lies beyond the dead zone so the output starts at 0 on its edge instead of
// jumping, and still reaches 1 at full travel. With a dead zone of 0.2, an input of 0.6 would read
// (0.6 - 0.2) / 0.8 = 0.5. The sign is kept.
float deadZone(float v) {
    const float a = std::fabs(v);
    if (a < Input::kDeadZone) return 0;
    return std::copysign((a - Input::kDeadZone) / (1 - Input::kDeadZone), v);
}

// The names are spelt as normalizeKey leaves them, since handleEvent passes them straight to
// keyEvent. A button without a name here gives null and its events are dropped.
const char* padButtonName(int b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return "pad a";
        case SDL_CONTROLLER_BUTTON_B:
            return "pad b";
        case SDL_CONTROLLER_BUTTON_X:
            return "pad x";
        case SDL_CONTROLLER_BUTTON_Y:
            return "pad y";
        case SDL_CONTROLLER_BUTTON_BACK:
            return "pad back";
        case SDL_CONTROLLER_BUTTON_GUIDE:
            return "pad guide";
        case SDL_CONTROLLER_BUTTON_START:
            return "pad start";
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return "pad lstick";
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return "pad rstick";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return "pad lb";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return "pad rb";
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return "pad up";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return "pad down";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return "pad left";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return "pad right";
        default:
            return nullptr;
    }
}

// Past this travel a trigger reads as pressed, and below the lower one as let go again.
constexpr float kTriggerPress = 0.5f;
constexpr float kTriggerRelease = 0.35f;

// The two pad inputs that have an analogue value. triggerKeys turns them into key events as well,
// so code that wants only real buttons has to leave them out.
bool isTrigger(std::string_view input) {
    return input == "pad lt" || input == "pad rt";
}

}  // namespace

PadFamily padFamilyOfType(int type) {
    switch (type) {
        case SDL_CONTROLLER_TYPE_XBOX360:
        case SDL_CONTROLLER_TYPE_XBOXONE:
            return PadFamily::Xbox;
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5:
            return PadFamily::PlayStation;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
            return PadFamily::Nintendo;
        default:
            return PadFamily::Generic;
    }
}

Input::Input(Engine& engine) : engine_(engine) {
}

// Handles opened by openPad and attachSdl belong to this object and are closed here. Relative
// mouse mode is global to SDL, so a cursor lock has to be undone or it would outlive the object.
Input::~Input() {
    for (auto& p : pads_)
        if (p.handle) SDL_GameControllerClose(p.handle);
    if (accel_ != nullptr) SDL_SensorClose(accel_);
    if (sdl_ && cursorLocked_) SDL_SetRelativeMouseMode(SDL_FALSE);
}

// Null while there is no engine, or when the engine gives no Input. The free readers below test
// for it.
Input* Input::current() {
    Engine* e = Engine::currentOrNull();
    return e ? e->service<Input>() : nullptr;
}

namespace {
// Spellings scripts and settings files may use for a key, and the key's own name.
constexpr std::pair<std::string_view, std::string_view> kKeyAliases[] = {
    {"enter", "return"},         {"esc", "escape"},
    {"leftarrow", "left"},       {"rightarrow", "right"},
    {"uparrow", "up"},           {"downarrow", "down"},
    {"left arrow", "left"},      {"right arrow", "right"},
    {"up arrow", "up"},          {"down arrow", "down"},
    {"spacebar", "space"},       {"keypad enter", "return"},
    {"leftshift", "left shift"}, {"rightshift", "right shift"},
    {"shift", "left shift"},     {"lshift", "left shift"},
    {"rshift", "right shift"},   {"ctrl", "left ctrl"},
    {"lctrl", "left ctrl"},      {"rctrl", "right ctrl"},
    {"alt", "left alt"},
};

// Whether normalizeKey would hand `name` back as it is (how the game's code and the bindings
// spell keys): such a name is looked up without making a string every query.
bool alreadyNormal(std::string_view name) {
    // These tests must cover every change normalizeKey can make. If a new rule or alias were added
    // there and missed here, the raw name would be looked up and the key would seem not to be
    // held.
    if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) return false;
    for (char c : name)
        if (c == '_' || c == '-' || (c >= 'A' && c <= 'Z')) return false;
    for (const auto& alias : kKeyAliases)
        if (name == alias.first) return false;
    return true;
}

// The entry of `name` in one of the key maps, normalised only where it needs to be.
template <class Map>
typename Map::const_iterator findKey(const Map& m, std::string_view name) {
    // An empty map, as the pressed and released maps are in a frame without key events, answers
    // before the name is examined at all.
    if (m.empty()) return m.end();
    if (alreadyNormal(name)) return m.find(name);
    return m.find(Input::normalizeKey(name));
}
}  // namespace

// Lower-cases, turns underscores and hyphens into spaces, trims the ends and then applies the
// aliases: "Left-Shift" gives "left shift", and "LSHIFT" becomes "lshift" and then "left shift".
// The key maps hold names in this form, so names from outside go through here before they are
// stored.
std::string Input::normalizeKey(std::string_view name) {
    std::string s;
    s.reserve(name.size());
    // One-word spellings for scripts: "pad_a", "left-shift".
    for (char c : name)
        s.push_back(c == '_' || c == '-'
                        ? ' '
                        : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    // One pass is enough because no alias leads to another alias. A new entry must keep to that,
    // or the result would not be in its final form.
    for (const auto& [from, to] : kKeyAliases)
        if (s == from) return std::string(to);
    return s;
}

// Runs at the first event after a frame, or at the next beginFrame if no event came. Further calls
// before that beginFrame return at once, so edges collected from several events add up instead of
// wiping each other out.
void Input::newFrame() {
    if (!frameRan_) return;
    frameRan_ = false;
    downThisFrame_.clear();
    upThisFrame_.clear();
    for (int b = 0; b < 3; ++b) mouseDown_[b] = mouseUp_[b] = false;
    primaryDown_ = primaryUp_ = false;
    pointerDelta_ = {0, 0};
    wheel_ = 0;
    // Finished touches were shown to the game for one frame and can go now. This comes before the
    // loop below, which would otherwise turn them back into stationary ones.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : touches_) {
        t.deltaPosition = {0, 0};
        // A finger that went down and up between two frames was shown as Began first. Its end was
        // put off to this frame, so the game sees both phases.
        if (std::find(endPending_.begin(), endPending_.end(), t.fingerId) != endPending_.end())
            t.phase = TouchPhase::Ended;
        else
            t.phase = TouchPhase::Stationary;
    }
    endPending_.clear();
}

void Input::beginFrame() {
    newFrame();
    frameRan_ = true;
    // The frame's own time is not known yet at this point; the last frame's is the best
    // guess, and headless runs step at a fixed time anyway.
    float dt = engine_.unscaledDeltaTime();
    // A delta of zero or less would leave the axes where they are, so a sixtieth of a second
    // stands in. The cap after it keeps a long stall from moving an axis by a huge step.
    if (dt <= 0) dt = 1.0f / 60.0f;
    dt = std::min(dt, Engine::kMaxFrame);

    auto ease = [&](float& value, float target) {
        // Keys held move the axis at kSensitivity per second and keys let go bring it back at
        // kGravity per second. On a change of direction it starts again from 0: with a step of
        // 0.05, a value of -0.6 heading for 1 becomes 0.05, not -0.55.
        if (target != 0) {
            if (value != 0 && std::signbit(value) != std::signbit(target)) value = 0;  // snap
            value = moveTowards(value, target, kSensitivity * dt);
        } else {
            value = moveTowards(value, 0, kGravity * dt);
        }
    };
    // This has to come before the axis targets below, which read the latches through keyHeld.
    if (holdFree_) {
        // A tap latches a pedal until the next tap; pressing one pedal lets go of the other.
        for (const char* pedal : {"throttle", "brake"}) {
            bool tapped = false;
            for (const std::string& k : bindings_.of(pedal)) tapped = tapped || getKeyDown(k);
            // The triggers stay analogue.
            for (const std::string& k : padBindings_.of(pedal))
                tapped = tapped || (!isTrigger(k) && getKeyDown(k));
            if (!tapped) continue;
            // The old state is read before the clear wipes it. With the throttle latched, a brake
            // tap finds false, clears both and latches the brake; a second brake tap finds true
            // and leaves neither on. If both are tapped in one frame, the brake comes last and
            // wins.
            const bool on = !latched_[pedal];
            latched_.clear();
            latched_[pedal] = on;
        }
    }
    const float h = keyAxisTarget("steerLeft", "steerRight");
    const float v = keyAxisTarget("brake", "throttle");
    ease(horizontal_, h);
    ease(vertical_, v);
    horizontalRaw_ = h;
    verticalRaw_ = v;
}

// Opposite actions held together cancel out to 0, and either one alone gives 1 or -1. Pad input
// bound to the actions counts too, since actionHeld covers both sets of bindings.
float Input::keyAxisTarget(std::string_view negative, std::string_view positive) const {
    float t = 0;
    if (actionHeld(positive)) t += 1;
    if (actionHeld(negative)) t -= 1;
    return t;
}

bool Input::keyHeld(std::string_view action) const {
    // With hold-free pedals the latch takes the place of the keys, so holding a pedal key down has
    // no effect beyond its first press. An action that was not tapped yet has no entry and reads
    // as not held.
    if (holdFree_ && (action == "throttle" || action == "brake")) {
        auto it = latched_.find(action);
        return it != latched_.end() && it->second;
    }
    for (const std::string& k : bindings_.of(action))
        if (getKey(k)) return true;
    return false;
}

// Gives the strongest bound pad input from 0 to 1. A trigger reports its travel past the dead zone
// and a button is all or nothing: with a trigger at 0.3 and a second, pressed button on the same
// action the result is 1.
float Input::padAction(std::string_view action) const {
    float most = 0;
    for (const std::string& k : padBindings_.of(action)) {
        float v = 0;
        if (k == "pad lt")
            v = stick(PadAxis::TriggerLeft);
        else if (k == "pad rt")
            v = stick(PadAxis::TriggerRight);
        else if (!(holdFree_ && (action == "throttle" || action == "brake")))
            v = getKey(k) ? 1.0f : 0.0f;  // a latched pedal's buttons read through keyHeld
        most = std::max(most, v);
    }
    return most;
}

bool Input::actionHeld(std::string_view action) const {
    return keyHeld(action) || padAction(action) > kTriggerPress;
}

// Reports the press itself, from keys or pad. For a latched pedal this is true on the tap that
// lets it go as well as on the one that sets it.
bool Input::actionDown(std::string_view action) const {
    for (const KeyBindings* b : {&bindings_, &padBindings_})
        for (const std::string& k : b->of(action))
            if (getKeyDown(k)) return true;
    return false;
}

// The first connected pad decides. The injected family counts only while no real pad is connected,
// and a negative value there means that none was injected.
PadFamily Input::padFamily() const {
    if (!pads_.empty()) return pads_.front().family;
    return injectedFamily_ >= 0 ? static_cast<PadFamily>(injectedFamily_) : PadFamily::Generic;
}

// Makes key events out of trigger travel. It must run after each change to the axes, which is why
// pad motion, pad removal and axis injection all end in it.
void Input::triggerKeys() {
    const PadAxis axes[2] = {PadAxis::TriggerLeft, PadAxis::TriggerRight};
    const char* names[2] = {"pad lt", "pad rt"};
    for (int i = 0; i < 2; ++i) {
        const float v = stick(axes[i]);
        // The gap between the two thresholds keeps a trigger resting near one of them from
        // flickering. A trigger rising to 0.45 is not pressed yet, at 0.55 it is, back at 0.45 it
        // stays so, and below 0.35 it is let go.
        if (!triggerHeld_[i] && v > kTriggerPress) {
            triggerHeld_[i] = true;
            keyEvent(names[i], true);
        } else if (triggerHeld_[i] && v < kTriggerRelease) {
            triggerHeld_[i] = false;
            keyEvent(names[i], false);
        }
    }
}

std::vector<std::string> Input::keysDownThisFrame() const {
    std::vector<std::string> out;
    for (const auto& [name, down] : downThisFrame_)
        if (down) out.push_back(name);
    return out;
}

// ---------------------------------------------------------------- key bindings

const std::vector<std::string>& KeyBindings::actions() {
    static const std::vector<std::string> list = {"throttle",  "brake", "steerLeft", "steerRight",
                                                  "handbrake", "gear",  "camera"};
    return list;
}

KeyBindings KeyBindings::defaults() {
    KeyBindings b;
    b.keys = {{"throttle", {"up", "w"}},
              {"brake", {"down", "s"}},
              {"steerLeft", {"left", "a"}},
              {"steerRight", {"right", "d"}},
              {"handbrake", {"space"}},
              {"gear", {"r"}},
              {"camera", {"c"}}};
    return b;
}

KeyBindings KeyBindings::padDefaults() {
    KeyBindings b;
    // Each action gets an entry, even an empty one, because fromJson and assign refuse actions
    // that are not in the map. Steering has no button by default but can be given one.
    for (const std::string& a : actions()) b.keys[a] = {};
    b.keys["throttle"] = {"pad rt"};
    b.keys["brake"] = {"pad lt"};
    b.keys["handbrake"] = {"pad a", "pad x"};
    b.keys["gear"] = {"pad y"};
    b.keys["camera"] = {"pad rb"};
    return b;
}

// The inputs a settings file may bind. Button names outside this list, such as "pad b" and "pad
// guide", still arrive as key events but are turned down by fromJson.
const std::vector<std::string>& KeyBindings::padInputs() {
    static const std::vector<std::string> list = {
        "pad a",     "pad x",      "pad y",      "pad lb",   "pad rb",
        "pad lt",    "pad rt",     "pad up",     "pad down", "pad left",
        "pad right", "pad lstick", "pad rstick", "pad back", "pad start"};
    return list;
}

// Starts from the defaults and replaces one action at a time, so a bad entry costs only that
// action its setting. Problems are added to errors, which may be null, and the result is usable in
// each case.
KeyBindings KeyBindings::fromJson(const nlohmann::json& keys, const std::string& source,
                                  std::vector<std::string>* errors, bool pad) {
    KeyBindings b = pad ? padDefaults() : defaults();
    const std::string setting = pad ? "padButtons" : "keys";
    const std::string what = pad ? "controller button" : "key";
    auto fail = [&](const std::string& why) {
        if (errors) errors->push_back(source + ": " + why);
    };
    if (!keys.is_object()) {
        fail("setting \"" + setting + "\" must be an object of action to " + what +
             " names; using the defaults");
        return b;
    }
    for (const auto& [action, value] : keys.items()) {
        if (b.keys.find(action) == b.keys.end()) {
            fail("setting \"" + setting + "\" names an unknown action \"" + action + "\"; ignored");
            continue;
        }
        std::vector<std::string> list;
        bool ok = true;
        std::string unknown;
        // A value that is not a string, or is blank once normalised, spoils the whole list. A name
        // nobody knows is remembered for the message. A repeat is dropped, so ["W", "w"] counts as
        // one key towards the limit. In the keyboard setting, names that start with "pad " are
        // taken without asking SDL.
        auto add = [&](const nlohmann::json& v) {
            const std::string k = v.is_string() ? Input::normalizeKey(v.get<std::string>()) : "";
            const auto& inputs = padInputs();
            if (k.empty()) {
                ok = false;
            } else if (pad ? std::find(inputs.begin(), inputs.end(), k) == inputs.end()
                           : !k.starts_with("pad ") &&
                                 SDL_GetKeyFromName(k.c_str()) == SDLK_UNKNOWN) {
                unknown = k;
            } else if (std::find(list.begin(), list.end(), k) == list.end()) {
                list.push_back(k);
            }
        };
        if (value.is_array()) {
            for (const auto& v : value) add(v);
        } else {
            add(value);
        }
        // A wrong type outranks an unknown name: such a list falls through to the message about
        // its form below.
        if (ok && !unknown.empty()) {
            fail("setting \"" + setting + "\": \"" + action + "\" names no " + what + " \"" +
                 unknown + "\"" +
                 (pad ? " (\"pad a\" … \"pad start\", \"pad lt\", \"pad rt\"; B is kept for back)"
                      : "") +
                 "; using the default");
            continue;
        }
        // An empty list is a choice: the action has no key.
        if (!ok || list.size() > kMaxKeysPerAction) {
            fail("setting \"" + setting + "\": \"" + action + "\" must be a " + what +
                 " name or a list of at most " + std::to_string(kMaxKeysPerAction) + " " + what +
                 " names; using the default");
            continue;
        }
        b.keys[action] = std::move(list);
    }
    return b;
}

// Raises the first letter of each word for display, so "left shift" becomes "Left Shift". Only a
// space starts a new word.
std::string KeyBindings::label(std::string_view key) {
    std::string s(key);
    bool start = true;
    for (char& c : s) {
        if (start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        start = c == ' ';
    }
    return s;
}

nlohmann::json KeyBindings::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [action, list] : keys) j[action] = list;
    return j;
}

// The result is a reference into the map, or to a shared empty list for an unknown action, so
// callers can loop over it without a check. It must not be kept past a change to the bindings.
const std::vector<std::string>& KeyBindings::of(std::string_view action) const {
    static const std::vector<std::string> none;
    auto it = keys.find(action);
    return it == keys.end() ? none : it->second;
}

// With the default keys, giving "w" to the brake leaves the throttle with "up" and the brake with
// "w" and "s". An unknown action or a blank key changes nothing, because both are checked before
// any list is touched.
void KeyBindings::assign(std::string_view action, std::string_view key) {
    const std::string k = Input::normalizeKey(key);
    auto it = keys.find(action);
    if (k.empty() || it == keys.end()) return;
    // One key drives one action: pressing it must not throttle and brake at once.
    for (auto& [other, list] : keys) {
        if (other == action) continue;
        std::erase(list, k);
    }
    // The new key replaces the first one; a second key (W beside Up) stays.
    std::vector<std::string>& list = it->second;
    // Removing the key first avoids a double entry when it was already this action's second key:
    // "w" given to a throttle of "up" and "w" leaves just "w".
    std::erase(list, k);
    if (list.empty())
        list.push_back(k);
    else
        list.front() = k;
}

void Input::setScreenSize(int width, int height) {
    // A size of zero or less is ignored and the last good one stays. Finger positions are scaled
    // by this size, so a zero would put all touches in the corner.
    if (width > 0 && height > 0) screen_ = {static_cast<float>(width), static_cast<float>(height)};
}

Touch Input::getTouch(int index) const {
    // An index out of range gives a finished touch at the pointer instead of reading past the
    // list, so a caller still holding an old index sees an end.
    if (index < 0 || index >= touchCount()) {
        Touch t;
        t.phase = TouchPhase::Ended;
        t.position = pointer_;
        return t;
    }
    return touches_[static_cast<std::size_t>(index)];
}

bool Input::getMouseButton(int button) const {
    // Button 0 is the primary press, shared by the left mouse button and all fingers. It is held
    // while at least one of them is down; the other buttons are the mouse's own.
    if (button == 0) return primaryCount_ > 0;
    return button > 0 && button < 3 && mouseHeld_[button];
}
bool Input::getMouseButtonDown(int button) const {
    if (button == 0) return primaryDown_;
    return button > 0 && button < 3 && mouseDown_[button];
}
bool Input::getMouseButtonUp(int button) const {
    if (button == 0) return primaryUp_;
    return button > 0 && button < 3 && mouseUp_[button];
}

bool Input::getKey(std::string_view name) const {
    const auto it = findKey(held_, name);
    // Released keys stay in the map as false, so finding an entry is not enough.
    return it != held_.end() && it->second;
}
bool Input::getKeyDown(std::string_view name) const {
    // Here an entry is enough: keyEvent only ever stores true in this map and newFrame empties it.
    return findKey(downThisFrame_, name) != downThisFrame_.end();
}
bool Input::getKeyUp(std::string_view name) const {
    return findKey(upThisFrame_, name) != upThisFrame_.end();
}

// Takes the value of greatest size among the injected axis and the pads, sign included, so an idle
// pad does not weaken the one in use. On a tie the earlier one stays, the injected value first.
float Input::stick(PadAxis a) const {
    float best = deadZone(injectedPad_[static_cast<int>(a)]);
    for (const Pad& p : pads_) {
        const float v = deadZone(p.axes[static_cast<int>(a)]);
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}

float Input::padAxis(PadAxis axis) const {
    return stick(axis);
}

float Input::getAxis(std::string_view name) const {
    float dt = engine_.unscaledDeltaTime();
    if (dt <= 0) dt = 1.0f / 60.0f;
    // Time measured in sixtieths of a second. It makes the stick's turn rate independent of the
    // frame rate: a frame of 1/30 s counts as 2, unless the cap is lower, and gives twice the turn
    // of one of 1/60 s.
    const float frames = std::min(dt, Engine::kMaxFrame) * 60.0f;
    if (name == "Horizontal") {
        const float s = stick(PadAxis::LeftX);
        // Stick and keys compete by size, not by sum, so using both cannot go beyond full
        // deflection.
        return std::fabs(s) > std::fabs(horizontal_) ? s : horizontal_;
    }
    if (name == "Vertical") {
        const float s = stick(PadAxis::LeftY);
        return std::fabs(s) > std::fabs(vertical_) ? s : vertical_;
    }
    // The right stick looks around as a mouse would, half a unit a frame at full tilt.
    if (name == "Mouse X")
        return pointerDelta_.x * kPointerAxisPerPixel + stick(PadAxis::RightX) * 0.5f * frames;
    // Pointer positions grow downwards and this axis grows upwards, hence the minus. The stick's
    // value was already turned round when its event was read.
    if (name == "Mouse Y")
        return -pointerDelta_.y * kPointerAxisPerPixel + stick(PadAxis::RightY) * 0.5f * frames;
    if (name == "Mouse ScrollWheel") return wheel_ * kWheelPerStep;
    // Warns once per name, since an axis is usually asked for each frame. The list also holds
    // injectKey's entries, whose "key:" prefix keeps them apart from axis names.
    if (std::find(warnedAxes_.begin(), warnedAxes_.end(), name) == warnedAxes_.end()) {
        warnedAxes_.emplace_back(name);
        log::warning("Input axis {} is not set up", name);
    }
    return 0;
}

// Skips the easing, so keys give -1, 0 or 1 at once, while a stick keeps its analogue value. Names
// other than the two key axes read the same as in getAxis.
float Input::getAxisRaw(std::string_view name) const {
    if (name == "Horizontal") {
        const float s = stick(PadAxis::LeftX);
        return std::fabs(s) > std::fabs(horizontalRaw_) ? s : horizontalRaw_;
    }
    if (name == "Vertical") {
        const float s = stick(PadAxis::LeftY);
        return std::fabs(s) > std::fabs(verticalRaw_) ? s : verticalRaw_;
    }
    return getAxis(name);
}

// --- state changes ---

void Input::keyEvent(const std::string& name, bool down) {
    // Must come before the edge is noted, or the clearing due for the last frame would wipe out
    // this press.
    newFrame();
    bool& h = held_[name];
    // Only a change makes an edge, so a repeated down is ignored. A key pressed and released
    // between two frames leaves both edges set and the key not held, and the quick tap is not
    // lost.
    if (down && !h) downThisFrame_[name] = true;
    if (!down && h) upThisFrame_[name] = true;
    h = down;
}

// Finished touches are passed over, because a system may reuse the id for a new finger while the
// old touch is still listed. The pointer is good only until touches_ changes.
Touch* Input::findTouch(int id) {
    for (Touch& t : touches_)
        if (t.fingerId == id && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled)
            return &t;
    return nullptr;
}

void Input::fingerEvent(int id, PointerPhase phase, Vec2 pos) {
    newFrame();
    // Looked up after newFrame, which may erase entries and would leave an earlier pointer
    // dangling.
    Touch* t = findTouch(id);
    switch (phase) {
        case PointerPhase::Down: {
            if (t) break;  // a second down of a held finger changes nothing
            Touch n;
            n.fingerId = id;
            n.phase = TouchPhase::Began;
            n.position = pos;
            touches_.push_back(n);
            // Only the first finger to go down starts the primary press, and only the last one to
            // go up ends it. A second finger in between sets neither edge.
            if (primaryCount_++ == 0) primaryDown_ = true;
            break;
        }
        case PointerPhase::Move:
            if (!t) break;
            // Moves within one frame add up: going from 10 to 14 and then to 20 leaves a delta of
            // 10, not just the last 6.
            t->deltaPosition += pos - t->position;
            t->position = pos;
            // A new touch that moves in its first frame keeps Began, or the game would miss its
            // start.
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
            break;
        case PointerPhase::Up:
            if (!t) break;
            t->deltaPosition += pos - t->position;
            t->position = pos;
            // The game has not had its frame with Began yet, so the end waits for the next
            // newFrame. The primary release below is noted at once.
            if (t->phase == TouchPhase::Began)
                endPending_.push_back(id);
            else
                t->phase = TouchPhase::Ended;
            if (--primaryCount_ <= 0) {
                primaryCount_ = 0;
                primaryUp_ = true;
            }
            break;
    }
}

void Input::mouseMove(Vec2 pos, Vec2 delta) {
    newFrame();
    mouseSeen_ = true;
    // The delta is passed in and summed on its own, because a locked cursor can report motion
    // while its position stands still.
    pointerDelta_ += delta;
    pointer_ = pos;
    // While the left button is held, the mouse is a finger too, and its touch has to follow the
    // pointer.
    if (mouseHeld_[0]) fingerEvent(Touch::kMouseFinger, PointerPhase::Move, pos);
}

void Input::mouseButton(int button, bool down, Vec2 pos) {
    newFrame();
    if (button < 0 || button > 2) return;
    mouseSeen_ = true;
    // A button event may carry a place no motion event reported. Moving there first, while the old
    // button state still holds, lets a drag take in its last stretch before the release, and a
    // press starts at the new place without a false drag.
    if (pos != pointer_) mouseMove(pos, pos - pointer_);
    // A repeat of the current state must stop here, or the edge would be reported again.
    if (down == mouseHeld_[button]) return;
    mouseHeld_[button] = down;
    (down ? mouseDown_ : mouseUp_)[button] = true;
    if (button == 0)
        fingerEvent(Touch::kMouseFinger, down ? PointerPhase::Down : PointerPhase::Up, pos);
}

void Input::setHoldFree(bool on) {
    holdFree_ = on;
    // Latches are dropped on switching either way, so a pedal latched before is not still on when
    // the mode comes back.
    latched_.clear();
}

// Lets everything go through the normal event methods, so the game sees the releases as edges and
// is not left with states that simply vanish.
void Input::releaseAll() {
    latched_.clear();
    // The names are gathered first because keyEvent writes to the map being read here.
    std::vector<std::string> down;
    for (const auto& [k, h] : held_)
        if (h) down.push_back(k);
    for (const std::string& k : down) keyEvent(k, false);
    for (int b = 0; b < 3; ++b)
        if (mouseHeld_[b]) mouseButton(b, false, pointer_);
    std::vector<int> fingers;
    for (const Touch& t : touches_)
        if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled && !t.fromMouse())
            fingers.push_back(t.fingerId);
    for (int id : fingers) {
        Touch* t = findTouch(id);
        fingerEvent(id, PointerPhase::Up, t->position);
    }
}

// --- injection ---

void Input::injectKey(std::string_view key, bool down) {
    const std::string n = normalizeKey(key);
    // A misspelt key in a script would otherwise do nothing without a word.
    const bool known = n.starts_with("pad ") || SDL_GetKeyFromName(n.c_str()) != SDLK_UNKNOWN;
    const std::string tag = "key:" + n;
    // The event is still passed on after the warning. Each misspelt name is reported once, under a
    // tag that cannot clash with an axis name.
    if (!known && std::find(warnedAxes_.begin(), warnedAxes_.end(), tag) == warnedAxes_.end()) {
        warnedAxes_.push_back(tag);
        log::warning("there is no key named {}", key);
    }
    keyEvent(n, down);
}

// Plays the left mouse button, so an injected pointer yields both mouse state and a touch, as a
// real mouse does.
void Input::injectPointer(PointerPhase phase, float x, float y) {
    const Vec2 pos{x, y};
    switch (phase) {
        case PointerPhase::Down:
            mouseButton(0, true, pos);
            break;
        case PointerPhase::Move:
            mouseMove(pos, pos - pointer_);
            break;
        case PointerPhase::Up:
            mouseButton(0, false, pos);
            break;
    }
}

void Input::injectFinger(int fingerId, PointerPhase phase, float x, float y) {
    fingerEvent(fingerId, phase, {x, y});
    // Without a mouse, the pointer follows the finger even on its release. Once a mouse was seen,
    // it follows only while something is pressed, so the last finger's release does not move it.
    if (!mouseSeen_ || primaryCount_ > 0) pointer_ = {x, y};
}

void Input::injectMouseMotion(float x, float y, float dx, float dy) {
    mouseMove({x, y}, {dx, dy});
}
void Input::injectWheel(float steps) {
    newFrame();
    // Steps add up until the next frame clears them, so several wheel events in one frame all
    // count.
    wheel_ += steps;
}
void Input::injectPadAxis(PadAxis axis, float value) {
    newFrame();
    // The value stays until it is injected again, as newFrame does not reset axes. A script has to
    // send 0 to let the stick go.
    injectedPad_[static_cast<int>(axis)] = value;
    triggerKeys();
}

// --- cursor ---

void Input::setCursorLocked(bool locked) {
    if (locked == cursorLocked_) return;
    cursorLocked_ = locked;
    // Without SDL attached, only the flag changes, so headless runs can still ask whether the
    // cursor is locked.
    if (sdl_) SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
}

void Input::setCursorVisible(bool visible) {
    if (visible == cursorVisible_) return;
    cursorVisible_ = visible;
    if (sdl_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// --- SDL ---

void Input::attachSdl(bool withControllers) {
    sdl_ = true;
    // Fingers are read as fingers; SDL's made-up mouse events for them would count twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (withControllers) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            log::warning("no game controllers: {}", SDL_GetError());
            return;
        }
        // Controllers already plugged in arrive as device-added events as well.
        // A tilt sensor of the device itself (phones and tablets; desktops have none).
        if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
            // Stops at the first accelerometer that opens. One that fails to open leaves accel_
            // null and the search goes on.
            for (int i = 0; i < SDL_NumSensors() && accel_ == nullptr; ++i)
                if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accel_ = SDL_SensorOpen(i);
        }
        log::info("tilt sensor: {}", accel_ != nullptr ? "yes" : "none");
    }
}

bool Input::padAccel() const {
    for (const Pad& p : pads_)
        if (SDL_GameControllerHasSensor(p.handle, SDL_SENSOR_ACCEL)) return true;
    return false;
}

// Takes the first source that answers: the injected value, the device's own sensor, then a pad's.
// The scale is half of gravity, 4.905, since the sine of 30° is 0.5; a reading of 2.45 gives about
// 0.5, and steeper angles are held at 1. With no source it is 0, which reads as level.
float Input::tilt() const {
    if (injectedTilt_ >= -1) return std::clamp(injectedTilt_, -1.0f, 1.0f);
    // Metres per second squared along the sideways axis; gravity's share at 30° gives full.
    const float full = 9.81f * 0.5f;
    float v[3] = {0, 0, 0};
    if (accel_ != nullptr && SDL_SensorGetData(accel_, v, 3) == 0) {
        // Held sideways (landscape), the device's long axis is the one that tilts.
        const float side = screen_.x >= screen_.y ? v[1] : v[0];
        return std::clamp(side / full, -1.0f, 1.0f);
    }
    for (const Pad& p : pads_)
        if (SDL_GameControllerHasSensor(p.handle, SDL_SENSOR_ACCEL)) {
            // Pad sensors are off until enabled and would give no useful data before that, so this
            // precedes the read.
            SDL_GameControllerSetSensorEnabled(p.handle, SDL_SENSOR_ACCEL, SDL_TRUE);
            if (SDL_GameControllerGetSensorData(p.handle, SDL_SENSOR_ACCEL, v, 3) == 0)
                return std::clamp(v[0] / full, -1.0f, 1.0f);
        }
    return 0;
}

void Input::openPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
    if (!gc) return;
    // The device index is good only for opening, as it shifts when devices come and go. Later
    // events name the pad by this instance id.
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    for (const Pad& p : pads_)
        if (p.instanceId == id) {
            // The pad was open already. SDL counts the opens of a controller, so closing once
            // takes back only this one and the stored handle stays good.
            SDL_GameControllerClose(gc);
            return;
        }
    Pad p;
    p.handle = gc;
    p.instanceId = id;
    p.family = padFamilyOfType(SDL_GameControllerGetType(gc));
    pads_.push_back(p);
    const char* name = SDL_GameControllerName(gc);
    log::info("game controller connected: {}", name ? name : "unnamed");
}

void Input::closePad(int instanceId) {
    for (auto it = pads_.begin(); it != pads_.end(); ++it)
        if (it->instanceId == instanceId) {
            SDL_GameControllerClose(it->handle);
            pads_.erase(it);
            // With the pad gone its axes no longer count, so a trigger held on it is released
            // here. Without this it would stay pressed until some other axis moved.
            triggerKeys();
            log::info("game controller disconnected");
            return;
        }
}

bool Input::rumble(float strength, int ms) {
    // Clamped before it is scaled to the 16-bit range, where a larger value would not fit: 0.5
    // becomes 32767. Strength and length are noted even if no pad is there to shake, and the
    // result tells whether at least one pad accepted.
    strength = math::clamp01(strength);
    lastRumble_ = strength;
    lastRumbleMs_ = ms;
    bool any = false;
    const auto level = static_cast<Uint16>(strength * 0xFFFF);
    for (const Pad& p : pads_)
        if (SDL_GameControllerRumble(p.handle, level, level,
                                     static_cast<Uint32>(std::max(ms, 0))) == 0)
            any = true;
    return any;
}

void Input::handleEvent(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The system's auto-repeat is no new press, so it is left out before the name is even
            // looked up.
            if (ev.key.repeat) break;
            const char* n = SDL_GetKeyName(ev.key.keysym.sym);
            if (n && *n) keyEvent(normalizeKey(n), ev.type == SDL_KEYDOWN);
            break;
        }
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
            mouseMove({ev.motion.x * pointScale_.x, ev.motion.y * pointScale_.y},
                      {ev.motion.xrel * pointScale_.x, ev.motion.yrel * pointScale_.y});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID) break;
            // SDL numbers the middle button before the right one, while this class has right as 1
            // and middle as 2. Extra buttons become -1, which mouseButton turns away.
            const int b = ev.button.button == SDL_BUTTON_LEFT     ? 0
                          : ev.button.button == SDL_BUTTON_RIGHT  ? 1
                          : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                  : -1;
            mouseButton(b, ev.type == SDL_MOUSEBUTTONDOWN,
                        {ev.button.x * pointScale_.x, ev.button.y * pointScale_.y});
            break;
        }
        case SDL_MOUSEWHEEL: {
            float y = ev.wheel.preciseY;
            // With flipped scrolling SDL reports the opposite sign, and turning it back makes one
            // direction mean the same on all systems.
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            // Needed before the addition, as it sets the wheel to 0 when a new frame's events
            // begin.
            newFrame();
            wheel_ += y;
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const auto phase = ev.type == SDL_FINGERDOWN ? PointerPhase::Down
                               : ev.type == SDL_FINGERUP ? PointerPhase::Up
                                                         : PointerPhase::Move;
            // Finger ids are large and arbitrary; keep them small and non-negative.
            const int id = static_cast<int>(ev.tfinger.fingerId & 0x3FFFFFFF);
            // SDL gives finger positions as a share of the window, from 0 to 1, so 0.5 across a
            // width of 1280 becomes 640.
            injectFinger(id, phase, ev.tfinger.x * screen_.x, ev.tfinger.y * screen_.y);
            break;
        }
        case SDL_WINDOWEVENT:
            // Keys and buttons let go while another window has the keyboard are never
            // reported; without this a car would drive on after the player switched away.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll();
            break;
        case SDL_CONTROLLERDEVICEADDED:
            openPad(ev.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            closePad(ev.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const char* n = padButtonName(ev.cbutton.button))
                keyEvent(n, ev.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            for (Pad& p : pads_)
                if (p.instanceId == ev.caxis.which) {
                    float v = ev.caxis.value / 32767.0f;
                    // The lowest raw value is -32768, which divided by 32767 falls just below -1.
                    v = math::clamp(v, -1, 1);
                    switch (ev.caxis.axis) {
                        case SDL_CONTROLLER_AXIS_LEFTX:
                            // These indices must follow the order of PadAxis, because stick() uses
                            // the enum's value as the index.
                            p.axes[0] = v;
                            break;
                        case SDL_CONTROLLER_AXIS_LEFTY:
                            // SDL counts a stick pushed down as positive. It is negated, here and
                            // for the right stick, so that up is positive.
                            p.axes[1] = -v;
                            break;
                        case SDL_CONTROLLER_AXIS_RIGHTX:
                            p.axes[2] = v;
                            break;
                        case SDL_CONTROLLER_AXIS_RIGHTY:
                            p.axes[3] = -v;
                            break;
                        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                            p.axes[4] = v;
                            break;
                        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                            p.axes[5] = v;
                            break;
                        default:
                            break;
                    }
                }
            triggerKeys();
            break;
        default:
            break;
    }
}

// --- free readers ---

namespace input {
// Like the other readers here, it can be called with no engine running and then reports that
// nothing is touched or pressed.
int touchCount() {
    const Input* in = Input::current();
    return in ? in->touchCount() : 0;
}
Touch getTouch(int index) {
    if (const Input* in = Input::current()) return in->getTouch(index);
    Touch t;
    // Marked as ended so that a caller does not take the empty touch for a finger that is down.
    t.phase = TouchPhase::Ended;
    return t;
}
Vec2 mousePosition() {
    const Input* in = Input::current();
    return in ? in->mousePosition() : Vec2{0, 0};
}
bool getMouseButton(int b) {
    const Input* in = Input::current();
    return in && in->getMouseButton(b);
}
bool getMouseButtonDown(int b) {
    const Input* in = Input::current();
    return in && in->getMouseButtonDown(b);
}
bool getMouseButtonUp(int b) {
    const Input* in = Input::current();
    return in && in->getMouseButtonUp(b);
}
bool getKey(std::string_view n) {
    const Input* in = Input::current();
    return in && in->getKey(n);
}
bool getKeyDown(std::string_view n) {
    const Input* in = Input::current();
    return in && in->getKeyDown(n);
}
bool getKeyUp(std::string_view n) {
    const Input* in = Input::current();
    return in && in->getKeyUp(n);
}
float getAxis(std::string_view n) {
    const Input* in = Input::current();
    return in ? in->getAxis(n) : 0.0f;
}
float getAxisRaw(std::string_view n) {
    const Input* in = Input::current();
    return in ? in->getAxisRaw(n) : 0.0f;
}
void setCursorLocked(bool locked) {
    // Without an Input the request is dropped, not remembered for later.
    if (Input* in = Input::current()) in->setCursorLocked(locked);
}
bool cursorLocked() {
    const Input* in = Input::current();
    return in && in->cursorLocked();
}
void setCursorVisible(bool visible) {
    if (Input* in = Input::current()) in->setCursorVisible(visible);
}
bool cursorVisible() {
    const Input* in = Input::current();
    // With no Input nothing can have hidden the cursor, so the answer is true, unlike the other
    // readers' idle values.
    return !in || in->cursorVisible();
}
}  // namespace input

}  // namespace ts

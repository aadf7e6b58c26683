#pragma once
// Player input: touches, the primary pointer, keys by name, named axes, game controllers and
// the cursor. One Input service per game; it is also the engine system that closes each frame
// of input and the injector that --script and tests act through.
//
// Coordinates are screen pixels of the drawable, origin at the top left, y growing down, for
// positions and touch movement alike. The pointer axes follow the usual look convention
// instead: "Mouse X" grows to the right and "Mouse Y" grows when the pointer moves up.
//
// A frame of input: newFrame() closes the previous frame (this-frame flags cleared, touch
// phases advanced, movement zeroed), then events and injections arrive, then the engine's
// beginFrame computes the axes. newFrame runs from the app's frame start, from the first event
// or injection after a frame and from beginFrame, and only its first call after a frame does
// anything: what a frame saw stays readable after it (tests look after step()), and headless
// tests need no extra call.
//
// Key names are lower case: letters and digits as themselves, "space", "return" (also
// "enter"), "escape" (also "esc"), "left", "right", "up", "down" (also "leftarrow" …),
// "tab", "backspace", "left shift", "f1" …; whatever SDL names a key, lower-cased.
// Game-controller buttons read as keys too: "pad a", "pad b", "pad x", "pad y", "pad back",
// "pad start", "pad lb", "pad rb", "pad up", "pad down", "pad left", "pad right",
// "pad lstick", "pad rstick", "pad guide", and the triggers past half way "pad lt", "pad rt".
// Underscores and dashes read as spaces, so a script
// can write "pad_a" or "left_shift".

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/engine/injection.h"
#include "platform/engine/math.h"

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Sensor;

namespace ts {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    // The mouse's touch has kMouseFinger; real fingers count up from 0.
    static constexpr int kMouseFinger = -1;
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0, 0};
    Vec2 deltaPosition{0, 0};  // change of position since the last frame
    bool fromMouse() const { return fingerId == kMouseFinger; }
};

enum class PadAxis { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight };

// The family a game controller's buttons are labelled in, for the glyphs that name them.
enum class PadFamily { Generic, Xbox, PlayStation, Nintendo };
// The family of an SDL_GameControllerType: Xbox 360 / One, PlayStation 3 to 5, the Switch's
// controllers; anything else (unknown, virtual, other makers) is generic.
PadFamily padFamilyOfType(int sdlControllerType);

// The keys of the driving actions, remappable from the settings file's "keys" object, and the
// game-controller buttons of the same actions from its "padButtons" object (see
// docs/settings.md): "throttle", "brake", "steerLeft", "steerRight", "handbrake", "gear" (drive /
// reverse when reverse is a gear toggle), "camera" (the next driving view) and whatever else
// actions() lists. The
// "Horizontal"/"Vertical" axes and the vehicle read them. The controller's left stick always
// steers as well; its triggers ("pad lt", "pad rt") read as analogue pedals and as buttons.
struct KeyBindings {
    static constexpr std::size_t kMaxKeysPerAction = 4;
    static const std::vector<std::string>& actions();
    // Up/W, Down/S, Left/A, Right/D, Space, R, C.
    static KeyBindings defaults();
    // Right trigger, left trigger, (the stick), (the stick), A or X, Y.
    static KeyBindings padDefaults();
    // The controller inputs a binding may name: the buttons and the two triggers. B (back and
    // pause) and the guide button are not among them.
    static const std::vector<std::string>& padInputs();
    // Reads a "keys" object (or with `pad`, a "padButtons" object) over the defaults. Each bad
    // entry keeps its default and adds one message naming `source`, the action and the reason
    // to `errors`.
    static KeyBindings fromJson(const nlohmann::json& keys, const std::string& source,
                                std::vector<std::string>* errors, bool pad = false);
    nlohmann::json toJson() const;
    const std::vector<std::string>& of(std::string_view action) const;
    // A key as the screens print it: "left shift" → "Left Shift".
    static std::string label(std::string_view key);
    // Binds `key` (normalized) as the first key of `action`, taking it away from any other action.
    void assign(std::string_view action, std::string_view key);

    std::map<std::string, std::vector<std::string>, std::less<>> keys;
};

class Input : public EngineSystem, public InputInjector {
  public:
    // Axis easing of keys, in units per second: how fast a held key drives the axis toward
    // ±1 (sensitivity) and how fast a released one falls back to 0 (gravity).
    static constexpr float kSensitivity = 3.0f;
    static constexpr float kGravity = 3.0f;
    static constexpr float kDeadZone = 0.19f;
    // "Mouse X"/"Mouse Y" per pixel of pointer motion; "Mouse ScrollWheel" per wheel step.
    static constexpr float kPointerAxisPerPixel = 0.1f;
    static constexpr float kWheelPerStep = 0.1f;

    explicit Input(Engine& engine);
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The input of the current engine, or nullptr.
    static Input* current();

    // --- frame ---
    void newFrame();
    void beginFrame() override;

    // --- screen ---
    void setScreenSize(int width, int height);
    Vec2 screenSize() const { return screen_; }

    // --- touches (the mouse counts as one while its left button is held) ---
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // A copy; index out of range gives an ended touch at the pointer position.
    Touch getTouch(int index) const;
    const std::vector<Touch>& touches() const { return touches_; }

    // --- the primary pointer: the left mouse button, or any touch ---
    Vec2 mousePosition() const { return pointer_; }
    // button 0 is the primary pointer; 1 right, 2 middle (mouse only).
    bool getMouseButton(int button) const;
    bool getMouseButtonDown(int button) const;  // went down this frame
    bool getMouseButtonUp(int button) const;    // went up this frame
    bool mousePresent() const { return mouseSeen_; }

    // --- keys ---
    bool getKey(std::string_view name) const;
    bool getKeyDown(std::string_view name) const;
    bool getKeyUp(std::string_view name) const;
    bool anyKeyDown() const { return !downThisFrame_.empty(); }
    // The keys (and pad buttons) that went down this frame, by name.
    std::vector<std::string> keysDownThisFrame() const;
    static std::string normalizeKey(std::string_view name);

    // --- driving actions (KeyBindings) ---
    void setBindings(KeyBindings bindings) { bindings_ = std::move(bindings); }
    const KeyBindings& bindings() const { return bindings_; }
    void setPadBindings(KeyBindings bindings) { padBindings_ = std::move(bindings); }
    const KeyBindings& padBindings() const { return padBindings_; }
    // Any key of the action held; unknown actions read false. With hold-free pedals on,
    // "throttle" and "brake" read their latch instead: a tap of a key (or a controller button
    // other than a trigger) of the pedal presses it until the next tap, and pressing one pedal
    // lets go of the other.
    bool keyHeld(std::string_view action) const;
    // The controller's share of the action, 0..1: a trigger's travel, 1 for a held button.
    float padAction(std::string_view action) const;
    // keyHeld, or a controller input of the action pressed (a trigger past half way).
    bool actionHeld(std::string_view action) const;
    // A key or controller input of the action went down this frame.
    bool actionDown(std::string_view action) const;
    void setHoldFree(bool on);
    bool holdFree() const { return holdFree_; }
    // Lets go of the latched pedals (a level starts, the window loses focus).
    void releaseLatches() { latched_.clear(); }

    // --- named axes: "Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel" ---
    // Unknown names log one warning each and read 0.
    float getAxis(std::string_view name) const;
    float getAxisRaw(std::string_view name) const;

    // --- game controllers ---
    int controllerCount() const { return static_cast<int>(pads_.size()); }
    // A controller is connected (or one was injected), and the family of the first one.
    bool padConnected() const { return !pads_.empty() || injectedFamily_ >= 0; }
    PadFamily padFamily() const;
    // The strongest reading over all controllers; sticks −1..1 (up is +), triggers 0..1.
    float padAxis(PadAxis axis) const;
    // Strength 0..1 for `ms` milliseconds on every controller; false when none could rumble.
    bool rumble(float strength, int ms);
    float lastRumbleStrength() const { return lastRumble_; }
    int lastRumbleMs() const { return lastRumbleMs_; }

    // --- tilt: the device's accelerometer, or a connected controller's ---
    bool tiltSensor() const { return accel_ != nullptr || padAccel() || injectedTilt_ >= -1; }
    // Sideways tilt, −1 (left) .. 1 (right): full at 30° either way; 0 without a sensor.
    float tilt() const;
    // Tests: as if a sensor read `value` (a value below −1 takes the sensor away again).
    void injectTilt(float value) { injectedTilt_ = value; }

    // --- cursor ---
    void setCursorLocked(bool locked);
    bool cursorLocked() const { return cursorLocked_; }
    void setCursorVisible(bool visible);
    bool cursorVisible() const { return cursorVisible_; }

    // --- SDL ---
    // Turns the SDL side on (cursor calls, controllers). Needs SDL's video started.
    void attachSdl(bool withControllers);
    void handleEvent(const SDL_Event& ev);
    // Window points to drawable pixels (HiDPI), applied to mouse coordinates.
    void setPointScale(float sx, float sy) { pointScale_ = {sx, sy}; }

    // --- InputInjector: the script and tests act as a player through these ---
    void injectKey(std::string_view key, bool down) override;
    void injectPointer(PointerPhase phase, float x, float y) override;
    // Extra ways in for tests: a finger, a mouse move with no button, the wheel, a stick.
    void injectFinger(int fingerId, PointerPhase phase, float x, float y);
    void injectMouseMotion(float x, float y, float dx, float dy);
    void injectWheel(float steps);
    void injectPadAxis(PadAxis axis, float value);
    // As if a controller of that family were connected (its buttons arrive by injectKey).
    void injectPadConnected(PadFamily family) { injectedFamily_ = static_cast<int>(family); }

  private:
    struct Pad {
        _SDL_GameController* handle = nullptr;
        int instanceId = -1;
        float axes[6] = {0, 0, 0, 0, 0, 0};
        PadFamily family = PadFamily::Generic;
    };
    void triggerKeys();  // the triggers' button side, from their travel
    bool padAccel() const;
    void keyEvent(const std::string& name, bool down);
    void releaseAll();  // focus lost: whatever was held is let go
    void mouseButton(int button, bool down, Vec2 pos);
    void mouseMove(Vec2 pos, Vec2 delta);
    void fingerEvent(int id, PointerPhase phase, Vec2 pos);
    Touch* findTouch(int id);
    void openPad(int deviceIndex);
    void closePad(int instanceId);
    float keyAxisTarget(std::string_view negative, std::string_view positive) const;
    float stick(PadAxis a) const;

    Engine& engine_;
    Vec2 screen_{1280, 720};
    Vec2 pointScale_{1, 1};
    bool frameRan_ = false;
    bool sdl_ = false;
    bool mouseSeen_ = false;

    std::vector<Touch> touches_;
    std::vector<int> endPending_;  // fingers that began and ended within one frame
    int primaryCount_ = 0;         // mouse left button + fingers held
    Vec2 pointer_{0, 0};
    Vec2 pointerDelta_{0, 0};  // pixel motion this frame, y down
    float wheel_ = 0;
    bool mouseHeld_[3] = {false, false, false};
    bool mouseDown_[3] = {false, false, false};
    bool mouseUp_[3] = {false, false, false};
    bool primaryDown_ = false, primaryUp_ = false;

    std::map<std::string, bool, std::less<>> held_;
    std::map<std::string, bool, std::less<>> downThisFrame_;
    std::map<std::string, bool, std::less<>> upThisFrame_;
    KeyBindings bindings_ = KeyBindings::defaults();
    KeyBindings padBindings_ = KeyBindings::padDefaults();
    bool triggerHeld_[2] = {false, false};
    int injectedFamily_ = -1;
    _SDL_Sensor* accel_ = nullptr;
    float injectedTilt_ = -2;
    bool holdFree_ = false;
    std::map<std::string, bool, std::less<>> latched_;

    float horizontal_ = 0, vertical_ = 0;
    float horizontalRaw_ = 0, verticalRaw_ = 0;
    float injectedPad_[6] = {0, 0, 0, 0, 0, 0};
    std::vector<Pad> pads_;
    float lastRumble_ = 0;
    int lastRumbleMs_ = 0;

    bool cursorLocked_ = false;
    bool cursorVisible_ = true;
    mutable std::vector<std::string> warnedAxes_;
};

// The current game's input as game code reads it, like Time:: for time. With no Input service
// (a test that does not set one up) every read is neutral: no touches, axes 0, nothing held.
namespace input {
int touchCount();
Touch getTouch(int index);
Vec2 mousePosition();
bool getMouseButton(int button);
bool getMouseButtonDown(int button);
bool getMouseButtonUp(int button);
bool getKey(std::string_view name);
bool getKeyDown(std::string_view name);
bool getKeyUp(std::string_view name);
float getAxis(std::string_view name);
float getAxisRaw(std::string_view name);
void setCursorLocked(bool locked);
bool cursorLocked();
void setCursorVisible(bool visible);
bool cursorVisible();
}  // namespace input

}  // namespace ts

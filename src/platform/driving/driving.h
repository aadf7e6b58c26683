#pragma once
// The driving package: a vehicle controller over Bullet's raycast vehicle, the global driving
// settings, and the on-screen dashboard (dashboard.h, built on the UI toolkit).
//
// A vehicle is one object carrying a Rigidbody, a BoxCollider (the body) and a
// VehicleController; the controller adds the first two when they are missing and makes one
// child object per wheel ("wheel0", "wheel1", …) whose placement it updates every frame, so
// wheel meshes go under those children, and an "engineSound" child with the engine's loop.
// VehicleController::create makes these parts at once, even on an inactive object. Vehicle frame:
// +Z forward, +Y up, +X right; the origin sits restHeight() above flat ground when the vehicle
// stands on its wheels, and on its first frame the vehicle settles onto the ground below its origin
// (so a start point on the ground is a valid place to put it).
//
// Every fixed step, before the physics step, the controller reads its input (keyboard and game
// controller always; the dashboard when the input type is mobile; or what setInput gave it)
// and sets engine force, brakes and steering. Gears are automatic: holding the brake at a
// standstill engages reverse (the brake pedal then drives backwards and the gas pedal brakes),
// holding gas at a standstill engages drive again; with neither pedal the vehicle brakes
// gently, and below walking pace it holds itself still (on ramps too).
//
// Physics steps at 50 Hz; a scene that shows the vehicle at the display's rate turns on its
// Rigidbody's smoothing (see physics.h) so the motion stays even.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/handle.h"
#include "platform/engine/object.h"

class btRaycastVehicle;

namespace ts {

class Rigidbody;
class AudioSource;
class EngineSound;

struct WheelSpec {
    Vec3 position{0, 0, 0};  // wheel centre with the suspension at its rest length, local
    float radius = 0.3f;
    bool steered = false;
    bool driven = false;
    bool handbrake = false;  // the handbrake locks it
};

struct VehicleSpecs {
    std::string name = "vehicle";
    float mass = 1200;                // kg
    Vec3 bodySize{1.8f, 1.4f, 4.2f};  // collision box: width, height, length, m
    Vec3 bodyCenter{0, 0.09f, 0};     // collision box centre, local
    float wheelBase = 2.6f;           // front to rear axle, m
    float track = 1.55f;              // left to right wheel centres, m
    float wheelRadius = 0.32f;
    float wheelWidth = 0.22f;
    float engineForce = 6000;          // N at the driven wheels, all together
    float brakeForce = 12000;          // N at all wheels together
    float topSpeedForward = 45;        // km/h
    float topSpeedReverse = 15;        // km/h
    float maxSteerAngle = 35;          // degrees, mean of the front wheels, at a standstill
    float steerAngleAtTopSpeed = 12;   // degrees: steering narrows as speed rises
    float steerRate = 2.5f;            // steering input travel per second (−1..1 is 2)
    float centerOfMassHeight = 0.35f;  // above the ground at rest, m
    float suspensionRest = 0.25f;      // m
    float suspensionTravel = 0.15f;    // m, each way
    float suspensionStiffness = 45;    // per unit mass (N/m per kg)
    float suspensionDamping = 4.5f;    // per unit mass
    float grip = 1.2f;                 // tyre friction coefficient
    float rollInfluence = 0.05f;       // how much cornering forces roll the body (0..1)
    float groundClearance = 0.18f;     // below the collision box at rest, m
    std::vector<WheelSpec> wheels;     // at least one; see layoutWheels()
    float ratedTurningRadius = 0;      // measured outer-front-wheel circle at full lock, m

    // Four wheels at the wheel base and track, front steered, driven front or rear, the rear
    // on the handbrake, placed for groundClearance and bodyCenter.
    void layoutWheels(bool frontDrive);
    // Height of the origin above flat ground at rest.
    float restHeight() const;
    // The static sag of the suspension under the vehicle's weight, m.
    float staticSag() const;
    // Radius of the outer front wheel's path at full lock by geometry alone (no tyre slip), m.
    float turningRadius() const;
    float length() const { return bodySize.z; }
    float width() const { return bodySize.x; }
};

// "" when the specs can be driven, else one message naming the vehicle, the field and why.
std::string validateSpecs(const VehicleSpecs& specs);

struct VehicleInput {
    float throttle = 0;  // gas pedal, 0..1
    float brake = 0;     // brake pedal, 0..1 (at a standstill: reverse)
    float steer = 0;     // −1 full left .. 1 full right
    bool handbrake = false;
};

enum class InputType { Keyboard = 0, Mobile = 1, GameController = 2 };
enum class MobileController { TouchScreen = 0, Gyro = 1, SteeringWheel = 2, Joystick = 3 };

// Settings of the driving package for the whole run: they outlive every scene.
class DrivingSettings {
  public:
    static DrivingSettings& instance();

    InputType inputType() const { return inputType_; }
    // Unknown values are refused with a warning and change nothing.
    void setInputType(int type);
    MobileController mobileController() const { return mobile_; }
    void setMobileController(int scheme);
    // Told of every scheme set (the game keeps the choice in its settings).
    std::function<void(MobileController)> onMobileController;
    float steeringSensitivity() const { return sensitivity_; }
    void setSteeringSensitivity(float s);  // clamped to 0.25..3; 1 is the default
    // How far an input turns the wheels: the steering input is multiplied by it (and held to
    // full lock), so below 1 a full press turns less, above 1 the stick reaches full lock early.
    float steeringScale() const { return steerScale_; }
    void setSteeringScale(float s);  // clamped to 0.25..3; 1 is the default
    // Reverse as a gear toggle: the "gear" key (or pad Y) switches between drive and reverse at
    // a standstill, the throttle drives the chosen way and the brake only brakes. Off: holding
    // the brake at a standstill engages reverse.
    bool reverseToggle() const { return reverseToggle_; }
    void setReverseToggle(bool on) { reverseToggle_ = on; }

    // What the on-screen controls ask for this frame; the dashboard writes it.
    VehicleInput dashboardInput;

    // Back to the start-of-run values (tests).
    void reset();

  private:
    InputType inputType_ = InputType::Keyboard;
    MobileController mobile_ = MobileController::TouchScreen;
    float sensitivity_ = 1.0f;
    float steerScale_ = 1.0f;
    bool reverseToggle_ = false;
};

class VehicleController : public Component {
  public:
    explicit VehicleController(VehicleSpecs specs);
    ~VehicleController() override;
    TS_COMPONENT(VehicleController)

    // Validates first: with bad specs nothing is added, the error is logged and returned in
    // `error`, and the result is null.
    static VehicleController* create(GameObject& obj, const VehicleSpecs& specs,
                                     std::string* error = nullptr);

    const VehicleSpecs& specs() const { return specs_; }
    bool valid() const { return valid_; }

    // Drive from code (tests, autopilot): while set, keys, controller and dashboard are ignored.
    void setInput(const VehicleInput& in);
    void clearInput();
    bool hasExternalInput() const { return external_; }
    // The input the last step used (after combining the sources and the steering easing).
    const VehicleInput& lastInput() const { return used_; }

    float speedKmh() const;  // signed: negative when rolling backwards
    bool reversing() const { return reverse_; }
    char gear() const { return reverse_ ? 'R' : 'D'; }
    float steerAngle() const { return steerDeg_; }  // mean front-wheel angle now, degrees
    float restHeight() const { return specs_.restHeight(); }
    bool grounded() const;
    // Engine sound: pitch 0.8 at idle rising with speed, volume rising with the throttle.
    float enginePitch() const { return pitch_; }
    float engineVolume() const { return volume_; }
    // The engine's idle loop plays on a child object "engineSound" (an AudioSource with the
    // vehicle class's idle clip) whose pitch and volume follow these every frame, scaled by
    // this; its EngineSound (engine_sound.h) adds the load and rev layers, the reversing
    // beeper and tyre squeal.
    float engineSoundVolume = 0.6f;
    AudioSource* engineAudio() const;
    // Also called every frame with the pitch and volume, for anything else that listens.
    std::function<void(float pitch, float volume)> engineSound;
    // Settle onto the ground below on the first frame (on by default).
    bool snapToGroundOnStart = true;
    // Puts the vehicle at a place (on the ground below it, standing still, in drive, wheels
    // straight): a start point or a retry.
    void placeAt(const Vec3& position, const Quat& rotation);
    // Lifts or lowers the vehicle onto the ground within 1.5 m above and 4.5 m below its
    // origin; false (and unmoved) when there is none.
    bool settleOnGround();

    GameObject* wheelObject(int index) const;
    int wheelCount() const { return static_cast<int>(wheelObjects_.size()); }

    // The vehicle the cameras and the dashboard follow: of the enabled ones on active objects,
    // the first made; null when there is none. Reads a list, not every object.
    static VehicleController* first(const Engine& engine);

    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void fixedUpdate() override;
    void update() override;

    struct Impl;

  private:
    std::size_t liveSlot_ = LiveList<VehicleController>::kOut;
    VehicleInput gatherInput() const;
    void buildParts();
    bool ensureVehicle();
    void releaseVehicle();
    void updateWheelVisuals();
    void holdOnSlope(btRaycastVehicle& v);

    VehicleSpecs specs_;
    bool valid_ = false;
    bool partsBuilt_ = false;
    Engine* engine_ = nullptr;
    std::unique_ptr<Impl> impl_;
    Handle<Rigidbody> body_;
    std::vector<GameObject*> wheelObjects_;
    std::vector<Handle<GameObject>> wheelHandles_;
    Handle<AudioSource> engineAudio_;
    Handle<EngineSound> engineLayers_;

    VehicleInput externalInput_{};
    VehicleInput used_{};
    bool external_ = false;
    bool reverse_ = false;
    float gearHold_ = 0;
    bool gearTapped_ = false;  // the gear key went down since the last step
    float steer_ = 0;
    float steerDeg_ = 0;
    float pitch_ = 0.8f;
    float volume_ = 0.3f;
};

}  // namespace ts

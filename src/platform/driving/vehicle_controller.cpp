// The vehicle controller: input, automatic gears, engine, brakes and steering over Bullet's
// raycast vehicle, and the wheel visuals.

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/audio.h"
#include "platform/driving/driving.h"
#include "platform/driving/engine_sound.h"
#include "platform/engine/log.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_internal.h"

namespace ts {

using namespace phys;

namespace {

// Used for the spec sums and the suspension force limit; holdOnSlope reads the physics world's own
// gravity instead.
constexpr float kGravity = 9.81f;
constexpr float kStandstillKmh = 1.0f;    // below this the vehicle counts as standing
constexpr float kGearHoldSeconds = 0.2f;  // a pedal held this long at a standstill changes gear
constexpr float kCoastBrake = 0.1f;       // share of the brake force with neither pedal
// A pedal at or below this counts as released, so a slightly resting trigger neither drives nor
// changes gear.
constexpr float kPedalOn = 0.1f;

// The vehicle's suspension rays: the first solid collider below, never the vehicle itself
// nor a trigger.
class WheelRaycaster : public btVehicleRaycaster {
  public:
    // Keeps references only, so the world and the vehicle's object must outlive the raycaster.
    WheelRaycaster(PhysicsWorld& w, const GameObject& self) : world_(w), self_(self) {}
    // Bullet takes a null result as a wheel in the air and anything else as ground contact. The
    // fraction is the hit's share of the whole ray, from which Bullet works out the suspension
    // length: a hit 0.4 m along a 0.8 m ray gives 0.5.
    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        Vec3 a = toGlm(from), b = toGlm(to);
        RaycastHit hit;
        RayQuery q;
        q.ignore = &self_;
        if (!world_.linecast(a, b, &hit, q)) return nullptr;
        result.m_hitPointInWorld = toBt(hit.point);
        result.m_hitNormalInWorld = toBt(hit.normal);
        result.m_distFraction = hit.distance / glm::length(b - a);
        return hit.collider;
    }

  private:
    PhysicsWorld& world_;
    const GameObject& self_;
};

// Refuses zero, negatives, infinities and NaN alike.
bool finitePositive(float v) {
    return std::isfinite(v) && v > 0;
}

}  // namespace

// The Bullet side of the controller, kept out of the header. The vehicle holds a plain pointer to
// the raycaster, so the raycaster is declared first and therefore destroyed last.
struct VehicleController::Impl {
    // The world the vehicle was built for; ensureVehicle compares it with the engine's current one
    // and rebuilds when they differ.
    PhysicsWorld* world = nullptr;
    std::unique_ptr<WheelRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRaycastVehicle::btVehicleTuning tuning;
    // True while the vehicle is registered as an action of the world. Every add and remove checks
    // it, so the vehicle is not stepped twice.
    bool inWorld = false;
    bool snapped = false;
};

// ---------------------------------------------------------------- specs

float VehicleSpecs::restHeight() const {
    // With the default sizes this is 0.18 + 0.7 - 0.09 = 0.79 m.
    return groundClearance + bodySize.y * 0.5f - bodyCenter.y;
}

// Stiffness is given per unit of mass, so the mass cancels out: four wheels at 45 sag 9.81 / 180,
// about 0.055 m.
float VehicleSpecs::staticSag() const {
    // An empty list counts as four wheels because layoutWheels asks for the sag just after
    // clearing the list.
    float n = wheels.empty() ? 4.0f : static_cast<float>(wheels.size());
    return kGravity / (n * std::max(suspensionStiffness, 1e-3f));
}

void VehicleSpecs::layoutWheels(bool frontDrive) {
    wheels.clear();
    // Places the wheel centre for an unloaded spring, lower than at rest by the sag. Under the
    // vehicle's weight it rises again to exactly one wheel radius above the ground.
    const float y = -restHeight() + wheelRadius - staticSag();
    const float zf = bodyCenter.z + wheelBase * 0.5f, zr = bodyCenter.z - wheelBase * 0.5f;
    const float x = track * 0.5f;
    // The order is front left, front right, rear left, rear right: even indices are on the left,
    // and the first two are the front axle.
    for (int i = 0; i < 4; ++i) {
        WheelSpec w;
        bool front = i < 2;
        w.position = {i % 2 == 0 ? -x : x, y, front ? zf : zr};
        w.radius = wheelRadius;
        w.steered = front;
        // Equal flags mark the driven axle: with frontDrive false, the rear wheels match because
        // front is false for them too.
        w.driven = front == frontDrive;
        w.handbrake = !front;
        wheels.push_back(w);
    }
}

// Takes the distance from the turning centre to the middle of the rear axle, adds half the track
// and joins it with the wheel base by Pythagoras. The defaults give r = 2.6 / tan 35° = 3.71, then
// the root of 4.49² + 2.6², about 5.19 m. The clamp keeps the tangent away from zero and from 90
// degrees.
float VehicleSpecs::turningRadius() const {
    float d = std::clamp(maxSteerAngle, 1.0f, 80.0f) * math::kDeg2Rad;
    float r = wheelBase / std::tan(d);
    return std::sqrt((r + track * 0.5f) * (r + track * 0.5f) + wheelBase * wheelBase);
}

// Stops at the first field that fails, so a caller sees one problem at a time. The driving code
// divides by several of these values, such as the top speeds, and relies on them being positive.
std::string validateSpecs(const VehicleSpecs& s) {
    auto bad = [&](const char* field, const std::string& why) {
        return fmt::format("vehicle specs \"{}\": {} {}", s.name, field, why);
    };
    auto num = [](float v) { return fmt::format("{}", v); };
    if (!finitePositive(s.mass)) return bad("mass", "must be above 0 kg (got " + num(s.mass) + ")");
    if (!finitePositive(s.bodySize.x) || !finitePositive(s.bodySize.y) ||
        !finitePositive(s.bodySize.z))
        return bad("bodySize", fmt::format("must be above 0 in every direction (got {} x {} x {})",
                                           s.bodySize.x, s.bodySize.y, s.bodySize.z));
    if (!finitePositive(s.wheelBase))
        return bad("wheelBase", "must be above 0 m (got " + num(s.wheelBase) + ")");
    if (!finitePositive(s.track))
        return bad("track", "must be above 0 m (got " + num(s.track) + ")");
    if (!finitePositive(s.wheelRadius))
        return bad("wheelRadius", "must be above 0 m (got " + num(s.wheelRadius) + ")");
    if (!finitePositive(s.engineForce))
        return bad("engineForce", "must be above 0 N (got " + num(s.engineForce) + ")");
    if (!finitePositive(s.brakeForce))
        return bad("brakeForce", "must be above 0 N (got " + num(s.brakeForce) + ")");
    if (!finitePositive(s.topSpeedForward))
        return bad("topSpeedForward", "must be above 0 km/h (got " + num(s.topSpeedForward) + ")");
    if (!finitePositive(s.topSpeedReverse))
        return bad("topSpeedReverse", "must be above 0 km/h (got " + num(s.topSpeedReverse) + ")");
    // Written as the negation of the valid range so that NaN, which fails every comparison, is
    // refused as well.
    if (!(s.maxSteerAngle > 0 && s.maxSteerAngle < 70))
        return bad("maxSteerAngle",
                   "must be between 0 and 70 degrees (got " + num(s.maxSteerAngle) + ")");
    if (!(s.steerAngleAtTopSpeed > 0 && s.steerAngleAtTopSpeed <= s.maxSteerAngle))
        return bad("steerAngleAtTopSpeed", "must be above 0 and at most maxSteerAngle (got " +
                                               num(s.steerAngleAtTopSpeed) + ")");
    if (!finitePositive(s.steerRate))
        return bad("steerRate", "must be above 0 (got " + num(s.steerRate) + ")");
    if (!finitePositive(s.suspensionRest))
        return bad("suspensionRest", "must be above 0 m (got " + num(s.suspensionRest) + ")");
    if (!finitePositive(s.suspensionTravel))
        return bad("suspensionTravel", "must be above 0 m (got " + num(s.suspensionTravel) + ")");
    if (!finitePositive(s.suspensionStiffness))
        return bad("suspensionStiffness",
                   "must be above 0 (got " + num(s.suspensionStiffness) + ")");
    if (!(std::isfinite(s.suspensionDamping) && s.suspensionDamping >= 0))
        return bad("suspensionDamping", "must be 0 or more (got " + num(s.suspensionDamping) + ")");
    if (!finitePositive(s.grip)) return bad("grip", "must be above 0 (got " + num(s.grip) + ")");
    if (!(s.rollInfluence >= 0 && s.rollInfluence <= 1))
        return bad("rollInfluence", "must be between 0 and 1 (got " + num(s.rollInfluence) + ")");
    // fixedUpdate divides the brake force by the number of wheels, so an empty list cannot be
    // allowed.
    if (s.wheels.empty()) return bad("wheels", "must list at least one wheel (got none)");
    for (std::size_t i = 0; i < s.wheels.size(); ++i)
        if (!finitePositive(s.wheels[i].radius))
            return bad(fmt::format("wheels[{}].radius", i).c_str(),
                       "must be above 0 m (got " + num(s.wheels[i].radius) + ")");
    return {};
}

// ---------------------------------------------------------------- settings

DrivingSettings& DrivingSettings::instance() {
    static DrivingSettings s;
    return s;
}

void DrivingSettings::setInputType(int type) {
    // The bounds mirror the enum's values; a new input type needs both changed.
    if (type < 0 || type > 2) {
        log::warning("driving settings: there is no input type {}", type);
        return;
    }
    inputType_ = static_cast<InputType>(type);
}

void DrivingSettings::setMobileController(int scheme) {
    if (scheme < 0 || scheme > 3) {
        log::warning("driving settings: there is no mobile control scheme {}", scheme);
        return;
    }
    mobile_ = static_cast<MobileController>(scheme);
    // Called even when the scheme is the same as before, and only after mobile_ holds the new
    // value.
    if (onMobileController) onMobileController(mobile_);
}

void DrivingSettings::setSteeringSensitivity(float s) {
    // std::clamp would let NaN through, so values that are not finite fall back to the default.
    sensitivity_ = std::isfinite(s) ? std::clamp(s, 0.25f, 3.0f) : 1.0f;
}

void DrivingSettings::setSteeringScale(float s) {
    steerScale_ = std::isfinite(s) ? std::clamp(s, 0.25f, 3.0f) : 1.0f;
}

// Replaces the whole object, so the onMobileController callback and the last dashboard input are
// dropped along with the settings.
void DrivingSettings::reset() {
    *this = DrivingSettings();
}

// ---------------------------------------------------------------- life

VehicleController::VehicleController(VehicleSpecs specs)
    : specs_(std::move(specs)), impl_(std::make_unique<Impl>()) {
}

// The world's action list holds a plain pointer to the vehicle, so it has to be taken out before
// impl_ is destroyed.
VehicleController::~VehicleController() {
    releaseVehicle();
}

VehicleController* VehicleController::create(GameObject& obj, const VehicleSpecs& specs,
                                             std::string* error) {
    std::string why = validateSpecs(specs);
    if (!why.empty()) {
        log::error("{}", why);
        if (error != nullptr) *error = why;
        return nullptr;
    }
    auto& c = obj.addComponent<VehicleController>(specs);
    // An inactive vehicle wakes later; its parts are made now so a builder can dress them.
    c.valid_ = true;
    // If awake has already run during addComponent, partsBuilt_ makes this call do nothing.
    c.buildParts();
    return &c;
}

// Checks the specs again because a component can be added without going through create. With bad
// specs valid_ stays false, no parts are built here and ensureVehicle refuses every step.
void VehicleController::awake() {
    engine_ = &engine();
    std::string why = validateSpecs(specs_);
    valid_ = why.empty();
    if (!valid_) {
        log::error("{}; the vehicle {} will not drive", why, name());
        return;
    }
    buildParts();
}

void VehicleController::buildParts() {
    if (partsBuilt_) return;
    partsBuilt_ = true;
    Rigidbody* rb = gameObject().getComponent<Rigidbody>();
    if (rb == nullptr) rb = &gameObject().addComponent<Rigidbody>();
    rb->setMass(specs_.mass);
    // The centre of mass is given relative to the origin, which sits restHeight() above the
    // ground: 0.35 - 0.79 puts it 0.44 m below the origin by default.
    rb->setCenterOfMass({0, specs_.centerOfMassHeight - specs_.restHeight(), specs_.bodyCenter.z});
    // Bullet puts slow bodies to sleep, and a sleeping chassis would not answer the pedals after a
    // stop.
    rb->setNeverSleep(true);
    rb->setDrag(0.01f);
    rb->setAngularDrag(0.1f);
    body_ = rb;
    if (gameObject().getComponent<BoxCollider>() == nullptr)
        gameObject().addComponent<BoxCollider>(specs_.bodySize, specs_.bodyCenter);
    // Reuse parts a saved or copied vehicle already has.
    GameObject* sound = gameObject().findChild("engineSound");
    if (sound == nullptr) sound = &engine().create("engineSound", &gameObject());
    AudioSource* src = sound->getComponent<AudioSource>();
    // A source that is already there keeps its clip, volume and pitch; only a new one gets the
    // class's idle loop.
    if (src == nullptr) {
        src = &sound->addComponent<AudioSource>();
        src->clip = clips::get(engineClipName(soundClassOf(specs_), "idle"));
        src->loop = true;
        src->playOnAwake = true;
        src->volume = volume_ * engineSoundVolume;
        src->pitch = pitch_;
    }
    engineAudio_ = *src;
    EngineSound* layers = sound->getComponent<EngineSound>();
    if (layers == nullptr) layers = &sound->addComponent<EngineSound>();
    layers->setUp(soundClassOf(specs_));
    engineLayers_ = *layers;
    for (std::size_t i = 0; i < specs_.wheels.size(); ++i) {
        const std::string n = fmt::format("wheel{}", i);
        GameObject* w = gameObject().findChild(n);
        // Only a new wheel child is placed here; an existing one is moved by the next
        // updateWheelVisuals.
        if (w == nullptr) {
            w = &engine().create(n, &gameObject());
            w->transform().setLocalPosition(specs_.wheels[i].position);
        }
        wheelObjects_.push_back(w);
        // Wheel i in this list, in the specs and in Bullet's vehicle is the same wheel, so the
        // order must stay in step.
        wheelHandles_.emplace_back(w);
    }
}

void VehicleController::start() {
    if (!valid_ || !snapToGroundOnStart || impl_->snapped) return;
    // Set before the attempt, so a start with no ground in reach is not tried again.
    impl_->snapped = true;
    settleOnGround();
}

// Changes only the height: x, z and the rotation stay as they were. With ground at y = 2 and a
// rest height of 0.79, the origin ends at 2.79.
bool VehicleController::settleOnGround() {
    PhysicsWorld* world = PhysicsWorld::of(engine());
    if (world == nullptr) return false;
    RaycastHit hit;
    RayQuery q;
    // Without this the ray, which starts above the origin, could hit the vehicle's own box.
    q.ignore = &gameObject();
    Vec3 p = transform().position();
    if (!world->raycast(p + Vec3(0, 1.5f, 0), {0, -1, 0}, 6.0f, &hit, q)) return false;
    transform().setPosition({p.x, hit.point.y + specs_.restHeight(), p.z});
    return true;
}

void VehicleController::placeAt(const Vec3& position, const Quat& rotation) {
    // The move has to come first, because settleOnGround casts its ray from the current position.
    // With no ground in reach the vehicle stays at the height given.
    transform().setPositionAndRotation(position, rotation);
    settleOnGround();
    // Clears the motion from before the move, which would otherwise carry on at the new place.
    if (Rigidbody* rb = body_.get()) {
        rb->setVelocity({0, 0, 0});
        rb->setAngularVelocity({0, 0, 0});
    }
    reverse_ = false;
    gearHold_ = 0;
    steer_ = 0;
    steerDeg_ = 0;
}

VehicleController* VehicleController::first(const Engine& engine) {
    VehicleController* best = nullptr;
    // Compares object ids instead of trusting the list's order, so switching a vehicle off and on
    // does not change which one is chosen.
    for (VehicleController* v : engine.live<VehicleController>())
        if (!v->gameObject().destroyed() &&
            (best == nullptr || v->gameObject().id() < best->gameObject().id()))
            best = v;
    return best;
}

void VehicleController::onEnable() {
    engine().liveList<VehicleController>().join(*this, liveSlot_);
    // On the first enable there is no Bullet vehicle yet; ensureVehicle makes it in a fixed step.
    // This branch only puts an existing one back, and only into the world it was built for.
    if (impl_->vehicle && impl_->world != nullptr && !impl_->inWorld &&
        PhysicsWorld::of(engine()) == impl_->world) {
        impl_->world->bullet().addAction(impl_->vehicle.get());
        impl_->inWorld = true;
    }
}

void VehicleController::onDisable() {
    engine().liveList<VehicleController>().leave(liveSlot_);
    // The stored world is used only if it is still the engine's current one, since the pointer may
    // otherwise refer to a world that no longer exists.
    if (impl_->inWorld && engine_ != nullptr && PhysicsWorld::of(*engine_) == impl_->world)
        impl_->world->bullet().removeAction(impl_->vehicle.get());
    impl_->inWorld = false;
}

void VehicleController::releaseVehicle() {
    if (!impl_) return;
    if (impl_->inWorld && engine_ != nullptr && PhysicsWorld::of(*engine_) == impl_->world)
        impl_->world->bullet().removeAction(impl_->vehicle.get());
    impl_->inWorld = false;
    // The vehicle goes before the raycaster it points to.
    impl_->vehicle.reset();
    impl_->raycaster.reset();
    impl_->world = nullptr;
}

// Runs at the start of every fixed step. It drops a vehicle whose world or chassis has changed,
// builds a new one when needed and keeps its registration in line with the component's state. True
// means Bullet will step the vehicle, so fixedUpdate may set forces on it.
bool VehicleController::ensureVehicle() {
    if (!valid_) return false;
    PhysicsWorld* world = PhysicsWorld::of(engine());
    if (world != impl_->world) releaseVehicle();
    Rigidbody* rb = body_.get();
    // The vehicle must never outlive the chassis it pushes on (a removed rigid body).
    if (impl_->vehicle && (rb == nullptr || impl_->vehicle->getRigidBody() != rb->bulletBody()))
        releaseVehicle();
    if (world == nullptr || rb == nullptr || rb->bulletBody() == nullptr) return false;
    if (!impl_->vehicle) {
        impl_->world = world;
        auto& t = impl_->tuning;
        t.m_suspensionStiffness = specs_.suspensionStiffness;
        t.m_suspensionCompression = specs_.suspensionDamping * 0.8f;
        t.m_suspensionDamping = specs_.suspensionDamping;
        // Bullet takes the travel in centimetres: 0.15 m becomes 15.
        t.m_maxSuspensionTravelCm = specs_.suspensionTravel * 100.0f;
        t.m_frictionSlip = specs_.grip;
        // Each wheel's spring may push with up to four times the vehicle's weight, which leaves
        // room for hard landings.
        t.m_maxSuspensionForce = specs_.mass * kGravity * 4.0f;
        impl_->raycaster = std::make_unique<WheelRaycaster>(*world, gameObject());
        impl_->vehicle =
            std::make_unique<btRaycastVehicle>(t, rb->bulletBody(), impl_->raycaster.get());
        // Axis indices for right, up and forward: x, y and z, as in the vehicle frame.
        impl_->vehicle->setCoordinateSystem(0, 1, 2);
        const Vec3 com = rb->centerOfMass();
        for (const WheelSpec& w : specs_.wheels) {
            // The spring's upper end lies one rest length above the wheel centre. Bullet measures
            // from the centre of mass, so that is subtracted; by default the height is -0.52 +
            // 0.25 + 0.44, about 0.17 m.
            Vec3 conn = w.position + Vec3(0, specs_.suspensionRest, 0) - com;
            btWheelInfo& info =
                impl_->vehicle->addWheel(toBt(conn), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                         specs_.suspensionRest, w.radius, t, w.steered);
            // The tuning has no field for roll influence, so it is set on each wheel.
            info.m_rollInfluence = specs_.rollInfluence;
            info.m_wheelsDampingRelaxation = specs_.suspensionDamping;
            info.m_wheelsDampingCompression = specs_.suspensionDamping * 0.8f;
        }
        // Starts the springs at rest length with no speed, so the first step sees no false damping
        // force.
        impl_->vehicle->resetSuspension();
    }
    // Checked every step, so a body that turns kinematic or dynamic later is taken out or put back
    // without a rebuild.
    bool wantIn = !rb->isKinematic() && isActiveAndEnabled();
    if (wantIn && !impl_->inWorld) {
        world->bullet().addAction(impl_->vehicle.get());
        impl_->inWorld = true;
    } else if (!wantIn && impl_->inWorld) {
        // A kinematic chassis has no mass for the vehicle to push against.
        world->bullet().removeAction(impl_->vehicle.get());
        impl_->inWorld = false;
    }
    return impl_->inWorld;
}

// Null for an index out of range as well as for a wheel child that has since been destroyed.
GameObject* VehicleController::wheelObject(int index) const {
    if (index < 0 || index >= static_cast<int>(wheelHandles_.size())) return nullptr;
    return wheelHandles_[static_cast<std::size_t>(index)].get();
}

// ---------------------------------------------------------------- input

void VehicleController::setInput(const VehicleInput& in) {
    // Stays in force until it is replaced or clearInput is called. The values are stored as given;
    // fixedUpdate replaces those that are not finite and clamps the rest.
    externalInput_ = in;
    external_ = true;
}

void VehicleController::clearInput() {
    external_ = false;
    externalInput_ = {};
}

// Merges the sources instead of picking one: the harder pedal wins, and for steering the larger
// deflection of either sign. Without an Input service the keys and pad count as released, but the
// dashboard can still drive.
VehicleInput VehicleController::gatherInput() const {
    VehicleInput in;
    if (Input* keys = engine_ != nullptr ? engine_->service<Input>() : nullptr) {
        // Keyboard: the remappable driving keys; the controller: its remappable buttons
        // (triggers analogue), and the left stick steers.
        auto held = [&](std::string_view action) { return keys->keyHeld(action); };
        in.throttle = std::max(held("throttle") ? 1.0f : 0.0f, keys->padAction("throttle"));
        in.brake = std::max(held("brake") ? 1.0f : 0.0f, keys->padAction("brake"));
        // Both keys together cancel out to 0.
        in.steer = (held("steerRight") ? 1.0f : 0.0f) - (held("steerLeft") ? 1.0f : 0.0f);
        const float padSteer = keys->padAction("steerRight") - keys->padAction("steerLeft");
        if (std::abs(padSteer) > std::abs(in.steer)) in.steer = padSteer;
        in.handbrake = held("handbrake") || keys->padAction("handbrake") > 0.5f;
        float stick = keys->padAxis(PadAxis::LeftX);
        // The 0.15 dead zone keeps a stick that does not centre exactly from steering.
        if (std::abs(stick) > 0.15f && std::abs(stick) > std::abs(in.steer)) in.steer = stick;
    }
    const DrivingSettings& ds = DrivingSettings::instance();
    if (ds.inputType() == InputType::Mobile) {
        const VehicleInput& m = ds.dashboardInput;
        in.throttle = std::max(in.throttle, m.throttle);
        in.brake = std::max(in.brake, m.brake);
        if (std::abs(m.steer) > std::abs(in.steer)) in.steer = m.steer;
        in.handbrake = in.handbrake || m.handbrake;
    }
    return in;
}

// ---------------------------------------------------------------- driving

float VehicleController::speedKmh() const {
    const Rigidbody* rb = body_.get();
    if (rb == nullptr) return 0;
    // Only the part of the velocity along the heading counts, so a pure sideways slide reads 0.
    // The factor turns m/s into km/h: 10 m/s is 36.
    return glm::dot(rb->velocity(), rb->rotation() * math::kForward) * 3.6f;
}

bool VehicleController::grounded() const {
    if (!impl_->vehicle) return false;
    // One touching wheel is enough; the contacts are those of the vehicle's latest ray casts.
    for (int i = 0; i < impl_->vehicle->getNumWheels(); ++i)
        if (impl_->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) return true;
    return false;
}

// Works in a fixed order: cleaned and eased input, wheel angles, gear, then forces for each wheel.
// The gear comes before the forces because it decides which pedal drives and which one stops.
void VehicleController::fixedUpdate() {
    if (!ensureVehicle()) return;
    btRaycastVehicle& v = *impl_->vehicle;
    const float dt = Engine::kFixedStep;
    VehicleInput in = external_ ? externalInput_ : gatherInput();
    // NaN would pass through std::clamp and reach the physics, so it becomes 0 first.
    in.throttle = std::clamp(std::isfinite(in.throttle) ? in.throttle : 0.0f, 0.0f, 1.0f);
    in.brake = std::clamp(std::isfinite(in.brake) ? in.brake : 0.0f, 0.0f, 1.0f);
    in.steer = std::clamp(std::isfinite(in.steer) ? in.steer : 0.0f, -1.0f, 1.0f);

    // Steering eases toward the input; back toward the centre a little faster.
    const DrivingSettings& ds = DrivingSettings::instance();
    // Input from setInput skips this scale, so the player's setting does not alter it; the
    // sensitivity below applies to both.
    if (!external_) in.steer = std::clamp(in.steer * ds.steeringScale(), -1.0f, 1.0f);
    const float sens = ds.steeringSensitivity();
    // Also true when the input lies on the other side, so a change of direction starts at the
    // faster rate.
    const bool centring = std::abs(in.steer) < std::abs(steer_) || in.steer * steer_ < 0;
    // With the defaults a step moves the steering by 2.5 × 0.02 = 0.05, so centre to full lock
    // takes 20 steps or 0.4 s; centring moves 0.075 a step.
    const float rate = specs_.steerRate * sens * (centring ? 1.5f : 1.0f) * dt;
    steer_ += std::clamp(in.steer - steer_, -rate, rate);
    in.steer = steer_;
    used_ = in;

    const float kmh = speedKmh();
    const float speedShare = std::clamp(std::abs(kmh) / specs_.topSpeedForward, 0.0f, 1.0f);
    // Blends linearly from full lock to the top-speed angle: at 22.5 of 45 km/h, 35 + (12 - 35) ×
    // 0.5 = 23.5 degrees.
    steerDeg_ = steer_ * (specs_.maxSteerAngle +
                          (specs_.steerAngleAtTopSpeed - specs_.maxSteerAngle) * speedShare);

    // Front wheels follow the turning centre (Ackermann): the inner one turns further.
    float zRear = 0, zFront = 0;
    int nRear = 0, nFront = 0;
    for (const WheelSpec& w : specs_.wheels) {
        if (w.steered) {
            zFront += w.position.z;
            ++nFront;
        } else {
            zRear += w.position.z;
            ++nRear;
        }
    }
    // The mean position of the unsteered wheels gives the line on which the turning centre lies.
    zRear = nRear > 0 ? zRear / static_cast<float>(nRear) : 0.0f;
    zFront = nFront > 0 ? zFront / static_cast<float>(nFront) : 0.0f;
    const float base = zFront - zRear;
    const float delta = steerDeg_ * math::kDeg2Rad;
    for (int i = 0; i < v.getNumWheels(); ++i) {
        const WheelSpec& w = specs_.wheels[static_cast<std::size_t>(i)];
        float a = 0;
        if (w.steered && std::abs(delta) > 1e-4f) {
            // Needs steered wheels clearly ahead of the others; for other layouts all steered
            // wheels take the mean angle.
            if (base > 0.1f) {
                float r = base / std::tan(delta);  // signed: + turning centre on the right
                // At 35 degrees with the default sizes r is 3.71 m, so the right wheel, 0.775 m
                // nearer the centre, turns about 41.5 degrees and the left one about 30.
                a = std::atan((w.position.z - zRear) / (r - w.position.x));
            } else {
                a = delta;
            }
        }
        v.setSteeringValue(a, i);
    }

    // Automatic gears, or the player's gear toggle.
    const bool standing = std::abs(kmh) < kStandstillKmh;
    const bool gas = in.throttle > kPedalOn, brk = in.brake > kPedalOn;
    // Input from code keeps the hold-to-reverse rule even when the player has chosen the toggle.
    const bool toggle = ds.reverseToggle() && !external_;
    if (toggle) {
        if (gearTapped_ && standing) reverse_ = !reverse_;
        // Cleared even when the vehicle was moving, so a tap on the move is dropped and does not
        // take effect at the next stop.
        gearTapped_ = false;
        gearHold_ = 0;
    } else if (standing && !reverse_ && brk && !gas) {
        // At 0.02 s a step the change comes after about ten steps. Letting go, pressing both
        // pedals or starting to roll sets the count back to 0.
        gearHold_ += dt;
        if (gearHold_ >= kGearHoldSeconds) reverse_ = true, gearHold_ = 0;
    } else if (standing && reverse_ && gas && !brk) {
        gearHold_ += dt;
        if (gearHold_ >= kGearHoldSeconds) reverse_ = false, gearHold_ = 0;
    } else {
        gearHold_ = 0;
    }
    // In automatic reverse the pedals swap roles: the brake pedal drives and the gas pedal stops.
    const float drive = reverse_ && !toggle ? in.brake : in.throttle;
    const float stop = reverse_ && !toggle ? in.throttle : in.brake;
    const float along = reverse_ ? -kmh : kmh;  // speed in the chosen direction
    const float top = reverse_ ? specs_.topSpeedReverse : specs_.topSpeedForward;

    float engine = 0, brake = 0;
    // Stopping comes first, so with both pedals down the vehicle brakes.
    if (stop > kPedalOn) {
        brake = specs_.brakeForce * stop;
    } else if (drive > kPedalOn && !in.handbrake) {
        // Full force up to 85% of top speed, then a straight fall to none: for 45 km/h it starts
        // at 38.25 and halves at about 41.6. Rolling against the chosen direction makes along
        // negative, which the clamp turns into full force.
        float taper = std::clamp((top - along) / (0.15f * top), 0.0f, 1.0f);
        engine = specs_.engineForce * drive * taper * (reverse_ ? -1.0f : 1.0f);
    } else if (standing) {
        brake = specs_.brakeForce;  // hold still: no creeping
    } else {
        brake = specs_.brakeForce * kCoastBrake;
    }
    // Left out while the drive pedal is pressed, since it would work against pulling away.
    if (standing && drive <= kPedalOn) holdOnSlope(v);

    int nDriven = 0;
    for (const WheelSpec& w : specs_.wheels) nDriven += w.driven;
    const float nWheels = static_cast<float>(specs_.wheels.size());
    for (int i = 0; i < v.getNumWheels(); ++i) {
        const WheelSpec& w = specs_.wheels[static_cast<std::size_t>(i)];
        // The force is shared evenly, so 6000 N on two driven wheels is 3000 N each. With no
        // driven wheel nothing is applied.
        float e = w.driven && nDriven > 0 ? engine / static_cast<float>(nDriven) : 0.0f;
        float b = brake / nWheels;
        if (in.handbrake && w.handbrake) {
            e = 0;
            // Each handbrake wheel gets at least half the vehicle's whole brake force, 6000 N by
            // default against 3000 N from a full pedal.
            b = std::max(b, specs_.brakeForce * 0.5f);
        }
        // Bullet reads the brake as the most impulse a wheel may take in one step, and lets
        // an engine force override it: a wheel gets one or the other.
        v.applyEngineForce(e, i);
        // Force times step length gives the impulse: 3000 N over 0.02 s is 60 N·s.
        v.setBrake(e != 0 ? 0.0f : b * dt, i);
    }

    // Measured against the top speed of the current gear, so in reverse the pitch peaks at the
    // lower reverse speed. Half speed with half drive gives 0.8 + 0.6 + 0.075 = 1.475.
    const float share = std::clamp(std::abs(kmh) / std::max(top, 1.0f), 0.0f, 1.0f);
    pitch_ = 0.8f + 1.2f * share + 0.15f * drive;
    volume_ = 0.3f + 0.5f * drive;
}

AudioSource* VehicleController::engineAudio() const {
    return engineAudio_.get();
}

void VehicleController::holdOnSlope(btRaycastVehicle& v) {
    // Bullet's brakes cancel the wheels' rolling speed after each step, but gravity adds a
    // little of it back every step, so a braked car would inch down a ramp. Standing still,
    // the tyres' grip takes the downhill pull instead, as a parked car's would.
    btVector3 normal(0, 0, 0);
    int touching = 0;
    for (int i = 0; i < v.getNumWheels(); ++i) {
        const btWheelInfo& w = v.getWheelInfo(i);
        if (!w.m_raycastInfo.m_isInContact) continue;
        normal += w.m_raycastInfo.m_contactNormalWS;
        ++touching;
    }
    Rigidbody* rb = body_.get();
    if (touching == 0 || rb == nullptr || normal.length2() < 1e-6f) return;
    const Vec3 n = glm::normalize(toGlm(normal));
    const Vec3 g = PhysicsWorld::of(engine())->gravity();
    // Removing the part of gravity along the ground's normal leaves the pull down the slope.
    const Vec3 downhill = g - n * glm::dot(g, n);
    const float share = static_cast<float>(touching) / static_cast<float>(v.getNumWheels());
    // No stronger than the grip of the touching tyres.
    const float most = specs_.grip * glm::dot(-g, n) * share;
    float pull = glm::length(downhill);
    // On flat ground there is no direction to push in, and the division below would be by nearly
    // zero.
    if (pull < 1e-5f) return;
    const float take = std::min(pull * share, most);
    rb->addForce(-downhill / pull * take, ForceMode::Acceleration);
}

void VehicleController::update() {
    // The gear key is read once a frame and used by the next step (steps may be 0 or 2 a frame).
    if (DrivingSettings::instance().reverseToggle() && !external_ && engine_ != nullptr)
        if (const Input* keys = engine_->service<Input>()) {
            // Only ever set here, so a tap survives frames without a fixed step until fixedUpdate
            // uses it.
            if (keys->actionDown("gear")) gearTapped_ = true;
        }
    updateWheelVisuals();
    if (AudioSource* a = engineAudio_.get()) {
        if (EngineSound* layers = engineLayers_.get())
            layers->follow(*this, *a, engineSoundVolume);
        else {
            // With the EngineSound component gone, the idle loop still follows the engine by
            // itself.
            a->pitch = pitch_;
            a->volume = std::clamp(volume_ * engineSoundVolume, 0.0f, 1.0f);
        }
    }
    // Listeners get the volume before engineSoundVolume is applied.
    if (engineSound) engineSound(pitch_, volume_);
}

void VehicleController::updateWheelVisuals() {
    const Rigidbody* rb = body_.get();
    const Vec3 com = rb != nullptr ? rb->centerOfMass() : Vec3(0);
    for (std::size_t i = 0; i < wheelHandles_.size(); ++i) {
        GameObject* w = wheelHandles_[i].get();
        if (w == nullptr) continue;
        const WheelSpec& spec = specs_.wheels[i];
        // Before the first fixed step, or after a release, there is no suspension to read, so the
        // wheels stand at their spec positions.
        if (!impl_->vehicle) {
            w->transform().setLocalPosition(spec.position);
            continue;
        }
        const btWheelInfo& info = impl_->vehicle->getWheelInfo(static_cast<int>(i));
        // Adding the centre of mass back undoes the shift made in ensureVehicle and gives a
        // position local to the object.
        Vec3 conn = toGlm(info.m_chassisConnectionPointCS) + com;
        float len = info.m_raycastInfo.m_suspensionLength;
        w->transform().setLocalPosition(conn - Vec3(0, len, 0));
        Quat steer = math::angleAxis(info.m_steering * math::kRad2Deg, math::kUp);
        // The rotation keeps adding up as the vehicle drives; the remainder is the same pose with
        // a smaller number.
        Quat spin = math::angleAxis(std::fmod(info.m_rotation, 2 * math::kPi) * math::kRad2Deg,
                                    math::kRight);
        // Spin applies first, about the wheel's own axle, then steering turns that axle. The other
        // order would make a steered wheel wobble as it rolls.
        w->transform().setLocalRotation(steer * spin);
    }
}

}  // namespace ts

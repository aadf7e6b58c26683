// Collider and rigid-body components: their settings, and registration with the world.

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/physics/physics_internal.h"

namespace ts {
namespace {
// Creation order decides the order of events, so it must not depend on addresses.
std::atomic<std::uint64_t> g_serial{0};

// NaN, infinities and anything at or below `floor` all give `floor`, so an infinite size becomes
// the smallest one, not the largest.
float positive(float v, float floor) {
    return std::isfinite(v) && v > floor ? v : floor;
}
}  // namespace

using namespace phys;

// ---------------------------------------------------------------- Collider

Collider::Collider() : serial_(++g_serial) {
}

// Covers a collider destroyed while still registered; after onDisable world_ is null and nothing
// is removed twice.
Collider::~Collider() {
    if (world_ != nullptr) world_->removeCollider(*this);
}

// Without a physics world world_ stays null; the setters then only store their values.
void Collider::onEnable() {
    world_ = PhysicsWorld::of(engine());
    if (world_ != nullptr) world_->addCollider(*this);
}

// Removal has to come before world_ is cleared, and clearing it is what tells the destructor and
// shapeChanged that no world is involved any more.
void Collider::onDisable() {
    if (world_ != nullptr) world_->removeCollider(*this);
    world_ = nullptr;
}

void Collider::setTrigger(bool on) {
    if (trigger_ == on) return;
    trigger_ = on;
    shapeChanged();
}

void Collider::setFriction(float f) {
    // Negative values become 0, and so does NaN, because std::max keeps its first argument when
    // the comparison fails.
    friction_ = std::max(0.0f, f);
    shapeChanged();
}

void Collider::setRestitution(float r) {
    restitution_ = std::clamp(r, 0.0f, 1.0f);
    shapeChanged();
}

// Builds nothing itself: it flags this collider and, when registered, its world, so several
// setters in a row only repeat the marking.
void Collider::shapeChanged() {
    dirty_ = true;
    if (world_ != nullptr) world_->markDirty();
}

// Once built, the answer is the recorded host, which may be null. Before that the hierarchy is
// searched, and an inactive or disabled collider has no body.
Rigidbody* Collider::attachedRigidbody() const {
    if (built_) return host_;
    if (!isActiveAndEnabled()) return nullptr;
    return gameObject().getComponentInParent<Rigidbody>();
}

void BoxCollider::setCenter(const Vec3& c) {
    center_ = c;
    shapeChanged();
}
void BoxCollider::setSize(const Vec3& s) {
    size_ = s;
    shapeChanged();
}
// Bullet wants half extents. Size (2, 0.02, 4) at scale (1, 1, -1) gives h = (1, 0.01, 2): the
// absolute value absorbs mirroring. The margin is then min(0.02, 0.005) = 0.005. center_ plays no
// part in the shape.
std::unique_ptr<btCollisionShape> BoxCollider::makeShape(const Vec3& scale) const {
    Vec3 h = glm::abs(size_ * scale) * 0.5f;
    h = {positive(h.x, 1e-3f), positive(h.y, 1e-3f), positive(h.z, 1e-3f)};
    auto s = std::make_unique<btBoxShape>(toBt(h));
    // Bullet's margin lies inside a box; keep it small for thin boards and kerbs.
    s->setMargin(std::min(0.02f, std::min({h.x, h.y, h.z}) * 0.5f));
    return s;
}

void SphereCollider::setCenter(const Vec3& c) {
    center_ = c;
    shapeChanged();
}
void SphereCollider::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}
// A sphere cannot stretch, so the largest scale axis wins: radius 0.5 at scale (1, 2, -3) gives
// 1.5.
std::unique_ptr<btCollisionShape> SphereCollider::makeShape(const Vec3& scale) const {
    Vec3 a = glm::abs(scale);
    return std::make_unique<btSphereShape>(positive(radius_ * std::max({a.x, a.y, a.z}), 1e-3f));
}

void CapsuleCollider::setCenter(const Vec3& c) {
    center_ = c;
    shapeChanged();
}
void CapsuleCollider::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}
void CapsuleCollider::setHeight(float h) {
    height_ = h;
    shapeChanged();
}
// height_ is the full length including the caps, while Bullet takes only the stretch between the
// cap centres. Radius 0.5, height 2 along Y at scale (1, 2, 3): r = 0.5 * 3 = 1.5, cyl = 2 * 2 - 3
// = 1. When the caps use up the whole height, cyl is 0 and the capsule is a ball.
std::unique_ptr<btCollisionShape> CapsuleCollider::makeShape(const Vec3& scale) const {
    Vec3 a = glm::abs(scale);
    // The axis doubles as a vector index, so its enumerators must stay X = 0, Y = 1, Z = 2.
    int ax = static_cast<int>(axis_);
    float along = a[ax];
    float across = ax == 0 ? std::max(a.y, a.z) : ax == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y);
    float r = positive(radius_ * across, 1e-3f);
    float cyl = std::max(0.0f, height_ * along - 2 * r);
    switch (axis_) {
        case Axis::X:
            return std::make_unique<btCapsuleShapeX>(r, cyl);
        case Axis::Z:
            return std::make_unique<btCapsuleShapeZ>(r, cyl);
        default:
            return std::make_unique<btCapsuleShape>(r, cyl);
    }
}

// ---------------------------------------------------------------- Rigidbody

Rigidbody::Rigidbody() : serial_(++g_serial) {
}
// Delegates to take a serial number first, then puts the mass through the same check as later
// changes.
Rigidbody::Rigidbody(float mass) : Rigidbody() {
    setMass(mass);
}

Rigidbody::~Rigidbody() {
    if (world_ != nullptr) world_->removeBody(*this);
}

void Rigidbody::onEnable() {
    world_ = PhysicsWorld::of(engine());
    if (world_ != nullptr) world_->addBody(*this);
}

void Rigidbody::onDisable() {
    if (world_ != nullptr) world_->removeBody(*this);
    world_ = nullptr;
}

void Rigidbody::setMass(float kg) {
    // Zero must not get through: Bullet reads a mass of 0 as an immovable body.
    if (!(std::isfinite(kg) && kg > 0)) {
        log::warning("rigid body on {}: mass {} is not a positive number; using 0.001 kg", name(),
                     kg);
        kg = 0.001f;
    }
    mass_ = kg;
    applyFlags();
}

// Velocities, forces and pending moves are dropped so that nothing from the old mode carries over.
// Repeating the current mode returns early and leaves them alone.
void Rigidbody::setKinematic(bool on) {
    if (kinematic_ == on) return;
    kinematic_ = on;
    if (body_) {
        body_->setLinearVelocity(btVector3(0, 0, 0));
        body_->setAngularVelocity(btVector3(0, 0, 0));
        body_->clearForces();
    }
    hasMove_ = hasTurn_ = false;
    if (world_ != nullptr) world_->bodyFlagsChanged(*this);
}

void Rigidbody::setUseGravity(bool on) {
    useGravity_ = on;
    applyFlags();
}
void Rigidbody::setFreezeRotation(bool on) {
    freezeRotation_ = on;
    applyFlags();
}
void Rigidbody::setDrag(float d) {
    drag_ = std::max(0.0f, d);
    applyFlags();
}
void Rigidbody::setAngularDrag(float d) {
    angularDrag_ = std::max(0.0f, d);
    applyFlags();
}
void Rigidbody::setNeverSleep(bool on) {
    neverSleep_ = on;
    applyFlags();
}
// The Bullet body's origin lies at the centre of mass (see position()), so a new centre asks for a
// rebuild instead of applyFlags.
void Rigidbody::setCenterOfMass(const Vec3& c) {
    com_ = c;
    rebuild_ = true;
    if (world_ != nullptr) world_->markDirty();
}

// Pushes the stored settings into the Bullet body. With no body yet they simply wait in the
// fields.
void Rigidbody::applyFlags() {
    if (!body_) return;
    btRigidBody& b = *body_;
    if (kinematic_) {
        // Mass 0 makes Bullet set the static flag, so the flags are read and corrected after this
        // call.
        b.setMassProps(0, btVector3(0, 0, 0));
        int f = b.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
        b.setCollisionFlags(f | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        btVector3 inertia(0, 0, 0);
        const btCollisionShape* s = b.getCollisionShape();
        if (s != nullptr && !parts_.empty()) {
            s->calculateLocalInertia(mass_, inertia);
        } else {
            // Solid ball, 2/5 * m * r² with r² = 0.25: 10 kg gives 1. Used while there are no
            // parts to compute inertia from.
            float i = 0.4f * mass_ * 0.25f;  // a ball of half a metre
            inertia = btVector3(i, i, i);
        }
        b.setCollisionFlags(b.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                      btCollisionObject::CF_STATIC_OBJECT));
        b.setMassProps(mass_, inertia);
        // Refreshes the world-space inverse inertia from the local one just set.
        b.updateInertiaTensor();
        if (neverSleep_) {
            b.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            // Forced, because Bullet's plain setActivationState will not leave
            // DISABLE_DEACTIVATION. As a result, any setter that ends here also wakes a sleeping
            // dynamic body.
            b.forceActivationState(ACTIVE_TAG);
            b.setDeactivationTime(0);
        }
        if (useGravity_) {
            b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            if (world_ != nullptr) b.setGravity(toBt(world_->gravity()));
        } else {
            // The flag keeps the world from handing its gravity to this body; the zero vector
            // clears what it already had.
            b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b.setGravity(btVector3(0, 0, 0));
        }
    }
    // Bullet damping is the fraction of velocity lost per second: 0.2 leaves 0.8 after one second.
    // Drag above 1 therefore acts as 1, though the field keeps the larger value.
    b.setDamping(std::min(drag_, 1.0f), std::min(angularDrag_, 1.0f));
    float af = freezeRotation_ ? 0.0f : 1.0f;
    b.setAngularFactor(btVector3(af, af, af));
}

Vec3 Rigidbody::velocity() const {
    return body_ ? toGlm(body_->getLinearVelocity()) : Vec3(0);
}
void Rigidbody::setVelocity(const Vec3& v) {
    // Without a body, or while kinematic, the value is dropped, not kept for later.
    if (!body_ || kinematic_) return;
    body_->setLinearVelocity(toBt(v));
    body_->activate(true);
}
Vec3 Rigidbody::angularVelocity() const {
    return body_ ? toGlm(body_->getAngularVelocity()) : Vec3(0);
}
void Rigidbody::setAngularVelocity(const Vec3& w) {
    if (!body_ || kinematic_) return;
    body_->setAngularVelocity(toBt(w));
    body_->activate(true);
}
Vec3 Rigidbody::pointVelocity(const Vec3& p) const {
    if (!body_) return Vec3(0);
    // Bullet adds spin × offset to the linear velocity. The offset is from the centre of mass in
    // world axes: spin (0, 2, 0) at offset (1, 0, 0) adds (0, 0, -2).
    return toGlm(body_->getVelocityInLocalPoint(toBt(p) - body_->getCenterOfMassPosition()));
}

void Rigidbody::addForce(const Vec3& f, ForceMode mode) {
    // One NaN or infinite component makes the sum non-finite, so a single test covers all three.
    if (!body_ || kinematic_ || !std::isfinite(f.x + f.y + f.z)) return;
    btRigidBody& b = *body_;
    // With mass 2 and f = 6, Impulse changes velocity by 3 at once and VelocityChange by 6. Force
    // and Acceleration accumulate 6 and 12 for the next step.
    switch (mode) {
        case ForceMode::Force:
            b.applyCentralForce(toBt(f));
            break;
        case ForceMode::Acceleration:
            b.applyCentralForce(toBt(f * mass_));
            break;
        case ForceMode::Impulse:
            b.applyCentralImpulse(toBt(f));
            break;
        case ForceMode::VelocityChange:
            // Setting velocity directly bypasses the linear factor, so it is applied by hand.
            b.setLinearVelocity(b.getLinearVelocity() + toBt(f) * b.getLinearFactor());
            break;
    }
    b.activate(true);
}

void Rigidbody::addRelativeForce(const Vec3& f, ForceMode mode) {
    addForce(rotation() * f, mode);
}

// The lever arm runs from the centre of mass to `p`, both in world space, so an off-centre push
// also spins the body. The mass-independent modes multiply by mass first, since Bullet divides by
// it again.
void Rigidbody::addForceAtPosition(const Vec3& f, const Vec3& p, ForceMode mode) {
    if (!body_ || kinematic_) return;
    btVector3 rel = toBt(p) - body_->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force:
            body_->applyForce(toBt(f), rel);
            break;
        case ForceMode::Acceleration:
            body_->applyForce(toBt(f * mass_), rel);
            break;
        case ForceMode::Impulse:
            body_->applyImpulse(toBt(f), rel);
            break;
        case ForceMode::VelocityChange:
            body_->applyImpulse(toBt(f * mass_), rel);
            break;
    }
    body_->activate(true);
}

void Rigidbody::addTorque(const Vec3& t, ForceMode mode) {
    if (!body_ || kinematic_) return;
    btRigidBody& b = *body_;
    switch (mode) {
        case ForceMode::Force:
            b.applyTorque(toBt(t));
            break;
        case ForceMode::Acceleration:
            // Inverting the inverse inertia gives the world inertia, which turns an angular
            // acceleration into the torque that produces it.
            b.applyTorque(b.getInvInertiaTensorWorld().inverse() * toBt(t));
            break;
        case ForceMode::Impulse:
            b.applyTorqueImpulse(toBt(t));
            break;
        case ForceMode::VelocityChange:
            // The angular factor is 0 under freezeRotation, so a frozen body gains no spin here.
            b.setAngularVelocity(b.getAngularVelocity() + toBt(t) * b.getAngularFactor());
            break;
    }
    b.activate(true);
}

// Bullet tracks the centre of mass, so the rotated offset is taken off again: origin (0, 1, 0), no
// rotation and com_ (0, -0.5, 0) give (0, 1.5, 0). Outside the world the transform answers.
Vec3 Rigidbody::position() const {
    if (!body_ || !inWorld_) return transform().position();
    Quat r = toGlm(body_->getWorldTransform().getRotation());
    return toGlm(body_->getWorldTransform().getOrigin()) - r * com_;
}

Quat Rigidbody::rotation() const {
    if (!body_ || !inWorld_) return transform().rotation();
    return toGlm(body_->getWorldTransform().getRotation());
}

// Only records the target; a second call before it is used replaces the first, and setKinematic
// discards it when the mode changes.
void Rigidbody::movePosition(const Vec3& p) {
    movePos_ = p;
    hasMove_ = true;
}
void Rigidbody::moveRotation(const Quat& q) {
    moveRot_ = glm::normalize(q);
    hasTurn_ = true;
}

void Rigidbody::wakeUp() {
    if (body_) body_->activate(true);
}
// False without a body. A body kept awake by DISABLE_DEACTIVATION has another state and never
// reads as sleeping.
bool Rigidbody::isSleeping() const {
    return body_ && body_->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace ts

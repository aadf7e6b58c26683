/*
 * Keeps a tree of objects with local placements, and turns changes to placement, activity and
 * components into calls on the engine. World values are not stored: each read works them out by
 * walking up the parents, and world setters convert back to local values. A placement write that
 * changes something marks the whole subtree and queues watched objects for their readers. Activity
 * flows down the same tree. Component code can run inside setParent, setActive, setEnabled and
 * attach, so the flags it might read are stored before it is called.
 */
#include "platform/engine/object.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace ts {

// ---------------------------------------------------------------- Transform

Transform* Transform::parent() const {
    GameObject* p = owner_.parent();
    return p ? &p->transform() : nullptr;
}

Mat4 Transform::localToWorld() const {
    Mat4 local = glm::translate(Mat4(1.0f), localPos_) * glm::mat4_cast(localRot_) *
                 glm::scale(Mat4(1.0f), localScale_);
    if (const Transform* p = parent()) return p->localToWorld() * local;
    return local;
}

Vec3 Transform::position() const {
    if (const Transform* p = parent()) return Vec3(p->localToWorld() * Vec4(localPos_, 1.0f));
    return localPos_;
}

Quat Transform::rotation() const {
    if (const Transform* p = parent()) return glm::normalize(p->rotation() * localRot_);
    return localRot_;
}

Vec3 Transform::lossyScale() const {
    if (const Transform* p = parent()) return p->lossyScale() * localScale_;
    return localScale_;
}

bool Transform::placePosition(const Vec3& p) {
    if (const Transform* par = parent())
        return assign(localPos_, Vec3(glm::inverse(par->localToWorld()) * Vec4(p, 1.0f)));
    return assign(localPos_, p);
}

bool Transform::placeRotation(const Quat& q) {
    if (const Transform* par = parent())
        return assign(localRot_, glm::normalize(glm::inverse(par->rotation()) * q));
    return assign(localRot_, glm::normalize(q));
}

void Transform::setPosition(const Vec3& p) {
    if (placePosition(p)) markChanged();
}

void Transform::setRotation(const Quat& q) {
    if (placeRotation(q)) markChanged();
}

void Transform::setPositionAndRotation(const Vec3& p, const Quat& q) {
    // Each write reads only the parent, so the two together mark the tree below once.
    const bool moved = placePosition(p);
    // placeRotation stands first because || would skip it once moved is true, and the rotation
    // would be lost.
    if (placeRotation(q) || moved) markChanged();
}

void Transform::markChanged() {
    owner_.markPlacement();
}

void Transform::lookAt(const Vec3& target, const Vec3& worldUp) {
    Vec3 d = target - position();
    if (glm::length(d) < 1e-6f) return;
    setRotation(math::lookRotation(d, worldUp));
}

void Transform::rotate(const Vec3& eulerDeg, Space space) {
    Quat q = math::euler(eulerDeg);
    if (space == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the world case multiplies on
        // the left.
        write(localRot_, glm::normalize(localRot_ * q));
    } else {
        setRotation(q * rotation());
    }
}

void Transform::rotate(const Vec3& axis, float deg, Space space) {
    Quat q = math::angleAxis(deg, axis);
    if (space == Space::Self) {
        write(localRot_, glm::normalize(localRot_ * q));
    } else {
        setRotation(q * rotation());
    }
}

void Transform::rotateAround(const Vec3& point, const Vec3& axis, float deg) {
    Quat q = math::angleAxis(deg, axis);
    // Turns the offset from the point, then the object itself by the same amount: at (0, 0, 1), 90
    // degrees about Y through the origin leads to (1, 0, 0).
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::translate(const Vec3& d, Space space) {
    setPosition(position() + (space == Space::Self ? rotation() * d : d));
}

Vec3 Transform::transformPoint(const Vec3& p) const {
    return Vec3(localToWorld() * Vec4(p, 1.0f));
}

Vec3 Transform::inverseTransformPoint(const Vec3& p) const {
    return Vec3(glm::inverse(localToWorld()) * Vec4(p, 1.0f));
}

// ---------------------------------------------------------------- Component

Transform& Component::transform() const {
    return object_->transform();
}
Engine& Component::engine() const {
    return object_->engine();
}
const std::string& Component::name() const {
    return object_->name();
}
const std::string& Component::tag() const {
    return object_->tag();
}
bool Component::compareTag(std::string_view t) const {
    return object_->compareTag(t);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && object_->activeInHierarchy() && !object_->destroyed();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // The new flag is already stored; an object that is waiting to wake, inactive or being
    // destroyed gets no calls for it now.
    if (object_->wakePending_ || !object_->activeInHierarchy_ || object_->pendingDestroy_) return;
    Engine& e = engine();
    if (on) {
        if (!awoken_) {
            // Set before the call, so that awake can toggle enabled without being run a second
            // time.
            awoken_ = true;
            awake();
        }
        e.componentBecameLive(*this);
    } else {
        e.componentStoppedLive(*this);
    }
}

void Component::invoke(std::string_view op, double delay) {
    engine().scheduleInvoke(*this, op, delay, -1);
}
void Component::invokeRepeating(std::string_view op, double first, double period) {
    engine().scheduleInvoke(*this, op, first, period);
}
void Component::cancelInvoke() {
    engine().cancelInvokes(*this);
}
void Component::cancelInvoke(std::string_view op) {
    engine().cancelInvokes(*this, op);
}
bool Component::isInvoking(std::string_view op) const {
    return engine().isInvoking(*this, op);
}

bool Component::callOperation(std::string_view op) {
    for (const Operation& o : operations())
        if (o.name == op) {
            o.call(*this);
            return true;
        }
    return false;
}

RoutineId Component::startRoutine(Routine routine) {
    return engine().startRoutine(*this, std::move(routine));
}
void Component::stopRoutine(RoutineId id) {
    engine().stopRoutine(id);
}
void Component::stopAllRoutines() {
    engine().stopRoutines(*this);
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Engine& engine, std::string name)
    : engine_(engine), name_(std::move(name)), transform_(*this) {
}

GameObject::~GameObject() = default;

GameObject* GameObject::child(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

GameObject* GameObject::findChild(std::string_view n) const {
    for (GameObject* c : children_)
        if (c->name_ == n) return c;
    return nullptr;
}

GameObject* GameObject::root() {
    GameObject* o = this;
    while (o->parent_ != nullptr) o = o->parent_;
    return o;
}

void GameObject::markPlacement() {
    // Readers whose mark was still clear. With Physics (1) already marked and Physics and Culling
    // (3) watching, fresh is 14 and only Culling (2) is queued, so repeated moves don't queue the
    // object again until the reader clears its mark.
    const auto fresh = static_cast<std::uint8_t>(~transform_.changed_ & kAllPlacementReaders);
    transform_.changed_ = kAllPlacementReaders;
    if ((fresh & watchers_) != 0) engine_.queuePlacementChange(*this, fresh & watchers_);
    // Goes on even when nothing here was fresh, since a child's mark may have been cleared while
    // this one stayed set.
    for (GameObject* c : children_) c->markPlacement();
}

void GameObject::watchPlacement(PlacementReader reader) {
    const auto r = static_cast<std::size_t>(reader);
    if (watchCount_[r]++ > 0) return;
    watchers_ = static_cast<std::uint8_t>(watchers_ | readerBit(reader));
    // Already changed (new, or moved while nobody watched): the reader hears of it too.
    if (transform_.changedFor(reader)) engine_.queuePlacementChange(*this, readerBit(reader));
}

void GameObject::unwatchPlacement(PlacementReader reader) {
    const auto r = static_cast<std::size_t>(reader);
    // An unwatch with no watch left is ignored; testing for 0 first keeps the unsigned count from
    // wrapping to 65535.
    if (watchCount_[r] == 0 || --watchCount_[r] > 0) return;
    watchers_ = static_cast<std::uint8_t>(watchers_ & ~readerBit(reader));
}

void GameObject::setParent(GameObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // Starts at the new parent itself, so parenting an object to itself is refused too. A cycle
    // would keep root and the world reads from ever reaching an end.
    for (GameObject* p = parent; p != nullptr; p = p->parent_)
        if (p == this) {
            log::error("cannot parent {} under its own descendant {}", name_, parent->name_);
            return;
        }
    // Read while the old parent is still linked, since world values come from the parent chain.
    Vec3 wp = transform_.position();
    Quat wr = transform_.rotation();
    if (parent_ != nullptr) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_ != nullptr) {
        parent_->children_.push_back(this);
        // Gaining a parent gives up the mark set by dontDestroyOnLoad, which for that reason
        // detaches the object first.
        survivesLoad_ = false;
    }
    if (worldPositionStays) transform_.setPositionAndRotation(wp, wr);
    transform_.markChanged();  // the parent's placement now counts
    // Comes last, when links and placement are settled, because this can run component code.
    refreshActive(parent_ == nullptr || parent_->activeInHierarchy_);
}

void GameObject::setActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    refreshActive(parent_ == nullptr || parent_->activeInHierarchy_);
}

void GameObject::refreshActive(bool parentActive) {
    bool now = activeSelf_ && parentActive;
    // Stops here when nothing changes: a child switched off by itself stays off while its parent
    // toggles, and its subtree is left alone.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    // An object being destroyed still updates its flag and its children, but sends no change for
    // itself.
    if (!pendingDestroy_) engine_.sendActiveChange(*this, now);
    // A callback may have changed the hierarchy; walk a copy, and stop if the state flipped.
    std::vector<GameObject*> kids = children_;
    for (GameObject* c : kids) {
        if (c->parent_ != this) continue;
        c->refreshActive(activeInHierarchy_);
    }
}

void GameObject::attach(std::shared_ptr<Component> c, std::uint8_t moments) {
    c->object_ = this;
    c->moments_ = moments;
    if ((moments & ~moments_) != 0) engine_.addMoments(*this, moments);
    // Taken before the move empties c; it stays valid when components_ grows, because the vector
    // holds pointers.
    Component& ref = *c;
    components_.push_back(std::move(c));
    if (wakePending_ || pendingDestroy_ || !activeInHierarchy_) return;
    ref.awoken_ = true;
    ref.awake();
    // awake may have disabled the component, or deactivated or destroyed the object, so all three
    // are tested after it.
    if (ref.enabled_ && activeInHierarchy_ && !pendingDestroy_) engine_.componentBecameLive(ref);
}

void GameObject::dontDestroyOnLoad() {
    if (parent_ != nullptr) setParent(nullptr, true);
    survivesLoad_ = true;
}

}  // namespace ts

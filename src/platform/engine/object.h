#pragma once
// Scene objects, their placements and their components.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"

namespace ts {

class Engine;
class GameObject;
class Component;
struct Collision;
class Collider;

// Who reads placement changes. Every write to a placement marks it, and everything below it,
// changed for each reader; a reader clears its own mark once it has read the new placement, so
// what stands still costs its readers nothing (see GameObject::watchPlacement).
enum class PlacementReader : std::uint8_t { Physics, Culling, Shadows, Layout };
inline constexpr int kPlacementReaders = 4;
inline constexpr std::uint8_t kAllPlacementReaders = (1u << kPlacementReaders) - 1;
constexpr std::uint8_t readerBit(PlacementReader r) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(r));
}

// Position, rotation and scale of an object, local to its parent.
class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    Vec3 localPosition() const { return localPos_; }
    Quat localRotation() const { return localRot_; }
    Vec3 localScale() const { return localScale_; }
    void setLocalPosition(const Vec3& p) { write(localPos_, p); }
    void setLocalRotation(const Quat& q) { write(localRot_, glm::normalize(q)); }
    void setLocalScale(const Vec3& s) { write(localScale_, s); }
    Vec3 localEulerAngles() const { return math::eulerAngles(localRot_); }
    void setLocalEulerAngles(const Vec3& e) { write(localRot_, math::euler(e)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);
    Vec3 eulerAngles() const { return math::eulerAngles(rotation()); }
    void setEulerAngles(const Vec3& e) { setRotation(math::euler(e)); }
    void setPositionAndRotation(const Vec3& p, const Quat& q);

    Vec3 forward() const { return rotation() * math::kForward; }
    Vec3 up() const { return rotation() * math::kUp; }
    Vec3 right() const { return rotation() * math::kRight; }

    void lookAt(const Vec3& target, const Vec3& worldUp = math::kUp);
    void lookAt(const Transform& target, const Vec3& worldUp = math::kUp) {
        lookAt(target.position(), worldUp);
    }
    enum class Space { Self, World };
    void rotate(const Vec3& eulerDeg, Space space = Space::Self);
    void rotate(const Vec3& axis, float deg, Space space = Space::Self);
    void rotateAround(const Vec3& point, const Vec3& axis, float deg);
    void translate(const Vec3& d, Space space = Space::Self);

    Mat4 localToWorld() const;
    Vec3 transformPoint(const Vec3& p) const;
    Vec3 inverseTransformPoint(const Vec3& p) const;
    Vec3 transformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 inverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

    GameObject& gameObject() const { return owner_; }
    Transform* parent() const;

    // Whether this placement, or a parent's, was written since `reader` last cleared its mark.
    // New objects start changed for every reader. A write of the very same value marks nothing.
    bool changedFor(PlacementReader reader) const { return (changed_ & readerBit(reader)) != 0; }
    void clearChanged(PlacementReader reader) {
        changed_ = static_cast<std::uint8_t>(changed_ & ~readerBit(reader));
    }
    // Marks this placement and every one below it changed for every reader.
    void markChanged();

  private:
    friend class Engine;
    friend class GameObject;
    // Stores the value; false when it is the very value already there, bit for bit.
    template <class T>
    static bool assign(T& field, const T& value) {
        if (std::memcmp(&field, &value, sizeof(T)) == 0) return false;
        field = value;
        return true;
    }
    template <class T>
    void write(T& field, const T& value) {
        if (assign(field, value)) markChanged();
    }
    bool placePosition(const Vec3& p);
    bool placeRotation(const Quat& q);

    GameObject& owner_;
    Vec3 localPos_{0, 0, 0};
    Quat localRot_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    std::uint8_t changed_ = kAllPlacementReaders;
};

// One named, argument-free operation of a component, callable by name (delayed calls).
struct Operation {
    std::string_view name;
    void (*call)(Component&);
};
// Builds a table entry: TS_OP(AAA, Up). The table is what `invoke` and buttons look names up in.
#define TS_OP(Class, member)                                                  \
    ::ts::Operation {                                                         \
#member, [](::ts::Component & c) { static_cast<Class&>(c).member(); } \
    }

// The per-frame moments a component type overrides, found when it is added, so that the frame
// calls only those (an object whose components override none costs the frame nothing).
enum Moment : std::uint8_t { kFixedUpdateMoment = 1, kUpdateMoment = 2, kLateUpdateMoment = 4 };

class Component : public std::enable_shared_from_this<Component> {
  public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Moments. See engine.h for when each is called.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onTriggerEnter(Collider&) {}

    // The component's operations callable by name. Override to list them.
    virtual std::span<const Operation> operations() const { return {}; }
    // A readable type name for logs.
    virtual std::string_view typeName() const { return "Component"; }

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    Engine& engine() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool compareTag(std::string_view t) const;

    // Delayed calls by name, in scaled seconds. An unknown name logs a warning and does
    // nothing. Destroying the object cancels them.
    void invoke(std::string_view op, double delay);
    void invokeRepeating(std::string_view op, double first, double period);
    void cancelInvoke();
    void cancelInvoke(std::string_view op);
    bool isInvoking(std::string_view op) const;
    // Runs the named operation now; false when the component has none of that name.
    bool callOperation(std::string_view op);

    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    std::shared_ptr<Component> sharedSelf() { return shared_from_this(); }

    template <class T>
    static constexpr std::uint8_t momentsOf() {
        using Base = void (Component::*)();
        return static_cast<std::uint8_t>(
            (std::is_same_v<decltype(&T::fixedUpdate), Base> ? 0 : kFixedUpdateMoment) |
            (std::is_same_v<decltype(&T::update), Base> ? 0 : kUpdateMoment) |
            (std::is_same_v<decltype(&T::lateUpdate), Base> ? 0 : kLateUpdateMoment));
    }

  private:
    friend class Engine;
    friend class GameObject;
    GameObject* object_ = nullptr;
    std::uint8_t moments_ = 0;  // momentsOf the concrete type
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableSent_ = false;  // onEnable delivered and no onDisable since
    bool startQueued_ = false;
};

// Names the component type in logs: TS_COMPONENT(GameManager)
#define TS_COMPONENT(Class)                      \
    std::string_view typeName() const override { \
        return #Class;                           \
    }

class GameObject : public std::enable_shared_from_this<GameObject> {
  public:
    GameObject(Engine& engine, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool on);
    bool destroyed() const { return pendingDestroy_; }
    // Unique within its engine and rising in the order objects were made.
    std::uint64_t id() const { return id_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Engine& engine() const { return engine_; }

    GameObject* parent() const { return parent_; }
    void setParent(GameObject* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    // nullptr when out of range.
    GameObject* child(int index) const;
    const std::vector<GameObject*>& children() const { return children_; }
    GameObject* findChild(std::string_view name) const;  // direct children only
    GameObject* root();

    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c), Component::momentsOf<T>());
        return ref;
    }
    template <class T>
    T* getComponent() const {
        for (const auto& c : components_) {
            if constexpr (std::is_final_v<T>) {
                // Nothing derives from it: its exact type says, with no cast tried on the rest.
                const Component& each = *c;
                if (typeid(each) == typeid(T)) return static_cast<T*>(c.get());
            } else if (auto* t = dynamic_cast<T*>(c.get())) {
                return t;
            }
        }
        return nullptr;
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const {
        for (const GameObject* o = this; o != nullptr; o = o->parent_)
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    // A reader that follows this object's placement (physics for a collider, a renderer for a
    // mesh) watches it: each time the placement changes, the object joins the reader's change
    // list on the engine (Engine::takePlacementChanges). Watches are counted: each watch is
    // ended by one unwatch.
    void watchPlacement(PlacementReader reader);
    void unwatchPlacement(PlacementReader reader);
    bool watchedBy(PlacementReader reader) const { return (watchers_ & readerBit(reader)) != 0; }

    void dontDestroyOnLoad();
    bool survivesLoad() const { return survivesLoad_; }

    std::shared_ptr<GameObject> sharedSelf() { return shared_from_this(); }

  private:
    friend class Engine;
    friend class Component;
    friend class Transform;
    void attach(std::shared_ptr<Component> c, std::uint8_t moments);
    void markPlacement();
    void refreshActive(bool parentActive);

    Engine& engine_;
    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::shared_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    bool survivesLoad_ = false;
    bool wakePending_ = false;  // created inside a build scope, not yet woken
    std::uint8_t moments_ = 0;  // every moment some component here overrides
    std::uint8_t watchers_ = 0;
    std::array<std::uint16_t, kPlacementReaders> watchCount_{};
    std::uint64_t id_ = 0;
};

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (GameObject* c : children_)
        if (auto* t = c->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
void GameObject::getComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (GameObject* c : children_) c->getComponentsInChildren<T>(out, includeInactive);
}

}  // namespace ts

#pragma once
// Physics over Bullet: rigid bodies, colliders, triggers, contacts and line casts.
//
// A PhysicsWorld is both the engine's physics service and the system whose fixedStep runs one
// world step of exactly the fixed time step. Each step:
//   1. structure: colliders and bodies that appeared, went or changed since the last step are
//      (re)built; a collider belongs to the nearest Rigidbody on its own object or a parent
//      (a compound body), or stands alone as a static collider;
//   2. placements in: moved static colliders and kinematic bodies follow their objects; a
//      dynamic body whose object was placed by hand is teleported there;
//   3. the Bullet step (forces added before it are integrated over it, then cleared);
//   4. placements out: dynamic bodies write their objects' placements (bodies with smoothing
//      on are then placed ahead by the time accumulated toward the next step, once a frame);
//   5. events: collider pairs that started touching in this step are reported, sorted by
//      creation order, to the components of both objects (and of the objects carrying the
//      rigid bodies, when a collider sits on a child). A pair is reported again only after it
//      has been apart for more than 0.1 s, so a bump that rebounds and settles back against
//      the obstacle is one contact. Events are dispatched after the whole step, so a handler
//      may make bodies kinematic, add forces or destroy objects.
//
// Contacts are told through onCollisionEnter(const Collision&), trigger entries through
// onTriggerEnter(Collider&) on both sides: the trigger's components hear the entering collider
// and the entering collider's components hear the trigger. Triggers never push. Kinematic
// bodies do not touch static colliders or each other (no contact events), but they do enter
// triggers. Without a PhysicsWorld in the engine, bodies and colliders are inert components.
//
// Placement sync reads and writes world placements. A dynamic body under a moving parent is
// not carried along by the parent; put bodies on root objects.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/object.h"

class btCollisionShape;
class btCollisionObject;
class btCompoundShape;
class btRigidBody;
class btDiscreteDynamicsWorld;

namespace ts {

class PhysicsWorld;
class Rigidbody;

// How addForce/addTorque read their vector, as phone engines name it.
enum class ForceMode {
    Force,           // newtons: scaled by the step's time and divided by the mass
    Acceleration,    // m/s²: scaled by the step's time, whatever the mass
    Impulse,         // N·s: divided by the mass, at once
    VelocityChange,  // m/s: at once, whatever the mass
};

inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

struct Collision {
    Collider* collider = nullptr;           // the other collider
    GameObject* gameObject = nullptr;       // the other collider's object
    Rigidbody* rigidbody = nullptr;         // the other collider's rigid body; null when static
    GameObject* rigidbodyObject = nullptr;  // the object carrying it; null when static
    Collider* thisCollider = nullptr;       // the collider of the receiving side
    Vec3 point{0, 0, 0};                    // mean of the touching points, world
    Vec3 normal{0, 1, 0};                   // pushes the receiving side away from the other
    float impulse = 0;                      // total normal impulse of the step, N·s
    Vec3 relativeVelocity{0, 0, 0};  // other minus receiver at the point, after the step, m/s

    // The rigid body's object when there is one, else the collider's (what a phone engine's
    // collision.gameObject answers).
    GameObject& bodyOrColliderObject() const {
        return rigidbodyObject != nullptr ? *rigidbodyObject : *gameObject;
    }
};

class Collider : public Component {
  public:
    ~Collider() override;
    TS_COMPONENT(Collider)

    bool isTrigger() const { return trigger_; }
    void setTrigger(bool on);
    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer; }  // 0..31, for line-cast masks
    float friction() const { return friction_; }
    void setFriction(float f);
    float restitution() const { return restitution_; }
    void setRestitution(float r);

    // The rigid body this collider moves with (its own object's or a parent's), or null.
    Rigidbody* attachedRigidbody() const;
    std::uint64_t serial() const { return serial_; }

    void onEnable() override;
    void onDisable() override;

  protected:
    Collider();
    // The Bullet shape of this collider at the given world scale, centred on its own origin.
    virtual std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale) const = 0;
    // Local offset of the shape from the object's origin.
    virtual Vec3 shapeCenter() const = 0;
    void shapeChanged();

  private:
    friend class PhysicsWorld;
    friend class Rigidbody;
    PhysicsWorld* world_ = nullptr;  // set while registered
    bool trigger_ = false;
    int layer_ = 0;
    float friction_ = 0.6f;
    float restitution_ = 0.0f;
    std::uint64_t serial_ = 0;

    // Built state (PhysicsWorld).
    Rigidbody* host_ = nullptr;  // body whose compound holds this collider
    bool built_ = false;
    bool builtTrigger_ = false;
    bool dirty_ = true;
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionObject> cobj_;  // static colliders and triggers
    Vec3 cachedPos_{0, 0, 0};
    Quat cachedRot_{1, 0, 0, 0};
    Vec3 cachedScale_{1, 1, 1};
};

class BoxCollider : public Collider {
  public:
    BoxCollider() = default;
    explicit BoxCollider(const Vec3& size, const Vec3& center = {0, 0, 0})
        : center_(center), size_(size) {}
    TS_COMPONENT(BoxCollider)

    Vec3 center() const { return center_; }
    void setCenter(const Vec3& c);
    Vec3 size() const { return size_; }
    void setSize(const Vec3& s);

  protected:
    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale) const override;
    Vec3 shapeCenter() const override { return center_; }

  private:
    Vec3 center_{0, 0, 0};
    Vec3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
  public:
    SphereCollider() = default;
    explicit SphereCollider(float radius, const Vec3& center = {0, 0, 0})
        : center_(center), radius_(radius) {}
    TS_COMPONENT(SphereCollider)

    Vec3 center() const { return center_; }
    void setCenter(const Vec3& c);
    float radius() const { return radius_; }
    void setRadius(float r);

  protected:
    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale) const override;
    Vec3 shapeCenter() const override { return center_; }

  private:
    Vec3 center_{0, 0, 0};
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
  public:
    enum class Axis { X = 0, Y = 1, Z = 2 };
    CapsuleCollider() = default;
    CapsuleCollider(float radius, float height, Axis axis = Axis::Y, const Vec3& center = {0, 0, 0})
        : center_(center), radius_(radius), height_(height), axis_(axis) {}
    TS_COMPONENT(CapsuleCollider)

    Vec3 center() const { return center_; }
    void setCenter(const Vec3& c);
    float radius() const { return radius_; }
    void setRadius(float r);
    float height() const { return height_; }  // end to end, caps included
    void setHeight(float h);
    Axis axis() const { return axis_; }

  protected:
    std::unique_ptr<btCollisionShape> makeShape(const Vec3& scale) const override;
    Vec3 shapeCenter() const override { return center_; }

  private:
    Vec3 center_{0, 0, 0};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    Axis axis_ = Axis::Y;
};

class Rigidbody : public Component {
  public:
    Rigidbody();
    explicit Rigidbody(float mass);
    ~Rigidbody() override;
    TS_COMPONENT(Rigidbody)

    float mass() const { return mass_; }
    void setMass(float kg);
    bool isKinematic() const { return kinematic_; }
    // Making a body kinematic stops it where it is: its velocities are zeroed at once and from
    // then on it follows its object's placement. Making it dynamic again lets it fall.
    void setKinematic(bool on);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool on);
    bool freezeRotation() const { return freezeRotation_; }
    void setFreezeRotation(bool on);
    float drag() const { return drag_; }
    void setDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float d);
    // Local to the object, unscaled. Moving it down is what keeps a tall vehicle upright.
    Vec3 centerOfMass() const { return com_; }
    void setCenterOfMass(const Vec3& c);
    // Never let the body sleep (vehicles: their forces come from outside the solver).
    void setNeverSleep(bool on);
    // Between fixed steps, show the object where its velocity carries it (extrapolation), so
    // its motion looks even at any frame rate; the simulated body is not affected. The object
    // then leads its body by less than one step (a few centimetres at parking speed), which
    // game code reading the placement sees too; off by default. The player's vehicle wants it.
    bool smoothing() const { return smoothing_; }
    void setSmoothing(bool on) { smoothing_ = on; }

    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    Vec3 angularVelocity() const;  // rad/s, world
    void setAngularVelocity(const Vec3& w);
    Vec3 pointVelocity(const Vec3& worldPoint) const;

    void addForce(const Vec3& f, ForceMode mode = ForceMode::Force);
    void addRelativeForce(const Vec3& f, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(const Vec3& f, const Vec3& worldPoint,
                            ForceMode mode = ForceMode::Force);
    void addTorque(const Vec3& t, ForceMode mode = ForceMode::Force);

    // Where the body is: the simulated placement (the object's until the first step).
    Vec3 position() const;
    Quat rotation() const;
    // Moves the body at the next step: a kinematic body sweeps there (pushing what it meets),
    // a dynamic one is placed there keeping its velocity.
    void movePosition(const Vec3& p);
    void moveRotation(const Quat& q);

    void wakeUp();
    bool isSleeping() const;

    void onEnable() override;
    void onDisable() override;

    // The solid colliders that make up this body, in creation order (built by the world).
    const std::vector<Collider*>& colliders() const { return parts_; }
    // For the driving package: the Bullet body (null until the world has built it).
    btRigidBody* bulletBody() const { return body_.get(); }
    PhysicsWorld* world() const { return world_; }

  private:
    friend class PhysicsWorld;
    void applyFlags();
    Vec3 bodyOrigin(const Vec3& objPos, const Quat& objRot) const { return objPos + objRot * com_; }

    PhysicsWorld* world_ = nullptr;
    float mass_ = 1.0f;
    bool kinematic_ = false;
    bool useGravity_ = true;
    bool freezeRotation_ = false;
    bool neverSleep_ = false;
    bool smoothing_ = false;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    Vec3 com_{0, 0, 0};
    std::uint64_t serial_ = 0;

    // Built state (PhysicsWorld).
    std::unique_ptr<btRigidBody> body_;
    std::unique_ptr<btCompoundShape> compound_;
    std::unique_ptr<btCollisionShape> empty_;
    std::vector<Collider*> parts_;  // compound child index → collider
    bool inWorld_ = false;
    bool rebuild_ = true;
    bool hasMove_ = false, hasTurn_ = false;
    Vec3 movePos_{0, 0, 0};
    Quat moveRot_{1, 0, 0, 0};
    Vec3 leftLocalPos_{0, 0, 0};  // the object's local placement as the last step left it
    Quat leftLocalRot_{1, 0, 0, 0};
    bool leftValid_ = false;
    bool placed_ = true;  // its object was placed since the last sync (kinematic bodies)
};

struct RaycastHit {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;  // the collider's object
    Rigidbody* rigidbody = nullptr;
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    float distance = 0;
};

struct RayQuery {
    std::uint32_t layerMask = kAllLayers;
    bool hitTriggers = false;
    // Colliders on this object and its descendants are passed through (casting out of a
    // vehicle from its own centre, say).
    const GameObject* ignore = nullptr;
};

class PhysicsWorld : public EngineSystem {
  public:
    // Registers itself with the engine as its physics service and system; unregisters on
    // destruction, leaving any remaining bodies and colliders inert.
    // Joins the frame at `order` among the engine's systems.
    explicit PhysicsWorld(Engine& engine, SystemOrder order = SystemOrder::Default);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    static PhysicsWorld* of(const Engine& engine) { return engine.service<PhysicsWorld>(); }

    void fixedStep(float dt) override;
    void afterFixedSteps() override;

    Vec3 gravity() const { return gravity_; }
    void setGravity(const Vec3& g);

    // First hit along the ray within maxDistance. Rays that start inside a collider do not hit
    // that collider.
    bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                 RaycastHit* hit = nullptr, const RayQuery& query = {});
    bool linecast(const Vec3& from, const Vec3& to, RaycastHit* hit = nullptr,
                  const RayQuery& query = {});

    // Brings the built structure and placements up to date now (queries do this themselves).
    void syncTransforms();

    std::uint64_t stepCount() const { return steps_; }
    int bodyCount() const { return static_cast<int>(bodies_.size()); }
    int colliderCount() const { return static_cast<int>(colliders_.size()); }

    // For the driving package.
    btDiscreteDynamicsWorld& bullet();

    // Internal: registration by the components.
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addBody(Rigidbody& b);
    void removeBody(Rigidbody& b);
    void markDirty() { dirty_ = true; }
    void bodyFlagsChanged(Rigidbody& b);

    struct Impl;

  private:
    void refresh();
    void detach(Collider& c);
    void attach(Collider& c);
    void buildBody(Rigidbody& b);
    void removeBodyFromWorld(Rigidbody& b);
    void addBodyToWorld(Rigidbody& b);
    void syncIn();
    void syncOut();
    void syncBack(Rigidbody& b);
    void findEvents();
    void dropPairsOf(std::uint64_t serial);

    Engine& engine_;
    std::unique_ptr<Impl> impl_;
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    Vec3 gravity_{0, -9.81f, 0};
    bool dirty_ = false;
    bool stepping_ = false;
    std::uint64_t steps_ = 0;
};

}  // namespace ts

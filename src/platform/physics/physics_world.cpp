// The physics world: structure, placement sync, the step, contact and trigger events, casts.

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include "platform/engine/log.h"
#include "platform/physics/physics_internal.h"

namespace ts {

using namespace phys;

namespace {

// A point counts as touching at this separation or closer. Bullet keeps a manifold point
// until the bodies are a couple of centimetres apart, which is the hysteresis that keeps a
// scrape along a wall one contact.
constexpr float kTouch = 0.005f;
// Steps a pair must stay apart before touching again counts as a new contact (0.1 s).
constexpr int kSeparationGraceSteps = 5;

struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0) return false;
        if ((p1->m_collisionFilterGroup & p0->m_collisionFilterMask) == 0) return false;
        // A body's own triggers do not meet the body.
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        int a = o0->getUserIndex2(), b = o1->getUserIndex2();
        return !(a > 0 && a == b);
    }
};

bool isWithin(const GameObject* o, const GameObject* root) {
    for (; o != nullptr; o = o->parent())
        if (o == root) return true;
    return false;
}

int ownerIndex(std::uint64_t serial) {
    return static_cast<int>(serial & 0x7FFFFFFF) + 1;
}

struct Placement {
    Vec3 pos;
    Quat rot;
    Vec3 scale;
};

Placement placementOf(const GameObject& o) {
    const Transform& t = o.transform();
    if (o.parent() == nullptr) return {t.localPosition(), t.localRotation(), t.localScale()};
    return {t.position(), t.rotation(), t.lossyScale()};
}

bool same(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool finite(const Vec3& v) {
    return std::isfinite(v.x + v.y + v.z);
}
bool finite(const Quat& q) {
    return std::isfinite(q.x + q.y + q.z + q.w);
}
bool same(const Quat& a, const Quat& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace

Collider* phys::colliderOf(const btCollisionObject* o, int childIndex) {
    if (o == nullptr) return nullptr;
    if (o->getUserIndex() == kColliderObject) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() == kBodyObject) {
        auto* rb = static_cast<Rigidbody*>(o->getUserPointer());
        const auto& parts = rb->colliders();
        if (childIndex >= 0 && childIndex < static_cast<int>(parts.size()))
            return parts[static_cast<std::size_t>(childIndex)];
        return parts.size() == 1 ? parts[0] : nullptr;
    }
    return nullptr;
}

// Bullet walks every collision object for four of its per-step chores, asleep or not, so a
// lot full of static boxes would cost each step what it holds. Static colliders and triggers
// are put to sleep when made and nothing wakes them (only a forced activation does), so these
// walks need only the movers: the bodies and the triggers carried by bodies, taken in the
// world's order, with the same calls Bullet's own walks make on them.
struct SteppedWorld;

// The island bookkeeping of each step (numbering the dynamic bodies for the union-find, then
// storing each one's island) over the movers alone. What Bullet's walk does to a static
// collider (island -1, no solver body, a full hit fraction) holds for good from its first step
// on, since nothing else writes those on an object that is not a rigid body; attach() sets it
// at once.
struct MoverIslands : btSimulationIslandManager {
    SteppedWorld* world = nullptr;
    void updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) override;
    void storeIslandActivationState(btCollisionWorld* colWorld) override;
};

struct SteppedWorld : btDiscreteDynamicsWorld {
    SteppedWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
                 btCollisionConfiguration* c)
        : btDiscreteDynamicsWorld(d, b, s, c) {
        m_islandManager->~btSimulationIslandManager();
        btAlignedFree(m_islandManager);
        islands.world = this;
        m_islandManager = &islands;
        m_ownsIslandManager = false;
    }
    std::vector<btCollisionObject*> carriedTriggers;
    std::vector<btCollisionObject*> movers;  // refilled by collectMovers()
    MoverIslands islands;

    // The rigid bodies that are not static and the carried triggers, in the order of the
    // world's object array (the order Bullet's walks would meet them in).
    void collectMovers() {
        movers.clear();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            movers.push_back(m_nonStaticRigidBodies[i]);
        movers.insert(movers.end(), carriedTriggers.begin(), carriedTriggers.end());
        std::sort(movers.begin(), movers.end(),
                  [](const btCollisionObject* a, const btCollisionObject* b) {
                      return a->getWorldArrayIndex() < b->getWorldArrayIndex();
                  });
    }
    void updateAabbs() override {
        collectMovers();
        for (btCollisionObject* o : movers)
            if (m_forceUpdateAllAabbs || o->isActive()) updateSingleAabb(o);
    }
    void saveKinematicState(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
                body->saveKinematicState(timeStep);
        }
    }
};

void MoverIslands::updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) {
    world->collectMovers();
    int index = 0;
    for (btCollisionObject* o : world->movers) {
        if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
        o->setCompanionId(-1);
        o->setHitFraction(btScalar(1.));
    }
    initUnionFind(index);
    findUnions(dispatcher, colWorld);
}

void MoverIslands::storeIslandActivationState(btCollisionWorld*) {
    // The same movers as updateActivationState met: nothing joins or leaves within a step.
    int index = 0;
    for (btCollisionObject* o : world->movers) {
        if (!o->isStaticOrKinematicObject()) {
            o->setIslandTag(getUnionFind().find(index));
            // Where the body stands in the world's array, for building the islands.
            getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
            o->setCompanionId(-1);
            ++index;
        } else {
            o->setIslandTag(-1);
            o->setCompanionId(-2);
        }
    }
}

// Bullet's pools start with room for 4096 contact manifolds and as many collision algorithms,
// several megabytes written through at every start. A course has a few dozen touching pairs at
// once; past the pools Bullet takes what it needs from the heap.
static btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
}

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config{poolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    SteppedWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;

    struct PairKey {
        std::uint64_t a, b;  // collider serials, a < b
        bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
        bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
    };
    struct Active {
        PairKey key;
        int apart;  // steps since the pair last touched
    };
    std::vector<Active> active;      // touching pairs, sorted by key
    std::vector<Active> nextActive;  // the step's new list, kept for its room

    struct PointRec {
        PairKey key;
        Collider* ca;
        Collider* cb;
        bool touching;
        Vec3 point;
        Vec3 normalOnA;  // pushes a away from b
        float impulse;
    };
    std::vector<PointRec> points;  // reused every step

    struct Event {
        Handle<Collider> a, b;
        Vec3 point;
        Vec3 normalOnA;
        float impulse;
    };
    std::vector<Event> events;

    std::vector<GameObject*> moved;  // reused every sync
    std::vector<Collider*> movedColliders;
};

// ---------------------------------------------------------------- life

PhysicsWorld::PhysicsWorld(Engine& engine, SystemOrder order)
    : engine_(engine), impl_(std::make_unique<Impl>()) {
    auto& w = impl_->world;
    w.setGravity(toBt(gravity_));
    w.setForceUpdateAllAabbs(false);
    w.getPairCache()->setOverlapFilterCallback(&impl_->filter);
    // Same inputs, same results: no randomised solver order, no warm-start surprises.
    w.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    // Penetration is resolved by moving, never by adding speed: a car that hits a wall stops
    // instead of bouncing back off it.
    w.getSolverInfo().m_splitImpulse = 1;
    w.getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
    engine_.setService<PhysicsWorld>(this);
    engine_.addSystem(this, order);
}

PhysicsWorld::~PhysicsWorld() {
    engine_.removeSystem(this);
    if (engine_.service<PhysicsWorld>() == this) engine_.setService<PhysicsWorld>(nullptr);
    for (Rigidbody* b : bodies_) {
        removeBodyFromWorld(*b);
        b->parts_.clear();
        b->world_ = nullptr;
        b->gameObject().unwatchPlacement(PlacementReader::Physics);
    }
    for (Collider* c : colliders_) {
        if (c->cobj_) {
            impl_->world.removeCollisionObject(c->cobj_.get());
            c->gameObject().unwatchPlacement(PlacementReader::Physics);
        }
        c->cobj_.reset();
        c->host_ = nullptr;
        c->built_ = false;
        c->dirty_ = true;
        c->world_ = nullptr;
    }
    // The bodies' compounds pointed at the colliders' shapes; both go only now.
    for (Rigidbody* b : bodies_) b->compound_.reset();
    for (Collider* c : colliders_) c->shape_.reset();
    // Vehicles (Bullet actions) belong to their controllers, which see the service gone.
}

btDiscreteDynamicsWorld& PhysicsWorld::bullet() {
    return impl_->world;
}

void PhysicsWorld::setGravity(const Vec3& g) {
    gravity_ = g;
    impl_->world.setGravity(toBt(g));
    for (Rigidbody* b : bodies_)
        if (b->body_ && b->useGravity_ && !b->kinematic_) b->body_->setGravity(toBt(g));
}

// ---------------------------------------------------------------- registration

void PhysicsWorld::addCollider(Collider& c) {
    if (std::find(colliders_.begin(), colliders_.end(), &c) != colliders_.end()) return;
    auto it = std::lower_bound(colliders_.begin(), colliders_.end(), &c,
                               [](Collider* a, Collider* b) { return a->serial_ < b->serial_; });
    colliders_.insert(it, &c);
    c.dirty_ = true;
    dirty_ = true;
}

void PhysicsWorld::removeCollider(Collider& c) {
    detach(c);
    c.shape_.reset();
    std::erase(colliders_, &c);
    dropPairsOf(c.serial_);
    c.world_ = nullptr;
}

void PhysicsWorld::addBody(Rigidbody& b) {
    if (std::find(bodies_.begin(), bodies_.end(), &b) != bodies_.end()) return;
    auto it = std::lower_bound(bodies_.begin(), bodies_.end(), &b,
                               [](Rigidbody* x, Rigidbody* y) { return x->serial_ < y->serial_; });
    bodies_.insert(it, &b);
    b.gameObject().watchPlacement(PlacementReader::Physics);
    b.placed_ = true;
    if (!b.body_) {
        b.empty_ = std::make_unique<btEmptyShape>();
        btRigidBody::btRigidBodyConstructionInfo info(b.mass_, nullptr, b.empty_.get());
        b.body_ = std::make_unique<btRigidBody>(info);
        b.body_->setUserIndex(kBodyObject);
        b.body_->setUserPointer(&b);
        b.body_->setUserIndex2(ownerIndex(b.serial_));
    }
    b.rebuild_ = true;
    b.leftValid_ = false;
    // Colliders below it may have been static until now.
    for (Collider* c : colliders_)
        if (isWithin(&c->gameObject(), &b.gameObject())) c->dirty_ = true;
    dirty_ = true;
}

void PhysicsWorld::removeBody(Rigidbody& b) {
    removeBodyFromWorld(b);
    std::vector<Collider*> parts = b.parts_;
    b.parts_.clear();
    // The Bullet body no longer uses the parts' shapes: put it back on its own empty shape.
    if (b.body_) b.body_->setCollisionShape(b.empty_.get());
    b.compound_.reset();
    for (Collider* c : colliders_)
        if (c->host_ == &b) {
            detach(*c);
            c->dirty_ = true;
        }
    for (Collider* c : parts) dropPairsOf(c->serial_);
    std::erase(bodies_, &b);
    b.gameObject().unwatchPlacement(PlacementReader::Physics);
    b.world_ = nullptr;
    dirty_ = true;
}

void PhysicsWorld::bodyFlagsChanged(Rigidbody& b) {
    b.placed_ = true;
    if (!b.inWorld_) {
        b.applyFlags();
        return;
    }
    // The broadphase group changes with the flags, so the body goes out and comes back.
    removeBodyFromWorld(b);
    b.applyFlags();
    addBodyToWorld(b);
}

void PhysicsWorld::removeBodyFromWorld(Rigidbody& b) {
    if (b.inWorld_ && b.body_) impl_->world.removeRigidBody(b.body_.get());
    b.inWorld_ = false;
}

void PhysicsWorld::addBodyToWorld(Rigidbody& b) {
    if (b.inWorld_ || !b.body_) return;
    int group = b.kinematic_ ? kKinematic : kDynamic;
    impl_->world.addRigidBody(b.body_.get(), group, maskOf(group));
    if (!b.useGravity_ || b.kinematic_) b.body_->setGravity(btVector3(0, 0, 0));
    b.inWorld_ = true;
}

// ---------------------------------------------------------------- structure

void PhysicsWorld::detach(Collider& c) {
    if (c.cobj_) {
        impl_->world.removeCollisionObject(c.cobj_.get());
        std::erase(impl_->world.carriedTriggers, c.cobj_.get());
        c.cobj_.reset();
        c.gameObject().unwatchPlacement(PlacementReader::Physics);
    }
    if (Rigidbody* h = c.host_) {
        c.host_ = nullptr;
        if (std::find(h->parts_.begin(), h->parts_.end(), &c) != h->parts_.end()) {
            std::erase(h->parts_, &c);
            // The compound must let go of this shape before the shape can go.
            buildBody(*h);
        }
    }
    c.built_ = false;
}

void PhysicsWorld::attach(Collider& c) {
    Rigidbody* host = nullptr;
    for (GameObject* o = &c.gameObject(); o != nullptr && host == nullptr; o = o->parent())
        if (auto* rb = o->getComponent<Rigidbody>())
            if (rb->world_ == this) host = rb;
    const Placement pl = placementOf(c.gameObject());
    c.shape_ = c.makeShape(pl.scale);
    c.cachedPos_ = pl.pos;
    c.cachedRot_ = pl.rot;
    c.cachedScale_ = pl.scale;
    c.host_ = host;
    c.builtTrigger_ = c.trigger_;
    c.built_ = true;
    c.dirty_ = false;
    if (host != nullptr && !c.trigger_) {
        auto it =
            std::lower_bound(host->parts_.begin(), host->parts_.end(), &c,
                             [](Collider* a, Collider* b) { return a->serial_ < b->serial_; });
        host->parts_.insert(it, &c);
        host->rebuild_ = true;
        return;
    }
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c.shape_.get());
    obj->setWorldTransform(toBt(pl.pos + pl.rot * (c.shapeCenter() * pl.scale), pl.rot));
    obj->setUserIndex(kColliderObject);
    obj->setUserPointer(&c);
    obj->setFriction(c.friction_);
    obj->setRestitution(c.restitution_);
    int group = kStatic;
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c.trigger_) {
        if (host != nullptr) {
            group = kTriggerMoving;
            flags =
                btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
            obj->setUserIndex2(ownerIndex(host->serial_));
        } else {
            group = kTriggerStatic;
            flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        }
    }
    obj->setCollisionFlags(flags);
    impl_->world.addCollisionObject(obj.get(), group, maskOf(group));
    obj->forceActivationState(group == kTriggerMoving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    if (group == kTriggerMoving) {
        impl_->world.carriedTriggers.push_back(obj.get());
    } else {
        // What the island walk would leave on it every step (see MoverIslands).
        obj->setIslandTag(-1);
        obj->setCompanionId(-2);
    }
    c.cobj_ = std::move(obj);
    c.gameObject().watchPlacement(PlacementReader::Physics);
}

void PhysicsWorld::buildBody(Rigidbody& b) {
    if (!b.body_) return;
    removeBodyFromWorld(b);
    Placement bp = placementOf(b.gameObject());
    if (!finite(bp.pos) || !finite(bp.rot)) {
        log::warning("rigid body on {}: its placement is not a number; it starts at the origin",
                     b.name());
        bp.pos = Vec3(0);
        bp.rot = Quat(1, 0, 0, 0);
    }
    const Quat inv = glm::inverse(bp.rot);
    const Vec3 origin = b.bodyOrigin(bp.pos, bp.rot);
    auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.parts_.size()));
    for (Collider* c : b.parts_) {
        const Placement cp = placementOf(c->gameObject());
        Vec3 centre = cp.pos + cp.rot * (c->shapeCenter() * cp.scale);
        compound->addChildShape(toBt(inv * (centre - origin), inv * cp.rot), c->shape_.get());
    }
    // Swap shapes before the old compound goes: the body must never point at a freed one.
    b.body_->setCollisionShape(b.parts_.empty() ? b.empty_.get()
                                                : static_cast<btCollisionShape*>(compound.get()));
    b.compound_ = std::move(compound);
    if (!b.parts_.empty()) {
        b.body_->setFriction(b.parts_.front()->friction_);
        b.body_->setRestitution(b.parts_.front()->restitution_);
    }
    btTransform t = toBt(origin, bp.rot);
    b.body_->setWorldTransform(t);
    b.body_->setInterpolationWorldTransform(t);
    b.applyFlags();
    addBodyToWorld(b);
    b.leftLocalPos_ = b.transform().localPosition();
    b.leftLocalRot_ = b.transform().localRotation();
    b.leftValid_ = true;
    b.rebuild_ = false;
    b.placed_ = true;
}

void PhysicsWorld::refresh() {
    if (!dirty_) return;
    dirty_ = false;
    for (Collider* c : colliders_) {
        Rigidbody* want = nullptr;
        for (GameObject* o = &c->gameObject(); o != nullptr && want == nullptr; o = o->parent())
            if (auto* rb = o->getComponent<Rigidbody>())
                if (rb->world_ == this) want = rb;
        if (c->built_ && !c->dirty_ && c->host_ == want && c->builtTrigger_ == c->trigger_)
            continue;
        detach(*c);
        c->shape_.reset();
        attach(*c);
    }
    for (Rigidbody* b : bodies_)
        if (b->rebuild_ || !b->inWorld_) buildBody(*b);
}

void PhysicsWorld::syncTransforms() {
    if (stepping_) return;
    refresh();
    // Only what was placed since the last sync: colliders and bodies that stand still cost
    // nothing here. The colliders go in serial order, as a walk over all of them would take
    // them, since the order of the broadphase updates decides the order of its pairs.
    std::vector<GameObject*>& moved = impl_->moved;
    std::vector<Collider*>& list = impl_->movedColliders;
    engine_.takePlacementChanges(PlacementReader::Physics, moved);
    list.clear();
    for (GameObject* o : moved)
        for (const auto& comp : o->components()) {
            if (auto* c = dynamic_cast<Collider*>(comp.get())) {
                if (c->world_ == this && c->cobj_) list.push_back(c);
            } else if (auto* b = dynamic_cast<Rigidbody*>(comp.get())) {
                if (b->world_ == this) b->placed_ = true;
            }
        }
    std::sort(list.begin(), list.end(),
              [](const Collider* a, const Collider* b) { return a->serial_ < b->serial_; });
    for (Collider* c : list) {
        const Placement pl = placementOf(c->gameObject());
        if (!finite(pl.pos) || !finite(pl.rot) || !finite(pl.scale)) continue;
        if (same(pl.pos, c->cachedPos_) && same(pl.rot, c->cachedRot_)) {
            if (same(pl.scale, c->cachedScale_)) continue;
        }
        if (!same(pl.scale, c->cachedScale_)) {
            // A new size needs a new shape.
            c->dirty_ = true;
            dirty_ = true;
            continue;
        }
        c->cachedPos_ = pl.pos;
        c->cachedRot_ = pl.rot;
        c->cobj_->setWorldTransform(toBt(pl.pos + pl.rot * (c->shapeCenter() * pl.scale), pl.rot));
        impl_->world.updateSingleAabb(c->cobj_.get());
    }
    refresh();
}

void PhysicsWorld::syncIn() {
    syncTransforms();
    for (Rigidbody* b : bodies_) {
        if (!b->inWorld_ || !b->body_) continue;
        btRigidBody& body = *b->body_;
        const Transform& t = b->transform();
        if (b->kinematic_) {
            // Where it was put last time, unless its object or a parent moved since.
            if (!b->hasMove_ && !b->hasTurn_ && !b->placed_) continue;
            b->placed_ = false;
            Vec3 p = b->hasMove_ ? b->movePos_ : t.position();
            Quat q = b->hasTurn_ ? b->moveRot_ : t.rotation();
            // A broken placement would poison the whole world; the body keeps its last one.
            if (finite(p) && finite(q)) body.setWorldTransform(toBt(b->bodyOrigin(p, q), q));
            continue;
        }
        const bool placedByHand = !b->leftValid_ || !same(t.localPosition(), b->leftLocalPos_) ||
                                  !same(t.localRotation(), b->leftLocalRot_);
        if (!placedByHand && !b->hasMove_ && !b->hasTurn_) continue;
        Vec3 p = b->hasMove_ ? b->movePos_ : placedByHand ? t.position() : b->position();
        Quat q = b->hasTurn_ ? b->moveRot_ : placedByHand ? t.rotation() : b->rotation();
        b->hasMove_ = b->hasTurn_ = false;
        if (!finite(p) || !finite(q)) {
            log::warning("rigid body on {}: its placement is not a number; it stays where it was",
                         b->name());
            syncBack(*b);
            continue;
        }
        btTransform bt = toBt(b->bodyOrigin(p, q), q);
        body.setWorldTransform(bt);
        body.setInterpolationWorldTransform(bt);
        body.activate(true);
    }
}

void PhysicsWorld::syncOut() {
    for (Rigidbody* b : bodies_) {
        if (!b->inWorld_ || !b->body_) continue;
        if (b->kinematic_) {
            if (!b->hasMove_ && !b->hasTurn_) continue;
            b->hasMove_ = b->hasTurn_ = false;
        } else if (b->body_->getActivationState() == ISLAND_SLEEPING && b->leftValid_) {
            continue;
        }
        syncBack(*b);
    }
}

void PhysicsWorld::syncBack(Rigidbody& b) {
    const btTransform& t = b.body_->getWorldTransform();
    Quat q = glm::normalize(toGlm(t.getRotation()));
    Vec3 p = toGlm(t.getOrigin()) - q * b.com_;
    if (!finite(p) || !finite(q)) return;
    Transform& tr = b.transform();
    tr.setPositionAndRotation(p, q);
    b.leftLocalPos_ = tr.localPosition();
    b.leftLocalRot_ = tr.localRotation();
    b.leftValid_ = true;
}

// ---------------------------------------------------------------- step

void PhysicsWorld::fixedStep(float dt) {
    syncIn();
    stepping_ = true;
    // One step of exactly dt: no sub-stepping and no interpolation, so runs repeat exactly.
    impl_->world.stepSimulation(dt, 0, dt);
    stepping_ = false;
    syncOut();
    ++steps_;
    findEvents();
}

void PhysicsWorld::afterFixedSteps() {
    // Steps come at 50 Hz and frames at whatever the display does; a body that only moved on
    // steps would judder. Place it ahead along its motion by the time not yet simulated.
    const float ahead = engine_.fixedAlpha() * Engine::kFixedStep;
    if (!(ahead > 1e-5f)) return;
    for (Rigidbody* b : bodies_) {
        if (!b->smoothing_ || !b->inWorld_ || !b->body_ || b->kinematic_ || !b->leftValid_)
            continue;
        if (b->body_->getActivationState() == ISLAND_SLEEPING) continue;
        Transform& t = b->transform();
        // Placed by hand since the last step: leave it for the next step to pick up.
        if (!same(t.localPosition(), b->leftLocalPos_) ||
            !same(t.localRotation(), b->leftLocalRot_))
            continue;
        btTransform predicted;
        btTransformUtil::integrateTransform(b->body_->getWorldTransform(),
                                            b->body_->getLinearVelocity(),
                                            b->body_->getAngularVelocity(), ahead, predicted);
        Quat q = glm::normalize(toGlm(predicted.getRotation()));
        Vec3 p = toGlm(predicted.getOrigin()) - q * b->com_;
        if (!finite(p) || !finite(q)) continue;
        t.setPositionAndRotation(p, q);
        b->leftLocalPos_ = t.localPosition();
        b->leftLocalRot_ = t.localRotation();
    }
}

void PhysicsWorld::dropPairsOf(std::uint64_t serial) {
    std::erase_if(impl_->active,
                  [&](const Impl::Active& p) { return p.key.a == serial || p.key.b == serial; });
}

void PhysicsWorld::findEvents() {
    auto& pts = impl_->points;
    pts.clear();
    btDispatcher& d = impl_->dispatcher;
    const int n = d.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        for (int j = 0; j < np; ++j) {
            const btManifoldPoint& cp = m->getContactPoint(j);
            Collider* c0 = colliderOf(m->getBody0(), cp.m_index0);
            Collider* c1 = colliderOf(m->getBody1(), cp.m_index1);
            if (c0 == nullptr || c1 == nullptr || c0 == c1) continue;
            // Bullet's normal points from body 1 toward body 0.
            Vec3 nOn0 = toGlm(cp.m_normalWorldOnB);
            Impl::PointRec r;
            if (c0->serial_ < c1->serial_) {
                r = {{c0->serial_, c1->serial_}, c0, c1, false, {}, nOn0, 0};
            } else {
                r = {{c1->serial_, c0->serial_}, c1, c0, false, {}, -nOn0, 0};
            }
            r.touching = cp.getDistance() <= kTouch;
            r.point = toGlm((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
            r.impulse = cp.getAppliedImpulse();
            pts.push_back(r);
        }
    }
    std::stable_sort(pts.begin(), pts.end(), [](const Impl::PointRec& x, const Impl::PointRec& y) {
        return x.key < y.key;
    });

    // Merge this step's touching groups with the pairs that were touching: a pair stays
    // touching until it has been apart for more than the grace, so a bump that rebounds and
    // settles against the obstacle again is still one contact.
    auto& next = impl_->nextActive;
    next.clear();
    auto& events = impl_->events;
    events.clear();
    const auto& prev = impl_->active;
    std::size_t k = 0;
    auto carry = [&](const Impl::Active& a) {
        if (a.apart + 1 <= kSeparationGraceSteps) next.push_back({a.key, a.apart + 1});
    };
    for (std::size_t i = 0; i < pts.size();) {
        std::size_t j = i;
        bool touching = false;
        Vec3 point(0), normal(0);
        float impulse = 0;
        int count = 0;
        for (; j < pts.size() && pts[j].key == pts[i].key; ++j) {
            if (!pts[j].touching) continue;
            touching = true;
            point += pts[j].point;
            normal += pts[j].normalOnA;
            impulse += pts[j].impulse;
            ++count;
        }
        const Impl::PairKey key = pts[i].key;
        while (k < prev.size() && prev[k].key < key) carry(prev[k++]);
        const Impl::Active* was = k < prev.size() && prev[k].key == key ? &prev[k++] : nullptr;
        if (touching) {
            next.push_back({key, 0});
            if (was == nullptr) {
                float len = glm::length(normal);
                events.push_back({Handle<Collider>(pts[i].ca), Handle<Collider>(pts[i].cb),
                                  point / static_cast<float>(count),
                                  len > 0 ? normal / len : Vec3(0, 1, 0), impulse});
            }
        } else if (was != nullptr) {
            carry(*was);
        }
        i = j;
    }
    while (k < prev.size()) carry(prev[k++]);
    impl_->active.swap(next);  // merged in key order, so still sorted

    // Dispatch after the scan: handlers may change bodies, which would disturb the manifolds.
    auto deliver = [](GameObject& target, auto&& call) {
        if (target.destroyed()) return;
        std::vector<std::shared_ptr<Component>> comps = target.components();
        for (auto& comp : comps)
            if (comp->enabled() && !target.destroyed()) call(*comp);
    };
    auto targets = [](Collider& c, GameObject*& first, GameObject*& second) {
        first = &c.gameObject();
        Rigidbody* rb = c.attachedRigidbody();
        second = rb != nullptr && &rb->gameObject() != first ? &rb->gameObject() : nullptr;
    };
    std::vector<Impl::Event> batch = std::move(events);
    for (const Impl::Event& e : batch) {
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? e.a.get() : e.b.get();
            Collider* other = side == 0 ? e.b.get() : e.a.get();
            // An object destroyed by an earlier handler lives to the end of the frame: its
            // partner still hears of the touch, but it hears nothing more itself (deliver).
            if (self == nullptr || other == nullptr) break;
            GameObject* t1 = nullptr;
            GameObject* t2 = nullptr;
            targets(*self, t1, t2);
            if (self->isTrigger() || other->isTrigger()) {
                for (GameObject* t : {t1, t2})
                    if (t != nullptr) deliver(*t, [&](Component& c) { c.onTriggerEnter(*other); });
                continue;
            }
            Collision col;
            col.collider = other;
            col.gameObject = &other->gameObject();
            col.rigidbody = other->attachedRigidbody();
            col.rigidbodyObject = col.rigidbody != nullptr ? &col.rigidbody->gameObject() : nullptr;
            col.thisCollider = self;
            col.point = e.point;
            col.normal = side == 0 ? e.normalOnA : -e.normalOnA;
            col.impulse = e.impulse;
            Rigidbody* mine = self->attachedRigidbody();
            Vec3 vo = col.rigidbody != nullptr ? col.rigidbody->pointVelocity(e.point) : Vec3(0);
            Vec3 vs = mine != nullptr ? mine->pointVelocity(e.point) : Vec3(0);
            col.relativeVelocity = vo - vs;
            for (GameObject* t : {t1, t2})
                if (t != nullptr) deliver(*t, [&](Component& c) { c.onCollisionEnter(col); });
        }
    }
}

// ---------------------------------------------------------------- casts

namespace {

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, const RayQuery& q)
        : ClosestRayResultCallback(from, to), query(q) {}

    bool accept(const Collider* c) const {
        if (c == nullptr) return false;
        if (c->isTrigger() && !query.hitTriggers) return false;
        if ((query.layerMask & (1u << (static_cast<unsigned>(c->layer()) & 31u))) == 0)
            return false;
        if (query.ignore != nullptr && isWithin(&c->gameObject(), query.ignore)) return false;
        return true;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() == kColliderObject) return accept(colliderOf(o, -1));
        if (o->getUserIndex() != kBodyObject) return false;
        // A body's parts all stand at or below its object, so a body inside what the query
        // ignores is passed over before its shapes are tested (a vehicle's own wheel rays).
        auto* rb = static_cast<const Rigidbody*>(o->getUserPointer());
        return query.ignore == nullptr || !isWithin(&rb->gameObject(), query.ignore);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        int child = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = colliderOf(r.m_collisionObject, child);
        if (!accept(c)) return m_closestHitFraction;
        // A ray that starts inside a shape reports it at once, facing along the ray: skip it.
        btVector3 nrm = normalInWorld ? r.m_hitNormalLocal
                                      : r.m_collisionObject->getWorldTransform().getBasis() *
                                            r.m_hitNormalLocal;
        if (r.m_hitFraction <= btScalar(1e-6) && nrm.dot(m_rayToWorld - m_rayFromWorld) >= 0)
            return m_closestHitFraction;
        hitCollider = c;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }

    RayQuery query;
    Collider* hitCollider = nullptr;
};

}  // namespace

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           RaycastHit* hit, const RayQuery& query) {
    float len = glm::length(direction);
    if (!(len > 0) || !(maxDistance > 0) || !std::isfinite(len)) return false;
    syncTransforms();
    if (!std::isfinite(maxDistance)) maxDistance = 1e6f;
    Vec3 dir = direction / len;
    btVector3 from = toBt(origin), to = toBt(origin + dir * maxDistance);
    RayCallback cb(from, to, query);
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit() || cb.hitCollider == nullptr) return false;
    if (hit != nullptr) {
        hit->collider = cb.hitCollider;
        hit->gameObject = &cb.hitCollider->gameObject();
        hit->rigidbody = cb.hitCollider->attachedRigidbody();
        hit->point = toGlm(cb.m_hitPointWorld);
        hit->normal = glm::normalize(toGlm(cb.m_hitNormalWorld));
        hit->distance = cb.m_closestHitFraction * maxDistance;
    }
    return true;
}

bool PhysicsWorld::linecast(const Vec3& from, const Vec3& to, RaycastHit* hit,
                            const RayQuery& query) {
    Vec3 d = to - from;
    float len = glm::length(d);
    if (!(len > 0)) return false;
    return raycast(from, d, len, hit, query);
}

}  // namespace ts

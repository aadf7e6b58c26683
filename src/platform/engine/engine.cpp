/*
 * Runs the game's frame loop and owns its objects, scenes, delayed calls and routines. A frame
 * goes through fixed steps, starts, updates, delayed calls, routines, late updates and rendering,
 * and then carries out the destruction and scene loads requested along the way. Creation is
 * deferred in a similar manner: objects made inside a build scope wake together when the outermost
 * scope closes. Game code may change the lists while they are being walked, so the walks use
 * indices, ids or swapped-out batches, and removal is largely done by marking first and erasing
 * later.
 */
#include "platform/engine/engine.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <unordered_set>

#include "platform/engine/log.h"

namespace ts {
namespace {
// One pointer per thread: an engine is current only on the thread that constructed it, and
// current() must not be called where there is none.
thread_local Engine* g_current = nullptr;
}

namespace detail {
double scaledNow() {
    return Engine::current().time();
}
std::uint64_t frameNow() {
    return Engine::current().frameCount();
}
}  // namespace detail

void Routine::promise_type::unhandled_exception() {
    try {
        // Rethrows the exception being handled so that its type can be told apart. As it is caught
        // here, it does not reach the code that resumed the routine.
        throw;
    } catch (const std::exception& e) {
        log::error("a waiting routine ended with an exception: {}", e.what());
    } catch (...) {
        log::error("a waiting routine ended with an unknown exception");
    }
}

// Engines nest like a stack: each remembers the one before it and puts it back, so they must be
// destroyed in reverse order of construction.
Engine::Engine() : previous_(g_current) {
    g_current = this;
}

Engine::~Engine() {
    // Must come before the pointer is restored, because onDisable and onDestroy handlers may still
    // ask for the current engine.
    clear();
    g_current = previous_;
}

void Engine::clear() {
    // Everything goes, survivors included, with the usual onDisable/onDestroy moments, so
    // components can release what they hold in other services while those still exist.
    for (auto& o : objects_) o->survivesLoad_ = false;
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (o->parent_ == nullptr) roots.push_back(o.get());
    for (GameObject* r : roots) {
        r->pendingDestroy_ = true;
        destroyQueue_.push_back(r);
    }
    processDestroys();
    // Destroying the objects only marked their routines as stopped; the coroutine frames are freed
    // here.
    for (auto& r : routines_)
        if (r.h) r.h.destroy();
    routines_.clear();
    invokes_.clear();
    pendingLoad_ = nullptr;
}

std::size_t detail::nextTypeSlot() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

Engine& Engine::current() {
    return *g_current;
}
Engine* Engine::currentOrNull() {
    return g_current;
}

// ---------------------------------------------------------------- frame

void Engine::frame(double realSeconds) {
    // Raised before anything else, so a routine that began waiting for the next frame in frame 10
    // is ready in frame 11.
    ++frame_;
    for (EngineSystem* s : systems_) s->beginFrame();

    if (realSeconds < 0) realSeconds = 0;
    realTime_ += realSeconds;
    // Only the step is capped after a long stall; realTime_ has already taken the full duration.
    unscaledDelta_ = static_cast<float>(std::min(realSeconds, static_cast<double>(kMaxFrame)));
    // A held frame still draws, but scaled time stands still and no updates, delayed calls,
    // routines, destruction or scene loads take place.
    if (held_) {
        deltaTime_ = 0;
        for (EngineSystem* s : systems_) s->render();
        for (EngineSystem* s : systems_) s->endFrame();
        return;
    }
    deltaTime_ = unscaledDelta_ * timeScale_ * playSpeed_;
    scaledTime_ += deltaTime_;

    // Time not used up by whole steps carries over: at 50 Hz, 0.05 s runs two steps and leaves
    // 0.01 s for the next frame.
    accumulator_ += deltaTime_;
    // A tiny tolerance keeps 50 Hz steps from slipping a frame through float rounding.
    while (accumulator_ >= kFixedStep - 1e-7) {
        accumulator_ -= kFixedStep;
        inFixed_ = true;
        runMoment(kFixedUpdateMoment);
        for (EngineSystem* s : systems_) s->fixedStep(kFixedStep);
        inFixed_ = false;
    }
    // The tolerance can let a step run slightly early and leave a tiny negative remainder.
    if (accumulator_ < 0) accumulator_ = 0;
    for (EngineSystem* s : systems_) s->afterFixedSteps();

    // Placed before the update so that a component made live earlier can start and have its first
    // update in the same frame.
    runStarts();

    runMoment(kUpdateMoment);

    runInvokes();
    runRoutines(false);

    runMoment(kLateUpdateMoment);

    for (EngineSystem* s : systems_) s->render();

    // Routines waiting for the end of the frame resume after drawing. Destruction and scene
    // loading follow, when no walk over the objects is under way in this frame.
    runRoutines(true);
    processDestroys();
    doSceneLoad();
    for (EngineSystem* s : systems_) s->endFrame();
}

void Engine::runMoment(Moment m) {
    // Only objects with a component that has this moment; objects created during the walk
    // join at the next one, as their components have not started yet.
    mergeTicking();
    const std::size_t n = ticking_.size();
    // Most of the list is inactive (the courses not played, closed panels) and the renderer's
    // threads have run through the caches since the last walk: the flags a few objects on are
    // asked for ahead.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(&ticking_[i + kAhead]->activeInHierarchy_);
        GameObject* o = ticking_[i];
        if (o->pendingDestroy_ || !o->activeInHierarchy_ || (o->moments_ & m) == 0) continue;
        // The size is read again on each turn because a component's call may add others to the
        // same object.
        for (std::size_t j = 0; j < o->components_.size(); ++j) {
            Component* c = o->components_[j].get();
            if ((c->moments_ & m) == 0) continue;
            // Tested again for each component, since the one before it may have disabled it or
            // deactivated or destroyed the object.
            if (!(c->enabled_ && c->started_ && o->activeInHierarchy_ && !o->pendingDestroy_))
                continue;
            switch (m) {
                case kFixedUpdateMoment:
                    c->fixedUpdate();
                    break;
                case kUpdateMoment:
                    c->update();
                    break;
                case kLateUpdateMoment:
                    c->lateUpdate();
                    break;
            }
        }
    }
}

void Engine::mergeTicking() {
    if (tickingNew_.empty()) return;
    // Ids rise with creation, so objects are walked in the order they were created. Only the
    // newcomers need sorting; the old list is already in order and the two are merged.
    auto byCreation = [](const GameObject* a, const GameObject* b) { return a->id_ < b->id_; };
    std::sort(tickingNew_.begin(), tickingNew_.end(), byCreation);
    const auto mid = static_cast<std::ptrdiff_t>(ticking_.size());
    ticking_.insert(ticking_.end(), tickingNew_.begin(), tickingNew_.end());
    tickingNew_.clear();
    std::inplace_merge(ticking_.begin(), ticking_.begin() + mid, ticking_.end(), byCreation);
}

void Engine::addMoments(GameObject& obj, std::uint8_t moments) {
    // An object with moments is already listed, so it is added only when its first moment arrives.
    // This keeps it from being walked twice.
    if (obj.moments_ == 0) tickingNew_.push_back(&obj);
    obj.moments_ = static_cast<std::uint8_t>(obj.moments_ | moments);
}

// Bit r of the mask selects queue r, so a mask of 1 reaches only the first queue.
void Engine::queuePlacementChange(GameObject& obj, std::uint8_t readers) {
    for (int r = 0; r < kPlacementReaders; ++r)
        if ((readers & (1u << r)) != 0)
            placementChanges_[static_cast<std::size_t>(r)].push_back(&obj);
}

void Engine::takePlacementChanges(PlacementReader reader, std::vector<GameObject*>& out) {
    out.clear();
    auto& queue = placementChanges_[static_cast<std::size_t>(reader)];
    for (GameObject* o : queue) {
        // Listed twice (watched again while still changed) or no longer watched: skip.
        if (!o->watchedBy(reader) || !o->transform_.changedFor(reader)) continue;
        // Clearing the flag makes a second entry for the same object fail the test above, so out
        // holds each object once.
        o->transform_.clearChanged(reader);
        out.push_back(o);
    }
    queue.clear();
}

// These lists hold plain pointers, so this has to run before the objects are freed.
void Engine::forgetObjects(const std::unordered_set<const GameObject*>& gone) {
    auto isGone = [&](GameObject* o) { return gone.count(o) > 0; };
    std::erase_if(ticking_, isGone);
    std::erase_if(tickingNew_, isGone);
    for (auto& q : placementChanges_) std::erase_if(q, isGone);
}

void Engine::runStarts() {
    // Starts may activate objects or add components; those join this same pass.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i];
        if (c == nullptr || c->started_) continue;
        GameObject& o = *c->object_;
        if (o.pendingDestroy_) continue;
        if (!(o.activeInHierarchy_ && c->enabled_)) continue;  // stays queued
        // Set before the call, so the component already counts as started while its own start()
        // runs.
        c->started_ = true;
        c->startQueued_ = false;
        startQueue_[i] = nullptr;
        c->start();
    }
    std::erase_if(startQueue_, [](Component* c) { return c == nullptr || c->started_; });
}

// ---------------------------------------------------------------- objects

GameObject& Engine::create(std::string name, GameObject* parent) {
    auto obj = std::make_shared<GameObject>(*this, std::move(name));
    obj->id_ = nextObjectId_++;
    // Stays valid after the move below, which hands over the pointer and leaves the object where
    // it is.
    GameObject& ref = *obj;
    objects_.push_back(std::move(obj));
    if (buildDepth_ > 0) {
        ref.wakePending_ = true;
        toWake_.push_back(&ref);
    }
    if (parent != nullptr) ref.setParent(parent, false);
    return ref;
}

Engine::BuildScope::BuildScope(Engine& e) : e_(e) {
    ++e_.buildDepth_;
}

Engine::BuildScope::~BuildScope() {
    // Only the outermost scope wakes objects, so a prefab instantiated while a scene is being
    // built waits for the whole scene.
    if (--e_.buildDepth_ > 0) return;
    std::vector<GameObject*> batch;
    // Swapped out because awake() may open a new scope, which then fills and empties its own list.
    batch.swap(e_.toWake_);
    // All flags are cleared before the first wake. Otherwise an awake() that activates a later
    // object of the batch would have that change ignored by sendActiveChange.
    for (GameObject* o : batch) o->wakePending_ = false;
    for (GameObject* o : batch) e_.wake(*o);
}

void Engine::wake(GameObject& obj) {
    // An object that is inactive now gets its awake later, from sendActiveChange, when it first
    // becomes active.
    if (obj.pendingDestroy_ || !obj.activeInHierarchy_) return;
    for (std::size_t j = 0; j < obj.components_.size(); ++j) {
        Component& c = *obj.components_[j];
        if (!c.awoken_) {
            c.awoken_ = true;
            c.awake();
        }
        // awake() may have destroyed the object, in which case its remaining components are not
        // woken.
        if (obj.pendingDestroy_) return;
        if (c.enabled_ && obj.activeInHierarchy_) componentBecameLive(c);
    }
}

void Engine::componentBecameLive(Component& c) {
    // enableSent_ pairs the two calls: onEnable is not repeated without an onDisable between, and
    // onDisable is not sent without an earlier onEnable.
    if (c.enableSent_) return;
    c.enableSent_ = true;
    // A component disabled before its start stays in the queue, so enabling it again must not add
    // a second entry.
    if (!c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.push_back(&c);
    }
    c.onEnable();
}

void Engine::componentStoppedLive(Component& c) {
    if (!c.enableSent_) return;
    c.enableSent_ = false;
    c.onDisable();
}

void Engine::sendActiveChange(GameObject& obj, bool nowActive) {
    // The object is still being built; the closing scope will wake it in whatever state it then
    // has.
    if (obj.wakePending_) return;
    for (std::size_t j = 0; j < obj.components_.size(); ++j) {
        Component& c = *obj.components_[j];
        if (nowActive) {
            // An earlier component's awake or onEnable may have switched the object off again.
            if (!obj.activeInHierarchy_) return;
            if (!c.awoken_) {
                c.awoken_ = true;
                c.awake();
            }
            if (c.enabled_ && obj.activeInHierarchy_) componentBecameLive(c);
        } else {
            componentStoppedLive(c);
            // Routines stop with their object's deactivation, as a phone engine does it.
            stopRoutines(c);
        }
    }
}

void Engine::destroy(GameObject& obj) {
    if (obj.pendingDestroy_) return;
    std::vector<GameObject*> stack{&obj};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        // The whole subtree is marked at once, so searches and moments skip it for the rest of the
        // frame. Only the top object is queued, as destroyNow walks down from it.
        o->pendingDestroy_ = true;
        for (GameObject* c : o->children_) stack.push_back(c);
    }
    destroyQueue_.push_back(&obj);
}

void Engine::destroy(Component& c) {
    // Removing a single component is rare; it goes at the end of the frame like objects.
    GameObject& o = *c.object_;
    componentStoppedLive(c);
    cancelInvokes(c);
    stopRoutines(c);
    std::erase(startQueue_, &c);
    // onDestroy answers awake: a component whose object was never active gets neither.
    if (c.awoken_) c.onDestroy();
    auto& comps = o.components_;
    std::erase_if(comps, [&](const std::shared_ptr<Component>& p) { return p.get() == &c; });
}

void Engine::processDestroys() {
    // Handlers may destroy further objects, which land in the emptied queue and are handled by
    // another round.
    while (!destroyQueue_.empty()) {
        std::vector<GameObject*> batch;
        batch.swap(destroyQueue_);
        // A queued pointer may refer to an object removed in an earlier round, so it is looked up
        // by address before it is used. The gone set likewise skips a child already removed with
        // its parent in this batch.
        std::unordered_set<const GameObject*> live;
        live.reserve(objects_.size());
        for (const auto& p : objects_) live.insert(p.get());
        std::unordered_set<const GameObject*> gone;
        for (GameObject* o : batch)
            if (live.count(o) > 0 && gone.count(o) == 0) destroyNow(*o, gone);
        // Keep the objects alive until they are out of every list, then let them go together.
        std::vector<std::shared_ptr<GameObject>> hold;
        hold.reserve(gone.size());
        std::erase_if(objects_, [&](std::shared_ptr<GameObject>& p) {
            if (gone.count(p.get()) == 0) return false;
            hold.push_back(std::move(p));
            return true;
        });
        std::erase_if(toWake_, [&](GameObject* o) { return gone.count(o) > 0; });
        forgetObjects(gone);
    }
}

void Engine::destroyNow(GameObject& obj, std::unordered_set<const GameObject*>& gone) {
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{&obj};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        tree.push_back(o);
        // Pushed in reverse so that the first child is popped first, which puts parents before
        // children and siblings in their own order.
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
    // Every component in the tree gets its onDisable before the first onDestroy, so no onDestroy
    // runs while a relative is still live.
    for (GameObject* o : tree) {
        o->pendingDestroy_ = true;
        for (std::size_t j = 0; j < o->components_.size(); ++j)
            componentStoppedLive(*o->components_[j]);
    }
    for (GameObject* o : tree) {
        for (std::size_t j = 0; j < o->components_.size(); ++j) {
            Component& c = *o->components_[j];
            cancelInvokes(c);
            stopRoutines(c);
            if (c.awoken_) c.onDestroy();
        }
    }
    std::unordered_set<const Component*> dead;
    for (GameObject* o : tree)
        for (auto& c : o->components_) dead.insert(c.get());
    std::erase_if(startQueue_, [&](Component* c) { return c != nullptr && dead.count(c) > 0; });

    // Only the top object is unlinked; the links inside the tree go away with it.
    if (obj.parent_ != nullptr) std::erase(obj.parent_->children_, &obj);
    obj.parent_ = nullptr;
    gone.insert(tree.begin(), tree.end());
}

GameObject* Engine::find(std::string_view name) const {
    // Walks in creation order, so among objects that share a name the oldest active one is
    // returned.
    for (const auto& o : objects_)
        if (!o->pendingDestroy_ && o->activeInHierarchy_ && o->name_ == name) return o.get();
    return nullptr;
}

GameObject* Engine::findIncludingInactive(std::string_view name) const {
    for (const auto& o : objects_)
        if (!o->pendingDestroy_ && o->name_ == name) return o.get();
    return nullptr;
}

GameObject* Engine::findWithTag(std::string_view tag) const {
    for (const auto& o : objects_)
        if (!o->pendingDestroy_ && o->activeInHierarchy_ && o->tag_ == tag) return o.get();
    return nullptr;
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (!o->pendingDestroy_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
    return out;
}

// ---------------------------------------------------------------- prefabs

void Engine::registerPrefab(std::string name, PrefabBuilder builder) {
    prefabs_[std::move(name)] = std::move(builder);
}

bool Engine::hasPrefab(std::string_view name) const {
    return prefabs_.find(name) != prefabs_.end();
}

GameObject* Engine::instantiate(std::string_view prefab, const Vec3& pos, const Quat& rot) {
    auto it = prefabs_.find(prefab);
    if (it == prefabs_.end()) {
        log::error("no prefab named {}", prefab);
        return nullptr;
    }
    GameObject* made = nullptr;
    {
        // The scope closes after the placement is set, so awake() sees the final position and
        // rotation.
        BuildScope scope(*this);
        made = &it->second(*this);
        made->transform().setPositionAndRotation(pos, rot);
    }
    return made;
}

// ---------------------------------------------------------------- scenes

void Engine::registerScene(std::string name, int buildIndex, std::function<void(Engine&)> build) {
    scenes_.push_back({std::move(name), buildIndex, std::move(build)});
}

const SceneDef* Engine::findScene(std::string_view name) const {
    for (const auto& s : scenes_)
        if (s.name == name) return &s;
    return nullptr;
}

const SceneDef* Engine::findScene(int index) const {
    for (const auto& s : scenes_)
        if (s.buildIndex == index) return &s;
    return nullptr;
}

bool Engine::loadScene(std::string_view name) {
    const SceneDef* d = findScene(name);
    if (d == nullptr) {
        log::error("no scene named {}", name);
        return false;
    }
    // Only noted here and carried out at the end of the frame. A later request in the same frame
    // replaces this one.
    pendingLoad_ = d;
    return true;
}

bool Engine::loadScene(int buildIndex) {
    const SceneDef* d = findScene(buildIndex);
    if (d == nullptr) {
        log::error("no scene at build position {}", buildIndex);
        return false;
    }
    pendingLoad_ = d;
    return true;
}

std::optional<std::string> Engine::pendingScene() const {
    if (pendingLoad_ == nullptr) return std::nullopt;
    return pendingLoad_->name;
}

bool Engine::loadSceneNow(std::string_view name) {
    if (!loadScene(name)) return false;
    doSceneLoad();
    return true;
}

void Engine::doSceneLoad() {
    if (pendingLoad_ == nullptr) return;
    const SceneDef* def = pendingLoad_;
    // Cleared before the work starts, so a load requested by a handler or by the new scene is kept
    // for the next call.
    pendingLoad_ = nullptr;
    // Systems are told while the old objects still exist.
    for (EngineSystem* s : systems_) s->sceneUnloading();
    std::vector<GameObject*> roots;
    // Only roots are judged: a child goes or stays with its root, whatever its own flag says.
    for (auto& o : objects_)
        if (o->parent_ == nullptr && !o->survivesLoad_) roots.push_back(o.get());
    for (GameObject* r : roots) destroy(*r);
    // The old scene's onDestroy calls finish before the new scene creates its first object.
    processDestroys();
    buildScene(*def);
}

void Engine::buildScene(const SceneDef& def) {
    activeScene_ = def.name;
    activeIndex_ = def.buildIndex;
    ++loads_;
    log::info("scene loaded: {}", def.name);
    // Holds back every awake until the build function has returned, so components can find objects
    // that were built after their own.
    BuildScope scope(*this);
    def.build(*this);
}

// ---------------------------------------------------------------- systems

void Engine::addSystem(EngineSystem* s, SystemOrder order) {
    if (std::find(systems_.begin(), systems_.end(), s) != systems_.end()) return;
    // After every system of the same or a lower order.
    const auto at =
        std::upper_bound(systemOrders_.begin(), systemOrders_.end(), order) - systemOrders_.begin();
    // The two lists run in parallel and must change at the same index. With orders 0, 1, 1, 2, a
    // new 1 goes to index 3.
    systems_.insert(systems_.begin() + at, s);
    systemOrders_.insert(systemOrders_.begin() + at, order);
}

void Engine::removeSystem(EngineSystem* s) {
    const auto it = std::find(systems_.begin(), systems_.end(), s);
    if (it == systems_.end()) return;
    // Erased first because the index is worked out from it, which the next line invalidates.
    systemOrders_.erase(systemOrders_.begin() + (it - systems_.begin()));
    systems_.erase(it);
}

// ---------------------------------------------------------------- random

int Engine::randomRange(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened to 64 bits first, as the distance between two ints may not fit in an int. For the
    // range 3 to 7 the span is 4, and a draw of 10 gives 3 + 2 = 5.
    std::uint64_t span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // Plain modulo over 64 random bits: the bias is far below anything a game can notice and
    // the result is the same on every standard library.
    return minInclusive + static_cast<int>(rng_() % span);
}

float Engine::randomValue() {
    // Keeps the top 24 of 64 bits, which a float holds exactly, so the result runs from 0 up to
    // but not including 1 and cannot round up to it.
    return static_cast<float>((rng_() >> 40) * (1.0 / (1ull << 24)));
}

float Engine::randomRange(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * randomValue();
}

// ---------------------------------------------------------------- delayed calls

static const Operation* findOp(const Component& c, std::string_view op) {
    for (const Operation& o : c.operations())
        if (o.name == op) return &o;
    return nullptr;
}

void Engine::scheduleInvoke(Component& c, std::string_view op, double delay, double period) {
    if (findOp(c, op) == nullptr) {
        log::warning("{} on {} has no operation named {}", c.typeName(), c.name(), op);
        return;
    }
    // Due times are in scaled time, so delays stretch with slow motion and stand still while the
    // engine is held. A negative period means a single call.
    invokes_.push_back(
        {c.weak_from_this(), &c, std::string(op), scaledTime_ + delay, period, nextSeq_++});
}

void Engine::cancelInvokes(const Component& c, std::string_view op) {
    std::erase_if(invokes_,
                  [&](const Invoke& i) { return i.owner == &c && (op.empty() || i.op == op); });
}

bool Engine::isInvoking(const Component& c, std::string_view op) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](const Invoke& i) {
        return i.owner == &c && (op.empty() || i.op == op);
    });
}

void Engine::runInvokes() {
    // Take the due calls in (due time, order of scheduling); calls may schedule or cancel.
    std::vector<std::pair<double, std::uint64_t>> due;
    // The due calls are fixed before any runs, so one scheduled during this pass waits for the
    // next frame, even with no delay.
    for (const Invoke& i : invokes_)
        if (i.due <= scaledTime_ + 1e-9) due.emplace_back(i.due, i.seq);
    std::sort(due.begin(), due.end());
    for (const auto& [when, seq] : due) {
        // Looked up again by number because earlier calls may have shifted the list. A call
        // cancelled meanwhile is simply not found.
        auto it = std::find_if(invokes_.begin(), invokes_.end(),
                               [s = seq](const Invoke& i) { return i.seq == s; });
        if (it == invokes_.end()) continue;
        std::shared_ptr<Component> target = it->target.lock();
        if (!target || target->object_->pendingDestroy_) {
            invokes_.erase(it);
            continue;
        }
        // Copied, and the entry updated or erased, before the call, which may cancel this very
        // entry or grow the list.
        std::string op = it->op;
        if (it->period >= 0) {
            // Counts from the due time and not from now, so lateness does not add up: due at 1.0
            // with period 0.5 and run at 1.02, the next is due at 1.5. The minimum makes a period
            // of 0 move on too.
            it->due += std::max(it->period, 1e-6);
        } else {
            invokes_.erase(it);
        }
        if (const Operation* o = findOp(*target, op)) o->call(*target);
    }
}

// ---------------------------------------------------------------- routines

RoutineId Engine::startRoutine(Component& owner, Routine r) {
    Routine::Handle h = r.release();
    if (!h) return {};
    RoutineId id{nextRoutine_++};
    // Listed before its first run, so that a stop requested during that run finds it. The routine
    // then runs at once, up to its first wait.
    routines_.push_back({owner.weak_from_this(), &owner, h, id, false});
    h.resume();
    if (h.done()) {
        // Searched by id, since the first run may have started other routines and moved the
        // entries.
        for (auto& e : routines_)
            if (e.id == id) e.stopped = true;
    }
    return id;
}

void Engine::stopRoutine(RoutineId id) {
    for (auto& e : routines_)
        if (e.id == id) e.stopped = true;
}

void Engine::stopRoutines(const Component& owner) {
    for (auto& e : routines_)
        if (e.ownerRaw == &owner) e.stopped = true;
}

void Engine::runRoutines(bool endOfFrame) {
    // Resumed routines may start others, which grows the list; the index stays good where an
    // iterator would not.
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        if (routines_[i].stopped) continue;
        if (routines_[i].owner.expired()) {
            routines_[i].stopped = true;
            continue;
        }
        Routine::Handle h = routines_[i].h;
        // The promise lives in the coroutine's own frame, so this reference survives a
        // reallocation of the list.
        auto& p = h.promise();
        bool ready = false;
        switch (p.wait) {
            case WaitKind::Seconds:
                ready = !endOfFrame && scaledTime_ >= p.resumeAt - 1e-9;
                break;
            case WaitKind::Until:
                ready = !endOfFrame && p.until && p.until();
                break;
            case WaitKind::NextFrame:
                ready = !endOfFrame && frame_ > p.frame;
                break;
            case WaitKind::EndOfFrame:
                ready = endOfFrame;
                break;
            case WaitKind::None:
                ready = !endOfFrame;
                break;
        }
        // Checked again because the until condition is game code and may have stopped this
        // routine.
        if (!ready || routines_[i].stopped) continue;
        RoutineId id = routines_[i].id;
        // Reset before resuming so that the next wait starts clean; clearing it afterwards would
        // wipe out what the routine has just asked for.
        p.wait = WaitKind::None;
        p.until = nullptr;
        h.resume();
        if (h.done()) stopRoutine(id);
    }
    // Frames are freed only after the walk, when none of these routines is running in it.
    for (auto& e : routines_)
        if (e.stopped && e.h) {
            e.h.destroy();
            e.h = {};
        }
    std::erase_if(routines_, [](const RoutineEntry& e) { return e.stopped; });
}

}  // namespace ts

#pragma once
// The engine: scene objects, moments, scenes, delayed calls, waiting routines and time.
//
// One frame, in this order (Engine::frame):
//   1. input          systems' beginFrame (input polling)
//   2. time           deltaTime = min(real frame time, kMaxFrame) × timeScale × playSpeed
//   3. fixed steps    while the scaled-time accumulator holds a 0.02 s step: every live
//                     component's fixedUpdate (vehicle forces), then systems' fixedStep
//                     (the physics step, then its contact and trigger events); after the
//                     last step, systems' afterFixedSteps (physics smooths moving bodies)
//   4. start          components that are live and have not started yet
//   5. update
//   6. delayed calls that are due, then waiting routines (seconds, until, nextFrame)
//   7. lateUpdate
//   8. render         systems' render (scene, then UI)
//   9. end of frame   routines waiting for the frame's end; queued destructions; a requested
//                     scene load; systems' endFrame (the preference store commits here)
//
// A held engine (a full-screen ad is over the game) runs only 1, the real clock, 8 and the
// systems' endFrame: game time stands still and no component, delayed call or routine runs.
//
// A component is live when its object is active in the hierarchy and it is enabled. It wakes
// the first time its object is active (awake), hears onEnable each time it becomes live and
// onDisable each time it stops being live, and starts once before its first update. Objects
// created while a scene or prefab is being built wake together when the build ends, parents
// before children, in creation order. Objects created during a frame join the iteration at
// the next phase; destruction is queued to the end of the frame, and a destroyed object takes
// no further part in the frame. Nothing here is thread-safe: the engine lives on the main
// thread.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/live_list.h"
#include "platform/engine/object.h"

namespace ts {

// A platform service that hooks into the frame (physics, input, renderer, preference store).
class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    virtual void beginFrame() {}
    virtual void fixedStep(float /*dt*/) {}
    // Once a frame, after its fixed steps (there may be none), before start and update.
    virtual void afterFixedSteps() {}
    virtual void render() {}
    virtual void endFrame() {}
    // Called before the objects of an unloaded scene go.
    virtual void sceneUnloading() {}
};

// Where a system runs among the others in each phase of the frame: the lower first; systems of
// one order run in the order they were added. The game's own are named here.
enum class SystemOrder : int {
    Store = 0,   // the preference store: commits first at the frame's end
    Input = 10,  // polls input first in the frame
    Audio = 20,
    Render = 30,  // the scene renderer, before the UI's event system
    Ui = 40,
    Physics = 50,  // the physics step and its contact events
    Ads = 60,      // the ad networks' queue, the house network, its view
    Default = 100,
};

// A registered builder that makes a copy of an object tree.
using PrefabBuilder = std::function<GameObject&(Engine&)>;

struct SceneDef {
    std::string name;
    int buildIndex = -1;
    std::function<void(Engine&)> build;
};

namespace detail {
// A small number for each type asked about, the same for the whole run: services and live
// lists are found by it in a vector (a type's name is never hashed or compared).
std::size_t nextTypeSlot();
template <class T>
std::size_t typeSlotOf() {
    static const std::size_t slot = nextTypeSlot();
    return slot;
}
template <class T>
std::size_t typeSlot() {
    return typeSlotOf<std::remove_cv_t<T>>();  // as typeid, blind to const
}
}  // namespace detail

class Engine {
  public:
    static constexpr float kFixedStep = 0.02f;
    static constexpr float kMaxFrame = 0.1f;

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this thread's game; set by the constructor, cleared by the destructor.
    static Engine& current();
    static Engine* currentOrNull();

    // Destroys every object now, survivors included (shutdown and tests).
    void clear();

    // --- frame ---
    void frame(double realSeconds);
    std::uint64_t frameCount() const { return frame_; }
    void requestQuit() { quit_ = true; }
    bool quitRequested() const { return quit_; }
    void setHeld(bool held) { held_ = held; }
    bool held() const { return held_; }

    // --- time ---
    float deltaTime() const { return inFixed_ ? kFixedStep : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDelta_; }
    double time() const { return scaledTime_; }    // scaled seconds since start
    double realTime() const { return realTime_; }  // unscaled seconds since start
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    // The player's driving speed (0.5 to 1), on top of the time scale and apart from it:
    // timeScale() keeps reading what the game set. 1 outside driving.
    void setPlaySpeed(float s) { playSpeed_ = s > 0 && s <= 1 ? s : 1.0f; }
    float playSpeed() const { return playSpeed_; }
    float fixedDeltaTime() const { return kFixedStep; }
    // Fraction of a fixed step that has accumulated but not been simulated.
    float fixedAlpha() const { return static_cast<float>(accumulator_ / kFixedStep); }

    // --- objects ---
    GameObject& create(std::string name, GameObject* parent = nullptr);
    void destroy(GameObject& obj);
    void destroy(Component& c);
    GameObject* find(std::string_view name) const;  // first active object of that name
    GameObject* findIncludingInactive(std::string_view name) const;
    GameObject* findWithTag(std::string_view tag) const;  // first active object with the tag
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    template <class T>
    T* findObjectOfType() const {
        for (const auto& o : objects_)
            if (!o->pendingDestroy_ && o->activeInHierarchy_)
                if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& o : objects_)
            if (!o->pendingDestroy_ && (includeInactive || o->activeInHierarchy_))
                for (const auto& c : o->components_)
                    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    const std::vector<std::shared_ptr<GameObject>>& objects() const { return objects_; }
    std::size_t objectCount() const { return objects_.size(); }

    // Objects created while a BuildScope lives wake together when the outermost one ends.
    class BuildScope {
      public:
        explicit BuildScope(Engine& e);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

      private:
        Engine& e_;
    };

    // --- prefabs ---
    void registerPrefab(std::string name, PrefabBuilder builder);
    bool hasPrefab(std::string_view name) const;
    // nullptr (and an error line) for an unknown prefab.
    GameObject* instantiate(std::string_view prefab, const Vec3& pos, const Quat& rot);

    // --- scenes ---
    void registerScene(std::string name, int buildIndex, std::function<void(Engine&)> build);
    // Takes effect at the end of the frame. False (and an error line) when unknown.
    bool loadScene(std::string_view name);
    bool loadScene(int buildIndex);
    // Builds a scene at once; for start-up and tests.
    bool loadSceneNow(std::string_view name);
    const std::string& activeSceneName() const { return activeScene_; }
    int activeSceneIndex() const { return activeIndex_; }
    std::optional<std::string> pendingScene() const;
    int sceneLoadCount() const { return loads_; }

    // --- services and systems ---
    template <class T>
    void setService(T* svc) {
        const std::size_t slot = detail::typeSlot<T>();
        if (slot >= services_.size()) services_.resize(slot + 1, nullptr);
        services_[slot] = svc;
    }
    template <class T>
    T* service() const {
        const std::size_t slot = detail::typeSlot<T>();
        return slot < services_.size() ? static_cast<T*>(services_[slot]) : nullptr;
    }
    void addSystem(EngineSystem* s, SystemOrder order = SystemOrder::Default);
    void removeSystem(EngineSystem* s);

    // The live components of one kind that keep such a list (see live_list.h).
    template <class T>
    LiveList<T>& liveList() {
        const std::size_t slot = detail::typeSlot<T>();
        if (slot >= liveLists_.size()) liveLists_.resize(slot + 1);
        auto& l = liveLists_[slot];
        if (!l) l = std::make_unique<LiveList<T>>();
        return static_cast<LiveList<T>&>(*l);
    }
    template <class T>
    const std::vector<T*>& live() const {
        static const std::vector<T*> none;
        const std::size_t slot = detail::typeSlot<T>();
        return slot < liveLists_.size() && liveLists_[slot]
                   ? static_cast<const LiveList<T>&>(*liveLists_[slot]).items()
                   : none;
    }

    // --- random ---
    void seed(std::uint64_t s) { rng_.seed(s); }
    int randomRange(int minInclusive, int maxExclusive);
    float randomRange(float minInclusive, float maxInclusive);
    float randomValue();  // 0..1
    std::mt19937_64& rng() { return rng_; }

    // --- delayed calls and routines (used through Component) ---
    void scheduleInvoke(Component& c, std::string_view op, double delay, double period);
    void cancelInvokes(const Component& c, std::string_view op = {});
    bool isInvoking(const Component& c, std::string_view op) const;
    RoutineId startRoutine(Component& owner, Routine r);
    void stopRoutine(RoutineId id);
    void stopRoutines(const Component& owner);
    std::size_t pendingInvokeCount() const { return invokes_.size(); }

    // --- placement changes (see GameObject::watchPlacement) ---
    // Hands `reader` the objects it watches whose placement changed since it last took them,
    // each once, in the order they first changed, and clears their marks for it.
    void takePlacementChanges(PlacementReader reader, std::vector<GameObject*>& out);
    // Objects some component of which has a fixedUpdate, update or lateUpdate: what the frame
    // walks (in creation order) instead of every object.
    std::size_t tickingObjectCount() const { return ticking_.size() + tickingNew_.size(); }
    std::size_t routineCount() const { return routines_.size(); }

  private:
    friend class GameObject;
    friend class Component;

    struct Invoke {
        std::weak_ptr<Component> target;
        const Component* owner;
        std::string op;
        double due;
        double period;  // < 0 once
        std::uint64_t seq;
    };
    struct RoutineEntry {
        std::weak_ptr<Component> owner;
        const Component* ownerRaw;
        Routine::Handle h;
        RoutineId id;
        bool stopped = false;
    };

    void wake(GameObject& obj);
    void wakeTree(GameObject& obj);
    void componentBecameLive(Component& c);
    void componentStoppedLive(Component& c);
    void sendActiveChange(GameObject& obj, bool nowActive);
    void runStarts();
    void runMoment(Moment m);
    void mergeTicking();
    void addMoments(GameObject& obj, std::uint8_t moments);
    void queuePlacementChange(GameObject& obj, std::uint8_t readers);
    void forgetObjects(const std::unordered_set<const GameObject*>& gone);
    void runInvokes();
    void runRoutines(bool endOfFrame);
    void resume(RoutineEntry& r);
    void processDestroys();
    void destroyNow(GameObject& obj, std::unordered_set<const GameObject*>& gone);
    void doSceneLoad();
    void buildScene(const SceneDef& def);
    const SceneDef* findScene(std::string_view name) const;
    const SceneDef* findScene(int index) const;

    std::vector<std::shared_ptr<GameObject>> objects_;
    std::vector<GameObject*> toWake_;
    std::vector<GameObject*> ticking_;     // sorted by creation
    std::vector<GameObject*> tickingNew_;  // joins ticking_ before the next walk
    std::array<std::vector<GameObject*>, kPlacementReaders> placementChanges_;
    int buildDepth_ = 0;
    std::vector<Component*> startQueue_;
    std::vector<GameObject*> destroyQueue_;
    std::vector<Invoke> invokes_;
    std::vector<RoutineEntry> routines_;
    std::uint64_t nextSeq_ = 1;
    std::uint64_t nextRoutine_ = 1;
    std::uint64_t nextObjectId_ = 1;

    std::vector<SceneDef> scenes_;
    std::string activeScene_;
    int activeIndex_ = -1;
    const SceneDef* pendingLoad_ = nullptr;
    int loads_ = 0;

    std::map<std::string, PrefabBuilder, std::less<>> prefabs_;
    std::vector<void*> services_;                           // by detail::typeSlot
    std::vector<EngineSystem*> systems_;                    // in their order
    std::vector<SystemOrder> systemOrders_;                 // beside systems_
    std::vector<std::unique_ptr<LiveListBase>> liveLists_;  // by detail::typeSlot

    std::uint64_t frame_ = 0;
    float timeScale_ = 1;
    float playSpeed_ = 1;
    float deltaTime_ = 0;
    float unscaledDelta_ = 0;
    double scaledTime_ = 0;
    double realTime_ = 0;
    double accumulator_ = 0;
    bool inFixed_ = false;
    bool quit_ = false;
    bool held_ = false;
    std::mt19937_64 rng_{12345};
    Engine* previous_ = nullptr;
};

// The time of the current engine, for game code that reads it the way the rules say it.
namespace Time {
inline float deltaTime() {
    return Engine::current().deltaTime();
}
inline float unscaledDeltaTime() {
    return Engine::current().unscaledDeltaTime();
}
inline double time() {
    return Engine::current().time();
}
inline float timeScale() {
    return Engine::current().timeScale();
}
inline void setTimeScale(float s) {
    Engine::current().setTimeScale(s);
}
inline float fixedDeltaTime() {
    return Engine::kFixedStep;
}
}  // namespace Time

}  // namespace ts

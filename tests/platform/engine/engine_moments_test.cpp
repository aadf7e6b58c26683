// The engine's moments and frame order, as scenarios over a headless world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_world.h"

namespace ts {
namespace {

// Records every moment it hears as "name.moment".
struct Recorder : Component {
    // Borrowed, not owned. The tests declare the vector before the world, so it outlives the
    // components that write to it.
    std::vector<std::string>* out = nullptr;
    std::string id;
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onAwake;
    Recorder(std::vector<std::string>* o, std::string n) : out(o), id(std::move(n)) {}
    void note(const char* m) { out->push_back(id + "." + m); }
    void awake() override {
        note("awake");
        if (onAwake) onAwake(*this);
    }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    void fixedUpdate() override { note("fixed"); }
    void update() override {
        // Noted before the hook runs, so whatever the hook causes comes later in the log.
        note("update");
        if (onUpdate) onUpdate(*this);
    }
    void lateUpdate() override { note("late"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
};

// Writes the system's side of a frame into the same vector as the Recorders, so one list shows how
// system steps and component moments interleave.
struct Frame : EngineSystem {
    std::vector<std::string>* out;
    explicit Frame(std::vector<std::string>* o) : out(o) {}
    void beginFrame() override { out->push_back("input"); }
    void fixedStep(float) override { out->push_back("physics"); }
    void afterFixedSteps() override { out->push_back("after"); }
    void render() override { out->push_back("render"); }
    void endFrame() override { out->push_back("end"); }
};

TEST(EngineMoments, SceneObjectsWakeParentFirstThenStartBeforeTheirFirstFrame) {
    std::vector<std::string> log;
    test::TestWorld w(0.02);  // one fixed step per frame
    Frame f(&log);
    w.engine.addSystem(&f);
    w.engine.registerScene("s", 0, [&](Engine& e) {
        GameObject& p = e.create("parent");
        p.addComponent<Recorder>(&log, "p");
        GameObject& c = e.create("child", &p);
        c.addComponent<Recorder>(&log, "c");
        GameObject& off = e.create("off", &p);
        // Switched off before its Recorder is added, so "off" never wakes and appears in none of
        // the lists below.
        off.setActive(false);
        off.addComponent<Recorder>(&log, "off");
        // Nothing wakes while the scene is being built.
        EXPECT_TRUE(log.empty());
    });
    w.engine.loadSceneNow("s");
    // Awake and enable come as a pair for each object, rather than all awakes followed by all
    // enables.
    EXPECT_EQ(log, (std::vector<std::string>{"p.awake", "p.enable", "c.awake", "c.enable"}));
    log.clear();
    w.step();
    // The fixed step comes before start in a frame, and a component that has not started gets no
    // fixedUpdate. That is why physics runs here without p.fixed or c.fixed.
    EXPECT_EQ(log, (std::vector<std::string>{"input", "physics", "after", "p.start", "c.start",
                                             "p.update", "c.update", "p.late", "c.late", "render",
                                             "end"}));
    log.clear();
    w.step();
    // Now that both have started, their fixedUpdate runs ahead of the physics system's step, so
    // what they set there is seen by that same step.
    EXPECT_EQ(log, (std::vector<std::string>{"input", "p.fixed", "c.fixed", "physics", "after",
                                             "p.update", "c.update", "p.late", "c.late", "render",
                                             "end"}));
    // Held behind a full-screen ad: input, drawing and the frame's end only; time stands.
    log.clear();
    const double before = w.engine.time();
    w.engine.setHeld(true);
    w.step();
    EXPECT_EQ(log, (std::vector<std::string>{"input", "render", "end"}));
    EXPECT_EQ(w.engine.time(), before);
    w.engine.setHeld(false);
}

// What happens to an object's moments when it is changed in the middle of a frame.
TEST(EngineMoments, ChangesMadeMidFrameTakeEffectAtFixedPoints) {
    // One row per kind of change. The "created" row has an empty act because its target does not
    // exist yet; the update hook below creates it instead.
    struct Case {
        const char* what;
        std::function<void(Engine&, GameObject& target)> act;  // run from another's update
        std::vector<std::string> sameFrame;                    // target's moments after the act
        std::vector<std::string> nextFrame;
    };
    // The driver is created before the target and so updates first. A target switched off or
    // destroyed there therefore gets neither update nor late in that frame, while a new one wakes
    // at once but waits until the next frame for its start.
    const std::vector<Case> cases = {
        {"created",
         [](Engine&, GameObject&) {},
         {"t.awake", "t.enable"},
         {"t.start", "t.update", "t.late"}},
        {"deactivated", [](Engine&, GameObject& t) { t.setActive(false); }, {"t.disable"}, {}},
        {"destroyed",
         [](Engine& e, GameObject& t) { e.destroy(t); },
         {"t.disable", "t.destroy"},
         {}},
        {"disabled component",
         [](Engine&, GameObject& t) { t.getComponent<Recorder>()->setEnabled(false); },
         {"t.disable"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        // Half the length of a fixed step, so a fixed step does not fall in every frame; the
        // filters below leave out "t.fixed" for that reason.
        test::TestWorld w(0.01);
        GameObject& driver = w.engine.create("driver");
        auto& d = driver.addComponent<Recorder>(&log, "d");
        GameObject* target = nullptr;
        if (std::string(c.what) != "created") {
            target = &w.engine.create("target");
            target->addComponent<Recorder>(&log, "t");
        }
        // Uses up the waking and starting of the objects made so far, so the cleared log holds
        // just the effects of the act.
        w.step();
        log.clear();
        // The driver updates in both measured frames, but the act must happen once. Without this
        // flag the second frame would act again, possibly through a reference to a destroyed
        // target.
        bool done = false;
        d.onUpdate = [&](Recorder&) {
            if (done) return;
            done = true;
            if (target == nullptr) {
                target = &w.engine.create("target");
                target->addComponent<Recorder>(&log, "t");
            } else {
                c.act(w.engine, *target);
            }
        };
        w.step();
        std::vector<std::string> mine;
        // rfind with position 0 is a prefix test: it keeps the target's "t." entries and drops the
        // driver's "d." ones.
        for (auto& s : log)
            if (s.rfind("t.", 0) == 0 && s != "t.fixed") mine.push_back(s);
        EXPECT_EQ(mine, c.sameFrame);
        log.clear();
        w.step();
        mine.clear();
        for (auto& s : log)
            if (s.rfind("t.", 0) == 0 && s != "t.fixed") mine.push_back(s);
        EXPECT_EQ(mine, c.nextFrame);
    }
}

TEST(EngineMoments, AnInactiveObjectWakesWhenFirstActivatedAndChildrenFollowTheirParent) {
    std::vector<std::string> log;
    test::TestWorld w;
    GameObject& p = w.engine.create("p");
    p.setActive(false);
    p.addComponent<Recorder>(&log, "p");
    GameObject& c = w.engine.create("c", &p);
    c.addComponent<Recorder>(&log, "c");
    w.step(3);
    EXPECT_TRUE(log.empty());
    // Activation wakes the tree inside the call, parent first, with no frame needed.
    p.setActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"p.awake", "p.enable", "c.awake", "c.enable"}));
    log.clear();
    p.setActive(false);
    EXPECT_EQ(log, (std::vector<std::string>{"p.disable", "c.disable"}));
    // A child keeps its own flag when its parent is switched off, which is how it comes back with
    // the parent later.
    EXPECT_FALSE(c.activeInHierarchy());
    EXPECT_TRUE(c.activeSelf());
    log.clear();
    p.setActive(true);  // woken already: only enable; start still owed once
    w.step();
    EXPECT_EQ(log, (std::vector<std::string>{"p.enable", "c.enable", "p.start", "c.start",
                                             "p.update", "c.update", "p.late", "c.late"}));
}

TEST(EngineHandles, ReadEmptyOnceTheObjectIsGoneAndItsCallsAreCancelled) {
    struct Counter : Component {
        int* n;
        explicit Counter(int* c) : n(c) {}
        void Tick() { ++*n; }
        std::span<const Operation> operations() const override {
            static const Operation ops[] = {TS_OP(Counter, Tick)};
            return ops;
        }
    };
    test::TestWorld w(0.1);
    int ticks = 0;
    GameObject& o = w.engine.create("o");
    auto& c = o.addComponent<Counter>(&ticks);
    Handle<GameObject> ho(o);
    Handle<Counter> hc(c);
    // First call after 0.1 s, then every 0.1 s; with 0.1 s frames that is one tick per frame, so
    // three steps give 3.
    c.invokeRepeating("Tick", 0.1, 0.1);
    w.step(3);
    EXPECT_EQ(ticks, 3);
    w.engine.destroy(o);
    EXPECT_TRUE(ho) << "destruction waits for the end of the frame";
    w.step();
    EXPECT_FALSE(ho);
    EXPECT_FALSE(hc);
    EXPECT_EQ(hc.get(), nullptr);
    // Destroying the object also removes its repeating call from the queue; had it survived, the
    // five steps below would raise ticks beyond 3.
    EXPECT_EQ(w.engine.pendingInvokeCount(), 0u);
    w.step(5);
    EXPECT_EQ(ticks, 3);
}

// The frame walks only objects with a per-frame moment, still in creation order: an old
// object that gains one later takes its old place, not the end of the line.
TEST(EngineMoments, OnlyObjectsWithAPerFrameMomentAreWalkedInCreationOrder) {
    struct Still : Component {};  // no per-frame moment of its own
    struct Late : Component {
        std::vector<std::string>* out = nullptr;
        void lateUpdate() override { out->push_back(gameObject().name() + ".late"); }
    };
    std::vector<std::string> log;
    test::TestWorld w(0.02);
    GameObject& a = w.engine.create("a");
    a.addComponent<Still>();
    // A hundred objects without a per-frame moment, which the count below must leave out: b alone
    // is walked.
    for (int i = 0; i < 100; ++i) w.engine.create("still").addComponent<Still>();
    w.engine.create("b").addComponent<Recorder>(&log, "b");
    EXPECT_EQ(w.engine.tickingObjectCount(), 1u);
    w.step();
    log.clear();
    a.addComponent<Recorder>(&log, "a");
    // The pointer is set after the component is added. That works because Late overrides
    // lateUpdate alone, which does not run until the next frame.
    a.addComponent<Late>().out = &log;
    w.step();
    // Object a wakes as soon as the Recorder is added, yet misses this frame's fixedUpdate because
    // it has not started. It then goes ahead of b, being older. "a.late" appears twice, once from
    // the Recorder and once from Late.
    EXPECT_EQ(log,
              (std::vector<std::string>{"a.awake", "a.enable", "b.fixed", "a.start", "a.update",
                                        "b.update", "a.late", "a.late", "b.late"}));
    log.clear();
    w.step();
    EXPECT_EQ(log, (std::vector<std::string>{"a.fixed", "b.fixed", "a.update", "b.update", "a.late",
                                             "a.late", "b.late"}));
    // Objects are counted, not components: a has two that tick but adds one.
    EXPECT_EQ(w.engine.tickingObjectCount(), 2u);
}

}  // namespace
}  // namespace ts

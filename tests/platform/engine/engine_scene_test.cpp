// Scene loads, survivors, look-ups, prefabs and placements.
#include <gtest/gtest.h>

#include "support/test_world.h"

namespace ts {
namespace {

// Keeps the first instance alive across loads; later copies remove themselves when they wake.
struct Keeper : Component {
    // Static, so it outlasts a test's world and must be cleared before use. As a handle it reads
    // empty once its keeper is gone, and the next one to wake can take the place.
    static inline Handle<Keeper> instance;
    static inline int wakes = 0;
    bool duplicate = false;
    void awake() override {
        // Counted before the duplicate check, so copies that remove themselves are included.
        ++wakes;
        if (!instance) {
            instance = this;
            gameObject().dontDestroyOnLoad();
        } else {
            duplicate = true;
            // Destruction waits for the end of the frame, so a duplicate can still be found for a
            // while after waking.
            engine().destroy(gameObject());
        }
    }
};

TEST(EngineScenes, LoadHappensAtTheEndOfTheFrameAndSurvivorsStay) {
    Keeper::instance = nullptr;
    Keeper::wakes = 0;
    test::TestWorld w;
    int menuBuilds = 0;
    w.engine.registerScene("splash", 0, [](Engine& e) {
        e.create("keeper").addComponent<Keeper>();
        e.create("logo");
    });
    w.engine.registerScene("Main Menu", 1, [&](Engine& e) {
        ++menuBuilds;
        e.create("keeper").addComponent<Keeper>();
        e.create("menu");
    });
    w.engine.loadSceneNow("splash");
    Keeper* first = Keeper::instance.get();
    ASSERT_NE(first, nullptr);

    EXPECT_TRUE(w.engine.loadScene("Main Menu"));
    EXPECT_NE(w.engine.find("logo"), nullptr) << "nothing changes before the frame ends";
    w.step();
    EXPECT_EQ(w.engine.activeSceneName(), "Main Menu");
    EXPECT_EQ(w.engine.find("logo"), nullptr);
    EXPECT_NE(w.engine.find("menu"), nullptr);
    w.step();  // the duplicate's destruction lands at the end of this frame
    EXPECT_EQ(Keeper::instance.get(), first);
    EXPECT_EQ(w.engine.findObjectsOfType<Keeper>().size(), 1u);

    EXPECT_TRUE(w.engine.loadScene(1));  // by build position, a second time
    // The first step ends by swapping the scene, which wakes another duplicate; the second ends by
    // removing it.
    w.step(2);
    EXPECT_EQ(menuBuilds, 2);
    // One wake from "splash" and one from each of the two menu builds.
    EXPECT_EQ(Keeper::wakes, 3);
    EXPECT_EQ(w.engine.findObjectsOfType<Keeper>().size(), 1u);

    // An unknown name and an unknown build position are both refused, each logging one error.
    EXPECT_FALSE(w.engine.loadScene("nowhere"));
    EXPECT_FALSE(w.engine.loadScene(7));
    EXPECT_EQ(w.log.countLevel(log::Level::Error), 2);
}

TEST(EngineScenes, LookUpsSkipInactiveAndDestroyedObjects) {
    test::TestWorld w;
    GameObject& a = w.engine.create("a");
    a.setTag("Player");
    GameObject& b = w.engine.create("b");
    b.setTag("Player");
    // a was created first and has the same tag, so finding b proves that a is passed over.
    a.setActive(false);
    EXPECT_EQ(w.engine.findWithTag("Player"), &b);
    w.engine.destroy(b);
    // No frame has run since destroy: look-ups drop a doomed object at once, though its removal
    // comes later.
    EXPECT_EQ(w.engine.findWithTag("Player"), nullptr);
    EXPECT_EQ(w.engine.findIncludingInactive("a"), &a);
}

TEST(EngineScenes, PrefabsAreCopiedAtAPlacementAndWakeAsOneTree) {
    struct Probe : Component {
        // Stays -1 if awake never runs. Waking as soon as the component was added would give 0,
        // since the arm and leg are created afterwards; 2 shows the whole tree was built first.
        int childrenSeenAtWake = -1;
        void awake() override { childrenSeenAtWake = gameObject().childCount(); }
    };
    test::TestWorld w;
    w.engine.registerPrefab("dancer", [](Engine& e) -> GameObject& {
        GameObject& root = e.create("dancer");
        root.addComponent<Probe>();
        e.create("arm", &root);
        e.create("leg", &root);
        return root;
    });
    GameObject* d = w.engine.instantiate("dancer", {1, 2, 3}, math::euler(0, 90, 0));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getComponent<Probe>()->childrenSeenAtWake, 2);
    EXPECT_NEAR(d->transform().position().x, 1, 1e-5);
    EXPECT_NEAR(d->transform().eulerAngles().y, 90, 1e-3);
    EXPECT_EQ(w.engine.instantiate("nothing", {}, {}), nullptr);
}

TEST(EnginePlacements, MatchTheGameConventions) {
    test::TestWorld w;
    GameObject& p = w.engine.create("p");
    p.transform().setPosition({10, 0, 0});
    p.transform().setEulerAngles({0, 90, 0});
    GameObject& c = w.engine.create("c", &p);
    c.transform().setLocalPosition({0, 0, 2});  // 2 m ahead of the parent
    Vec3 wp = c.transform().position();
    EXPECT_NEAR(wp.x, 12, 1e-4);  // yaw 90 faces +X
    EXPECT_NEAR(wp.z, 0, 1e-4);
    EXPECT_NEAR(p.transform().forward().x, 1, 1e-5);

    // Euler angles round-trip in 0..360.
    for (Vec3 e : {Vec3{10, 350, 0}, Vec3{80, 45, 30}, Vec3{300, 200, 10}}) {
        Vec3 back = math::eulerAngles(math::euler(e));
        Quat a = math::euler(e), b = math::euler(back);
        // Angles are not compared directly, since different Euler triples can describe one
        // rotation. The dot product's sign is ignored because q and -q are the same rotation.
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << e.x << " " << e.y << " " << e.z;
        EXPECT_GE(back.y, 0);
        EXPECT_LT(back.y, 360);
    }

    // rotateAround moves and turns; lookAt points forward at the target.
    GameObject& cam = w.engine.create("cam");
    cam.transform().setPosition({0, 0, -10});
    // A quarter turn about the up axis takes +Z to +X, so a point at z = -10 lands at x = -10.
    cam.transform().rotateAround({0, 0, 0}, math::kUp, 90);
    EXPECT_NEAR(cam.transform().position().x, -10, 1e-4);
    cam.transform().lookAt(Vec3{0, 0, 0});
    EXPECT_NEAR(cam.transform().forward().x, 1, 1e-5);

    // The shortest signed turn: 350 becomes 350 - 360 = -10, while a half turn stays +180.
    EXPECT_FLOAT_EQ(math::deltaAngle(0, 350), -10);
    EXPECT_FLOAT_EQ(math::deltaAngle(0, 180), 180);
    EXPECT_FLOAT_EQ(math::repeat(-30, 360), 330);
    // Wrapping comes before clamping: 370 becomes 10, already in range, where a plain clamp would
    // give 80. Likewise -400 becomes -40 and stops at -20.
    EXPECT_FLOAT_EQ(math::clampAngle(370, 10, 80), 10);
    EXPECT_FLOAT_EQ(math::clampAngle(-400, -20, 80), -20);
    // Length and direction are blended separately: the length is (2 + 4) / 2 = 3, and the
    // direction is halfway, at 45 degrees, so x equals z.
    Vec3 s = math::slerp({2, 0, 0}, {0, 0, 4}, 0.5f);
    EXPECT_NEAR(glm::length(s), 3, 1e-4);
    EXPECT_NEAR(s.x, s.z / 1.0f * 1.0f, 1e-4);
}

}  // namespace
}  // namespace ts

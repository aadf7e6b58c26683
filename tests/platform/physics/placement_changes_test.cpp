// Placement change marks: whoever writes a placement, physics and a render-side reader see the
// new placement in the same frame as a full walk over every object did, and what stands still
// is never handed to them again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "physics_fixture.h"
#include "platform/engine/animator.h"

namespace ts {
namespace {

constexpr Vec3 kFrom{0, 0.5f, 0};
constexpr Vec3 kTo{10, 0.5f, 0};

bool boxAt(PhysicsWorld& physics, const Vec3& at) {
    RaycastHit hit;
    return physics.raycast(at + Vec3(0, 5, 0), {0, -1, 0}, 10, &hit) &&
           hit.gameObject->name() == "box";
}

bool culledListHas(Engine& e, const GameObject& o) {
    std::vector<GameObject*> changed;
    e.takePlacementChanges(PlacementReader::Culling, changed);
    return std::find(changed.begin(), changed.end(), &o) != changed.end();
}

struct Writer {
    const char* name;
    // Builds the box (and whatever moves it) at kFrom; `move` then sends it to kTo, either
    // at once or over the next frame.
    std::function<GameObject&(test::PhysicsFixture&)> build;
    std::function<void(test::PhysicsFixture&, GameObject& box)> move;
};

GameObject& plainBox(test::PhysicsFixture& f) {
    GameObject& b = f.staticBox("box", kFrom, {1, 1, 1});
    return b;
}

const Writer kWriters[] = {
    {"by hand", plainBox,
     [](test::PhysicsFixture&, GameObject& box) { box.transform().setPosition(kTo); }},
    {"through a parent",
     [](test::PhysicsFixture& f) -> GameObject& {
         GameObject& holder = f.engine().create("holder");
         GameObject& b = f.engine().create("box", &holder);
         b.transform().setLocalPosition(kFrom);
         b.addComponent<BoxCollider>(Vec3(1, 1, 1));
         return b;
     },
     [](test::PhysicsFixture&, GameObject& box) {
         box.parent()->transform().setPosition(kTo - kFrom);
     }},
    {"by reparenting",
     [](test::PhysicsFixture& f) -> GameObject& {
         GameObject& there = f.engine().create("there");
         there.transform().setPosition(kTo - kFrom);
         return plainBox(f);
     },
     [](test::PhysicsFixture& f, GameObject& box) {
         box.setParent(f.engine().find("there"), false);
     }},
    {"by an animation",
     [](test::PhysicsFixture& f) -> GameObject& {
         GameObject& b = plainBox(f);
         Animator& a = b.addComponent<Animator>();
         a.addState({"slide",
                     0.01f,
                     false,
                     {{"", AnimTrack::Property::Position, {{0, kTo}, {0.01f, kTo}}, false}},
                     {}});
         a.setEnabled(false);
         return b;
     },
     [](test::PhysicsFixture&, GameObject& box) {
         Animator& a = *box.getComponent<Animator>();
         a.setEnabled(true);
         a.play("slide");
     }},
};

TEST(PlacementChanges, EveryWriterIsSeenByPhysicsAndTheRendererInTheSameFrame) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        test::PhysicsFixture f;
        GameObject& box = w.build(f);
        box.watchPlacement(PlacementReader::Culling);
        f.steps(2);
        ASSERT_TRUE(boxAt(f.physics, kFrom));
        culledListHas(f.engine(), box);  // read what building it marked
        EXPECT_FALSE(culledListHas(f.engine(), box)) << "nothing moved since";

        w.move(f, box);
        f.steps(1);
        EXPECT_TRUE(culledListHas(f.engine(), box));
        EXPECT_TRUE(boxAt(f.physics, kTo));
        EXPECT_FALSE(boxAt(f.physics, kFrom));
        box.unwatchPlacement(PlacementReader::Culling);
    }
}

TEST(PlacementChanges, PhysicsAndSceneLoadsMarkWhatTheyPlace) {
    test::PhysicsFixture f;
    // A scene load: what it builds is new, so changed for every reader.
    f.engine().registerScene("yard", 0, [](Engine& e) {
        GameObject& b = e.create("box");
        b.transform().setPosition(kTo);
        b.addComponent<BoxCollider>(Vec3(1, 1, 1));
    });
    f.engine().loadSceneNow("yard");
    GameObject& built = *f.engine().find("box");
    EXPECT_TRUE(built.transform().changedFor(PlacementReader::Culling));
    EXPECT_TRUE(boxAt(f.physics, kTo));

    // Physics writing a falling body's placement marks it; a body asleep marks nothing.
    f.ground();
    GameObject& crate = f.dynamicBox("crate", {-10, 3, 0}, {1, 1, 1});
    crate.watchPlacement(PlacementReader::Culling);
    f.steps(1);
    EXPECT_TRUE(culledListHas(f.engine(), crate));
    f.simulate(4);
    ASSERT_TRUE(crate.getComponent<Rigidbody>()->isSleeping());
    culledListHas(f.engine(), crate);
    f.steps(3);
    EXPECT_FALSE(culledListHas(f.engine(), crate));
    // Writing the very same placement again is no change.
    crate.transform().setPosition(crate.transform().position());
    EXPECT_FALSE(culledListHas(f.engine(), crate));
    crate.unwatchPlacement(PlacementReader::Culling);
}

TEST(PlacementChanges, EachReaderClearsOnlyItsOwnMarkAndUnwatchedObjectsAreNotListed) {
    test::PhysicsFixture f;
    GameObject& parent = f.engine().create("parent");
    GameObject& child = f.engine().create("child", &parent);
    child.watchPlacement(PlacementReader::Culling);
    child.watchPlacement(PlacementReader::Shadows);
    std::vector<GameObject*> got;
    f.engine().takePlacementChanges(PlacementReader::Culling, got);
    EXPECT_EQ(got, std::vector<GameObject*>{&child});
    EXPECT_FALSE(child.transform().changedFor(PlacementReader::Culling));
    EXPECT_TRUE(child.transform().changedFor(PlacementReader::Shadows));

    parent.transform().setLocalScale({2, 2, 2});
    parent.transform().rotate({0, 30, 0});
    f.engine().takePlacementChanges(PlacementReader::Culling, got);
    EXPECT_EQ(got, std::vector<GameObject*>{&child}) << "listed once for two writes";
    f.engine().takePlacementChanges(PlacementReader::Shadows, got);
    EXPECT_EQ(got, std::vector<GameObject*>{&child});

    // Two watches need two unwatches; after that, changes are marked but not listed.
    child.watchPlacement(PlacementReader::Culling);
    child.unwatchPlacement(PlacementReader::Culling);
    parent.transform().setPosition({1, 0, 0});
    f.engine().takePlacementChanges(PlacementReader::Culling, got);
    EXPECT_EQ(got.size(), 1u);
    child.unwatchPlacement(PlacementReader::Culling);
    parent.transform().setPosition({2, 0, 0});
    f.engine().takePlacementChanges(PlacementReader::Culling, got);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(child.transform().changedFor(PlacementReader::Culling));

    // A destroyed object leaves the lists with the frame.
    f.engine().destroy(parent);
    f.steps(1);
    f.engine().takePlacementChanges(PlacementReader::Shadows, got);
    EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace ts

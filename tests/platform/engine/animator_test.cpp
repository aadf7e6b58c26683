// The keyframe animator: poses, disabling as a brake, events and boolean transitions.
#include <gtest/gtest.h>

#include "platform/engine/animator.h"
#include "support/test_world.h"

namespace ts {
namespace {

// Clip events name their target as text; the operations table is what ties "UnChild" to the
// method, and the counter shows how often it was called.
struct Receiver : Component {
    int unchild = 0;
    void UnChild() { ++unchild; }
    std::span<const Operation> operations() const override {
        static const Operation ops[] = {TS_OP(Receiver, UnChild)};
        return ops;
    }
};

// Rises 6 units in 2 s without smoothing, so height is 3 times the clip time; the event sits
// halfway, at y = 3.
AnimClip liftClip() {
    AnimClip c;
    c.name = "Lift";
    c.length = 2;
    AnimTrack t;
    t.property = AnimTrack::Property::Position;
    t.smooth = false;
    t.keys = {{0, {0, 0, 0}}, {2, {0, 6, 0}}};
    c.tracks.push_back(t);
    c.events.push_back({1.0f, "UnChild", {}});
    return c;
}

TEST(Animator, RunsFromWhereItStandsAndFiresEventsOnce) {
    test::TestWorld w(0.1);
    GameObject& lift = w.engine.create("lift");
    auto& rx = lift.addComponent<Receiver>();
    auto& a = lift.addComponent<Animator>();
    a.addState(liftClip());
    // Disabled before any frame has run, so the following second must not advance the clip.
    a.setEnabled(false);  // a lift stands still until the vehicle drives on
    w.run(1);
    EXPECT_FLOAT_EQ(lift.transform().localPosition().y, 0);
    a.setEnabled(true);
    w.run(0.5);
    // 0.5 s at 3 units per second gives 1.5.
    EXPECT_NEAR(lift.transform().localPosition().y, 1.5, 1e-4);
    a.setEnabled(false);
    w.run(1);
    EXPECT_NEAR(lift.transform().localPosition().y, 1.5, 1e-4);
    a.setEnabled(true);
    // Play resumes at 0.5 s, not from the start. Three more seconds pass the event at 1 s and the
    // end at 2 s, where the last key's pose holds.
    w.run(3);
    EXPECT_NEAR(lift.transform().localPosition().y, 6, 1e-4);
    EXPECT_TRUE(a.finished());
    EXPECT_EQ(rx.unchild, 1);
}

TEST(Animator, BooleanParametersSwitchStatesAndUnknownStatesWarn) {
    test::TestWorld w(0.1);
    GameObject& d = w.engine.create("dancer");
    auto& a = d.addComponent<Animator>();
    for (int i = 1; i <= 6; ++i) {
        AnimClip c;
        c.name = "Dance" + std::to_string(i);
        c.loop = true;
        a.addState(c);
        // Parameter and state share a name, so setting "Dance4" selects the state "Dance4".
        a.addTransition(c.name, c.name);
    }
    AnimClip idle;
    idle.name = "Idle";
    a.addState(idle);
    a.setDefaultState("Idle");
    w.step();
    EXPECT_EQ(a.currentState(), "Idle");
    a.setBool("Dance4", true);
    // No frame runs in between: setBool switches the state at once.
    EXPECT_EQ(a.currentState(), "Dance4");
    EXPECT_TRUE(a.getBool("Dance4"));
    a.play("Moonwalk");
    EXPECT_EQ(a.currentState(), "Dance4");
    EXPECT_EQ(w.log.countLevel(log::Level::Warning), 1);
}

}  // namespace
}  // namespace ts

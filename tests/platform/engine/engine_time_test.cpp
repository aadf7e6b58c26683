// Delayed calls, waiting routines and the time scale.
#include <gtest/gtest.h>

#include "support/test_world.h"

namespace ts {
namespace {

struct Timers : Component {
    std::vector<std::pair<std::string, double>> calls;  // (what, scaled time when it ran)
    int conditionTests = 0;
    bool flag = false;
    void Once() { calls.emplace_back("once", engine().time()); }
    void Again() { calls.emplace_back("again", engine().time()); }
    std::span<const Operation> operations() const override {
        // invoke finds methods by name through this table; a name missing from it is unknown to
        // the engine.
        static const Operation ops[] = {TS_OP(Timers, Once), TS_OP(Timers, Again)};
        return ops;
    }
    Routine waitSeconds(double s) {
        co_await seconds(s);
        calls.emplace_back("seconds", engine().time());
    }
    Routine waitFlag() {
        // The condition captures this and is called in later frames, so the component has to stay
        // alive while the routine waits.
        co_await until([this] {
            ++conditionTests;
            return flag;
        });
        calls.emplace_back("until", engine().time());
    }
    // Records frame numbers instead of times, to show in which frame each wait resumes.
    Routine frames() {
        calls.emplace_back("f0", static_cast<double>(engine().frameCount()));
        co_await nextFrame();
        calls.emplace_back("f1", static_cast<double>(engine().frameCount()));
        co_await endOfFrame();
        calls.emplace_back("eof", static_cast<double>(engine().frameCount()));
    }
};

int countOf(const Timers& t, const std::string& what) {
    int n = 0;
    for (auto& c : t.calls) n += c.first == what;
    return n;
}

TEST(EngineTime, DelaysCountScaledTimeAndStopAtZero) {
    struct Case {
        float scale;
        double realSeconds;
        int once, again, secs;
    };
    // Once after 1 s, Again at 2 s then every 3 s, a 1.5 s routine; run 10 real seconds.
    const Case cases[] = {
        {1.0f, 10.0, 1, 3, 1},    // again at 2, 5, 8
        {0.001f, 10.0, 0, 0, 0},  // 0.01 s of game time passes
        {0.0f, 10.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        test::TestWorld w(0.05);
        auto& t = w.engine.create("t").addComponent<Timers>();
        w.engine.setTimeScale(c.scale);
        t.invoke("Once", 1.0);
        t.invokeRepeating("Again", 2.0, 3.0);
        t.startRoutine(t.waitSeconds(1.5));
        // At full scale the next "again" would be due at 11 s, beyond the run, which leaves three.
        w.run(c.realSeconds);
        EXPECT_EQ(countOf(t, "once"), c.once);
        EXPECT_EQ(countOf(t, "again"), c.again);
        EXPECT_EQ(countOf(t, "seconds"), c.secs);
        // Game time is real time multiplied by the scale, and the delays above are measured
        // against it.
        EXPECT_NEAR(w.engine.time(), c.realSeconds * c.scale, 1e-6);
    }
}

TEST(EngineTime, RepeatingCallsRunAtFirstThenEveryPeriod) {
    test::TestWorld w(0.01);
    auto& t = w.engine.create("t").addComponent<Timers>();
    t.invokeRepeating("Again", 2.0, 3.0);
    // Ends between the fourth call at 11 s and a fifth at 14 s.
    w.run(11.5);
    std::vector<double> when;
    for (auto& c : t.calls) when.push_back(c.second);
    ASSERT_EQ(when.size(), 4u);
    const double expected[] = {2, 5, 8, 11};
    // A call runs in the first frame that reaches its due time, so it may be up to one 0.01 s
    // frame late; the rest of the tolerance is for rounding.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(when[i], expected[i], 0.011);
}

TEST(EngineTime, ConditionsAreTestedEveryFrameEvenWhileTimeStands) {
    test::TestWorld w;
    auto& t = w.engine.create("t").addComponent<Timers>();
    w.engine.setTimeScale(0);
    t.startRoutine(t.waitFlag());
    w.step(10);
    // One test per frame, and none added by starting the routine between frames.
    EXPECT_EQ(t.conditionTests, 10);
    t.flag = true;
    // The eleventh test sees the flag and lets the routine finish.
    w.step();
    EXPECT_EQ(countOf(t, "until"), 1);
    w.step(3);
    EXPECT_EQ(t.conditionTests, 11) << "a finished routine is not tested again";
}

TEST(EngineTime, FrameWaitsResumeInTheNextFrameAndAfterTheFrameEnds) {
    test::TestWorld w;
    auto& t = w.engine.create("t").addComponent<Timers>();
    // Brings the frame count to 1 before the routine starts.
    w.step();
    // The routine runs at once up to its first wait, so "f0" records frame 1. Frame 2 then resumes
    // it twice, in its update and after its end, so "f1" and "eof" both record 2.
    t.startRoutine(t.frames());  // between frames 1 and 2
    w.step();
    w.step();
    ASSERT_EQ(t.calls.size(), 3u);
    EXPECT_EQ(t.calls[0].second, 1);
    EXPECT_EQ(t.calls[1].second, 2);
    EXPECT_EQ(t.calls[2].second, 2);
}

TEST(EngineTime, UnknownOperationWarnsAndDoesNothing) {
    test::TestWorld w;
    auto& t = w.engine.create("t").addComponent<Timers>();
    // Not in the operations table, so it gives one warning and leaves nothing pending.
    t.invoke("LoadNativeAd", 0.1);
    w.run(1);
    EXPECT_TRUE(t.calls.empty());
    EXPECT_EQ(w.log.countLevel(log::Level::Warning), 1);
    EXPECT_EQ(w.engine.pendingInvokeCount(), 0u);
}

TEST(EngineTime, StoppedRoutinesAndRoutinesOfDeactivatedObjectsDoNotResume) {
    test::TestWorld w(0.1);
    auto& t = w.engine.create("t").addComponent<Timers>();
    RoutineId id = t.startRoutine(t.waitSeconds(0.5));
    // Stopped by id before any frame has run, so the wait never completes.
    t.stopRoutine(id);
    auto& u = w.engine.create("u").addComponent<Timers>();
    u.startRoutine(u.waitSeconds(0.5));
    // Deactivating the object drops its routine rather than pausing it: after 2 s, well past the
    // 0.5 s wait, the engine's count is zero.
    u.gameObject().setActive(false);
    w.run(2);
    EXPECT_TRUE(t.calls.empty());
    EXPECT_TRUE(u.calls.empty());
    EXPECT_EQ(w.engine.routineCount(), 0u);
}

}  // namespace
}  // namespace ts

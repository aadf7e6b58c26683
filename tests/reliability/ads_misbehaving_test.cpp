// Ad networks misbehaving beyond what the ads tests script one event at a time: callbacks from
// many threads at once, events repeated or missing, no fill for ten minutes of game time, a
// show that never completes. Exactly one grant per rewarded view, frames keep coming, and no
// flag is left stuck (the next rewarded view still works).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ads/ads_world.h"

namespace ts::test {
namespace {

struct Started {
    AdsWorld w;
    explicit Started(int priority = 1) {
        w.startBoth(priority);
        w.level();
    }
    // A player's press of a rewarded button.
    void press(RewardAdType t = RewardAdType::DoubleCoins) {
        w.ads->currentRewardAdType = t;
        w.ads->ShowRewardedAdPriority();
    }
    // Answers every first-network rewarded load still open.
    std::shared_ptr<ads::ScriptedRewarded> fill(bool ok = true) {
        std::shared_ptr<ads::ScriptedRewarded> last;
        while (w.admob.unansweredRewarded() > 0) last = w.admob.answerRewarded(ok);
        w.step();
        return last;
    }
};

// Runs `fn` on `threads` threads released together, while the main thread keeps stepping.
void together(AdsWorld& w, int threads, const std::function<void()>& fn) {
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            fn();
            ++done;
        });
    go = true;
    while (done.load() < threads) w.step();
    for (auto& t : pool) t.join();
    w.step(2);
}

TEST(AdsMisbehaving, RepeatedCallbacksFromManyThreadsAtOnceGrantOncePerView) {
    Started s;
    auto ad = s.fill();
    ASSERT_TRUE(s.w.ads->IsAdmobRewardedLoaded());
    s.press();
    ASSERT_EQ(ad->shows, 1);
    together(s.w, 8, [&] {
        for (int i = 0; i < 5; ++i) ad->fireReward();
        ad->fireClosed();
    });
    EXPECT_EQ(s.w.grants.size(), 1u);
    EXPECT_EQ(s.w.admob.unansweredRewarded(), 1) << "eight closes of one video ask for one more";

    // The second network's completions, repeated from many threads, grant once too.
    s.w.ads->currentRewardAdType = RewardAdType::SkipLevel;
    s.w.admob.answerRewarded(false);
    s.w.step();
    // The threads above may have taken few frames or many; wait for the loader's request.
    for (int i = 0; i < 200 && s.w.unity.loads.empty(); ++i) s.w.step();
    ASSERT_FALSE(s.w.unity.loads.empty());
    s.w.unity.answerLoad(kUnityRewarded, true);
    s.w.step();
    s.press(RewardAdType::SkipLevel);
    ASSERT_EQ(s.w.unity.shows.size(), 1u);
    together(s.w, 8, [&] {
        for (int i = 0; i < 5; ++i)
            s.w.unity.complete(kUnityRewarded, ads::ShowCompletionState::COMPLETED);
    });
    EXPECT_EQ(s.w.grants.size(), 2u);
}

TEST(AdsMisbehaving, AMissingCloseOrRewardLeavesTheNextViewWorking) {
    struct Case {
        const char* what;
        bool reward, close;
        std::size_t grants;
    };
    const Case cases[] = {
        {"reward, no close", true, false, 1},
        {"close, no reward", false, true, 0},
        {"neither: a show that never completes", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started s;
        auto first = s.fill();
        s.press();
        ASSERT_EQ(first->shows, 1);
        if (c.reward) first->fireReward();
        if (c.close) first->fireClosed();
        s.w.run(600.0);  // ten minutes with the video still "on screen"
        EXPECT_EQ(s.w.grants.size(), c.grants);

        // The player presses again: a fresh video from one network or the other must play.
        s.w.unity.answerLoad(kUnityRewarded, false);
        s.w.step();
        s.press();
        auto second = s.fill();
        if (second != nullptr && second->shows == 0) s.press();
        ASSERT_NE(second, nullptr) << "no new video was asked for";
        ASSERT_EQ(second->shows, 1) << "the new video was not shown";
        second->fireReward();
        second->fireClosed();
        s.w.step();
        EXPECT_EQ(s.w.grants.size(), c.grants + 1);
    }
}

TEST(AdsMisbehaving, TenMinutesWithoutFillThenAVideoGrantsOnce) {
    Started s;
    s.w.unity.answerLoad(kUnityRewarded, false);
    int presses = 0, frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    // 600 s at 16 frames a second; the player presses every ten seconds.
    for (; frames < 600 * 16; ++frames) {
        while (s.w.admob.unansweredRewarded() > 0) s.w.admob.answerRewarded(false);
        if (frames % 160 == 0) {
            s.press();
            ++presses;
        }
        s.w.step();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(s.w.grants.empty());
    // Retried every three seconds, not every frame.
    const auto loads = s.w.admob.rewardedLoads.size();
    EXPECT_GE(loads, 150u);
    EXPECT_LE(loads, 250u);
    EXPECT_FALSE(s.w.ads->IsAdmobRewardedLoaded());
    EXPECT_LT(seconds, 10.0) << "ten minutes of frames without fill took " << seconds << " s";

    auto ad = s.fill();
    ASSERT_NE(ad, nullptr);
    ASSERT_TRUE(s.w.ads->IsAdmobRewardedLoaded());
    s.press();
    ASSERT_EQ(ad->shows, 1);
    ad->fireReward();
    ad->fireClosed();
    s.w.step();
    EXPECT_EQ(s.w.grants.size(), 1u);
    RecordProperty("presses", presses);
}

}  // namespace
}  // namespace ts::test

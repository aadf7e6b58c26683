// The first network's interstitial and rewarded cycles, and the reward dispatch: one grant per
// shown video whatever order or number of events the network sends.

#include "ads_world.h"

namespace ts::test {
namespace {

// Both networks started with the given priority: 1 tries the first network before the second, 2
// the other way round. Nothing is loaded until a test answers a request.
struct Started {
    AdsWorld w;
    explicit Started(int priority = 1) { w.startBoth(priority); }
};

// The two ways of losing an ad differ: a close asks for the next one at once, giving two loads in
// all, while a failed load is left alone, so the number is still two after thirty seconds.
TEST(AdsInterstitial, ACloseAsksForTheNextAtOnceAFailedLoadIsNotRetried) {
    Started s;
    AdsWorld& w = s.w;
    auto ad = w.admob.answerInterstitial(true);
    w.step();
    EXPECT_TRUE(w.ads->IsAdmobInterstitialLoaded());
    EXPECT_TRUE(
        w.world.log.contains("Interstitial ad loaded with response : { ResponseId: scripted-1, "
                             "Adapter: ScriptedAdapter }"));
    w.ads->ShowInterstitialAdPriority();
    EXPECT_EQ(ad->shows, 1);
    ad->fireClosed();
    w.step();
    EXPECT_FALSE(w.ads->admobInterstitialAd);
    EXPECT_EQ(w.admob.interstitialLoads.size(), 2u);
    EXPECT_TRUE(w.world.log.contains("Interstitial ad full screen content closed."));

    w.admob.answerInterstitial(false);
    w.step();
    EXPECT_EQ(w.world.log.countLevel(log::Level::Error), 1);
    EXPECT_TRUE(w.world.log.contains(
        "interstitial ad failed to load an ad with error : Code: 3, Message: No fill."));
    w.run(30);
    EXPECT_EQ(w.admob.interstitialLoads.size(), 2u);
    // Later requests fall to the second network.
    w.unity.answerLoad(kUnityInterstitial, true);
    w.step();
    // Priority 1 still tries the first network, finds nothing ready there and goes on to the
    // second.
    w.ads->ShowInterstitialAdPriority();
    EXPECT_EQ(w.unity.shows, std::vector<std::string>{kUnityInterstitial});
}

// A show that fails uses the ad up just as a close does: it is no longer ready and a second load
// has been asked for.
TEST(AdsInterstitial, AFailedShowDropsTheAdAndAsksAgain) {
    Started s;
    auto ad = s.w.admob.answerInterstitial(true);
    s.w.step();
    s.w.ads->ShowInterstitialAdPriority();
    ad->fireFailed("player broke");
    s.w.step();
    EXPECT_FALSE(s.w.ads->IsAdmobInterstitialLoaded());
    EXPECT_EQ(s.w.admob.interstitialLoads.size(), 2u);
    EXPECT_TRUE(
        s.w.world.log.contains("Interstitial ad failed to open full screen content with error : "
                               "Code: 1, Message: player broke"));
}

// Both flags have to fall. A ready flag left up would offer an ad that is gone, and a loading flag
// left up would keep the loader from asking again.
TEST(AdsInterstitial, ASkippedSecondNetworkInterstitialClearsBothFlagsAndLoadsAtTheNextTick) {
    Started s(2);
    AdsWorld& w = s.w;
    w.run(2.0);
    w.unity.answerLoad(kUnityInterstitial, true);
    w.step();
    ASSERT_TRUE(w.ads->isUnityInterstitialReady);
    w.ads->ShowInterstitialAdPriority();
    w.unity.complete(kUnityInterstitial, ads::ShowCompletionState::SKIPPED);
    w.step();
    EXPECT_FALSE(w.ads->isUnityInterstitialReady);
    EXPECT_FALSE(w.ads->isUnityInterstitialLoading);
    // Counted before the wait, so the check is for exactly one new request whatever was asked for
    // during start-up.
    const auto loads = std::count(w.unity.loads.begin(), w.unity.loads.end(), kUnityInterstitial);
    w.run(3.0);
    EXPECT_EQ(std::count(w.unity.loads.begin(), w.unity.loads.end(), kUnityInterstitial),
              loads + 1);
}

// Each round starts with one request per round so far: after the first failure there is still 1 at
// 2.75 seconds and there are 2 at 3.0. Three rounds show that the delay neither grows nor runs
// out.
TEST(AdsRewarded, AFailedLoadIsRetriedThreeSecondsAfterEachFailure) {
    Started s;
    AdsWorld& w = s.w;
    for (int i = 1; i <= 3; ++i) {
        w.admob.answerRewarded(false);
        w.step();
        EXPECT_EQ(w.world.log.count(
                      "Rewarded ad failed to load an ad with error : Code: 3, Message: No fill."),
                  i);
        w.run(2.75);
        EXPECT_EQ(w.admob.rewardedLoads.size(), static_cast<std::size_t>(i));
        w.run(0.25);
        EXPECT_EQ(w.admob.rewardedLoads.size(), static_cast<std::size_t>(i + 1));
    }
}

enum class Ev { Reward, Close };

// The grant belongs to the view, not to the event. A reward that comes after the close still
// counts, a second one for the same view does not, and a close alone grants nothing.
TEST(AdsRewarded, EventOrdersGrantExactlyOncePerView) {
    struct Case {
        const char* name;
        std::vector<Ev> events;
        int grants;
    };
    const Case cases[] = {
        {"reward then close", {Ev::Reward, Ev::Close}, 1},
        {"close then reward", {Ev::Close, Ev::Reward}, 1},
        {"close without reward", {Ev::Close}, 0},
        {"reward twice", {Ev::Reward, Ev::Reward, Ev::Close}, 1},
        {"reward around close", {Ev::Reward, Ev::Close, Ev::Reward}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started s;
        AdsWorld& w = s.w;
        w.level();
        auto ad = w.admob.answerRewarded(true);
        w.step();
        ASSERT_TRUE(w.ads->IsAdmobRewardedLoaded());
        w.ads->currentRewardAdType = RewardAdType::DoubleCoins;
        w.ads->ShowRewardedAdPriority();
        ASSERT_EQ(ad->shows, 1);
        for (Ev e : c.events) {
            if (e == Ev::Reward)
                ad->fireReward();
            else
                ad->fireClosed();
            // Stepping after each event has it handled before the next one arrives, so the listed
            // order is the order the manager sees.
            w.step();
        }
        EXPECT_EQ(static_cast<int>(w.grants.size()), c.grants);
        EXPECT_FALSE(w.ads->isLoadingAdmobRewarded);
        EXPECT_EQ(w.admob.rewardedLoads.size(), 2u);  // the close asked for the next video
    }
}

// The late reward belongs to the first video, but by then a second one is loaded. It must still be
// granted, and handling it must not clear the state of the video now waiting.
TEST(AdsRewarded, ALateRewardLeavesTheNextLoadedVideoReady) {
    Started s;
    AdsWorld& w = s.w;
    w.level();
    auto first = w.admob.answerRewarded(true);
    w.step();
    w.ads->currentRewardAdType = RewardAdType::SkipLevel;
    w.ads->ShowRewardedAdPriority();
    first->fireClosed();
    w.step();
    // Answers the request that the close made, so the second video is ready before the first one's
    // reward arrives.
    w.admob.answerRewarded(true);
    w.step();
    first->fireReward();
    w.step();
    EXPECT_EQ(w.grants, std::vector<RewardAdType>{RewardAdType::SkipLevel});
    EXPECT_TRUE(w.ads->IsAdmobRewardedLoaded());
}

// Only state 1 grants, and a repeat of it adds nothing. State 7 is outside the known values: it is
// ignored altogether, so the video still counts as ready, while the known states use it up.
TEST(AdsRewarded, SecondNetworkCompletionStatesAndARepeatedCompletion) {
    struct Case {
        std::vector<int> states;
        int grants;
    };
    const Case cases[] = {
        {{1}, 1}, {{0}, 0}, {{2}, 0}, {{1, 1}, 1}, {{7}, 0},
    };
    for (const Case& c : cases) {
        Started s(2);
        AdsWorld& w = s.w;
        w.level();
        // With priority 2 the second network goes first, but its loaders ask only after a delay,
        // and an answer needs a request to belong to.
        w.run(2.0);
        w.unity.answerLoad(kUnityRewarded, true);
        w.step();
        w.ads->currentRewardAdType = RewardAdType::removeadfor24hrs;
        w.ads->ShowRewardedAdPriority();
        ASSERT_EQ(w.unity.shows, std::vector<std::string>{kUnityRewarded});
        for (int st : c.states) {
            w.unity.complete(kUnityRewarded, static_cast<ads::ShowCompletionState>(st));
            w.step();
        }
        EXPECT_EQ(static_cast<int>(w.grants.size()), c.grants);
        EXPECT_EQ(w.world.log.count("Unity Ads Rewarded Ad Completed"), c.grants);
        EXPECT_EQ(w.ads->isUnityRewardedReady, c.states == std::vector<int>{7});
    }
}

// A grant needs the right controller: the level for coins, skip and the ad-free day, the menu for
// unlocking a car. The last two cases offer only the wrong one, and the reward is lost instead of
// kept for later.
TEST(AdsRewarded, DispatchByTypeAndARewardWithNoControllerIsDropped) {
    struct Case {
        RewardAdType type;
        bool level, menu;
        bool granted;
    };
    const Case cases[] = {
        {RewardAdType::FixedCoins, true, true, false},
        {RewardAdType::DoubleCoins, true, false, true},
        {RewardAdType::SkipLevel, true, false, true},
        {RewardAdType::Revive, true, true, false},
        {RewardAdType::removeadfor24hrs, true, false, true},
        {RewardAdType::UnlockCarByVideo, false, true, true},
        {RewardAdType::DoubleCoins, false, true, false},
        {RewardAdType::UnlockCarByVideo, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Started s;
        AdsWorld& w = s.w;
        if (c.level) w.level();
        if (c.menu) w.menu();
        auto ad = w.admob.answerRewarded(true);
        w.step();
        w.ads->currentRewardAdType = c.type;
        w.ads->ShowRewardedAdPriority();
        ad->fireReward();
        w.step();
        EXPECT_EQ(w.grants.size(), c.granted ? 1u : 0u);
        // A missing controller is worth a warning. FixedCoins and Revive grant nothing even with
        // both controllers present, and they do so silently.
        const bool dropped = !c.granted && (c.type == RewardAdType::DoubleCoins ||
                                            c.type == RewardAdType::UnlockCarByVideo);
        EXPECT_EQ(w.world.log.countLevel(log::Level::Warning), dropped ? 1 : 0);
    }
    // The numbers the game and its saved data rely on.
    EXPECT_EQ(static_cast<int>(RewardAdType::removeadfor24hrs), 6);
    // These values are fixed by number, so a new entry placed before one of them in its enum fails
    // here.
    EXPECT_EQ(static_cast<int>(RewardAdType::UnlockCarByVideo), 7);
    EXPECT_EQ(static_cast<int>(
                  RewardedAdnetwork::UnityRewardedVideoOrAdmobRewardedVideoOrRewardedInterstitial),
              4);
    EXPECT_EQ(static_cast<int>(InterstitialAdnetwork::UnityVideoOrAdmobInterstitial), 3);
    EXPECT_EQ(static_cast<int>(BannerType::NormalBanner), 2);
}

}  // namespace
}  // namespace ts::test

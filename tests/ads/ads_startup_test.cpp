// The ad manager's start-up, its loaders' schedule and its per-frame network watch.

#include "ads_world.h"

namespace ts::test {
namespace {

// Test mode replaces the first network's banner, app-open, interstitial, rewarded and
// rewarded-interstitial ids, but leaves its native id and the other networks' ids as configured.
// The callback given to spawn runs while the object is still inactive, so testMode is already set
// when the manager wakes.
TEST(AdsStartup, TestModeWritesThePublishedTestUnitsOverTheFirstNetworksIds) {
    AdsWorld w;
    AdsManager& a = w.spawn([](AdsManager& m) {
        m.testMode = true;
        m.admobNativeId = "native-unit";
        m.fbBannerId = "fb-banner";
        m.admobAppOpenId = "open-unit";
        m.admobRewardedInterstitialId = "ri-unit";
    });
    w.step();
    // All four banner shapes share one test unit, so whichever banner type a scene selects ends up
    // on the same id.
    const std::string banner = "ca-app-pub-3940256099942544/6300978111";
    EXPECT_EQ(a.admobAdaptiveBannerId, banner);
    EXPECT_EQ(a.admobNormalBannerId, banner);
    EXPECT_EQ(a.admobSmartBannerId, banner);
    EXPECT_EQ(a.admobMediumRectBannerId, banner);
    EXPECT_EQ(a.admobAppOpenId, "ca-app-pub-3940256099942544/3419835294");
    EXPECT_EQ(a.admobInterstitialId, "ca-app-pub-3940256099942544/1033173712");
    EXPECT_EQ(a.admobRewardedVideoId, "ca-app-pub-3940256099942544/5224354917");
    EXPECT_EQ(a.admobRewardedInterstitialId, "ca-app-pub-3940256099942544/5354046379");
    EXPECT_EQ(a.admobNativeId, "native-unit");
    EXPECT_EQ(a.fbBannerId, "fb-banner");
    EXPECT_EQ(a.UnityAdId, "1234567");
    ASSERT_EQ(w.unity.initCalls.size(), 1u);
    EXPECT_FALSE(w.unity.initCalls[0].testMode);  // test mode never reaches the second network
}

// The two networks start on different conditions: the second is asked during the first frame,
// while the first needs both the admobAds switch and the fetched flag to be true in the same
// frame.
TEST(AdsStartup, FirstNetworkWaitsForTheSwitchThenTheFetchSecondStartsAtOnce) {
    AdsWorld w;
    w.spawn();
    w.step();
    ASSERT_EQ(w.unity.initCalls.size(), 1u);  // within the creation step
    EXPECT_EQ(w.unity.initCalls[0].gameId, "1234567");

    // The fetch flag alone does not start the first network; nor does the switch alone.
    FirebaseManager::isVariablesFetched = true;
    w.run(5);
    EXPECT_TRUE(w.admob.initCallbacks.empty());
    // The flag is taken back so that the switch can be tried alone; otherwise both conditions
    // would hold and the network would start here.
    FirebaseManager::isVariablesFetched = false;
    w.firebase().admobAds = true;
    w.run(5);
    EXPECT_TRUE(w.admob.initCallbacks.empty());
    FirebaseManager::isVariablesFetched = true;
    w.step();
    ASSERT_EQ(w.admob.initCallbacks.size(), 1u);
    w.admob.completeInit();
    w.step(2);
    EXPECT_TRUE(w.ads->isAdsInitialized);
    EXPECT_TRUE(w.world.log.contains("Initializing Admob Banner Ad..."));
    EXPECT_TRUE(w.world.log.contains("Initializing Admob MediumRect Banner Ad..."));
    // Start-up itself requests one interstitial and one rewarded video, without waiting for the 2
    // s first tick of the repeating loaders. Only the interstitial request carries a keyword.
    EXPECT_EQ(w.admob.interstitialLoads.size(), 1u);
    EXPECT_EQ(w.admob.rewardedLoads.size(), 1u);
    ASSERT_EQ(w.admob.interstitialLoads[0].request.keywords,
              std::vector<std::string>{"unity-admob"});
    EXPECT_TRUE(w.admob.rewardedLoads[0].request.keywords.empty());
}

TEST(AdsStartup, ASecondCopyDestroysItselfAndTakesNoPart) {
    AdsWorld w;
    w.clock.setLocal({2026, 12, 22, 10, 0, 0});
    w.world.prefs.setInt("Year", 2026);
    w.world.prefs.setInt("Month", 12);
    w.world.prefs.setInt("Day", 22);
    w.world.prefs.setInt("Hour", 9);
    AdsManager& first = w.spawn();
    w.step();
    // This count is the baseline after the first manager's start. A second manager that ran the
    // saved-date comparison again would raise it.
    const int compared = w.world.log.count("Keep Ads Off");
    // Unlike spawn, this leaves the object active, so the component wakes inside addComponent and
    // has already marked itself a duplicate when the call returns.
    GameObject& o = w.world.engine.create("AdsManager");
    AdsManager& second = o.addComponent<AdsManager>();  // wakes at once
    EXPECT_TRUE(second.isDuplicate());
    // The handle empties once the component is destroyed, which makes it the way to observe that.
    // The plain reference must not be used after the steps below.
    Handle<AdsManager> copy = &second;
    w.step(2);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(AdsManager::Instance.get(), &first);
    EXPECT_EQ(w.world.log.count("Keep Ads Off"), compared);
    EXPECT_EQ(w.unity.initCalls.size(), 1u);
    EXPECT_TRUE(first.gameObject().survivesLoad());
}

// Loading for the second network depends on a successful start-up: an empty game id means it is
// never asked to start, and a failed start-up is logged but leads to no loads.
TEST(AdsStartup, UnityStartupProblemsLeaveItsLoadersUnstarted) {
    struct Case {
        std::optional<std::string> gameId;
        bool initOk;
        bool asked;
        const char* line;
    };
    const Case cases[] = {
        {std::string(""), true, false, nullptr},
        {std::string("1234567"), false, true,
         "Unity Ads Initialization Failed:INTERNAL_ERRORMessage: scripted"},
        {std::string("1234567"), true, true, "Unity Ads Initialized Complete."},
    };
    for (const Case& c : cases) {
        // Each case gets its own world, whose constructor resets the managers' static instances
        // and flags, so no case inherits state from the one before.
        AdsWorld w;
        w.spawn([&](AdsManager& m) { m.UnityAdId = c.gameId; });
        w.step();
        EXPECT_EQ(w.unity.initCalls.size(), c.asked ? 1u : 0u);
        if (c.asked) w.unity.completeInit(c.initOk);
        w.run(10);
        if (c.line) {
            // A failed start-up is an error; a good one is news.
            const auto level = c.initOk ? log::Level::Info : log::Level::Error;
            EXPECT_TRUE(w.world.log.contains(level, c.line)) << c.line;
        }
        // Loads must be empty unless start-up was both asked for and successful. For the failed
        // case this reads !(true && false), so no load may appear in 10 s, a span that covers
        // several loader ticks.
        EXPECT_EQ(w.unity.loads.empty(), !(c.asked && c.initOk));
    }
}

// Every repeating loader: 2 s after it begins, then every timeToLoadAds seconds of game time;
// nothing while the time scale is 0.
TEST(AdsLoaders, TickAtTwoFiveEightElevenAndStandStillAtTimeScaleZero) {
    AdsWorld w;
    // An empty banner id logs its message at every tick, which makes the ticks visible.
    w.spawn([](AdsManager& m) {
        m.selectedBannerType = BannerType::NormalBanner;
        m.admobNormalBannerId = "";
        m.useMediumRectBanner = false;
    });
    w.step();
    w.firebase().admobAds = true;
    FirebaseManager::isVariablesFetched = true;
    w.step(2);
    w.admob.completeInit();
    while (!w.world.log.contains("Initializing Admob Banner Ad...")) w.step();
    // The loader begins in the frame that logs its message, so stepping frame by frame up to that
    // message gives the exact zero point for the tick times.
    const double begun = w.now();
    std::vector<double> ticks;
    const char* msg = "Admob Normal Banner ID Cannot Be Empty...";
    int seen = 0;
    // The window closes after the tick at 11 s and well before the one at 14 s, leaving four ticks
    // to collect.
    while (w.now() - begun < 11.5) {
        w.step();
        if (w.world.log.count(msg) > seen) {
            seen = w.world.log.count(msg);
            ticks.push_back(w.now() - begun);
        }
    }
    // Exact comparison of doubles works because frames of 1/16 s add up without rounding; a step
    // of 1/60 s would need a tolerance.
    EXPECT_EQ(ticks, (std::vector<double>{2, 5, 8, 11}));
    EXPECT_TRUE(w.admob.views.empty());

    w.world.engine.setTimeScale(0);
    w.run(20);
    EXPECT_EQ(w.world.log.count(msg), 4);
    // The waiting routines still test their conditions: the second network starts at scale 0.
    w.unity.completeInit(true);
    w.step(2);
    EXPECT_TRUE(w.unity.loads.empty());
    w.world.engine.setTimeScale(1);
    // Game time stood at 11.5 s after the loader began, so this reaches 13.75 s, just short of the
    // tick at 14 s. The second network's loaders began at about 11.5 s and have their first tick 2
    // s later, inside this span.
    w.run(2.25);
    EXPECT_EQ(w.world.log.count(msg), 4);
    EXPECT_EQ(w.unity.loads, (std::vector<std::string>{kUnityInterstitial, kUnityRewarded}));
    w.run(0.25);
    EXPECT_EQ(w.world.log.count(msg), 5);  // the tick due at 14 s of game time
}

// A loaded view is destroyed and its handle emptied in the first frame without network. The
// loaders keep ticking while offline but request nothing, and after the network returns the next
// tick builds new views.
TEST(AdsNetwork, LosingTheNetworkDestroysLoadedViewsAndTheyComeBackAtTheNextTick) {
    AdsWorld w;
    AdsManager& a = w.spawn();
    w.step();
    w.startAdmob();
    w.loadBanners();
    ASSERT_EQ(w.admob.views.size(), 2u);
    ASSERT_TRUE(a.isBannerLoaded);
    ASSERT_TRUE(a.isMediumBannerLoaded);
    EXPECT_TRUE(AdsManager::isNetConnected);

    w.online = false;
    w.step();
    EXPECT_FALSE(AdsManager::isNetConnected);
    EXPECT_TRUE(w.admob.views[0]->destroyed);
    EXPECT_TRUE(w.admob.views[1]->destroyed);
    EXPECT_FALSE(a.bannerAd);
    EXPECT_FALSE(a.mediumBannerAd);
    w.run(6);
    EXPECT_EQ(w.admob.views.size(), 2u);  // no requests without network

    w.online = true;
    // Ticks are 3 s apart, so 3.1 s is sure to contain one wherever in the interval the network
    // came back.
    w.run(3.1);
    ASSERT_EQ(w.admob.views.size(), 4u);
    EXPECT_EQ(w.admob.views[2]->loads, 1);
    EXPECT_EQ(w.admob.views[3]->loads, 1);
}

// Only loaded views are torn down when the network goes. A view still waiting for its first answer
// stays, so the late failure reaches a live object and the next tick can reuse it.
TEST(AdsNetwork, LosingTheNetworkWhileTheFirstRequestIsUnderWayKeepsTheView) {
    AdsWorld w;
    AdsManager& a = w.spawn([](AdsManager& m) { m.useMediumRectBanner = false; });
    w.step();
    w.startAdmob();
    // This runs up to the loader's first tick, which creates the view and sends its request; the
    // scripted network leaves that request unanswered until answerLoad.
    w.run(2.0);
    ASSERT_EQ(w.admob.views.size(), 1u);
    w.online = false;
    w.step();
    EXPECT_FALSE(w.admob.views[0]->destroyed);
    EXPECT_TRUE(a.bannerAd);
    w.admob.views[0]->answerLoad(false);
    w.step();
    EXPECT_TRUE(w.world.log.contains(
        log::Level::Error,
        "HandleOnBannerAdFailedToLoad event received with message: Code: 3, Message: No fill."));
    w.online = true;
    w.run(3.0);
    ASSERT_EQ(w.admob.views.size(), 1u);
    EXPECT_EQ(w.admob.views[0]->loads, 2);  // the same view asks again
}

}  // namespace
}  // namespace ts::test

namespace ts::test {
namespace {

TEST(AdsStartup, EmptyIdsStopOnlyTheirFormatWithTheirMessage) {
    struct Case {
        std::function<void(AdsManager&)> configure;
        const char* line;
        int times;  // over 10 s of loaders
    };
    // The interstitial and rewarded ids are checked once at start-up, so their messages appear
    // once. The banner ids are checked at each tick, and 10 s holds the ticks at 2, 5 and 8 s,
    // hence 3.
    const Case cases[] = {
        {[](AdsManager& m) { m.admobInterstitialId = ""; },
         "Admob Interstitial ID Cannot Be Empty...", 1},
        {[](AdsManager& m) { m.admobRewardedVideoId = ""; },
         "Admob Rewarded Video ID Cannot Be Empty...", 1},
        {[](AdsManager& m) { m.admobAdaptiveBannerId = ""; },
         "Admob Adaptive Banner ID Cannot Be Empty...", 3},
        {[](AdsManager& m) {
             m.selectedBannerType = BannerType::SmartBanner;
             m.admobSmartBannerId = "";
         },
         "Admob Smart Banner ID Cannot Be Empty...", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AdsWorld w;
        w.spawn(c.configure);
        w.step();
        w.startAdmob();
        w.run(10);
        EXPECT_EQ(w.world.log.count(c.line), c.times);
        // These are true when the message does not name the format, meaning that its id is intact.
        // For the interstitial case the first is false and the second true, so no interstitial
        // load and one rewarded load are expected.
        const bool interstitial = std::string(c.line).find("Interstitial") == std::string::npos;
        const bool rewarded = std::string(c.line).find("Rewarded") == std::string::npos;
        EXPECT_EQ(w.admob.interstitialLoads.size(), interstitial ? 1u : 0u);
        EXPECT_EQ(w.admob.rewardedLoads.size(), rewarded ? 1u : 0u);
    }
}

TEST(AdsStartup, SecondNetworkLoadAndShowErrorsAreLoggedAndRetriedAtTheNextTick) {
    AdsWorld w;
    w.spawn();
    w.step();
    w.firebase().adsPriority = 2;
    w.startUnity();
    w.run(2.0);
    // A failed load must clear the loading flag, because that is what lets the next tick ask
    // again. The first request went out at the 2 s tick, and 3 s later the count reaches 2.
    w.unity.answerLoad(kUnityInterstitial, false);
    w.step();
    EXPECT_TRUE(w.world.log.contains(
        log::Level::Error,
        "Error loading Ad Unit: Android_Interstitial Error: NO_FILL Message: scripted"));
    EXPECT_FALSE(w.ads->isUnityInterstitialLoading);
    w.run(3.0);
    EXPECT_EQ(std::count(w.unity.loads.begin(), w.unity.loads.end(), kUnityInterstitial), 2);
    w.unity.answerLoad(kUnityRewarded, true);
    w.step();
    EXPECT_TRUE(w.world.log.contains("Unity Ad: Android_Rewarded Loaded"));
    w.level();
    w.ads->currentRewardAdType = RewardAdType::DoubleCoins;
    w.ads->ShowRewardedAdPriority();
    // A show that fails uses up the ready state but grants nothing, even though a reward type was
    // already chosen before the show.
    w.unity.failShow(kUnityRewarded);
    w.step();
    EXPECT_TRUE(w.world.log.contains(
        log::Level::Error,
        "Error showing Ad Unit: Android_RewardedError: VIDEO_PLAYER_ERROR Message: scripted"));
    EXPECT_FALSE(w.ads->isUnityRewardedReady);
    EXPECT_TRUE(w.grants.empty());
}

}  // namespace
}  // namespace ts::test

// The house network and the event queue: loads answer after the latency and by the fill rate,
// chosen formats fail, full-screen ads hold the scene, videos count down, and every event
// reaches the main thread through the one queue.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ads/ads.h"
#include "platform/ads/house.h"
#include "platform/ads/scripted.h"
#include "support/test_world.h"

namespace ts::ads {
namespace {

// Five-second videos fix the waits used below: 5.2 s runs past the end and 2.0 s stops short of
// it. The latency is the one value tests vary through the argument; other fields keep their
// defaults unless a test sets them.
HouseAdConfig makeConfig(double latency = 0.5) {
    HouseAdConfig c;
    c.latency = latency;
    c.videoSeconds = 5;
    return c;
}

// Runs the house network inside a test engine. The queue and the network are both engine systems,
// so a load is answered only while frames run: the network decides the answer and the queue
// delivers it. Tests therefore call run() between asking for something and checking a callback.
struct HouseWorld {
    explicit HouseWorld(HouseAdConfig c = makeConfig()) : house(world.engine, queue, std::move(c)) {
        world.engine.addSystem(&queue);
        world.engine.addSystem(&house);
    }
    ~HouseWorld() {
        // The engine was given plain pointers to both systems. They are taken out here because the
        // members are destroyed in reverse order, house and queue before world, and the engine
        // would otherwise still point at them.
        world.engine.removeSystem(&house);
        world.engine.removeSystem(&queue);
    }
    void run(double s) { world.run(s); }

    // The order of these members matters: house is constructed from world.engine and queue, so
    // both must be declared before it.
    test::TestWorld world{0.1};
    AdEventQueue queue;
    HouseAds house;
};

TEST(HouseAds, BannerLoadAnswersAfterTheLatencyAndShowsUntilHidden) {
    HouseWorld w;
    auto view =
        w.house.mediation().CreateBannerView("unit", AdSize::fixed(320, 50), AdPosition::Bottom);
    int loaded = 0, failed = 0;
    view->OnBannerAdLoaded = [&] { ++loaded; };
    view->OnBannerAdLoadFailed = [&](const AdError&) { ++failed; };
    view->LoadAd({});
    // 0.4 s is still inside the 0.5 s latency, so nothing may have arrived yet. The next 0.3 s
    // brings the total to 0.7 s, past it.
    w.run(0.4);
    EXPECT_EQ(loaded, 0);
    w.run(0.3);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(w.house.screen().visibleBanners().size(), 1u);
    // At 1280x720 one ad pixel covers 1.5 screen pixels, so a 320x50 banner becomes 480x75 and its
    // lower edge lands at 720.
    HouseLayout l{1280, 720};
    AdRect r = l.banner(w.house.screen().visibleBanners()[0]);
    EXPECT_FLOAT_EQ(r.w, 320 * 1.5f);
    EXPECT_FLOAT_EQ(r.h, 50 * 1.5f);
    EXPECT_FLOAT_EQ(r.y + r.h, 720);
    // Hiding only takes the banner out of the visible list. Show() brings it back at once, without
    // another load or a frame in between, while Destroy() ends it.
    view->Hide();
    EXPECT_TRUE(w.house.screen().visibleBanners().empty());
    view->Show();
    EXPECT_EQ(w.house.screen().visibleBanners().size(), 1u);
    view->Destroy();
    EXPECT_TRUE(w.house.screen().visibleBanners().empty());
}

TEST(HouseAds, FailingFormatsAndFillRateDecideEachLoad) {
    struct Case {
        double fill;
        std::set<std::string> failing;
        bool bannerFills, interstitialFills;
    };
    // Fill rates of exactly 1 and 0 keep the outcome certain, with no chance involved. The last
    // two rows show that a format named as failing fails even at full fill, and that the other
    // format is left alone.
    const Case cases[] = {
        {1.0, {}, true, true},
        {0.0, {}, false, false},
        {1.0, {"banner"}, false, true},
        {1.0, {"interstitial"}, true, false},
    };
    for (const Case& c : cases) {
        HouseAdConfig cfg = makeConfig(0.1);
        cfg.fillRate = c.fill;
        cfg.failing = c.failing;
        HouseWorld w(cfg);
        auto view =
            w.house.mediation().CreateBannerView("b", AdSize::smartBanner(), AdPosition::Top);
        // Success and failure are tracked apart, so a load that gave both answers, or none, would
        // break one of the two checks below.
        bool bannerOk = false, bannerFailed = false;
        view->OnBannerAdLoaded = [&] { bannerOk = true; };
        view->OnBannerAdLoadFailed = [&](const AdError& e) {
            bannerFailed = true;
            EXPECT_FALSE(e.text().empty());
        };
        view->LoadAd({});
        bool gotAd = false, gotError = false;
        w.house.mediation().LoadInterstitial(
            "i", {}, [&](std::shared_ptr<InterstitialAd> ad, std::optional<AdError> e) {
                // An interstitial load reports both outcomes through one callback: an ad and no
                // error, or an error and a null ad.
                gotAd = ad != nullptr;
                gotError = e.has_value();
            });
        w.run(0.3);
        EXPECT_EQ(bannerOk, c.bannerFills);
        EXPECT_EQ(bannerFailed, !c.bannerFills);
        EXPECT_EQ(gotAd, c.interstitialFills);
        EXPECT_EQ(gotError, !c.interstitialFills);
    }
}

TEST(HouseAds, LoadsFailWithANetworkErrorWhileOffline) {
    HouseWorld w(makeConfig(0.1));
    bool online = false;
    // The network asks this function about the connection, and it reads the local variable by
    // reference. Flipping online later is therefore enough to change the answer to the next load.
    w.house.setReachability([&] { return online; });
    std::optional<AdError> error;
    auto load = [&] {
        // Each answer overwrites error, and a successful one carries no error. After the second
        // load an empty value thus proves that a new answer came, since the first load left the
        // network error there.
        w.house.mediation().LoadRewarded(
            "r", {}, [&](std::shared_ptr<RewardedAd>, std::optional<AdError> e) { error = e; });
        w.run(0.3);
    };
    load();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, "Network error.");
    online = true;
    load();
    EXPECT_FALSE(error.has_value());
}

TEST(HouseAds, FullScreenAdHoldsTheSceneUntilClosed) {
    // Even with no latency the answer travels through the queue, so frames must run before the ad
    // pointer is set.
    HouseWorld w(makeConfig(0));
    std::shared_ptr<InterstitialAd> ad;
    w.house.mediation().LoadInterstitial(
        "i", {}, [&](std::shared_ptr<InterstitialAd> a, std::optional<AdError>) { ad = a; });
    w.run(0.2);
    ASSERT_TRUE(ad);
    std::vector<std::string> events;
    // The callbacks go on before Show(), so that the opened and impression events have somewhere
    // to go. One shared list also records their order.
    ad->OnAdFullScreenContentOpened = [&] { events.push_back("opened"); };
    ad->OnAdImpressionRecorded = [&] { events.push_back("impression"); };
    ad->OnAdFullScreenContentClosed = [&] { events.push_back("closed"); };
    ad->OnAdFullScreenContentFailed = [&](const AdError&) { events.push_back("failed"); };
    ad->Show();
    EXPECT_TRUE(w.world.engine.held());
    // Taken after Show(), when the hold is already on. The following second of frames must leave
    // this clock where it is, yet the close button still has to answer a press.
    const double before = w.world.engine.time();
    w.run(1.0);
    EXPECT_DOUBLE_EQ(w.world.engine.time(), before);  // game time stood still
    EXPECT_TRUE(w.world.press("adClose"));
    // The press itself releases the hold, before another frame runs. The closed event is only
    // looked for after the next run.
    EXPECT_FALSE(w.world.engine.held());
    w.run(0.2);
    EXPECT_GT(w.world.engine.time(), before);
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "closed"}));
    ad->Show();  // a shown interstitial cannot be shown again
    // The refused second show must report a failure and must not take the hold again, as there
    // would be no ad on screen to release it.
    w.run(0.1);
    EXPECT_EQ(events.back(), "failed");
    EXPECT_FALSE(w.world.engine.held());
}

TEST(HouseAds, FirstNetworkVideoGrantsOnlyWhenWatchedToTheEnd) {
    // The first pass closes the ad after 2.0 of its 5 seconds and expects no reward. The second
    // waits 5.2 seconds and expects one.
    for (bool watch : {false, true}) {
        HouseWorld w(makeConfig(0));
        std::shared_ptr<RewardedAd> ad;
        w.house.mediation().LoadRewarded(
            "r", {}, [&](std::shared_ptr<RewardedAd> a, std::optional<AdError>) { ad = a; });
        w.run(0.2);
        ASSERT_TRUE(ad);
        EXPECT_TRUE(ad->CanShowAd());
        std::vector<std::string> events;
        ad->OnAdFullScreenContentClosed = [&] { events.push_back("closed"); };
        ad->Show([&](const Reward&) { events.push_back("reward"); });
        // Showing uses the ad up: from this moment it can't be shown again, whether or not the
        // video is watched to its end.
        EXPECT_FALSE(ad->CanShowAd());
        w.run(watch ? 5.2 : 2.0);
        // A finished video doesn't close itself. The ad stays current until its button is pressed,
        // in both passes.
        ASSERT_NE(w.house.screen().current(), nullptr);
        EXPECT_TRUE(w.world.press("adClose"));
        // Lets the queue deliver what the press caused. When a reward was earned it must arrive
        // before the closed event.
        w.run(0.2);
        if (watch)
            EXPECT_EQ(events, (std::vector<std::string>{"reward", "closed"}));
        else
            EXPECT_EQ(events, (std::vector<std::string>{"closed"}));
    }
}

TEST(HouseAds, SecondNetworkVideoCanBeSkippedOrWatched) {
    struct Case {
        const char* placement;
        double watch;
        const char* press;
        ShowCompletionState state;
    };
    // Each placement is once left early and once watched to its end. The interstitial counts as
    // completed after 3.2 s although the configured video length is 5 s, so its video is shorter
    // than the rewarded one.
    const Case cases[] = {
        {"Android_Rewarded", 1.0, "adSkip", ShowCompletionState::SKIPPED},
        {"Android_Rewarded", 5.2, "adClose", ShowCompletionState::COMPLETED},
        {"Android_Interstitial", 0.5, "adSkip", ShowCompletionState::SKIPPED},
        {"Android_Interstitial", 3.2, "adClose", ShowCompletionState::COMPLETED},
    };
    // One object takes the start-up, load and show callbacks, so events from all three land in a
    // single list and their order can be compared. Completion is kept apart in state, which stays
    // empty until a show has ended.
    struct Listener : InitializationListener, LoadListener, ShowListener {
        std::vector<std::string> events;
        std::optional<ShowCompletionState> state;
        void OnInitializationComplete() override { events.push_back("init"); }
        void OnInitializationFailed(InitializationError, const std::string&) override {
            events.push_back("init failed");
        }
        void OnUnityAdsAdLoaded(const std::string& p) override { events.push_back("loaded " + p); }
        void OnUnityAdsFailedToLoad(const std::string&, LoadError e, const std::string&) override {
            events.push_back(std::string("load failed ") + errorName(e));
        }
        void OnUnityAdsShowFailure(const std::string&, ShowError e, const std::string&) override {
            events.push_back(std::string("show failed ") + errorName(e));
        }
        void OnUnityAdsShowStart(const std::string&) override { events.push_back("start"); }
        void OnUnityAdsShowClick(const std::string&) override { events.push_back("click"); }
        void OnUnityAdsShowComplete(const std::string&, ShowCompletionState s) override {
            state = s;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.placement) + " " + c.press);
        HouseWorld w(makeConfig(0.1));
        auto l = std::make_shared<Listener>();
        VideoAds& v = w.house.video();
        v.Show(c.placement, l);  // before start-up
        v.Initialize("game", false, l);
        // Start-up isn't immediate: it takes the 0.1 s latency, and frames have to run before the
        // network calls itself initialized.
        EXPECT_FALSE(v.IsInitialized());
        w.run(0.3);
        EXPECT_TRUE(v.IsInitialized());
        v.Show(c.placement, l);  // nothing loaded yet
        v.Load(c.placement, l);
        w.run(0.3);
        // The whole list is compared, so this also proves that the two early Show() calls were
        // refused without a start event, and that each refusal gave its own reason.
        EXPECT_EQ(l->events, (std::vector<std::string>{"show failed NOT_INITIALIZED", "init",
                                                       "show failed NOT_READY",
                                                       std::string("loaded ") + c.placement}));
        v.Show(c.placement, l);
        EXPECT_TRUE(w.world.engine.held());
        w.run(c.watch);
        EXPECT_TRUE(w.world.press(c.press));
        w.run(0.2);
        ASSERT_TRUE(l->state.has_value());
        EXPECT_EQ(*l->state, c.state);
        EXPECT_FALSE(w.world.engine.held());
    }
}

TEST(HouseAds, SettingsSetFillLatencyAndFailures) {
    test::TestWorld world;
    log::LogCapture& log = world.log;
    std::string why;
    ASSERT_TRUE(world.settings.loadText(
        R"({"adsFillRate": 0.25, "adsLatency": 2, "adsFail": "banner, video-rewarded,bogus"})",
        "s.json", &why));
    // The list is split at commas and the space after one is ignored. The two known formats are
    // kept, while "bogus" is dropped and logged as one error instead of rejecting the whole list.
    HouseAdConfig c = HouseAdConfig::fromSettings(world.settings, "house");
    EXPECT_DOUBLE_EQ(c.fillRate, 0.25);
    EXPECT_DOUBLE_EQ(c.latency, 2);
    EXPECT_EQ(c.failing, (std::set<std::string>{"banner", "video-rewarded"}));
    EXPECT_EQ(log.countLevel(log::Level::Error), 1);  // the unknown format

    ASSERT_TRUE(
        world.settings.loadText(R"({"adsFillRate": 3, "adsLatency": "slow"})", "s.json", &why));
    // Bad values don't get through: a fill rate of 3 ends as 1.0 and a latency that isn't a number
    // ends as 0.5. The "fail" mode makes the ad formats of both networks fail but not start-up, so
    // callers still get as far as loading.
    c = HouseAdConfig::fromSettings(world.settings, "fail");
    EXPECT_DOUBLE_EQ(c.fillRate, 1.0);
    EXPECT_DOUBLE_EQ(c.latency, 0.5);
    EXPECT_TRUE(c.fails("banner") && c.fails("rewarded") && c.fails("video-interstitial"));
    EXPECT_FALSE(c.fails("init"));
}

TEST(HouseAds, LayoutPlacesBannersAtTheirPositions) {
    HouseLayout l{1280, 720};
    const float u = 1.5f;
    struct Case {
        AdSize size;
        AdPosition pos;
        AdRect expect;
    };
    // Sizes are ad pixels times 1.5. A 320x50 banner is 480x75, so centred it starts at x = (1280
    // - 480) / 2 = 400, and at the right edge at 800. Smart and full-width adaptive banners span
    // all 1280 pixels and differ in height: 75 against 72 * 1.5 = 108.
    const Case cases[] = {
        {AdSize::fixed(320, 50), AdPosition::Top, {(1280 - 480) / 2.0f, 0, 480, 75}},
        {AdSize::fixed(320, 50), AdPosition::BottomRight, {1280 - 480, 720 - 75, 480, 75}},
        {AdSize::mediumRectangle(), AdPosition::TopLeft, {0, 0, 300 * u, 250 * u}},
        {AdSize::smartBanner(), AdPosition::Bottom, {0, 720 - 75, 1280, 75}},
        {AdSize::anchoredAdaptive(AdSize::FullWidth), AdPosition::Top, {0, 0, 1280, 72 * u}},
        {AdSize::fixed(320, 50), AdPosition::Center, {400, (720 - 75) / 2.0f, 480, 75}},
    };
    for (const Case& c : cases) {
        HouseBanner b;
        b.size = c.size;
        b.position = c.pos;
        AdRect r = l.banner(b);
        EXPECT_FLOAT_EQ(r.x, c.expect.x);
        EXPECT_FLOAT_EQ(r.y, c.expect.y);
        EXPECT_FLOAT_EQ(r.w, c.expect.w);
        EXPECT_FLOAT_EQ(r.h, c.expect.h);
    }
}

// Events posted from many threads at once all run on the main thread, each exactly once.
TEST(AdEventQueue, EventsFromWorkerThreadsRunOnTheMainThread) {
    test::TestWorld world;
    AdEventQueue queue;
    world.engine.addSystem(&queue);
    const std::thread::id mainId = std::this_thread::get_id();
    int ran = 0;           // main thread only
    bool offMain = false;  // main thread only
    constexpr int kThreads = 4, kEach = 200;
    // Keeps the loop below going until every worker has begun, so that main-thread draining
    // overlaps with the posting.
    std::atomic<int> started{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            started.fetch_add(1);
            for (int i = 0; i < kEach; ++i)
                queue.post([&] {
                    ++ran;
                    if (std::this_thread::get_id() != mainId) offMain = true;
                });
        });
    }
    // The main thread keeps draining while the workers post.
    while (started.load() < kThreads || ran < kThreads * kEach) {
        world.step();
        // All 800 events have run, so there is nothing left to yield for.
        if (ran >= kThreads * kEach) break;
        std::this_thread::yield();
    }
    // The workers use the queue and the counters by reference, so they must have ended before
    // these locals go away.
    for (auto& w : workers) w.join();
    // One more drain after the last post: an event left in the queue to run a second time would
    // push the count over 800.
    world.step();
    EXPECT_EQ(ran, kThreads * kEach);
    EXPECT_FALSE(offMain);
    // The queue is declared after the world and so is destroyed first. The engine must let go of
    // it before that.
    world.engine.removeSystem(&queue);
}

TEST(AdEventQueue, AnEventPostedWhileDrainingWaitsForTheNextFrame) {
    AdEventQueue q;
    int second = 0;
    // The outer event posts the inner one while the queue is being drained. The first drain must
    // leave it pending, otherwise an event that keeps posting a follow-up could hold a single
    // frame forever.
    q.post([&] { q.post([&] { ++second; }); });
    q.drain();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(q.pending(), 1u);
    q.drain();
    EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace ts::ads

namespace ts::ads {
namespace {

// --ads none: the first network starts (so nothing waits forever on it) and never fills; the
// second never starts.
TEST(NullAds, StartsAndNeverFills) {
    test::TestWorld world{0.1};
    AdEventQueue queue;
    world.engine.addSystem(&queue);
    NullMediationAds first(queue);
    NullVideoAds second;
    bool started = false, answered = false;
    first.Initialize([&] { started = true; });
    auto view = first.CreateBannerView("b", AdSize::smartBanner(), AdPosition::Top);
    // All three ad callbacks set the same flag, so one check covers both a fill and a failure: a
    // load here gets no answer of either kind.
    view->OnBannerAdLoaded = [&] { answered = true; };
    view->OnBannerAdLoadFailed = [&](const AdError&) { answered = true; };
    view->LoadAd({});
    first.LoadRewarded(
        "r", {}, [&](std::shared_ptr<RewardedAd>, std::optional<AdError>) { answered = true; });
    // Five seconds of frames give a late answer time to appear, and deliver the start-up callback.
    world.run(5);
    EXPECT_TRUE(started);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(second.IsInitialized());
    world.engine.removeSystem(&queue);
}

}  // namespace
}  // namespace ts::ads

// The ad-free day: counting watched videos, starting the day, and the launch-time check on the
// injectable clock.

#include "ads_world.h"

namespace ts::test {
namespace {

// The order matches the fields in saveMoment and the value arrays in the tests, which pair with
// these keys by index.
const char* kDateKeys[] = {"Year", "Month", "Day", "Hour", "Min", "Sec"};

// Writes the moment straight into the preferences, so a test can begin with a day already saved
// without watching any videos.
void saveMoment(PrefStore& p, const device::LocalDateTime& t) {
    const int v[] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i) p.setInt(kDateKeys[i], v[i]);
}

// Pins the limit to the second: 23:59:59 after the saved moment the day still runs, at exactly
// 24:00:00 it is over. A clock set back gives a negative difference, which is below the limit, so
// the day is kept.
TEST(AdFreeDay, LaunchCheckAgainstTheSavedMoment) {
    using std::chrono::hours;
    using std::chrono::minutes;
    using Secs = std::chrono::seconds;
    const device::LocalDateTime saved{2026, 12, 21, 18, 30, 0};
    struct Case {
        const char* name;
        Secs later;
        bool keepsOff;
        const char* difference;
    };
    const Case cases[] = {
        {"23:59:59 later", hours(23) + minutes(59) + Secs(59), true, "Difference: 23:59:59"},
        {"24:00:00 later", Secs(hours(24)), false, "Difference: 1.00:00:00"},
        {"clock set back", Secs(-hours(3)), true, "Difference: -03:00:00"},
        {"a week later", Secs(hours(24 * 7)), false, "Difference: 7.00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsWorld w;
        // Starting from the saved moment and advancing makes the difference exactly `later`. All
        // of this comes before spawn, because the check belongs to start-up and would otherwise
        // read an empty store and the wrong time.
        w.clock.setLocal(saved);
        w.clock.advance(c.later);
        saveMoment(w.world.prefs, saved);
        w.world.prefs.setInt("WatchAds", 4);
        w.spawn();
        w.step();
        EXPECT_TRUE(w.world.log.contains("prev date : 12/21/2026 18:30:00"));
        EXPECT_TRUE(
            w.world.log.contains("current date : " + device::formatDateTime(w.clock.localNow())));
        EXPECT_TRUE(w.world.log.contains(c.difference));
        EXPECT_EQ(AdsManager::isAdsRemovedByReward, c.keepsOff);
        EXPECT_EQ(w.world.log.contains("Keep Ads Off"), c.keepsOff);
        EXPECT_EQ(w.world.log.contains("Re-enable ADS"), !c.keepsOff);
        // A day that goes on leaves the count and the moment as they were, while an ended one sets
        // them back to 0, so the next launch finds no day to check and the videos are counted from
        // the start.
        EXPECT_EQ(w.world.prefs.getInt("WatchAds"), c.keepsOff ? 4 : 0);
        EXPECT_EQ(w.world.prefs.getInt("Year"), c.keepsOff ? 2026 : 0);
        EXPECT_EQ(w.world.prefs.getInt("Hour"), c.keepsOff ? 18 : 0);
    }
}

TEST(AdFreeDay, NoSavedDayWritesNothing) {
    AdsWorld w;
    w.spawn();
    w.step();
    EXPECT_FALSE(AdsManager::isAdsRemovedByReward);
    // Searching backwards from position 0 can match only at the start of the text, so this is a
    // prefix test.
    for (const auto& l : w.world.log.texts())
        EXPECT_EQ(l.rfind("prev date", 0), std::string::npos) << l;
    // Asking for the key, not its value, tells a count that was never written from one that was
    // reset to 0.
    EXPECT_FALSE(w.world.prefs.hasKey("WatchAds"));
}

// Each case breaks one field: month 13, hour 24, a negative year, second 61. February 30 is the
// subtle one, as month and day are each in range and only the calendar rules it out.
TEST(AdFreeDay, AStoredMomentThatIsNoDateEndsTheDayAndStartUpGoesOn) {
    struct Case {
        int v[6];
    };
    const Case cases[] = {
        {{2026, 13, 1, 0, 0, 0}}, {{2026, 2, 30, 0, 0, 0}}, {{2026, 1, 1, 24, 0, 0}},
        {{-5, 1, 1, 0, 0, 0}},    {{2026, 1, 1, 0, 0, 61}},
    };
    for (const Case& c : cases) {
        AdsWorld w;
        for (int i = 0; i < 6; ++i) w.world.prefs.setInt(kDateKeys[i], c.v[i]);
        w.world.prefs.setInt("WatchAds", 4);
        w.spawn();
        w.step();
        // One error for the whole moment, not one for each key, and then the same reset as for a
        // day that ran out.
        EXPECT_EQ(w.world.log.countLevel(log::Level::Error), 1);
        EXPECT_FALSE(AdsManager::isAdsRemovedByReward);
        EXPECT_EQ(w.world.prefs.getInt("WatchAds"), 0);
        for (const char* k : kDateKeys) EXPECT_EQ(w.world.prefs.getInt(k), 0) << k;
        EXPECT_EQ(w.unity.initCalls.size(), 1u);  // the rest of the creation step ran
    }
}

// A level with the offer panel open over a loaded banner and a visible medium rectangle, so that
// starting the day has something to take down. The pointers refer to objects that belong to `w`
// and live as long as it does.
struct Offer {
    AdsWorld w;
    GameManager* gm = nullptr;
    GameObject* control = nullptr;
    GameObject* freeDay = nullptr;
    Label* label = nullptr;

    Offer() {
        w.spawn();
        w.step();
        w.startAdmob();
        w.loadBanners();
        // Must follow loadBanners: a show asked for before the view exists is not remembered, and
        // the rectangle would stay hidden.
        w.ads->ShowMediumRectBanner();
        gm = &w.level();
        control = &w.panel("adsControlPanel");
        control->addComponent<AdsControlPanel>();
        freeDay = &w.panel("adsFreeForDayPanel");
        GameObject& l = w.panel("noOfAdsLeft", true);
        label = &l.addComponent<Label>();
        gm->adsControlPanel = control;
        gm->adsFreeForDayPanel = freeDay;
        gm->noOfAdsLeft = label;
        // Opened last, when the panel has its component and the level its label and panels.
        control->setActive(true);
    }
};

TEST(AdFreeDay, FiveWatchedVideosStartTheDay) {
    Offer o;
    AdsWorld& w = o.w;
    EXPECT_EQ(w.world.engine.timeScale(), 0.0f);
    o.gm->RemoveAdsOnWatchAds();
    EXPECT_EQ(w.world.prefs.getInt("WatchAds"), 1);
    EXPECT_EQ(o.label->text, "WATCH ADS 1/5");
    // Videos two to four only move the label; the panel stays open and time stays stopped until
    // the fifth.
    for (int i = 2; i <= 4; ++i) o.gm->RemoveAdsOnWatchAds();
    EXPECT_EQ(o.label->text, "WATCH ADS 4/5");
    EXPECT_TRUE(o.control->activeSelf());
    EXPECT_EQ(w.world.engine.timeScale(), 0.0f);

    // Six different values, so a field saved under another field's key is noticed.
    w.clock.setLocal({2026, 12, 22, 21, 5, 9});
    // Views are kept in the order of their creation, the banner first and the medium rectangle
    // second. The day destroys the banner but only hides the rectangle.
    auto* banner = w.admob.views[0].get();
    auto* mrec = w.admob.views[1].get();
    ASSERT_TRUE(mrec->visible);
    o.gm->RemoveAdsOnWatchAds();
    EXPECT_TRUE(banner->destroyed);
    EXPECT_FALSE(w.ads->bannerAd);
    EXPECT_FALSE(mrec->visible);
    EXPECT_FALSE(w.ads->isMediumBannerShowing);
    EXPECT_TRUE(w.world.log.contains("Remove_Ads_For_24_Hours"));
    // The fifth video leaves the stored count at 4 instead of writing 5. The next video therefore
    // counts as a fifth again and renews the day, as the end of this test shows.
    EXPECT_EQ(w.world.prefs.getInt("WatchAds"), 4);
    const int expect[] = {2026, 12, 22, 21, 5, 9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w.world.prefs.getInt(kDateKeys[i]), expect[i]) << kDateKeys[i];
    EXPECT_TRUE(AdsManager::isAdsRemovedByReward);
    EXPECT_FALSE(o.control->activeSelf());
    EXPECT_TRUE(o.freeDay->activeSelf());
    EXPECT_EQ(w.world.engine.timeScale(), 1.0f);
    EXPECT_TRUE(w.world.log.contains("Ads Are Removed For 24 Hours"));

    // While the day runs no banner is asked for.
    const auto views = w.admob.views.size();
    w.run(10);
    EXPECT_EQ(w.admob.views.size(), views);

    // A video counted during the day saves a new moment.
    w.clock.setLocal({2026, 12, 23, 8, 0, 0});
    // The fifth video closed the panel, so it is opened again before the next one is counted.
    o.control->setActive(true);
    o.gm->RemoveAdsOnWatchAds();
    EXPECT_EQ(w.world.prefs.getInt("Day"), 23);
    EXPECT_EQ(w.world.log.count("Remove_Ads_For_24_Hours"), 2);
    o.gm->adsFreeForDayClose();
    EXPECT_FALSE(o.freeDay->activeSelf());
}

TEST(AdFreeDay, TheOffersButtonsAndTheRewardPath) {
    Offer o;
    AdsWorld& w = o.w;
    GameObject& noInternet = w.panel("noInternetPanel");
    GameObject& noads = w.panel("noads");
    o.gm->noInternetPanel = &noInternet;
    o.gm->noads = &noads;

    o.gm->showRewardedAd();  // nothing ready
    EXPECT_TRUE(noads.activeSelf());
    // Closed by hand so that the offline check further down can tell whether it was opened again.
    noads.setActive(false);

    auto ad = w.admob.answerRewarded(true);
    w.step();
    o.gm->showRewardedAd();
    // The button sets the type itself; the reward is later dispatched by it and ends up as one
    // counted video.
    EXPECT_EQ(w.ads->currentRewardAdType, RewardAdType::removeadfor24hrs);
    ASSERT_EQ(ad->shows, 1);
    ad->fireReward();
    ad->fireClosed();
    w.step();
    EXPECT_EQ(w.world.prefs.getInt("WatchAds"), 1);
    EXPECT_EQ(o.label->text, "WATCH ADS 1/5");
    EXPECT_EQ(w.admob.rewardedLoads.size(), 2u);  // asked again at once, also behind the panel

    w.online = false;
    w.step();
    // The second video was asked for but not answered, so there is neither a network nor a ready
    // video. The missing network is reported first and `noads` stays closed.
    o.gm->showRewardedAd();
    EXPECT_TRUE(noInternet.activeSelf());
    EXPECT_FALSE(noads.activeSelf());

    o.gm->adsControlExit();
    EXPECT_FALSE(o.control->activeSelf());
    EXPECT_EQ(w.world.engine.timeScale(), 1.0f);
}

}  // namespace
}  // namespace ts::test

namespace ts::test {
namespace {

// A launch inside a running day starts none of the banner, medium rectangle and interstitial
// for the whole run; rewarded videos still load.
TEST(AdFreeDay, ALaunchInsideTheDayLeavesThoseFormatsUnstarted) {
    AdsWorld w;
    w.clock.setLocal({2026, 12, 22, 12, 0, 0});
    // Saved three hours before the launch, well inside the 24.
    saveMoment(w.world.prefs, {2026, 12, 22, 9, 0, 0});
    w.spawn();
    w.step();
    ASSERT_TRUE(AdsManager::isAdsRemovedByReward);
    w.startAdmob();
    w.startUnity();
    // Long enough for a loader that was merely delayed to show itself: in the banner tests a view
    // exists after two seconds.
    w.run(12);
    EXPECT_TRUE(w.admob.views.empty());
    EXPECT_TRUE(w.admob.interstitialLoads.empty());
    EXPECT_EQ(w.admob.rewardedLoads.size(), 1u);
    EXPECT_EQ(w.unity.loads, std::vector<std::string>{kUnityRewarded});
    EXPECT_FALSE(w.world.log.contains("Initializing Admob Banner Ad..."));
}

}  // namespace
}  // namespace ts::test

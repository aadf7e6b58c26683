// Banners and the medium rectangle: sizes, visibility and the show-before-load rule.

#include "ads_world.h"

namespace ts::test {
namespace {

// The three ids differ, so a banner that takes its size from one type and its id from another
// fails. The medium rectangle is switched off to leave the banner as the only view.
TEST(AdsBanner, SizeAndIdFollowTheBannerType) {
    struct Case {
        BannerType type;
        ads::AdSize size;
    };
    const Case cases[] = {
        {BannerType::NormalBanner, ads::AdSize::fixed(320, 50)},
        {BannerType::SmartBanner, ads::AdSize::smartBanner()},
        {BannerType::AdaptiveBanner, ads::AdSize::anchoredAdaptive(ads::AdSize::FullWidth)},
    };
    for (const Case& c : cases) {
        AdsWorld w;
        w.spawn([&](AdsManager& m) {
            m.selectedBannerType = c.type;
            m.selectedBannerPosition = ads::AdPosition::BottomLeft;
            m.admobNormalBannerId = "normal";
            m.admobSmartBannerId = "smart";
            m.admobAdaptiveBannerId = "adaptive";
            m.useMediumRectBanner = false;
        });
        w.step();
        w.startAdmob();
        w.run(2.0);
        ASSERT_EQ(w.admob.views.size(), 1u);
        auto& v = *w.admob.views[0];
        EXPECT_EQ(v.size, c.size);
        EXPECT_EQ(v.position, ads::AdPosition::BottomLeft);
        EXPECT_EQ(v.adUnitId, c.type == BannerType::NormalBanner  ? "normal"
                              : c.type == BannerType::SmartBanner ? "smart"
                                                                  : "adaptive");
        EXPECT_TRUE(v.lastRequest.keywords.empty());
    }
}

// The flag is set directly, without saving a moment, to try the show test alone. Hiding still
// works during the day, but the show that follows is refused and the view stays hidden.
TEST(AdsBanner, LoadedBannerShowsAtOnceHidesAndRefusesToShowDuringTheDay) {
    AdsWorld w;
    AdsManager& a = w.spawn([](AdsManager& m) { m.useMediumRectBanner = false; });
    w.step();
    w.startAdmob();
    w.loadBanners();
    auto& v = *w.admob.views[0];
    EXPECT_TRUE(v.visible);
    EXPECT_TRUE(
        w.world.log.contains("HandleOnBannerAdLoaded event received... Banner Is Loaded..."));
    a.HideBanner();
    EXPECT_FALSE(v.visible);
    a.ShowBanner();
    EXPECT_TRUE(v.visible);
    AdsManager::isAdsRemovedByReward = true;
    a.HideBanner();
    a.ShowBanner();
    EXPECT_FALSE(v.visible);
    w.run(9);
    EXPECT_EQ(v.loads, 1);  // a loaded banner is not asked for again
}

// A show while the view is loading is remembered and takes effect when the load arrives. A show
// before there is a view is lost: the showing flag stays false and the later load leaves the
// rectangle hidden.
TEST(AdsMediumRect, VisibilityAtLoadDependsOnWhetherAShowCameFirst) {
    enum class Before { Nothing, ShowWhileLoading, ShowBeforeAnyView };
    struct Case {
        Before before;
        bool visibleAfterLoad;
    };
    const Case cases[] = {
        {Before::Nothing, false},
        {Before::ShowWhileLoading, true},
        {Before::ShowBeforeAnyView, false},
    };
    for (const Case& c : cases) {
        AdsWorld w;
        AdsManager& a = w.spawn();
        w.step();
        w.startAdmob();
        if (c.before == Before::ShowBeforeAnyView) {
            a.ShowMediumRectBanner();
            EXPECT_FALSE(a.isMediumBannerShowing);
        }
        // The view is created during these two seconds, which is what separates the two kinds of
        // early show.
        w.run(2.0);
        ASSERT_TRUE(a.mediumBannerAd);
        // The manager holds the view by its general type; the cast reaches the scripted one, whose
        // load the test answers itself.
        auto* view = static_cast<ads::ScriptedBannerView*>(a.mediumBannerAd.get());
        EXPECT_EQ(view->size, ads::AdSize::mediumRectangle());
        EXPECT_EQ(view->position, ads::AdPosition::TopLeft);
        if (c.before == Before::ShowWhileLoading) a.ShowMediumRectBanner();
        view->answerLoad(true);
        w.step();
        EXPECT_TRUE(a.isMediumBannerLoaded);
        EXPECT_FALSE(a.isAdmobRectBannerLoading);
        EXPECT_EQ(view->visible, c.visibleAfterLoad);
        a.HideMediumRectBanner();
        EXPECT_FALSE(view->visible);
        EXPECT_FALSE(a.isMediumBannerShowing);
    }
}

// Ten seconds give a loader that kept trying time to repeat its message, so a count of 1 shows
// that it gave up after the first.
TEST(AdsMediumRect, EmptyIdStopsOnlyItsOwnFormatWithOneMessage) {
    AdsWorld w;
    w.spawn([](AdsManager& m) { m.admobMediumRectBannerId = ""; });
    w.step();
    w.startAdmob();
    w.run(10);
    EXPECT_EQ(w.world.log.count("Admob MediumRect Banner ID Cannot Be Empty..."), 1);
    EXPECT_EQ(w.admob.views.size(), 1u);  // the banner alone
}

// The routine starts before any view exists and has to wait through both the creation and the
// load. Until then the view keeps the position it was created with, Top.
TEST(AdsBanner, ChangeBannerPositionWaitsForTheLoad) {
    AdsWorld w;
    AdsManager& a = w.spawn([](AdsManager& m) { m.useMediumRectBanner = false; });
    w.step();
    w.startAdmob();
    a.startRoutine(a.ChangeBannerPosition(ads::AdPosition::Center));
    w.run(2.0);
    auto& v = *w.admob.views[0];
    EXPECT_EQ(v.position, ads::AdPosition::Top);
    v.answerLoad(true);
    // Two steps leave room for the load to be delivered and for the waiting routine to notice it.
    w.step(2);
    EXPECT_EQ(v.position, ads::AdPosition::Center);
    EXPECT_EQ(a.selectedBannerPosition, ads::AdPosition::Center);
}

}  // namespace
}  // namespace ts::test

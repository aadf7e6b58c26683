// The drawn house ads: banners where the layout puts them, the full-screen ad with its buttons.

#include <gtest/gtest.h>

#include "platform/ads/house.h"
#include "platform/ads/house_view.h"
#include "platform/ui/ui.h"
#include "support/test_world.h"

namespace ts::ads {
namespace {

// Runs the house network together with the view that draws its screen. The view is built on
// house->screen(), so house has to be created first and must outlive it.
struct ViewWorld {
    ViewWorld() {
        HouseAdConfig c;
        // No latency, so loaded ads are on screen within a few steps.
        c.latency = 0;
        house = std::make_unique<HouseAds>(world.engine, queue, c);
        view = std::make_unique<HouseAdView>(world.engine, house->screen());
        world.engine.addSystem(&queue);
        world.engine.addSystem(house.get());
        world.engine.addSystem(view.get());
    }
    // Systems leave in the reverse order of joining, while all of them still exist. The scene is
    // cleared last, before the members are destroyed.
    ~ViewWorld() {
        world.engine.removeSystem(view.get());
        world.engine.removeSystem(house.get());
        world.engine.removeSystem(&queue);
        world.engine.clear();
    }
    GameObject* find(const char* name) { return world.engine.find(name); }

    test::TestWorld world{0.1};
    AdEventQueue queue;
    std::unique_ptr<HouseAds> house;
    std::unique_ptr<HouseAdView> view;
};

TEST(HouseAdView, BannersSitWhereTheLayoutPutsThem) {
    ViewWorld w;
    auto b =
        w.house->mediation().CreateBannerView("b", AdSize::fixed(320, 50), AdPosition::BottomRight);
    auto m =
        w.house->mediation().CreateBannerView("m", AdSize::mediumRectangle(), AdPosition::TopLeft);
    b->LoadAd({});
    m->LoadAd({});
    w.world.step(3);
    // The drawn objects are numbered from 0 in the order the banners were made and loaded.
    GameObject* strip = w.find("HouseBanner0");
    GameObject* rect = w.find("HouseBanner1");
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(rect, nullptr);
    // Canvas units: 1080 tall, so one ad pixel is 2.25 units.
    const Rect r0 = strip->getComponent<RectTransform>()->rect();
    // 320 * 2.25 = 720 and 50 * 2.25 = 112.5. The right and lower edges must meet those of the
    // 1920x1080 canvas.
    EXPECT_FLOAT_EQ(r0.w, 720);
    EXPECT_FLOAT_EQ(r0.h, 112.5f);
    EXPECT_FLOAT_EQ(r0.x + r0.w, 1920);
    EXPECT_FLOAT_EQ(r0.y + r0.h, 1080);
    const Rect r1 = rect->getComponent<RectTransform>()->rect();
    EXPECT_FLOAT_EQ(r1.x, 0);
    EXPECT_FLOAT_EQ(r1.y, 0);
    EXPECT_FLOAT_EQ(r1.w, 675);
    m->Hide();
    w.world.step();
    // A hidden banner's object is switched off, not destroyed, so the pointer found earlier can
    // still be read. The other banner keeps its own object.
    EXPECT_FALSE(rect->activeSelf());
    EXPECT_TRUE(strip->activeSelf());
}

TEST(HouseAdView, FullScreenAdHasItsButtonsAndClosesByThem) {
    ViewWorld w;
    std::shared_ptr<RewardedAd> ad;
    w.house->mediation().LoadRewarded(
        "r", {}, [&](std::shared_ptr<RewardedAd> a, std::optional<AdError>) { ad = a; });
    w.world.step(2);
    ASSERT_TRUE(ad);
    bool rewarded = false, closed = false;
    ad->OnAdFullScreenContentClosed = [&] { closed = true; };
    ad->Show([&](const Reward&) { rewarded = true; });
    w.world.step();
    GameObject* full = w.find("HouseAdFull");
    ASSERT_NE(full, nullptr);
    EXPECT_NE(w.find("adClose"), nullptr);
    EXPECT_EQ(w.find("adSkip"), nullptr);   // the first network's video is closed, not skipped
    EXPECT_EQ(w.find("HouseAd"), nullptr);  // the screen's own stand-in buttons are not made
    Label* countdown = full->findChild("Countdown")->getComponent<Label>();
    // The config above sets no video length, so the 5 seconds shown are the default, and the 5.2 s
    // run below goes past them.
    EXPECT_EQ(countdown->text, "Reward in 5 s");
    w.world.run(5.2);
    EXPECT_EQ(countdown->text, "Reward earned");
    EXPECT_TRUE(w.world.press("adClose"));
    // The steps let the queue deliver the reward and closed events, and let the view switch off
    // its full-screen object.
    w.world.step(2);
    EXPECT_TRUE(rewarded);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(full->activeSelf());
    EXPECT_FALSE(w.world.engine.held());
}

}  // namespace
}  // namespace ts::ads

// The level's rewarded buttons through the real ad manager over scripted networks.

#include "ads/ads_world.h"
#include "level_fixture.h"

namespace ts::test {
namespace {

// Puts a level on top of a scripted ad world, with a rewarded video answered before play begins.
// Tests ask the game manager for a reward or open a panel, fire the network's callback where one
// is needed, step a frame and then check the level, the preferences or the ad views. The level
// borrows the world inside `ads`, so `ads` must stay declared first: members are built in that
// order and destroyed in reverse.
struct RewardedLevel {
    AdsWorld ads;
    LevelFixture level{ads.world};
    std::shared_ptr<ads::ScriptedRewarded> video;

    explicit RewardedLevel(const LevelStart& s) {
        ads.spawn();
        ads.step();
        ads.firebase().adsPriority = 1;
        ads.startAdmob();
        ads.startUnity();
        // Answered and stepped before the level starts, so a request finds a video at once: the
        // tests expect one show with no frame in between.
        video = ads.admob.answerRewarded(true);
        ads.step();
        level.start(s);
    }
};

TEST(RewardedButtons, DoubleCoinsThroughTheAdManager) {
    RewardedLevel r({.levelNo = 2, .coins = 1000});
    LevelFixture& f = r.level;
    f.gm->activePanel("completePanel");
    f.runScaled(3.1);
    ASSERT_TRUE(f.completePanel->activeSelf());
    f.gm->RequestDoubleCoins();
    ASSERT_EQ(r.video->shows, 1);
    EXPECT_EQ(r.ads.ads->currentRewardAdType, RewardAdType::DoubleCoins);
    r.video->fireReward();
    r.ads.step();
    // Starting from 1000 coins, the 600 shown for the level makes 1600, in the panel's total and
    // in the balance alike.
    EXPECT_EQ(f.levelScore->text, "600");
    EXPECT_EQ(f.completeTotal->text, "1600");
    EXPECT_EQ(f.coins(), 1600);
    EXPECT_FALSE(f.doubleCoinsBtn->activeSelf());
}

TEST(RewardedButtons, SkipThroughTheAdManagerLoadsTheNextLevel) {
    RewardedLevel r({.levelNo = 4, .mode = "modern", .cityOpen = 5, .modernOpen = 5});
    LevelFixture& f = r.level;
    f.gm->RequestSkipLevel();
    ASSERT_EQ(r.video->shows, 1);
    r.video->fireReward();
    r.ads.step();
    EXPECT_EQ(f.world.prefs.getInt(keys::kLevelNo), 5);
    // Only the mode being played advances: modern goes from 5 to 6 while city keeps its 5.
    EXPECT_EQ(f.world.prefs.getInt(keys::kModernCompLevels), 6);
    EXPECT_EQ(f.world.prefs.getInt(keys::kCityCompLevels), 5);
    EXPECT_EQ(f.world.engine.activeSceneIndex(), 2);
}

// The medium rectangle comes with the complete or fail panel and goes with it, by the ad
// manager's own hide, whichever way the player leaves: nothing of it stays over the next scene.
TEST(MediumRectangle, GoesWithThePanelThatAskedForIt) {
    struct Case {
        const char* outcome;
        const char* leave;
    };
    const Case cases[] = {
        {"completePanel", "next"},         {"completePanel", "retry_2"},
        {"completePanel", "home_2"},       {"failPanel", "retry_3"},
        {"failPanel", "home_3"},           {"failPanel", "skip"},
        {"completePanel", "scene change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.outcome) + " then " + c.leave);
        RewardedLevel r({.levelNo = 4, .cityOpen = 10});
        LevelFixture& f = r.level;
        r.ads.loadBanners();
        ads::ScriptedBannerView* rect = nullptr;
        for (auto& v : r.ads.admob.views)
            if (v->size.kind == ads::AdSize::Kind::MediumRectangle) rect = v.get();
        ASSERT_NE(rect, nullptr);
        ASSERT_FALSE(rect->visible);  // loaded while nobody asked: hidden
        f.gm->activePanel(c.outcome);
        f.runScaled(3.1);
        ASSERT_TRUE(rect->visible);
        // Taken before leaving, so the check below needs a further hide call, not just a view that
        // is no longer visible.
        const int hides = rect->hides;
        // As a std::string, == compares the text, not pointers. The _2 and _3 endings select no
        // different call.
        const std::string leave = c.leave;
        if (leave == "next") {
            f.gm->activePanel("next");
            f.gm->Load_next_level();
        } else if (leave == "retry_2" || leave == "retry_3") {
            f.gm->activePanel("retry");
        } else if (leave == "home_2" || leave == "home_3") {
            f.gm->activePanel("home");
        } else if (leave == "skip") {
            // The skip waits for its reward, which the shared step below carries through.
            f.gm->RequestSkipLevel();
            r.video->fireReward();
        } else {
            f.world.engine.loadScene("Main Menu");
        }
        r.ads.step();
        EXPECT_FALSE(rect->visible);
        EXPECT_GT(rect->hides, hides);
        EXPECT_FALSE(r.ads.ads->isMediumBannerShowing);
        f.runScaled(4);  // the scene the way out loads
        EXPECT_FALSE(rect->visible);
    }
}

}  // namespace
}  // namespace ts::test

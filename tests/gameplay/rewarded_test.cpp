// The level's rewarded buttons through the real ad manager over scripted networks.

#include "ads/ads_world.h"
#include "level_fixture.h"

namespace ts::test {
namespace {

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
    EXPECT_EQ(f.world.prefs.getInt(keys::kModernCompLevels), 6);
    EXPECT_EQ(f.world.prefs.getInt(keys::kCityCompLevels), 5);
    EXPECT_EQ(f.world.engine.activeSceneIndex(), 2);
}

}  // namespace
}  // namespace ts::test

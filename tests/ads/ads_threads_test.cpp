// Network events produced on worker threads reach the ad manager on the main thread. Run under
// the tsan build as well: any event handled off the main thread races with the frame.

#include <thread>

#include "ads_world.h"

namespace ts::test {
namespace {

TEST(AdsThreads, EventsFromWorkerThreadsArriveOnTheMainThread) {
    AdsWorld w;
    w.admob.poster.fromWorker = true;
    w.unity.poster.fromWorker = true;
    w.spawn();
    w.step();
    w.level();
    w.firebase().adsPriority = 1;

    // The remote-config manager's worker writes the switches while the main thread polls.
    std::thread remote([&] {
        w.firebase().admobAds = true;
        FirebaseManager::isVariablesFetched = true;
    });
    for (int i = 0; i < 100000 && w.admob.initCallbacks.empty(); ++i) {
        w.step();
        std::this_thread::yield();
    }
    remote.join();
    w.admob.completeInit();
    w.unity.completeInit(true);
    w.step(2);
    ASSERT_TRUE(w.ads->isAdsInitialized);

    w.loadBanners();
    EXPECT_TRUE(w.ads->isBannerLoaded);
    auto ad = w.admob.answerRewarded(true);
    w.unity.answerLoad(kUnityRewarded, true);
    w.step();
    w.ads->currentRewardAdType = RewardAdType::DoubleCoins;
    w.ads->ShowRewardedAdPriority();
    ad->fireReward();
    ad->fireClosed();
    w.step();
    EXPECT_EQ(w.grants, std::vector<RewardAdType>{RewardAdType::DoubleCoins});
    w.ads->ShowRewardedAdPriority();  // the first network's next video is not back: the second's
    w.unity.complete(kUnityRewarded, ads::ShowCompletionState::COMPLETED);
    w.step();
    EXPECT_EQ(w.grants.size(), 2u);
}

}  // namespace
}  // namespace ts::test

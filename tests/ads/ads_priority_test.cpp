// Which network shows at a request: the interstitial and rewarded priority tables over every
// combination of ready networks, with and without the ad-free day.

#include "ads_world.h"

namespace ts::test {
namespace {

enum class Shown { None, Admob, Unity };

const char* name(Shown s) {
    return s == Shown::None ? "none" : s == Shown::Admob ? "admob" : "unity";
}

// A world where the chosen networks have an ad ready (loaded before the day began, if it does).
struct Ready {
    bool admob, unity;
};

struct Scene {
    AdsWorld w;
    std::shared_ptr<ads::ScriptedInterstitial> interstitial;
    std::shared_ptr<ads::ScriptedRewarded> rewarded;

    Scene(Ready r, int priority, bool adFree) {
        w.startBoth(priority);
        w.run(2.0);  // the second network's loaders ask
        if (r.admob) {
            interstitial = w.admob.answerInterstitial(true);
            rewarded = w.admob.answerRewarded(true);
        }
        if (r.unity) {
            w.unity.answerLoad(kUnityInterstitial, true);
            w.unity.answerLoad(kUnityRewarded, true);
        }
        w.step();
        AdsManager::isAdsRemovedByReward = adFree;
    }
    Shown interstitialShown() const {
        const bool a = interstitial && interstitial->shows > 0;
        const bool u =
            std::count(w.unity.shows.begin(), w.unity.shows.end(), kUnityInterstitial) > 0;
        EXPECT_FALSE(a && u);
        return a ? Shown::Admob : u ? Shown::Unity : Shown::None;
    }
    Shown rewardedShown() const {
        const bool a = rewarded && rewarded->shows > 0;
        const bool u = std::count(w.unity.shows.begin(), w.unity.shows.end(), kUnityRewarded) > 0;
        EXPECT_FALSE(a && u);
        return a ? Shown::Admob : u ? Shown::Unity : Shown::None;
    }
};

const int kPriorities[] = {1, 2, 3, 0, 4, -1};
const Ready kReady[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// The interstitial table: 1 tries the first network then the second, 2 the second then the
// first, 3 the third (never ready) then the first then the second; the day refuses all.
Shown expectedInterstitial(int p, Ready r, bool adFree) {
    if (adFree) return Shown::None;
    switch (p) {
        case 1:
        case 3:
            return r.admob ? Shown::Admob : r.unity ? Shown::Unity : Shown::None;
        case 2:
            return r.unity ? Shown::Unity : r.admob ? Shown::Admob : Shown::None;
        default:
            return Shown::None;
    }
}

// The rewarded table chooses on readiness alone; the chosen network's own test then refuses
// the first network's video during the day, with no fallback.
Shown expectedRewarded(int p, Ready r, bool adFree) {
    auto admob = [&] { return adFree ? Shown::None : Shown::Admob; };
    switch (p) {
        case 1:
        case 3:
            return r.admob ? admob() : r.unity ? Shown::Unity : Shown::None;
        case 2:
            return r.unity ? Shown::Unity : r.admob ? admob() : Shown::None;
        default:
            return Shown::None;
    }
}

TEST(AdsPriority, InterstitialMatrix) {
    for (int p : kPriorities)
        for (Ready r : kReady)
            for (bool adFree : {false, true}) {
                SCOPED_TRACE(testing::Message() << "priority " << p << " admob " << r.admob
                                                << " unity " << r.unity << " ad-free " << adFree);
                Scene s(r, p, adFree);
                const int lines = static_cast<int>(s.w.world.log.lines().size());
                s.w.ads->ShowInterstitialAdPriority();
                s.w.step();
                EXPECT_STREQ(name(s.interstitialShown()), name(expectedInterstitial(p, r, adFree)));
                if (expectedInterstitial(p, r, adFree) == Shown::None) {
                    EXPECT_EQ(static_cast<int>(s.w.world.log.lines().size()),
                              lines);  // silently dropped
                }
            }
}

TEST(AdsPriority, RewardedMatrix) {
    for (int p : kPriorities)
        for (Ready r : kReady)
            for (bool adFree : {false, true}) {
                SCOPED_TRACE(testing::Message() << "priority " << p << " admob " << r.admob
                                                << " unity " << r.unity << " ad-free " << adFree);
                Scene s(r, p, adFree);
                GameObject& noInternet = s.w.panel("NoInternet");
                s.w.ads->NoInternet = &noInternet;
                s.w.ads->ShowRewardedAdPriority();
                s.w.step();
                EXPECT_STREQ(name(s.rewardedShown()), name(expectedRewarded(p, r, adFree)));
                EXPECT_FALSE(noInternet.activeSelf());
            }
}

TEST(AdsPriority, WithoutNetworkOnlyTheNoInternetPanelOpens) {
    Scene s({true, true}, 1, false);
    GameObject& noInternet = s.w.panel("NoInternet");
    s.w.ads->NoInternet = &noInternet;
    s.w.online = false;
    s.w.step();
    s.w.ads->ShowRewardedAdPriority();
    s.w.ads->ShowInterstitialAdPriority();
    s.w.step();
    EXPECT_TRUE(noInternet.activeSelf());
    EXPECT_EQ(s.rewardedShown(), Shown::None);
    EXPECT_EQ(s.interstitialShown(), Shown::None);
}

TEST(AdsPriority, ShowByNetworkValues) {
    Scene s({true, true}, 1, false);
    AdsManager& a = *s.w.ads;
    a.ShowInterstitialAd(InterstitialAdnetwork::FacebookInterstitial);
    a.ShowInterstitialAd(static_cast<InterstitialAdnetwork>(9));
    a.ShowRewardedVideoAd(RewardedAdnetwork::FacebookRewardedVideo);
    a.ShowRewardedVideoAd(RewardedAdnetwork::AdmobRewardedInterstitial);  // nothing loads one
    EXPECT_EQ(s.interstitialShown(), Shown::None);
    EXPECT_EQ(s.rewardedShown(), Shown::None);
    a.ShowInterstitialAd(InterstitialAdnetwork::UnityVideoOrAdmobInterstitial);
    EXPECT_EQ(s.interstitialShown(), Shown::Unity);
    a.ShowRewardedVideoAd(
        RewardedAdnetwork::UnityRewardedVideoOrAdmobRewardedVideoOrRewardedInterstitial);
    EXPECT_EQ(s.rewardedShown(), Shown::Unity);
}

}  // namespace
}  // namespace ts::test

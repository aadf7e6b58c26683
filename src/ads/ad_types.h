#pragma once
// The ad manager's enumerations, for the controllers that ask it for ads and rewards without
// needing the manager itself. Keep the numbers: data and logs name them by value.

#include <cstdint>

namespace ts {

enum class BannerType : std::int32_t { AdaptiveBanner = 0, SmartBanner = 1, NormalBanner = 2 };

enum class InterstitialAdnetwork : std::int32_t {
    AdmobInterstitial = 0,
    UnityInterstitial = 1,
    FacebookInterstitial = 2,
    UnityVideoOrAdmobInterstitial = 3,
};

enum class RewardedAdnetwork : std::int32_t {
    AdmobRewardedVideo = 0,
    AdmobRewardedInterstitial = 1,
    UnityRewardedVideo = 2,
    FacebookRewardedVideo = 3,
    UnityRewardedVideoOrAdmobRewardedVideoOrRewardedInterstitial = 4,
};

enum class RewardAdType : std::int32_t {
    FixedCoins = 0,
    DoubleCoins = 1,
    SkipLevel = 2,
    UnlockGun = 3,
    RemoveAds = 4,
    Revive = 5,
    removeadfor24hrs = 6,
    // The garage's "watch a video to unlock": one counted video toward the shown car.
    UnlockCarByVideo = 7,
};

}  // namespace ts

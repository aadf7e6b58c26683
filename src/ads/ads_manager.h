#pragma once
// The long-lived ad manager. The first instance to wake survives every scene load; later
// copies destroy themselves when they wake and take no further part.
//
// It keeps banners, medium rectangles, interstitials and rewarded videos of the first network
// and interstitials and rewarded videos of the second loaded, orders the networks at every
// request by the remote `adsPriority`, grants rewards to the scene controllers, and keeps the
// ad-free day. The third network's side is flags and handlers only: nothing asks it for ads.
// Every network event arrives on the main thread through the ad event queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/ad_types.h"
#include "platform/ads/ads.h"
#include "platform/engine/engine.h"

namespace ts {

using AdmobBannerPosition = ads::AdPosition;

class AdsManager : public Component,
                   public ads::InitializationListener,
                   public ads::LoadListener,
                   public ads::ShowListener {
  public:
    TS_COMPONENT(AdsManager)
    static Handle<AdsManager> Instance;
    static bool isAdsRemovedByReward;
    static bool isNetConnected;

    // --- configuration (scene values), in declaration order
    std::optional<std::string> admobAdaptiveBannerId;
    std::optional<std::string> admobNormalBannerId;
    std::optional<std::string> admobSmartBannerId;
    bool useMediumRectBanner = false;
    std::optional<std::string> admobMediumRectBannerId;
    bool useNativeAd = false;
    std::optional<std::string> admobNativeId;
    bool useAppOpenAd = false;
    std::optional<std::string> admobAppOpenId;
    std::optional<std::string> admobInterstitialId;
    std::optional<std::string> admobRewardedVideoId;
    bool useRewardedInterstitialAd = false;
    std::optional<std::string> admobRewardedInterstitialId;
    BannerType selectedBannerType = BannerType::AdaptiveBanner;
    AdmobBannerPosition selectedBannerPosition = AdmobBannerPosition::Top;
    Handle<GameObject> NoInternet;
    RewardAdType currentRewardAdType = RewardAdType::FixedCoins;
    std::optional<std::string> fbBannerId;
    bool useFbMediumRect = false;
    std::optional<std::string> fbMediumRectBannerId;
    std::optional<std::string> fbInterstitialId;
    std::optional<std::string> fbRewardedVideoId;
    std::optional<std::string> UnityAdId;
    std::optional<std::string> unityInterstitialId = std::string("Android_Interstitial");
    std::optional<std::string> unityRewardedId = std::string("Android_Rewarded");
    std::int32_t timeToLoadAds = 3;
    bool testMode = false;
    std::int32_t RewardEarned = 0;
    // Held for the scenes; no operation shows or hides them.
    Handle<GameObject> NoadsAvailable;
    Handle<GameObject> CashReward;
    Handle<GameObject> DoubleCashReward;

    // --- run-time state (the manager owns the loaded ads)
    std::shared_ptr<ads::BannerView> bannerAd;
    std::shared_ptr<ads::BannerView> mediumBannerAd;
    std::shared_ptr<ads::InterstitialAd> admobInterstitialAd;
    std::shared_ptr<ads::RewardedAd> rewardVideoAd;
    std::shared_ptr<ads::RewardedInterstitialAd> rewardedInterstitialAd;
    bool isBannerLoaded = false, isLoadingAdmobBanner = false;
    bool isMediumBannerLoaded = false, isMediumBannerShowing = false,
         isAdmobRectBannerLoading = false;
    bool isFbBannerLoaded = false, isFbBannerLoading = false, isFbMediumRectBannerLoaded = false,
         isFbMediumRectBannerLoading = false, isFbMediumRectShowing = false;
    bool isFbInterstitialLoaded = false, isFbInterstititalClosed = false,
         isLoadingFacebookInterstitial = false;
    bool isFbRewardedLoaded = false, isFbRewardedClosed = false, isFbRewardedLoading = false;
    bool isUnityInterstitialReady = false, isUnityInterstitialLoading = false;
    bool isUnityRewardedReady = false, isUnityRewardedLoading = false;
    bool isAdsInitialized = false;
    bool isLoadingAdmobInterstitial = false;
    bool isLoadingAdmobRewarded = false;
    // Told of every reward handed to a scene controller (recording listeners in tests).
    std::function<void(RewardAdType)> onRewardGranted;

    // Who takes a kind of reward: the scene that builds a controller registers its operation
    // for the types it hands out (the level scene: double coins, skip level and the ad-free
    // day; the menu scene: the garage's unlock). A later registration replaces an earlier one;
    // either lasts only while `owner` does.
    static void takeReward(RewardAdType type, Handle<Component> owner, std::function<void()> grant);

    // --- moments
    void awake() override;
    void start() override;
    void update() override;
    std::span<const Operation> operations() const override;
    bool isDuplicate() const { return duplicate_; }

    // --- core
    void InitializeUnityAds();
    void OnInitializationComplete() override;
    void OnInitializationFailed(ads::InitializationError error,
                                const std::string& message) override;

    // --- banners
    void InitialzeAdmobBannerAd();
    void LoadBannerAd();
    void HandleOnBannerAdLoaded();
    void HandleOnBannerAdFailedToLoad(const ads::AdError& args);
    void ShowBanner();
    void HideBanner();
    void DestroyBanner();
    Routine ChangeBannerPosition(AdmobBannerPosition bannerPosition);
    void InitialzeAdmobMediumRectBannerAd();
    void HandleOnMediumRectBannerAdLoaded();
    void HandleOnMediumRectBannerAdFailedToLoad(const ads::AdError& args);
    void ShowMediumRectBanner();
    void HideMediumRectBanner();
    void DestroyMediumRectBanner();
    bool IsMediumRectBannerLoaded() const { return isMediumBannerLoaded; }
    void ChangeMediumRectBannerPosition(AdmobBannerPosition bannerPosition);
    void ShowMediumRectAds();
    void ShowFacebookBanner() {}
    void HideFacebookBanner();
    void ShowFacebookMediumRectBanner() {}
    void HideFacebookMediumRectBanner();
    bool IsFacebookMediumRectBannerShowing() const { return isFbMediumRectShowing; }

    // --- interstitials
    void InitializeAdmobInterstitialAd();
    void LoadAndRequestInterstitial();
    void LoadInterstitialAd();
    bool IsAdmobInterstitialLoaded() const;
    bool IsUnityInterstitialLoaded() const;
    bool IsFacebookInterstitialLoaded() const;
    void ShowInterstitialAd(InterstitialAdnetwork adNetwork);
    void ShowInterstitialAdPriority();
    void OnUnityAdsAdLoaded(const std::string& adUnitId) override;
    void OnUnityAdsFailedToLoad(const std::string& adUnitId, ads::LoadError error,
                                const std::string& message) override;
    void OnUnityAdsShowFailure(const std::string& adUnitId, ads::ShowError error,
                               const std::string& message) override;
    void OnUnityAdsShowStart(const std::string& adUnitId) override;
    void OnUnityAdsShowClick(const std::string& adUnitId) override;
    void OnUnityAdsShowComplete(const std::string& adUnitId,
                                ads::ShowCompletionState state) override;

    // --- rewarded
    void InitializeAdmobRewardedVideoAd();
    void LoadAndRequestAdmobRewardedVideoAd();
    void LoadRewardedAd();
    bool IsAdmobRewardedLoaded() const;
    bool isrewardedload() const;
    bool IsAdmobRewardedVideoLoaded() const;
    void ShowRewardedAd();
    bool IsUnityRewardedVideoLoaded() const { return isUnityRewardedReady; }
    void InitializeAndLoadFacebookRewardedVideoAd();
    bool IsFacebookRewardedVideoLoaded() const { return isFbRewardedLoaded; }
    void ShowRewardedVideoAd(RewardedAdnetwork adNetwork);
    void ShowRewardedAdPriority();

    // --- ad-free day
    void SaveDate();

    // The third network's handlers: attached to nothing, kept for when it is wired.
    void FacebookBannerAdLoaded();
    void FacebookBannerAdFailedToLoad(const std::string& error);
    void FacebookMediumRectBannerAdLoaded();
    void FacebookMediumRectBannerAdFailedToLoad(const std::string& error);
    void FacebookInterstitialAdLoaded();
    void FacebookInterstitialAdFailedToLoad(const std::string& error);
    void FacebookInterstitialAdClosed();
    void FacebookInterstitialAdActivityDestroyed();
    void FacebookRewardedAdLoaded();
    void FacebookRewardedAdFailedToLoad(const std::string& error);
    void FacebookRewardedAdClosed();
    void FacebookRewardedAdActivityDestroyed();
    void FacebookRewardedAdComplete();
    void InitializeAndLoadFacebookBannerAd();
    void InitializeAndLoadFacebookMediumRectBannerAd();
    void InitializeAndLoadFacebookInterstitialAd();

  private:
    Routine InitializeAdmobAds();
    Routine LoadUnityAds();
    void LoadAdmobMediumRectBannerAd();
    void LoadUnityInterstitialAd();
    void LoadUnityRewardedVideoAd();
    void RegisterEventHandlers(const std::shared_ptr<ads::InterstitialAd>& ad);
    void RegisterEventHandlers(const std::shared_ptr<ads::RewardedAd>& ad);
    void HandleUserEarnedReward(const std::shared_ptr<ads::RewardedAd>& ad);
    void UserEarnedRewardCallback(const ads::Reward& reward);
    void CompareDate();
    // Calls the scene controller that grants `type`; a grant with no controller to take it is
    // logged and dropped.
    void GrantReward(RewardAdType type);

    ads::MediationAds* admob() const;
    ads::VideoAds* unity() const;
    bool unityInitialized() const;
    std::int32_t adsPriority() const;
    template <class L>
    std::weak_ptr<L> listener() {
        return std::shared_ptr<L>(sharedSelf(), static_cast<L*>(this));
    }

    bool duplicate_ = false;
    // Set while the second network's rewarded video we asked for is up; a completion grants
    // only then, so a repeated completion event grants nothing more.
    bool unityRewardedShowing_ = false;
    bool admobRewardedRequested_ = false;  // a first-network rewarded load is under way
};

// On the ads-control panel: the level stops while the offer is open.
class AdsControlPanel : public Component {
  public:
    TS_COMPONENT(AdsControlPanel)
    void onEnable() override;
    void onDisable() override;
};

}  // namespace ts

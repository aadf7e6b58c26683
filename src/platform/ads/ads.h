#pragma once
// The two ad-network layers the ad manager talks to, and the one queue that carries every
// network event to the main thread.
//
// The first network (MediationAds) serves banners, medium rectangles, interstitials and
// rewarded videos; the second (VideoAds) serves interstitial and rewarded placements to a set of
// listeners. Both only ever call the game back through the AdEventQueue, which the engine
// drains at the start of each frame: an implementation may produce events on any thread, the
// game sees them on the main thread, in the order they were posted.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"

namespace ts::ads {

// ---------------------------------------------------------------- the queue

class AdEventQueue : public EngineSystem {
  public:
    AdEventQueue();
    // Any thread.
    void post(std::function<void()> event);
    // Main thread: runs every event posted so far (events posted while draining wait for the
    // next drain, so a handler that posts cannot starve the frame).
    void drain();
    std::size_t pending() const;
    bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }

    void beginFrame() override { drain(); }

  private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> events_;
    std::thread::id mainThread_;
};

// ---------------------------------------------------------------- first network

// Banner positions, numbered as the network numbers them.
enum class AdPosition : std::int32_t {
    Top = 0,
    Bottom = 1,
    TopLeft = 2,
    TopRight = 3,
    BottomLeft = 4,
    BottomRight = 5,
    Center = 6,
};

struct AdSize {
    enum class Kind : std::uint8_t { Fixed, SmartBanner, MediumRectangle, AnchoredAdaptive };
    static constexpr int FullWidth = -1;

    Kind kind = Kind::Fixed;
    int width = 320;
    int height = 50;

    static AdSize fixed(int w, int h) { return {Kind::Fixed, w, h}; }
    static AdSize smartBanner() { return {Kind::SmartBanner, FullWidth, 50}; }
    static AdSize mediumRectangle() { return {Kind::MediumRectangle, 300, 250}; }
    // The anchored adaptive size for the current orientation at `width` (FullWidth: the screen).
    static AdSize anchoredAdaptive(int width) { return {Kind::AnchoredAdaptive, width, 0}; }
    bool operator==(const AdSize&) const = default;
};

struct AdRequest {
    std::vector<std::string> keywords;
};

struct AdError {
    int code = 0;
    std::string message;
    std::string text() const;  // the form the log gets
};

struct Reward {
    std::string type = "coins";
    double amount = 1;
};

struct ResponseInfo {
    std::string adapter;
    std::string responseId;
    std::string text() const;
};

// A placed banner slot. Created empty; each load asks for an ad and raises exactly one of the
// two events. A loaded view is visible unless hidden; a destroyed view does nothing more.
class BannerView {
  public:
    virtual ~BannerView() = default;
    std::function<void()> OnBannerAdLoaded;
    std::function<void(const AdError&)> OnBannerAdLoadFailed;

    virtual void LoadAd(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
    virtual void SetPosition(AdPosition position) = 0;
};

// Events every full-screen ad raises.
struct FullScreenEvents {
    std::function<void()> OnAdImpressionRecorded;
    std::function<void()> OnAdClicked;
    std::function<void()> OnAdFullScreenContentOpened;
    std::function<void()> OnAdFullScreenContentClosed;
    std::function<void(const AdError&)> OnAdFullScreenContentFailed;
};

class InterstitialAd : public FullScreenEvents {
  public:
    virtual ~InterstitialAd() = default;
    virtual void Show() = 0;
    virtual ResponseInfo GetResponseInfo() const = 0;
};

class RewardedAd : public FullScreenEvents {
  public:
    virtual ~RewardedAd() = default;
    // True while the ad has not been shown yet.
    virtual bool CanShowAd() const = 0;
    // The callback runs when the player has earned the reward (at most once per ad).
    virtual void Show(std::function<void(const Reward&)> onUserEarnedReward) = 0;
    virtual ResponseInfo GetResponseInfo() const = 0;
};

// Same contract as a rewarded video; nothing in the game loads one yet.
class RewardedInterstitialAd : public RewardedAd {};

using InterstitialLoadCallback =
    std::function<void(std::shared_ptr<InterstitialAd>, std::optional<AdError>)>;
using RewardedLoadCallback =
    std::function<void(std::shared_ptr<RewardedAd>, std::optional<AdError>)>;

class MediationAds {
  public:
    virtual ~MediationAds() = default;
    // The callback runs once, when initialisation has ended (its status is not reported).
    virtual void Initialize(std::function<void()> onComplete) = 0;
    virtual std::shared_ptr<BannerView> CreateBannerView(const std::string& adUnitId, AdSize size,
                                                         AdPosition position) = 0;
    // The callback runs once: with an ad and no error, or with an error.
    virtual void LoadInterstitial(const std::string& adUnitId, const AdRequest& request,
                                  InterstitialLoadCallback callback) = 0;
    virtual void LoadRewarded(const std::string& adUnitId, const AdRequest& request,
                              RewardedLoadCallback callback) = 0;
};

// ---------------------------------------------------------------- second network

enum class InitializationError : std::int32_t {
    UNKNOWN,
    INTERNAL_ERROR,
    INVALID_ARGUMENT,
    AD_BLOCKER_DETECTED
};
enum class LoadError : std::int32_t {
    UNKNOWN,
    INITIALIZE_FAILED,
    INTERNAL_ERROR,
    INVALID_ARGUMENT,
    NO_FILL,
    TIMEOUT
};
enum class ShowError : std::int32_t {
    UNKNOWN,
    NOT_INITIALIZED,
    NOT_READY,
    VIDEO_PLAYER_ERROR,
    INVALID_ARGUMENT,
    NO_CONNECTION,
    ALREADY_SHOWING,
    INTERNAL_ERROR,
    TIMEOUT,
};
// How a shown video ended. Numbered as the network numbers them; other numbers can arrive.
enum class ShowCompletionState : std::int32_t { SKIPPED = 0, COMPLETED = 1, UNKNOWN = 2 };

// The names the network gives its errors ("NO_FILL").
const char* errorName(InitializationError e);
const char* errorName(LoadError e);
const char* errorName(ShowError e);

class InitializationListener {
  public:
    virtual ~InitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(InitializationError error, const std::string& message) = 0;
};

class LoadListener {
  public:
    virtual ~LoadListener() = default;
    virtual void OnUnityAdsAdLoaded(const std::string& placementId) = 0;
    virtual void OnUnityAdsFailedToLoad(const std::string& placementId, LoadError error,
                                        const std::string& message) = 0;
};

class ShowListener {
  public:
    virtual ~ShowListener() = default;
    virtual void OnUnityAdsShowFailure(const std::string& placementId, ShowError error,
                                       const std::string& message) = 0;
    virtual void OnUnityAdsShowStart(const std::string& placementId) = 0;
    virtual void OnUnityAdsShowClick(const std::string& placementId) = 0;
    virtual void OnUnityAdsShowComplete(const std::string& placementId,
                                        ShowCompletionState state) = 0;
};

// Listeners are held weakly: an event for a listener that has gone is dropped.
class VideoAds {
  public:
    virtual ~VideoAds() = default;
    virtual bool IsInitialized() const = 0;
    virtual void Initialize(const std::string& gameId, bool testMode,
                            std::weak_ptr<InitializationListener> listener) = 0;
    virtual void Load(const std::string& placementId, std::weak_ptr<LoadListener> listener) = 0;
    virtual void Show(const std::string& placementId, std::weak_ptr<ShowListener> listener) = 0;
};

// ---------------------------------------------------------------- on screen

// An ad on screen, in screen pixels with the origin at the top left.
struct ScreenAd {
    enum class Kind : std::uint8_t { Banner, MediumRectangle, FullScreen };
    Kind kind = Kind::Banner;
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ScreenAd&) const = default;
};
const char* kindName(ScreenAd::Kind kind);  // "banner", "medium-rect", "full-screen"

// The ad layer's account of what it draws over the game on a screen of that size: every shown
// banner and medium rectangle at the place and size the ad manager asked for, or one
// full-screen ad (which hides the banners while it is up). Scenes lay out what the player must
// reach in the room these leave.
class AdScreenReport {
  public:
    virtual ~AdScreenReport() = default;
    virtual std::vector<ScreenAd> adsOnScreen(float screenWidth, float screenHeight) const = 0;
};

// ---------------------------------------------------------------- full screen

// Whether a full-screen ad is over the game. While one is, the engine is held: the scene does
// not advance, as a phone pauses the app behind an ad.
class FullScreenState {
  public:
    explicit FullScreenState(Engine& engine) : engine_(engine) {}
    void opened() { engine_.setHeld(++open_ > 0); }
    void closed() {
        if (open_ > 0) --open_;
        engine_.setHeld(open_ > 0);
    }
    bool showing() const { return open_ > 0; }

  private:
    Engine& engine_;
    int open_ = 0;
};

}  // namespace ts::ads

#pragma once
// The desktop house-ad network: serves both ad-network layers with our own creatives for the
// five games we promote. Loads answer after a latency and by a fill rate; chosen formats can be
// made to fail, so every failure path of the ad manager can be played. Timers count real
// (unscaled) frame time on the main thread, so a headless run with a fixed --dt is repeatable.

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ads.h"
#include "platform/engine/pressable.h"
#include "platform/engine/settings.h"

namespace ts::ads {

// Formats that can be told to fail: "banner", "medium-rect", "interstitial", "rewarded" (first
// network), "video-interstitial", "video-rewarded" (second network), "init" (both start-ups).
struct HouseAdConfig {
    double fillRate = 1.0;      // 0..1, chance that a load is filled
    double latency = 0.5;       // seconds before a load or start-up answers
    double videoSeconds = 5.0;  // length of a rewarded video
    double interstitialSeconds = 3.0;
    std::set<std::string> failing;
    // 0..1, chance that a load which would have filled fails with an error instead (injected
    // faults, --ad-fail-rate). Drawn from its own stream so the fill draws stay as they were.
    double loadFailRate = 0.0;
    std::uint64_t seed = 1;

    bool fails(std::string_view format) const { return failing.count(std::string(format)) > 0; }
    // `mode` is --ads: "house" (settings apply), "fail" (every format fails). Settings keys:
    // "adsFillRate", "adsLatency", "adsVideoSeconds", "adsFail" (comma-separated formats).
    // Bad values are logged with the key and the reason and fall back to the default.
    static HouseAdConfig fromSettings(const Settings& s, std::string_view mode);
};

struct Creative {
    const char* game;
    const char* tagline;
    const char* cta;
    std::uint32_t background;  // 0xRRGGBB
    std::uint32_t accent;
    std::uint32_t ink;
};
const std::array<Creative, 5>& creatives();

struct AdRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

class HouseAdScreen;

// What is on screen, for drawing and for hit tests.
struct HouseBanner {
    int id = 0;
    AdSize size;
    AdPosition position = AdPosition::Top;
    int creative = 0;
    bool loaded = false;
    bool hidden = false;
    bool destroyed = false;
    bool visible() const { return loaded && !hidden && !destroyed; }
};

struct HouseFullScreen {
    enum class Kind : std::uint8_t {
        Interstitial,
        RewardedVideo,
        VideoInterstitial,
        VideoRewarded
    };
    Kind kind = Kind::Interstitial;
    int creative = 0;
    double elapsed = 0;
    double duration = 0;
    bool rewardEarned = false;
    bool firstNetwork() const { return kind == Kind::Interstitial || kind == Kind::RewardedVideo; }
    bool rewarded() const { return kind == Kind::RewardedVideo || kind == Kind::VideoRewarded; }
    double remaining() const { return duration > elapsed ? duration - elapsed : 0; }
    // The first network's ads can be closed at any moment (a video closed early earns
    // nothing); the second network's are skipped while they run and closed once they end.
    bool canClose() const {
        return kind == Kind::Interstitial || kind == Kind::RewardedVideo || remaining() <= 0;
    }
    bool canSkip() const { return !firstNetwork() && remaining() > 0; }
};

// Where banners go on a screen of w × h (pixels or canvas units), one ad pixel being 1/480 of
// the shorter side (so a portrait screen gets the same ad sizes as a landscape one).
struct HouseLayout {
    float w = 1280, h = 720;
    float dp() const { return std::min(w, h) / 480.0f; }
    AdRect banner(const HouseBanner& b) const;
};

// The shared screen of the house network: banner slots and at most one full-screen ad.
class HouseAdScreen : public AdScreenReport {
  public:
    HouseAdScreen(Engine& engine, AdEventQueue& queue);
    ~HouseAdScreen();

    // --- the networks' side
    std::shared_ptr<HouseBanner> addBanner(AdSize size, AdPosition position);
    struct Session {
        std::function<void()> onReward;           // the player earned the reward (once)
        std::function<void(bool skipped)> onEnd;  // the ad closed (or was skipped)
        std::function<void()> onClick;
    };
    bool busy() const { return current_ != nullptr; }
    void open(HouseFullScreen::Kind kind, double duration, Session session);
    int nextCreative() { return creativeCounter_++ % static_cast<int>(creatives().size()); }
    // A drawn view brings its own close, skip and call-to-action buttons.
    void setButtonsElsewhere(bool on) { buttonsElsewhere_ = on; }

    // --- the player's side (main thread)
    void tick(double realSeconds);
    bool pressClose();
    bool pressSkip();
    bool pressAd();

    // --- drawing
    const HouseFullScreen* current() const { return current_.get(); }
    std::vector<HouseBanner> visibleBanners() const;
    std::vector<ScreenAd> adsOnScreen(float screenWidth, float screenHeight) const override;
    FullScreenState& fullScreenState() { return fullScreen_; }

  private:
    void finish(bool skipped);
    void ensureButtons();

    Engine& engine_;
    FullScreenState fullScreen_;
    std::vector<std::weak_ptr<HouseBanner>> banners_;
    std::unique_ptr<HouseFullScreen> current_;
    Session session_;
    int creativeCounter_ = 0;
    bool buttonsElsewhere_ = false;
    int nextBannerId_ = 1;
    Handle<GameObject> buttons_;
    // The buttons reach the screen through this, so a press after the screen has gone is refused.
    std::shared_ptr<HouseAdScreen*> token_;
};

// A timer list in real seconds; what falls due is posted to the queue.
class HouseTimers {
  public:
    void after(double seconds, std::function<void()> fn);
    void tick(double realSeconds);
    std::size_t pending() const { return timers_.size(); }

  private:
    struct Timer {
        double due;
        std::uint64_t seq;
        std::function<void()> fn;
    };
    double now_ = 0;
    std::uint64_t seq_ = 0;
    std::vector<Timer> timers_;
};

// Both layers over one screen, ticked by the engine at the end of every frame.
class HouseAds : public EngineSystem {
  public:
    HouseAds(Engine& engine, AdEventQueue& queue, HouseAdConfig config);
    ~HouseAds() override;

    MediationAds& mediation() { return *mediation_; }
    VideoAds& video() { return *video_; }
    HouseAdScreen& screen() { return screen_; }
    const HouseAdConfig& config() const { return config_; }
    HouseAdConfig& config() { return config_; }

    void endFrame() override;

    // Loads answer with a network error while this says the machine is offline.
    void setReachability(std::function<bool()> online) { online_ = std::move(online); }
    bool offline() const;
    // For the layers: how a load of this format answers.
    enum class LoadAnswer { Fill, NoFill, Offline, Error };
    LoadAnswer answer(std::string_view format);
    bool fill(std::string_view format) { return answer(format) == LoadAnswer::Fill; }
    std::uint64_t injectedFailures() const { return injectedFailures_; }
    HouseTimers& timers() { return timers_; }
    AdEventQueue& queue() { return queue_; }

  private:
    Engine& engine_;
    AdEventQueue& queue_;
    HouseAdConfig config_;
    std::mt19937_64 rng_;
    std::mt19937_64 failRng_;
    std::uint64_t injectedFailures_ = 0;
    std::function<bool()> online_;
    HouseAdScreen screen_;
    HouseTimers timers_;
    std::unique_ptr<MediationAds> mediation_;
    std::unique_ptr<VideoAds> video_;
};

// The layers for --ads none: the first network starts and never fills; the second never starts.
class NullMediationAds : public MediationAds {
  public:
    explicit NullMediationAds(AdEventQueue& q) : queue_(q) {}
    void Initialize(std::function<void()> onComplete) override;
    std::shared_ptr<BannerView> CreateBannerView(const std::string&, AdSize, AdPosition) override;
    void LoadInterstitial(const std::string&, const AdRequest&, InterstitialLoadCallback) override {
    }
    void LoadRewarded(const std::string&, const AdRequest&, RewardedLoadCallback) override {}

  private:
    AdEventQueue& queue_;
};

class NullVideoAds : public VideoAds {
  public:
    bool IsInitialized() const override { return false; }
    void Initialize(const std::string&, bool, std::weak_ptr<InitializationListener>) override {}
    void Load(const std::string&, std::weak_ptr<LoadListener>) override {}
    void Show(const std::string&, std::weak_ptr<ShowListener>) override {}
};

}  // namespace ts::ads

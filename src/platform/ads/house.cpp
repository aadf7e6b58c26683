/*
 * Plays both ad networks inside the program: settings, chance and the online state decide each
 * load, and shown ads are state on a simulated screen. A load waits in HouseTimers, asks
 * HouseAds::answer for its outcome and posts the result to the AdEventQueue, so the game hears of
 * it at a later drain. A successful show opens a session on the one HouseAdScreen both networks
 * share; the press methods click or end it, and the session's callbacks post the matching events.
 * endFrame drives both clocks, so loads and rewards make no progress without it.
 */
#include "platform/ads/house.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/engine/log.h"

namespace ts::ads {

// ---------------------------------------------------------------- configuration

HouseAdConfig HouseAdConfig::fromSettings(const Settings& s, std::string_view mode) {
    // The member defaults of a fresh config double as the fallbacks for missing or rejected
    // settings below.
    HouseAdConfig c;
    const std::string where = s.path().empty() ? "settings" : s.path();
    // Both bounds are allowed. A value outside them is replaced by the default, not clamped: an
    // adsLatency of 90 gives the default latency, not 60.
    auto ranged = [&](const char* key, double def, double lo, double hi) {
        double v = s.getNumber(key, def);
        if (v < lo || v > hi) {
            log::error("{}: setting \"{}\" must be between {} and {}; using {}", where, key, lo, hi,
                       def);
            return def;
        }
        return v;
    };
    c.fillRate = ranged("adsFillRate", c.fillRate, 0.0, 1.0);
    c.latency = ranged("adsLatency", c.latency, 0.0, 60.0);
    c.videoSeconds = ranged("adsVideoSeconds", c.videoSeconds, 0.5, 120.0);
    // These names have to match the strings given to answer() and fails(); a format missing here
    // could not be made to fail through adsFail.
    static const std::set<std::string> known = {"banner",   "medium-rect",        "interstitial",
                                                "rewarded", "video-interstitial", "video-rewarded",
                                                "init"};
    std::stringstream list(s.getString("adsFail", ""));
    std::string item;
    while (std::getline(list, item, ',')) {
        // Trims blanks, so "banner, rewarded" yields "banner" and "rewarded". For an all-blank
        // item the first search returns npos and erases everything; the second then also returns
        // npos, and npos + 1 wraps to 0, which is a valid erase position in the empty string.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item.empty()) continue;
        if (known.count(item) == 0) {
            log::error("{}: setting \"adsFail\" names an unknown ad format \"{}\"; ignored", where,
                       item);
            continue;
        }
        c.failing.insert(item);
    }
    // The mode replaces the set built from adsFail instead of adding to it, so an "init" listed
    // there is dropped as well.
    if (mode == "fail") {
        // Every load fails; the start-ups still succeed so that the failures are reached.
        c.failing = {"banner",   "medium-rect",        "interstitial",
                     "rewarded", "video-interstitial", "video-rewarded"};
    }
    return c;
}

// The list is built on the first call and shared after that, so the returned reference stays
// valid. Its length is part of the return type: adding a creative means changing the 5 in the
// declaration too.
const std::array<Creative, 5>& creatives() {
    static const std::array<Creative, 5> list = {{
        {"Velmora", "Grow a living reef, one coral at a time.", "Dive in", 0x0E5E6F, 0xFF8A65,
         0xFFFFFF},
        {"Quintrel", "Five moves. One crown. No second chances.", "Play free", 0x3A2466, 0xF2C14E,
         0xFFFFFF},
        {"Darrowick", "Lay the rails before the storm rolls in.", "Build now", 0x37474F, 0xFF7043,
         0xFFFFFF},
        {"Brisvane", "Glide the trade winds over a hundred islands.", "Take off", 0x4FA3E0,
         0xFFFFFF, 0x10324A},
        {"Tolvaren", "Hammer, quench, and forge a legend.", "Light the forge", 0x2B1B17, 0xE4572E,
         0xFBE9D0},
    }};
    return list;
}

// ---------------------------------------------------------------- layout

AdRect HouseLayout::banner(const HouseBanner& b) const {
    // Pixels per ad unit. Sizes are worked out in pixels from here on, since w and h are the
    // screen in pixels.
    const float u = dp();
    float bw = 0, bh = 0;
    switch (b.size.kind) {
        case AdSize::Kind::Fixed:
            bw = b.size.width * u;
            bh = b.size.height * u;
            break;
        case AdSize::Kind::SmartBanner:
            bw = w;
            bh = 50 * u;
            break;
        case AdSize::Kind::MediumRectangle:
            bw = 300 * u;
            bh = 250 * u;
            break;
        case AdSize::Kind::AnchoredAdaptive:
            bw = b.size.width == AdSize::FullWidth ? w : b.size.width * u;
            // The height is 15% of the screen height in ad units, kept within 50 to 90, then
            // turned back into pixels. With u = 2, a height of 1000 px is 500 units, giving 75
            // units or 150 px; 1280 px would give 96 units, which is cut to 90, or 180 px.
            bh = std::clamp(0.15f * (h / u), 50.0f, 90.0f) * u;
            break;
    }
    // Cut to the screen before placing: a wider banner would get a negative cx and stick out on
    // both sides.
    bw = std::min(bw, w);
    bh = std::min(bh, h);
    const float cx = (w - bw) / 2, cy = (h - bh) / 2;
    switch (b.position) {
        case AdPosition::Top:
            return {cx, 0, bw, bh};
        case AdPosition::Bottom:
            return {cx, h - bh, bw, bh};
        case AdPosition::TopLeft:
            return {0, 0, bw, bh};
        case AdPosition::TopRight:
            return {w - bw, 0, bw, bh};
        case AdPosition::BottomLeft:
            return {0, h - bh, bw, bh};
        case AdPosition::BottomRight:
            return {w - bw, h - bh, bw, bh};
        case AdPosition::Center:
            return {cx, cy, bw, bh};
    }
    // A position number outside the enumerators is placed like Top.
    return {cx, 0, bw, bh};
}

// ---------------------------------------------------------------- screen

namespace {

// A button the player, a --script click or a test can press while a full-screen ad is up.
class HouseAdButton : public Component, public Pressable {
  public:
    // The engine owns the button while the screen is a plain object, so the button holds a weak
    // reference to the screen's token. Once the token has gone, press returns false without
    // touching the screen.
    TS_COMPONENT(HouseAdButton)
    HouseAdButton(std::weak_ptr<HouseAdScreen*> screen, bool (HouseAdScreen::*action)())
        : screen_(std::move(screen)), action_(action) {}
    bool press() override {
        auto s = screen_.lock();
        return s && ((**s).*action_)();
    }

  private:
    std::weak_ptr<HouseAdScreen*> screen_;
    bool (HouseAdScreen::*action_)();
};

}  // namespace

HouseAdScreen::HouseAdScreen(Engine& engine, AdEventQueue& /*queue*/)
    : engine_(engine), fullScreen_(engine), token_(std::make_shared<HouseAdScreen*>(this)) {
}

HouseAdScreen::~HouseAdScreen() {
    // Releases the engine hold taken by open; without this the scene would stay held after the
    // screen is gone. The session's onEnd is not run, so no closing event is posted.
    if (current_) fullScreen_.closed();
    // The token goes before the buttons are destroyed, so a press from here on finds no screen.
    token_.reset();
    if (GameObject* b = buttons_.get()) engine_.destroy(*b);
}

// The caller owns the slot; the screen keeps only a weak reference and a banner leaves the screen
// when its view is released. Expired entries are swept out here, so the list does not grow with
// every banner ever made.
std::shared_ptr<HouseBanner> HouseAdScreen::addBanner(AdSize size, AdPosition position) {
    auto b = std::make_shared<HouseBanner>();
    b->id = nextBannerId_++;
    b->size = size;
    b->position = position;
    std::erase_if(banners_, [](const auto& w) { return w.expired(); });
    banners_.push_back(b);
    return b;
}

// Returns copies in creation order, so later changes to a slot do not show in a list already
// taken.
std::vector<HouseBanner> HouseAdScreen::visibleBanners() const {
    std::vector<HouseBanner> out;
    for (const auto& w : banners_)
        if (auto b = w.lock(); b && b->visible()) out.push_back(*b);
    return out;
}

std::vector<ScreenAd> HouseAdScreen::adsOnScreen(float screenWidth, float screenHeight) const {
    // A full-screen ad is reported alone and covers the whole given area; banners keep their own
    // state and are reported again once it ends.
    if (current_) return {{ScreenAd::Kind::FullScreen, 0, 0, screenWidth, screenHeight}};
    const HouseLayout layout{screenWidth, screenHeight};
    std::vector<ScreenAd> out;
    for (const HouseBanner& b : visibleBanners()) {
        const AdRect r = layout.banner(b);
        out.push_back({b.size.kind == AdSize::Kind::MediumRectangle
                           ? ScreenAd::Kind::MediumRectangle
                           : ScreenAd::Kind::Banner,
                       r.x, r.y, r.w, r.h});
    }
    return out;
}

void HouseAdScreen::ensureButtons() {
    // Built at most once while the handle is live, and not at all when buttonsElsewhere_ is set.
    // The other methods therefore test buttons_ before using it.
    if (buttons_ || buttonsElsewhere_) return;
    GameObject& root = engine_.create("HouseAd");
    // Keeps the buttons across a scene load, since the screen outlives single scenes and an ad can
    // be up during the change.
    root.dontDestroyOnLoad();
    std::weak_ptr<HouseAdScreen*> token = token_;
    engine_.create("adClose", &root).addComponent<HouseAdButton>(token, &HouseAdScreen::pressClose);
    engine_.create("adSkip", &root).addComponent<HouseAdButton>(token, &HouseAdScreen::pressSkip);
    engine_.create("adOpen", &root).addComponent<HouseAdButton>(token, &HouseAdScreen::pressAd);
    buttons_ = &root;
}

// Must not be called while an ad is up; the show methods test busy() first. A second open would
// raise the FullScreenState count to 2, while finish lowers it by one, leaving the engine held.
void HouseAdScreen::open(HouseFullScreen::Kind kind, double duration, Session session) {
    current_ = std::make_unique<HouseFullScreen>();
    current_->kind = kind;
    current_->duration = duration;
    current_->creative = nextCreative();
    session_ = std::move(session);
    fullScreen_.opened();
    ensureButtons();
    if (GameObject* b = buttons_.get()) b->setActive(true);
}

void HouseAdScreen::tick(double realSeconds) {
    if (!current_) return;
    current_->elapsed += realSeconds;
    // The flag is set before the callback, so the reward is granted once although remaining()
    // stays at or below zero on later ticks.
    if (current_->rewarded() && !current_->rewardEarned && current_->remaining() <= 0) {
        current_->rewardEarned = true;
        // The first network grants while the video is still up; the second reports it at close.
        if (current_->firstNetwork() && session_.onReward) session_.onReward();
    }
}

// Ends the ad for both closing and skipping. The callback is moved out first and run last, when
// the session is cleared, the hold released and the buttons inactive; a callback that opened
// another ad would otherwise have its new state wiped by the lines below.
void HouseAdScreen::finish(bool skipped) {
    auto end = std::move(session_.onEnd);
    session_ = {};
    current_.reset();
    fullScreen_.closed();
    if (GameObject* b = buttons_.get()) b->setActive(false);
    if (end) end(skipped);
}

// Returns whether the press had an effect. A press before canClose() allows it changes nothing and
// returns false.
bool HouseAdScreen::pressClose() {
    if (!current_ || !current_->canClose()) return false;
    finish(false);
    return true;
}

bool HouseAdScreen::pressSkip() {
    if (!current_ || !current_->canSkip()) return false;
    // The true reaches onEnd: the second network reports it as SKIPPED, while the first network's
    // ads ignore the argument and post the same closing event either way.
    finish(true);
    return true;
}

// A click leaves the ad open, and each further press reports another click. It returns true even
// when the session has no click handler.
bool HouseAdScreen::pressAd() {
    if (!current_) return false;
    if (session_.onClick) session_.onClick();
    return true;
}

// ---------------------------------------------------------------- timers

void HouseTimers::after(double seconds, std::function<void()> fn) {
    // A negative delay counts as zero. Even then fn does not run here but in a later tick.
    timers_.push_back({now_ + std::max(0.0, seconds), seq_++, std::move(fn)});
}

void HouseTimers::tick(double realSeconds) {
    now_ += realSeconds;
    // Due timers are moved out before any runs, because a callback may call after(), which can
    // reallocate timers_ and invalidate the iterators. A timer added by a callback waits for the
    // next tick even with zero delay.
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        // The tolerance absorbs rounding in the summed time: ten steps of 0.1 from zero add up to
        // 0.9999999999999999, which still fires a timer due at 1.0.
        if (it->due <= now_ + 1e-9) {
            due.push_back(std::move(*it));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    // A long frame can make several timers due at once; they run by due time, and equal times in
    // the order they were added. std::sort is not stable, so seq is needed for that.
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& t : due) t.fn();
}

// ---------------------------------------------------------------- first network

namespace {

using LoadAnswer = HouseAds::LoadAnswer;

// Gives the first network's code and text for a failed load; callers use it only when the answer
// is not Fill.
AdError loadError(LoadAnswer a) {
    switch (a) {
        case LoadAnswer::Offline:
            return AdError{2, "Network error."};
        case LoadAnswer::Error:
            return AdError{0, "Internal error."};
        default:
            return AdError{3, "No fill."};
    }
}

// The game's handle on a banner. It writes to a slot shared with HouseAdScreen, which reads it
// when asked what is visible, so the setters take effect at once and without an event.
class HouseBannerView : public BannerView, public std::enable_shared_from_this<HouseBannerView> {
  public:
    HouseBannerView(HouseAds& ads, std::shared_ptr<HouseBanner> slot, bool medium)
        : ads_(ads), slot_(std::move(slot)), medium_(medium) {}

    void LoadAd(const AdRequest&) override {
        if (slot_->destroyed) return;
        // Weak, so a pending load does not keep a released view alive. The view can go, or be
        // destroyed, during the latency or while the event is queued, hence the same test in both
        // lambdas.
        std::weak_ptr<HouseBannerView> self = weak_from_this();
        ads_.timers().after(ads_.config().latency, [self] {
            auto v = self.lock();
            if (!v || v->slot_->destroyed) return;
            const LoadAnswer a = v->ads_.answer(v->medium_ ? "medium-rect" : "banner");
            const bool ok = a == LoadAnswer::Fill;
            // The slot changes when the timer fires, ahead of the queued event. A failed load
            // leaves it alone, so a banner loaded earlier keeps its creative.
            if (ok) {
                v->slot_->loaded = true;
                v->slot_->creative = v->ads_.screen().nextCreative();
            }
            v->ads_.queue().post([self, ok, a] {
                auto view = self.lock();
                if (!view || view->slot_->destroyed) return;
                if (ok && view->OnBannerAdLoaded) view->OnBannerAdLoaded();
                if (!ok && view->OnBannerAdLoadFailed) view->OnBannerAdLoadFailed(loadError(a));
            });
        });
    }
    void Show() override { slot_->hidden = false; }
    void Hide() override { slot_->hidden = true; }
    void Destroy() override { slot_->destroyed = true; }
    void SetPosition(AdPosition p) override { slot_->position = p; }

  private:
    HouseAds& ads_;
    std::shared_ptr<HouseBanner> slot_;
    bool medium_;
};

// Posts `member` of a full-screen ad's events, looked up when the event is delivered.
template <class Ad>
void postEvent(AdEventQueue& q, const std::shared_ptr<Ad>& ad,
               std::function<void()> FullScreenEvents::*member) {
    // The closure holds the ad by shared_ptr, so it lives until delivery even if the game drops
    // it. Reading the member only then means a handler assigned after Show() but before the drain
    // still gets the event.
    q.post([ad, member] {
        if (auto& h = (*ad).*member) h();
    });
}

class HouseInterstitial : public InterstitialAd,
                          public std::enable_shared_from_this<HouseInterstitial> {
  public:
    HouseInterstitial(HouseAds& ads, std::string id) : ads_(ads), id_(std::move(id)) {}
    void Show() override {
        // Needs the ad to be owned by a shared_ptr, as the load methods create it. The session's
        // callbacks share that ownership and keep the ad alive while it is up.
        auto self = shared_from_this();
        AdEventQueue& q = ads_.queue();
        // An ad is good for one showing. Being refused because the screen is busy leaves shown_
        // false, so the same ad can be shown later; when both conditions hold, the "already shown"
        // error wins.
        if (shown_ || ads_.screen().busy()) {
            AdError e{shown_ ? 1 : 2,
                      shown_ ? "The ad has already been shown." : "Another ad is being shown."};
            q.post([self, e] {
                if (self->OnAdFullScreenContentFailed) self->OnAdFullScreenContentFailed(e);
            });
            return;
        }
        shown_ = true;
        HouseAdScreen::Session s;
        // The callbacks take q by reference, so the queue has to outlive the session.
        s.onEnd = [self, &q](bool) {
            postEvent(q, self, &FullScreenEvents::OnAdFullScreenContentClosed);
        };
        s.onClick = [self, &q] { postEvent(q, self, &FullScreenEvents::OnAdClicked); };
        ads_.screen().open(HouseFullScreen::Kind::Interstitial, 0, std::move(s));
        // Posted after open succeeded and before any press can end the ad, so the game gets
        // opened, then impression, and closed last.
        postEvent(q, self, &FullScreenEvents::OnAdFullScreenContentOpened);
        postEvent(q, self, &FullScreenEvents::OnAdImpressionRecorded);
    }
    ResponseInfo GetResponseInfo() const override { return {"HouseAdapter", id_}; }

  private:
    HouseAds& ads_;
    std::string id_;
    bool shown_ = false;
};

class HouseRewarded : public RewardedAd, public std::enable_shared_from_this<HouseRewarded> {
  public:
    HouseRewarded(HouseAds& ads, std::string id) : ads_(ads), id_(std::move(id)) {}
    bool CanShowAd() const override { return !shown_; }
    void Show(std::function<void(const Reward&)> onReward) override {
        auto self = shared_from_this();
        AdEventQueue& q = ads_.queue();
        if (shown_ || ads_.screen().busy()) {
            AdError e{shown_ ? 1 : 2,
                      shown_ ? "The ad has already been shown." : "Another ad is being shown."};
            q.post([self, e] {
                if (self->OnAdFullScreenContentFailed) self->OnAdFullScreenContentFailed(e);
            });
            return;
        }
        shown_ = true;
        HouseAdScreen::Session s;
        // Runs from HouseAdScreen::tick while the video is still up, so the reward is queued
        // before the closing event. The player's callback gets the default Reward, 1 "coins".
        s.onReward = [&q, onReward] {
            q.post([onReward] {
                if (onReward) onReward(Reward{});
            });
        };
        s.onEnd = [self, &q](bool) {
            postEvent(q, self, &FullScreenEvents::OnAdFullScreenContentClosed);
        };
        s.onClick = [self, &q] { postEvent(q, self, &FullScreenEvents::OnAdClicked); };
        ads_.screen().open(HouseFullScreen::Kind::RewardedVideo, ads_.config().videoSeconds,
                           std::move(s));
        postEvent(q, self, &FullScreenEvents::OnAdFullScreenContentOpened);
        postEvent(q, self, &FullScreenEvents::OnAdImpressionRecorded);
    }
    ResponseInfo GetResponseInfo() const override { return {"HouseAdapter", id_}; }

  private:
    HouseAds& ads_;
    std::string id_;
    bool shown_ = false;
};

class HouseMediation : public MediationAds {
  public:
    explicit HouseMediation(HouseAds& ads) : ads_(ads) {}

    void Initialize(std::function<void()> onComplete) override {
        AdEventQueue& q = ads_.queue();
        // The callback is posted as it is; an empty one is harmless because drain skips empty
        // events.
        ads_.timers().after(ads_.config().latency, [&q, onComplete] { q.post(onComplete); });
    }
    std::shared_ptr<BannerView> CreateBannerView(const std::string&, AdSize size,
                                                 AdPosition position) override {
        // Fixed when the view is created: it decides which format name later loads of this view
        // are answered under.
        const bool medium = size.kind == AdSize::Kind::MediumRectangle;
        return std::make_shared<HouseBannerView>(ads_, ads_.screen().addBanner(size, position),
                                                 medium);
    }
    void LoadInterstitial(const std::string& id, const AdRequest&,
                          InterstitialLoadCallback cb) override {
        // Capturing a local reference ties the lambda to the HouseAds; naming ads_ inside it would
        // capture this instead.
        HouseAds& ads = ads_;
        ads_.timers().after(ads_.config().latency, [&ads, id, cb] {
            std::shared_ptr<InterstitialAd> ad;
            const LoadAnswer a = ads.answer("interstitial");
            // The ad exists only on a fill, and the callback derives its second argument from
            // that: an ad with no error, or a null ad with the error for the answer.
            if (a == LoadAnswer::Fill) ad = std::make_shared<HouseInterstitial>(ads, id);
            ads.queue().post(
                [ad, cb, a] { cb(ad, ad ? std::nullopt : std::optional<AdError>(loadError(a))); });
        });
    }
    void LoadRewarded(const std::string& id, const AdRequest&, RewardedLoadCallback cb) override {
        HouseAds& ads = ads_;
        ads_.timers().after(ads_.config().latency, [&ads, id, cb] {
            std::shared_ptr<RewardedAd> ad;
            const LoadAnswer a = ads.answer("rewarded");
            if (a == LoadAnswer::Fill) ad = std::make_shared<HouseRewarded>(ads, id);
            ads.queue().post(
                [ad, cb, a] { cb(ad, ad ? std::nullopt : std::optional<AdError>(loadError(a))); });
        });
    }

  private:
    HouseAds& ads_;
};

// ---------------------------------------------------------------- second network

class HouseVideo : public VideoAds {
  public:
    // Unlike the first network, it reports to weakly held listeners by placement name and returns
    // no ad object. What has been loaded is remembered in ready_.
    explicit HouseVideo(HouseAds& ads) : ads_(ads) {}

    bool IsInitialized() const override { return initialized_; }

    void Initialize(const std::string& gameId, bool,
                    std::weak_ptr<InitializationListener> l) override {
        ads_.timers().after(ads_.config().latency, [this, gameId, l] {
            AdEventQueue& q = ads_.queue();
            if (gameId.empty() || ads_.config().fails("init")) {
                const auto err = gameId.empty() ? InitializationError::INVALID_ARGUMENT
                                                : InitializationError::INTERNAL_ERROR;
                const std::string msg =
                    gameId.empty() ? "The game id is empty." : "The start-up was refused.";
                q.post([l, err, msg] {
                    if (auto p = l.lock()) p->OnInitializationFailed(err, msg);
                });
                return;
            }
            // Set when the timer fires, so Load and Show are accepted slightly before the listener
            // hears of it. A failed start-up leaves the flag unchanged, and Initialize can be
            // called again.
            initialized_ = true;
            q.post([l] {
                if (auto p = l.lock()) p->OnInitializationComplete();
            });
        });
    }

    void Load(const std::string& placement, std::weak_ptr<LoadListener> l) override {
        AdEventQueue& q = ads_.queue();
        // This refusal skips the latency but still goes through the queue, so the listener is not
        // called from inside Load.
        if (!initialized_) {
            q.post([l, placement] {
                if (auto p = l.lock())
                    p->OnUnityAdsFailedToLoad(placement, LoadError::INITIALIZE_FAILED,
                                              "Not initialised.");
            });
            return;
        }
        ads_.timers().after(ads_.config().latency, [this, placement, l] {
            const LoadAnswer a =
                ads_.answer(rewarded(placement) ? "video-rewarded" : "video-interstitial");
            // A set, so loading a placement twice before showing it still allows one showing. The
            // placement becomes ready even if the listener has gone by then.
            if (a == LoadAnswer::Fill) ready_.insert(placement);
            ads_.queue().post([l, placement, a] {
                auto p = l.lock();
                if (!p) return;
                if (a == LoadAnswer::Fill)
                    p->OnUnityAdsAdLoaded(placement);
                else if (a == LoadAnswer::Offline)
                    p->OnUnityAdsFailedToLoad(placement, LoadError::INTERNAL_ERROR,
                                              "No network connection.");
                else if (a == LoadAnswer::Error)
                    p->OnUnityAdsFailedToLoad(placement, LoadError::INTERNAL_ERROR,
                                              "Internal error.");
                else
                    p->OnUnityAdsFailedToLoad(placement, LoadError::NO_FILL,
                                              "No fill for placement " + placement);
            });
        });
    }

    void Show(const std::string& placement, std::weak_ptr<ShowListener> l) override {
        AdEventQueue& q = ads_.queue();
        // Every refusal is queued rather than reported inside Show. The outer lambda borrows the
        // arguments of Show, but the queued one copies them, as it runs after Show has returned.
        auto fail = [&](ShowError e, std::string msg) {
            q.post([l, placement, e, msg] {
                if (auto p = l.lock()) p->OnUnityAdsShowFailure(placement, e, msg);
            });
        };
        if (!initialized_) return fail(ShowError::NOT_INITIALIZED, "Not initialised.");
        if (ready_.count(placement) == 0)
            return fail(ShowError::NOT_READY, "Placement " + placement + " is not ready.");
        if (ads_.screen().busy())
            return fail(ShowError::ALREADY_SHOWING, "Another ad is being shown.");
        // The load is used up only after all checks have passed; a placement refused because
        // another ad is showing stays ready.
        ready_.erase(placement);
        const bool rw = rewarded(placement);
        // onReward stays unset, also for rewarded placements: the game learns the outcome from the
        // completion state, COMPLETED or SKIPPED.
        HouseAdScreen::Session s;
        s.onEnd = [&q, l, placement](bool skipped) {
            q.post([l, placement, skipped] {
                if (auto p = l.lock())
                    p->OnUnityAdsShowComplete(placement, skipped ? ShowCompletionState::SKIPPED
                                                                 : ShowCompletionState::COMPLETED);
            });
        };
        s.onClick = [&q, l, placement] {
            q.post([l, placement] {
                if (auto p = l.lock()) p->OnUnityAdsShowClick(placement);
            });
        };
        ads_.screen().open(
            rw ? HouseFullScreen::Kind::VideoRewarded : HouseFullScreen::Kind::VideoInterstitial,
            rw ? ads_.config().videoSeconds : ads_.config().interstitialSeconds, std::move(s));
        q.post([l, placement] {
            if (auto p = l.lock()) p->OnUnityAdsShowStart(placement);
        });
    }

  private:
    // Placements are typed on the network's side; ours go by their name.
    static bool rewarded(const std::string& placement) {
        std::string lower = placement;
        // Makes the search ignore case, so "MyRewardedVideo" counts as rewarded. The unsigned char
        // parameter matters because std::tolower is undefined for negative values other than EOF.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return lower.find("reward") != std::string::npos;
    }

    HouseAds& ads_;
    bool initialized_ = false;
    std::set<std::string> ready_;
};

// A view that accepts every call and raises no events, so callers can use it like a real one
// without testing for null.
class NullBannerView : public BannerView {
  public:
    void LoadAd(const AdRequest&) override {}
    void Show() override {}
    void Hide() override {}
    void Destroy() override {}
    void SetPosition(AdPosition) override {}
};

}  // namespace

// ---------------------------------------------------------------- both

HouseAds::HouseAds(Engine& engine, AdEventQueue& queue, HouseAdConfig config)
    : engine_(engine),
      queue_(queue),
      config_(std::move(config)),
      rng_(config_.seed),
      failRng_(config_.seed ^ 0x9E3779B97F4A7C15ull),
      screen_(engine, queue),
      mediation_(std::make_unique<HouseMediation>(*this)),
      video_(std::make_unique<HouseVideo>(*this)) {
}

HouseAds::~HouseAds() = default;

// Runs on unscaled time, so scaling the game's time does not slow ads or loads. The screen ticks
// first: a reward falling due in the same frame as a load answer is queued ahead of it.
void HouseAds::endFrame() {
    const double dt = engine_.unscaledDeltaTime();
    screen_.tick(dt);
    timers_.tick(dt);
}

bool HouseAds::offline() const {
    // With no online_ function set, the device counts as online.
    return online_ && !online_();
}

// Decides one load, in order of precedence: offline, a format set to fail, the fill chance, then
// an injected error. With fillRate 0.5 and loadFailRate 0.1, about 50% of loads get NoFill, 5%
// Error and 45% Fill.
HouseAds::LoadAnswer HouseAds::answer(std::string_view format) {
    if (offline()) return LoadAnswer::Offline;
    if (config_.fails(format)) return LoadAnswer::NoFill;
    // Rates of 0 and 1 are settled without a draw, so rng_ advances only for rates in between.
    bool filled = config_.fillRate >= 1.0;
    if (!filled && config_.fillRate > 0.0)
        filled = std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < config_.fillRate;
    if (!filled) return LoadAnswer::NoFill;
    // Only loads that would have filled can be turned into errors. The draw comes from failRng_,
    // so switching these errors on does not shift the fill sequence drawn from rng_.
    if (config_.loadFailRate > 0.0 &&
        std::uniform_real_distribution<double>(0.0, 1.0)(failRng_) < config_.loadFailRate) {
        ++injectedFailures_;
        return LoadAnswer::Error;
    }
    return LoadAnswer::Fill;
}

void NullMediationAds::Initialize(std::function<void()> onComplete) {
    // Completion still goes through the queue, so the caller sees it at a drain and not inside
    // Initialize, as with the house network but without the latency.
    queue_.post(std::move(onComplete));
}

std::shared_ptr<BannerView> NullMediationAds::CreateBannerView(const std::string&, AdSize,
                                                               AdPosition) {
    return std::make_shared<NullBannerView>();
}

}  // namespace ts::ads

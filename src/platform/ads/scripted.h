/*
 * Plays both ad layers from a test: the calls made by the code under test only fill public lists,
 * counters and flags, and the answer, complete and fire methods then act as the network. Answers
 * pass through a ScriptedPoster into the AdEventQueue, so callbacks run when the queue reaches
 * them. The mediation side keeps a callback for each load and answers them in order, while the
 * video side keeps only the latest listener of each sort, weakly. Banners and ads refer back to
 * the poster of the layer that made them, so that layer has to outlive them.
 */
#pragma once
// Scripted ad networks for tests: they record every request and answer only when the test says
// so. Answers go through the event queue like a real network's; with `fromWorker` set, each
// answer is posted from a short-lived worker thread, as a network's own threads would.

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/ads.h"

namespace ts::ads {

// Views and ads share their layer's poster by reference, so changing fromWorker there affects all
// of them from the next answer on.
class ScriptedPoster {
  public:
    explicit ScriptedPoster(AdEventQueue& q) : queue_(q) {}
    bool fromWorker = false;
    void post(std::function<void()> fn) {
        if (!fromWorker) return queue_.post(std::move(fn));
        // The lambda is mutable because moving f out would otherwise copy from a const capture.
        std::thread t([this, f = std::move(fn)]() mutable { queue_.post(std::move(f)); });
        // Waiting here keeps answers in the order the test gave them and ends the worker before
        // this object can go. A std::thread destroyed while still joinable would terminate the
        // program.
        t.join();
    }
    AdEventQueue& queue() { return queue_; }

  private:
    AdEventQueue& queue_;
};

class ScriptedBannerView : public BannerView {
  public:
    ScriptedBannerView(ScriptedPoster& p, std::string id, AdSize size, AdPosition pos)
        : poster_(p), adUnitId(std::move(id)), size(size), position(pos) {}
    // Only the latest request is kept; loads tells how many there were. Nothing is answered until
    // answerLoad().
    void LoadAd(const AdRequest& r) override {
        ++loads;
        lastRequest = r;
    }
    void Show() override { visible = true, ++shows; }
    void Hide() override { visible = false, ++hides; }
    // Only marks the view, so a test can still read its counters afterwards.
    void Destroy() override { destroyed = true; }
    void SetPosition(AdPosition p) override { position = p; }

    // Answers the latest load.
    void answerLoad(bool ok, const std::string& why = "No fill.") {
        // Holds a bare this, so the view must live until the queue has run the answer; the layer's
        // views list sees to that. The destroyed flag and the handlers are read at that point, so
        // a Destroy() made after answerLoad() still counts.
        poster_.post([this, ok, why] {
            if (ok) {
                if (!destroyed) visible = true;  // a loaded banner shows unless hidden
                if (OnBannerAdLoaded) OnBannerAdLoaded();
            } else if (OnBannerAdLoadFailed) {
                OnBannerAdLoadFailed(AdError{3, why});
            }
        });
    }

    ScriptedPoster& poster_;
    std::string adUnitId;
    AdSize size;
    AdPosition position;
    int loads = 0, shows = 0, hides = 0;
    bool visible = false;
    bool destroyed = false;
    AdRequest lastRequest;
};

// Show() is merely counted, and the fire methods do not check it, so a test may close or fail an
// ad in any order.
class ScriptedInterstitial : public InterstitialAd {
  public:
    explicit ScriptedInterstitial(ScriptedPoster& p) : poster_(p) {}
    void Show() override { ++shows; }
    ResponseInfo GetResponseInfo() const override { return {"ScriptedAdapter", "scripted-1"}; }
    void fireClosed() {
        // The handler is looked up when the queue runs this, through a bare this, so someone must
        // hold the ad until then.
        poster_.post([this] {
            if (OnAdFullScreenContentClosed) OnAdFullScreenContentClosed();
        });
    }
    void fireFailed(const std::string& why) {
        poster_.post([this, why] {
            if (OnAdFullScreenContentFailed) OnAdFullScreenContentFailed(AdError{1, why});
        });
    }
    ScriptedPoster& poster_;
    int shows = 0;
};

class ScriptedRewarded : public RewardedAd {
  public:
    explicit ScriptedRewarded(ScriptedPoster& p) : poster_(p) {}
    // Turns false after the first Show(), but a second Show() is still counted and replaces the
    // callback, so a test can detect it.
    bool CanShowAd() const override { return shows == 0; }
    void Show(std::function<void(const Reward&)> cb) override {
        ++shows;
        rewardCallback = std::move(cb);
    }
    ResponseInfo GetResponseInfo() const override { return {"ScriptedAdapter", "scripted-2"}; }
    void fireReward() {
        // Copied so that the reward can arrive even if the ad is gone by then, unlike the close
        // and failure events. Before Show() the callback is empty and nothing happens; firing
        // twice rewards twice.
        auto cb = rewardCallback;
        poster_.post([cb] {
            if (cb) cb(Reward{});
        });
    }
    void fireClosed() {
        poster_.post([this] {
            if (OnAdFullScreenContentClosed) OnAdFullScreenContentClosed();
        });
    }
    void fireFailed(const std::string& why) {
        poster_.post([this, why] {
            if (OnAdFullScreenContentFailed) OnAdFullScreenContentFailed(AdError{1, why});
        });
    }
    ScriptedPoster& poster_;
    int shows = 0;
    std::function<void(const Reward&)> rewardCallback;
};

class ScriptedMediationAds : public MediationAds {
  public:
    explicit ScriptedMediationAds(AdEventQueue& q) : poster(q) {}

    // Repeated calls pile up, and completeInit() answers each of them.
    void Initialize(std::function<void()> cb) override { initCallbacks.push_back(std::move(cb)); }
    std::shared_ptr<BannerView> CreateBannerView(const std::string& id, AdSize size,
                                                 AdPosition pos) override {
        auto v = std::make_shared<ScriptedBannerView>(poster, id, size, pos);
        // Keeping the view here lets the test reach it and keeps it alive for its posted answers.
        views.push_back(v);
        return v;
    }
    void LoadInterstitial(const std::string& id, const AdRequest& r,
                          InterstitialLoadCallback cb) override {
        interstitialLoads.push_back({id, r, std::move(cb)});
    }
    void LoadRewarded(const std::string& id, const AdRequest& r, RewardedLoadCallback cb) override {
        rewardedLoads.push_back({id, r, std::move(cb)});
    }

    void completeInit() {
        for (auto& cb : initCallbacks) poster.post(cb);
        // Emptied so that a second completeInit() does not answer the same calls again.
        initCallbacks.clear();
    }
    // Answers the oldest unanswered interstitial load: an ad, or an error.
    std::shared_ptr<ScriptedInterstitial> answerInterstitial(bool ok) {
        return answer<ScriptedInterstitial>(interstitialLoads, ok);
    }
    // Null comes back both for a failed answer and when no load is waiting; unansweredRewarded()
    // beforehand tells the two apart.
    std::shared_ptr<ScriptedRewarded> answerRewarded(bool ok) {
        return answer<ScriptedRewarded>(rewardedLoads, ok);
    }
    int unansweredInterstitials() const { return count(interstitialLoads); }
    int unansweredRewarded() const { return count(rewardedLoads); }

    template <class Cb>
    struct Load {
        std::string adUnitId;
        AdRequest request;
        Cb callback;
        // Answered loads stay in the list, which is thus the full history in order of request.
        bool answered = false;
    };
    ScriptedPoster poster;
    std::vector<std::function<void()>> initCallbacks;
    std::vector<std::shared_ptr<ScriptedBannerView>> views;
    std::vector<Load<InterstitialLoadCallback>> interstitialLoads;
    std::vector<Load<RewardedLoadCallback>> rewardedLoads;

  private:
    template <class L>
    static int count(const std::vector<L>& loads) {
        int n = 0;
        for (const auto& l : loads) n += l.answered ? 0 : 1;
        return n;
    }
    template <class Ad, class L>
    std::shared_ptr<Ad> answer(std::vector<L>& loads, bool ok) {
        for (auto& l : loads) {
            if (l.answered) continue;
            // Marked before the queue runs, so answering true and then false at once fills the
            // first waiting load and fails the second.
            l.answered = true;
            std::shared_ptr<Ad> ad = ok ? std::make_shared<Ad>(poster) : nullptr;
            // The callback is copied because it may ask for another load, which can grow the
            // vector and leave l dangling.
            auto cb = l.callback;
            poster.post([cb, ad, ok] {
                if (ok)
                    cb(ad, std::nullopt);
                else
                    cb(nullptr, AdError{3, "No fill."});
            });
            // The test gets the same ad as the callback, to fire its events later.
            return ad;
        }
        return nullptr;
    }
};

class ScriptedVideoAds : public VideoAds {
  public:
    explicit ScriptedVideoAds(AdEventQueue& q) : poster(q) {}

    bool IsInitialized() const override { return initialized; }
    void Initialize(const std::string& gameId, bool testMode,
                    std::weak_ptr<InitializationListener> l) override {
        initCalls.push_back({gameId, testMode});
        initListener = std::move(l);
    }
    void Load(const std::string& placement, std::weak_ptr<LoadListener> l) override {
        loads.push_back(placement);
        // One listener serves all placements, so a later Load() replaces the one an earlier
        // placement gave.
        loadListener = std::move(l);
    }
    void Show(const std::string& placement, std::weak_ptr<ShowListener> l) override {
        shows.push_back(placement);
        showListener = std::move(l);
    }

    void completeInit(bool ok) {
        // Set at once, before the listener hears of it through the queue. A failure leaves the
        // flag as it was.
        if (ok) initialized = true;
        auto l = initListener;
        poster.post([l, ok] {
            // A listener destroyed before its turn is skipped; otherwise p keeps it alive during
            // the call.
            if (auto p = l.lock()) {
                if (ok)
                    p->OnInitializationComplete();
                else
                    p->OnInitializationFailed(InitializationError::INTERNAL_ERROR, "scripted");
            }
        });
    }
    // The placement is not compared with loads, so the test can answer for one that was never
    // requested.
    void answerLoad(const std::string& placement, bool ok) {
        auto l = loadListener;
        poster.post([l, placement, ok] {
            if (auto p = l.lock()) {
                if (ok)
                    p->OnUnityAdsAdLoaded(placement);
                else
                    p->OnUnityAdsFailedToLoad(placement, LoadError::NO_FILL, "scripted");
            }
        });
    }
    void complete(const std::string& placement, ShowCompletionState state) {
        auto l = showListener;
        // Start and completion travel as one queue entry, so no other posted event comes between
        // them.
        poster.post([l, placement, state] {
            if (auto p = l.lock()) {
                p->OnUnityAdsShowStart(placement);
                p->OnUnityAdsShowComplete(placement, state);
            }
        });
    }
    // Reports the failure without a start event before it.
    void failShow(const std::string& placement) {
        auto l = showListener;
        poster.post([l, placement] {
            if (auto p = l.lock())
                p->OnUnityAdsShowFailure(placement, ShowError::VIDEO_PLAYER_ERROR, "scripted");
        });
    }

    struct InitCall {
        std::string gameId;
        bool testMode;
    };
    ScriptedPoster poster;
    bool initialized = false;
    std::vector<InitCall> initCalls;
    std::vector<std::string> loads;
    std::vector<std::string> shows;
    std::weak_ptr<InitializationListener> initListener;
    std::weak_ptr<LoadListener> loadListener;
    std::weak_ptr<ShowListener> showListener;
};

}  // namespace ts::ads

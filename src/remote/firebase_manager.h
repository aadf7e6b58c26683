#pragma once
// The long-lived remote-configuration and analytics manager. The first instance survives every
// scene load; later copies destroy themselves at their creation step.
//
// Threads: the dependency-check and fetch continuations run on a worker thread of the remote
// client and write the static flags and the remote fields below while the main thread polls
// them. So every one of them is an atomic (sequentially consistent: a flag is stored after the
// values it announces and read before them), and the texts are handed over under a lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/engine/engine.h"
#include "platform/firebase/firebase.h"

namespace ts {

namespace device {
class Clock;
}

// A text field that one thread writes and another reads.
class SharedText {
  public:
    SharedText() = default;
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;
    SharedText& operator=(std::string v) {
        std::lock_guard lock(mutex_);
        value_ = std::move(v);
        return *this;
    }
    std::string get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    operator std::string() const { return get(); }
    bool operator==(std::string_view s) const {
        std::lock_guard lock(mutex_);
        return value_ == s;
    }

  private:
    mutable std::mutex mutex_;
    std::string value_;
};

class FirebaseManager : public Component {
  public:
    TS_COMPONENT(FirebaseManager)
    static Handle<FirebaseManager> Instance;
    static std::atomic<bool> isInitialized;
    static std::atomic<bool> isVariablesFetched;

    // Remote values (fresh-object defaults); a successful fetch overwrites them.
    std::atomic<std::int16_t> adsPriority{1};
    std::atomic<bool> admobAds{false};
    std::atomic<bool> unityAds{false};
    std::atomic<bool> fbAds{false};
    std::atomic<bool> mainMenuAds{false};
    std::atomic<bool> gamePlaySmallBanner{false};
    SharedText crossPromoImgMainMenu;
    SharedText crossPromoImg;
    SharedText imgLinkMainMenu;
    SharedText imgLink;

    void start() override;
    void update() override;

    // Fetches with a cache expiry of zero; the returned task is the status check's.
    firebase::Task<void> FetchRemoteConfigDataAsync();
    void LogCustomEvent(const std::string& eventName);
    void LogCustomEvent(const std::string& modeName, const std::string& levelStatus, int levelNo);

    // "AdsPriority" as stored: truncated toward zero, wrapped into 16 bits, not finite → 0.
    static std::int16_t toAdsPriority(double value);

  private:
    void FireBaseInitilization();
    void onDependencyStatus(firebase::DependencyStatus status);
    void CheckStatusOfFetching(const firebase::Task<void>& fetchTask);
    // Runs `f(manager)` on the worker if the manager still lives and the stretch of
    // reachability that started the work has not ended.
    template <class F>
    auto guarded(F f);

    bool isStartInitializeFirebase = false;  // main thread only
    // Bumped each time the network is lost: a continuation from an earlier stretch leaves the
    // flags alone, since the main thread has already cleared them for that loss.
    std::atomic<std::uint32_t> stretch_{0};
    std::atomic<firebase::RemoteConfig*> remoteConfig_{nullptr};
    std::atomic<const device::Clock*> clock_{nullptr};
};

}  // namespace ts

/*
 * Brings the remote-config client up while the network is reachable, copies the fetched values
 * into the manager's fields and forwards analytics events. update() starts one chain per stretch
 * of reachability: dependency check, client defaults, fetch, status check, activation, field
 * writes. The steps after the check run as continuations wrapped by guarded(), which drops them
 * once the manager has gone or the network was lost. Losing the network clears both static flags
 * and re-arms the start, so the next reachable frame begins a new chain.
 */
#include "remote/firebase_manager.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/device/device.h"
#include "platform/engine/log.h"

namespace ts {

Handle<FirebaseManager> FirebaseManager::Instance;
std::atomic<bool> FirebaseManager::isInitialized{false};
std::atomic<bool> FirebaseManager::isVariablesFetched{false};

namespace {

std::string boolText(bool b) {
    return b ? "true" : "false";
}

// The clock is a function-local static, so the pointer FireBaseInitilization() keeps in clock_
// stays valid long after the call that picked it.
const device::Clock& fallbackClock() {
    static const device::SystemClock clock;
    return clock;
}

}  // namespace

// The two adjustments bring the remainder into -32768..32767, which makes the cast well defined.
// 40000.7 truncates to 40000 and becomes -25536; -40000 becomes 25536.
std::int16_t FirebaseManager::toAdsPriority(double value) {
    // fmod of an infinity gives NaN, and casting NaN to an integer is undefined, so these values
    // leave first.
    if (!std::isfinite(value)) return 0;
    // fmod is exact, so even values far outside 64 bits wrap the way a 16-bit store would.
    double w = std::fmod(std::trunc(value), 65536.0);
    if (w < 0) w += 65536.0;
    if (w >= 32768.0) w -= 65536.0;
    return static_cast<std::int16_t>(w);
}

void FirebaseManager::start() {
    if (Instance && Instance.get() != this) {
        // A later copy (the menu scene brings one each time it loads) goes without touching
        // the flags: they are the surviving manager's, and a fetch that completed a frame
        // earlier would be lost with nothing to fetch again.
        engine().destroy(gameObject());
        return;
    }
    Instance = this;
    gameObject().dontDestroyOnLoad();
    isInitialized = false;
    isVariablesFetched = false;
}

void FirebaseManager::update() {
    auto* net = engine().service<device::NetworkReachability>();
    if (net == nullptr || !net->reachable()) {
        // Counts once per loss, because the next line clears the condition, while the flags are
        // cleared again on every offline frame.
        if (isStartInitializeFirebase) ++stretch_;
        isStartInitializeFirebase = false;
        isInitialized = false;
        isVariablesFetched = false;
    } else if (!isStartInitializeFirebase) {
        FireBaseInitilization();
        // Set whatever the outcome: after a failed check or fetch, update() tries again only once
        // the network has been lost and regained.
        isStartInitializeFirebase = true;
    }
}

template <class F>
auto FirebaseManager::guarded(F f) {
    // The stretch is captured now and compared when the task ends: work begun in stretch 0 is
    // dropped if a loss has made it 1. The weak pointer lets the manager be destroyed while the
    // task waits, and the locked one keeps it alive while f runs.
    std::weak_ptr<Component> weak = weak_from_this();
    const std::uint32_t stretch = stretch_.load();
    return [weak, stretch, f = std::move(f)](auto task) {
        auto self = std::static_pointer_cast<FirebaseManager>(weak.lock());
        if (!self || self->stretch_.load() != stretch) return;
        f(*self, task);
    };
}

void FirebaseManager::FireBaseInitilization() {
    auto* rc = engine().service<firebase::RemoteConfig>();
    // Client and clock are stored before the check starts, since its continuations read both from
    // the worker thread.
    remoteConfig_ = rc;
    const device::Clock* clock = engine().service<device::Clock>();
    clock_ = clock ? clock : &fallbackClock();
    if (rc == nullptr) {
        // No client at all: the same outcome as a library that cannot be used.
        onDependencyStatus(firebase::DependencyStatus::UnavailableMissing);
        return;
    }
    rc->checkDependencies().continueWith(
        guarded([](FirebaseManager& m, const firebase::Task<firebase::DependencyStatus>& t) {
            m.onDependencyStatus(t.result());
        }));
}

void FirebaseManager::onDependencyStatus(firebase::DependencyStatus status) {
    // A missing client arrives here as UnavailableMissing and leaves before rc is used below.
    if (status != firebase::DependencyStatus::Available) {
        log::error("Could not resolve all Firebase dependencies: {}", firebase::toString(status));
        isInitialized = false;
        return;
    }
    firebase::RemoteConfig* rc = remoteConfig_;
    rc->defaultApp();
    // These defaults go to the client, not to the fields: admobAds stays false in the manager
    // until a successful fetch copies a value.
    rc->setDefaults({
        {"AdsPriority", 1},
        {"admobAds", true},
        {"unityAds", true},
        {"fbAds", true},
        {"mainMenuAds", true},
        {"gamePlaySmallBanner", true},
        {"crossPromoImage", ""},
        {"crossPromoImageLink", ""},
    });
    log::info("Remote-Config Ready!");
    // Only starts the fetch, so isInitialized can be true while the fields still hold their
    // initial values; isVariablesFetched tells when they are filled.
    FetchRemoteConfigDataAsync();
    log::info("Firebase Successfully Initialized...");
    isInitialized = true;
}

firebase::Task<void> FirebaseManager::FetchRemoteConfigDataAsync() {
    log::info("Fetching Remote-Config Data...");
    firebase::RemoteConfig* rc = remoteConfig_;
    if (rc == nullptr) return {};
    return rc->fetch(std::chrono::seconds(0))
        .continueWith(guarded(
            [](FirebaseManager& m, const firebase::Task<void>& t) { m.CheckStatusOfFetching(t); }));
}

void FirebaseManager::CheckStatusOfFetching(const firebase::Task<void>& /*fetchTask*/) {
    using firebase::FetchFailureReason;
    using firebase::LastFetchStatus;
    firebase::RemoteConfig* rc = remoteConfig_;
    const firebase::ConfigInfo info = rc->info();
    switch (info.lastFetchStatus) {
        case LastFetchStatus::Pending:
            log::info("Latest Fetch Call Still Pending...");
            isVariablesFetched = false;
            return;
        case LastFetchStatus::Failure:
            if (info.lastFetchFailureReason == FetchFailureReason::Throttled) {
                const device::Clock* clock = clock_;
                log::info("Fetch Throttled Until {}",
                          device::formatDateTime(clock->toLocal(info.throttledEndTime)));
            } else if (info.lastFetchFailureReason == FetchFailureReason::Error) {
                log::info("Fetch Failed For Unknown Reason...");
            }
            isVariablesFetched = false;
            return;
        case LastFetchStatus::Success:
            break;
        default:
            return;
    }

    // Has to precede the reads: Firebase keeps returning the previously active values until the
    // fetched ones are activated.
    rc->activate();
    auto number = [&](const char* key) { return rc->getValue(key).doubleValue(); };
    auto flag = [&](const char* key) { return rc->getValue(key).booleanValue(); };
    auto text = [&](const char* key) { return rc->getValue(key).stringValue(); };

    adsPriority = toAdsPriority(number("AdsPriority"));
    log::info("{}", number("AdsPriority"));
    admobAds = flag("admobAds");
    log::info(boolText(flag("admobAds")));
    unityAds = flag("unityAds");
    log::info(boolText(flag("unityAds")));
    fbAds = flag("fbAds");
    log::info(boolText(flag("fbAds")));
    gamePlaySmallBanner = flag("gamePlaySmallBanner");
    log::info(boolText(flag("gamePlaySmallBanner")));
    crossPromoImg = text("crossPromoImage");
    log::info(text("crossPromoImage"));
    imgLink = text("crossPromoImageLink");
    log::info(text("crossPromoImageLink"));
    crossPromoImgMainMenu = text("crossPromoImageMainMenu");
    log::info(text("crossPromoImageMainMenu"));
    imgLinkMainMenu = text("crossPromoImageLinkMainMenu");
    log::info(text("crossPromoImageLinkMainMenu"));
    mainMenuAds = flag("mainMenuAds");
    log::info(boolText(flag("mainMenuAds")));
    log::info("Fetched Successfully...");
    isVariablesFetched = true;
}

void FirebaseManager::LogCustomEvent(const std::string& eventName) {
    log::info(eventName);
    if (auto* a = engine().service<firebase::Analytics>()) a->logEvent(eventName);
}

void FirebaseManager::LogCustomEvent(const std::string& modeName, const std::string& levelStatus,
                                     int levelNo) {
    // "endless", "fail" and 3 give the event name "endless_fail_3".
    LogCustomEvent(modeName + "_" + levelStatus + "_" + std::to_string(levelNo));
}

}  // namespace ts

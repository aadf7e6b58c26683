/*
 * Answers from a cached probe result unless a simulated outage overrides it. The outage flag is
 * atomic and read without the lock; the mutex guards the cache and the listener.
 */
#include "platform/device/device.h"

namespace ts::device {

NetworkReachability::NetworkReachability(Probe probe, std::chrono::milliseconds refresh)
    : probe_(std::move(probe)), refresh_(refresh) {
}

Reachability NetworkReachability::reachability() const {
    if (outage_.load()) return Reachability::NotReachable;
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (!probed_ || now - lastProbe_ >= refresh_) {
        cached_ = probe_ ? probe_() : false;
        lastProbe_ = now;
        probed_ = true;
    }
    return cached_ ? Reachability::ViaLocalArea : Reachability::NotReachable;
}

void NetworkReachability::setSimulatedOutage(bool outage) {
    // Only a call that really changes the flag goes on to notify.
    if (outage_.exchange(outage) == outage) return;
    std::function<void(bool)> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    // Called after unlocking, so a listener may call reachability() without deadlock.
    if (listener) listener(outage);
}

void NetworkReachability::setOutageListener(std::function<void(bool)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

}  // namespace ts::device

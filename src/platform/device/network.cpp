#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/device/device.h"

namespace ts::device {

bool machineHasNetwork() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
        if (i->ifa_addr == nullptr) continue;
        const unsigned flags = i->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        if (i->ifa_addr->sa_family == AF_INET) {
            found = true;
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            // A link-local address alone reaches no further than the cable.
            if (!IN6_IS_ADDR_LINKLOCAL(&a->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&a->sin6_addr))
                found = true;
        }
    }
    ::freeifaddrs(list);
    return found;
}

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
    if (outage_.exchange(outage) == outage) return;
    std::function<void(bool)> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (listener) listener(outage);
}

void NetworkReachability::setOutageListener(std::function<void(bool)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

}  // namespace ts::device

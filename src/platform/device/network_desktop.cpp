/*
 * Walks the addresses of the machine's interfaces until one counts as a network connection.
 */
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
        // getifaddrs can list an interface without an address, and the family is read through this
        // pointer below.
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
    // The loop ends by its condition rather than by a return, so the list is freed on both
    // outcomes.
    return found;
}

}  // namespace ts::device

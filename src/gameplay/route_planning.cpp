/*
 * Packs a route plan into a flat byte string and reads it back. Both directions copy raw values in
 * the same order without padding, so a field changed in one must change in the other, and both
 * ends need the same byte order.
 */
#include "gameplay/route_planning.h"

#include <cstdint>
#include <cstring>

namespace ts {
namespace {

template <class T>
void put(std::string& out, T v) {
    char raw[sizeof(T)];
    // Copies the value's memory as it is, so T must be trivially copyable.
    std::memcpy(raw, &v, sizeof(T));
    out.append(raw, sizeof(T));
}

struct Reader {
    const std::string& in;
    std::size_t at = 0;
    bool ok = true;
    template <class T>
    T get() {
        T v{};
        if (at + sizeof(T) > in.size()) {
            // Stays false once set, so callers can check once after several reads.
            ok = false;
            return v;
        }
        std::memcpy(&v, in.data() + at, sizeof(T));
        at += sizeof(T);
        return v;
    }
};

}  // namespace

std::string encodeRoutePlan(const RoutePlan& plan) {
    std::string out;
    put<std::uint8_t>(out, plan.ok ? 1 : 0);
    put<std::int32_t>(out, plan.expanded);
    put<std::int32_t>(out, plan.cusps);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(plan.reason.size()));
    out += plan.reason;
    put<std::uint32_t>(out, static_cast<std::uint32_t>(plan.poses.size()));
    for (const RoutePose& p : plan.poses) {
        put(out, p.position.x);
        put(out, p.position.y);
        put(out, p.position.z);
        put(out, p.yaw);
        put<std::int32_t>(out, p.floor);
        // Bit 0 is reverse and bit 1 the lift ride; both together give 3.
        put<std::uint8_t>(out,
                          static_cast<std::uint8_t>((p.reverse ? 1 : 0) | (p.liftRide ? 2 : 0)));
    }
    return out;
}

bool decodeRoutePlan(const std::string& bytes, RoutePlan& plan) {
    Reader r{bytes};
    RoutePlan p;
    p.ok = r.get<std::uint8_t>() != 0;
    p.expanded = r.get<std::int32_t>();
    p.cusps = r.get<std::int32_t>();
    const std::uint32_t reason = r.get<std::uint32_t>();
    if (!r.ok || r.at + reason > bytes.size()) return false;
    p.reason = bytes.substr(r.at, reason);
    r.at += reason;
    const std::uint32_t n = r.get<std::uint32_t>();
    // Each pose is 21 bytes: a count larger than what is left is no plan.
    if (!r.ok || n > (bytes.size() - r.at) / 21) return false;
    // The count is checked first, so a corrupt one cannot force a huge allocation.
    p.poses.resize(n);
    for (RoutePose& q : p.poses) {
        q.position.x = r.get<float>();
        q.position.y = r.get<float>();
        q.position.z = r.get<float>();
        q.yaw = r.get<float>();
        q.floor = r.get<std::int32_t>();
        const auto flags = r.get<std::uint8_t>();
        q.reverse = (flags & 1) != 0;
        q.liftRide = (flags & 2) != 0;
    }
    // Leftover bytes also fail. The caller's plan is written only after this, so a failed decode
    // leaves it unchanged.
    if (!r.ok || r.at != bytes.size()) return false;
    plan = std::move(p);
    return true;
}

}  // namespace ts

#include "gameplay/autopilot_planner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "content/course_geometry.h"
#include "content/course_grid.h"
#include "content/vehicles.h"

namespace ts {
namespace {

constexpr int kHeadings = 72;
constexpr float kStep = 1.0f;
constexpr float kCell = CourseGrid::kCell;
constexpr float kHeadingBin = 360.0f / kHeadings;

Vec2 forwardOf(float yaw) {
    return rotateYaw({0, 1}, yaw);
}

float wrap360(float a) {
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

float angleBetween(float a, float b) {
    return std::abs(wrap360(a - b + 180.0f) - 180.0f);
}

// Marks the cells of floor f whose centres lie in `r` grown by half a cell.
void blockRect(CourseGrid& grid, int f, const Rect2& r) {
    if (f < 0 || f >= grid.floors) return;
    const float margin = kCell * 0.5f;
    const float ext = std::hypot(r.half.x, r.half.y) + margin;
    const int ax = std::max(0, static_cast<int>(std::floor((r.centre.x - ext - grid.x0) / kCell)));
    const int bx =
        std::min(grid.nx - 1, static_cast<int>(std::ceil((r.centre.x + ext - grid.x0) / kCell)));
    const int az = std::max(0, static_cast<int>(std::floor((r.centre.y - ext - grid.z0) / kCell)));
    const int bz =
        std::min(grid.nz - 1, static_cast<int>(std::ceil((r.centre.y + ext - grid.z0) / kCell)));
    for (int iz = az; iz <= bz; ++iz)
        for (int ix = ax; ix <= bx; ++ix)
            if (rectContains(r, grid.centre(ix, iz), margin)) grid.blocked[grid.at(f, ix, iz)] = 1;
}

// A pusher slides about `travel` metres along its own forward direction once the vehicle
// comes: where it stands and where it stops are both kept clear (the driver waits while it
// slides).
void blockPusherEnds(const CourseDef& c, CourseGrid& grid) {
    for (const PropDef& p : c.props) {
        if (p.type != PropType::Pusher) continue;
        Rect2 r;
        r.centre = toXZ(p.position) + forwardOf(p.yaw) * p.travel;
        r.half = {p.size.x * 0.5f, p.size.z * 0.5f};
        r.yaw = p.yaw;
        blockRect(grid, std::max(0, courseFloor(c, p.position)), r);
    }
}

// A lift's platform has a rail down each long side, at every height it stands: a vehicle gets
// on and off at the ends only.
void blockLiftRails(const CourseDef& c, CourseGrid& grid) {
    for (const PropDef& p : c.props) {
        if (p.type != PropType::Lift) continue;
        for (float side : {-1.0f, 1.0f}) {
            Rect2 r;
            r.centre = toXZ(p.position) + rotateYaw({side * (p.size.x * 0.5f - 0.1f), 0}, p.yaw);
            r.half = {0.1f, p.size.z * 0.5f};
            r.yaw = p.yaw;
            for (int f = 0; f < grid.floors; ++f) blockRect(grid, f, r);
        }
    }
}

}  // namespace

float RoutePlan::length() const {
    float s = 0;
    for (std::size_t i = 1; i < poses.size(); ++i)
        s += glm::length(toXZ(poses[i].position) - toXZ(poses[i - 1].position));
    return s;
}

PlannerVehicle plannerVehicle(int vehicle) {
    const VehicleSpecs& s = vehicleSpecs(std::clamp(vehicle, 0, kVehicleCount - 1));
    PlannerVehicle m;
    m.length = s.length();
    m.width = s.width();
    m.wheelBase = s.wheelBase;
    // The rated circle is the outer front wheel's; the rear axle's centre runs inside it.
    const float outer = s.ratedTurningRadius > 0 ? s.ratedTurningRadius : s.turningRadius();
    const float rear =
        std::sqrt(std::max(1.0f, outer * outer - s.wheelBase * s.wheelBase)) - s.track * 0.5f;
    m.kappa = kRouteLockShare / std::max(1.0f, rear);
    return m;
}

namespace {

// A waypoint leg's end: the body's centre inside `area`, heading within 35 degrees of `yaw`.
struct LegGoal {
    Vec3 point;
    int floor;
    Rect2 area;
    float yaw;
};

Rect2 gateSpan(const PropDef& g) {
    return {toXZ(g.position), {g.size.x * 0.5f + 0.5f, 0.4f}, g.yaw};
}

// The course's cells with some gates shut, and each free cell's room (clearanceField).
struct FloorMap {
    CourseGrid grid;
    std::vector<float> clear;
};

FloorMap shutGates(const CourseDef& c, const CourseGrid& base,
                   const std::vector<std::size_t>& closedGates) {
    FloorMap map{base, {}};
    for (std::size_t gi : closedGates) {
        const PropDef& g = c.props[gi];
        blockRect(map.grid, std::max(0, courseFloor(c, g.position)), gateSpan(g));
    }
    map.clear = clearanceField(map.grid);
    return map;
}

// Grid distance from every cell to `goal` over cells with at least `room` of clearance, on the
// 8-neighbourhood and through lifts (Dijkstra, so it is the true grid distance); -1 where the
// goal can't be reached.
std::vector<float> distancesTo(const FloorMap& map, int gf, Vec2 goal, float room) {
    const CourseGrid& grid = map.grid;
    std::vector<float> toGoal(grid.blocked.size(), -1);
    int gx, gz;
    if (gf < 0 || gf >= grid.floors || !grid.cellOf(goal, gx, gz)) return toGoal;
    const std::size_t layer = static_cast<std::size_t>(grid.nx) * static_cast<std::size_t>(grid.nz);
    using Item = std::pair<float, std::size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    toGoal[grid.at(gf, gx, gz)] = 0;
    open.push({0.0f, grid.at(gf, gx, gz)});
    while (!open.empty()) {
        const float d = open.top().first;
        const std::size_t cur = open.top().second;
        open.pop();
        if (d > toGoal[cur]) continue;
        const int f = static_cast<int>(cur / layer);
        const int iz = static_cast<int>((cur % layer) / static_cast<std::size_t>(grid.nx));
        const int ix = static_cast<int>(cur % static_cast<std::size_t>(grid.nx));
        auto visit = [&](int nf, int x, int z, float cost) {
            if (x < 0 || z < 0 || x >= grid.nx || z >= grid.nz) return;
            const std::size_t n = grid.at(nf, x, z);
            if (map.clear[n] < room) return;
            const float nd = d + cost;
            if (toGoal[n] >= 0 && toGoal[n] <= nd) return;
            toGoal[n] = nd;
            open.push({nd, n});
        };
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dz) visit(f, ix + dx, iz + dz, (dx && dz ? 1.414f : 1.0f) * kCell);
        for (const auto& l : grid.links) {
            const int other = f == l.from ? l.to : (f == l.to ? l.from : -1);
            if (other >= 0 && rectContains(l.rect, grid.centre(ix, iz))) visit(other, ix, iz, 0);
        }
    }
    return toGoal;
}

// The floor under a body's centre: the nearest floor height below it (a vehicle's origin rides
// above the floor by its rest height, and a lift's floor is between two).
int floorUnder(const CourseDef& c, const CourseGrid& grid, const Vec3& p) {
    int sf = courseFloor(c, p);
    if (sf >= 0) return sf;
    float bestGap = 1e9f;
    for (int f = 0; f < grid.floors; ++f) {
        const float gap = p.y - grid.floorHeight[static_cast<std::size_t>(f)];
        const bool under =
            f == 0 ||
            rectContains(footprint(c.decks[static_cast<std::size_t>(f - 1)]), toXZ(p), 0.5f);
        if (under && gap > -0.5f && gap < bestGap) bestGap = gap, sf = f;
    }
    return sf;
}

// The vehicle's body as a row of equal circles along its length.
struct Body {
    PlannerVehicle m;
    int circles = 2;
    float radius = 1;
    std::vector<float> along;  // circle centres from the body's centre, ends first
};

Body bodyOf(int vehicle) {
    Body b;
    b.m = plannerVehicle(vehicle);
    b.circles = std::max(2, static_cast<int>(std::ceil(b.m.length / (b.m.width * 0.4f))));
    const float spacing = b.m.length / static_cast<float>(b.circles);
    b.radius = std::hypot(b.m.width * 0.5f, spacing * 0.5f);
    // The ends meet obstacles first: test them first.
    for (int lo = 0, hi = b.circles - 1; lo <= hi; ++lo, --hi) {
        b.along.push_back(-b.m.length * 0.5f + spacing * (static_cast<float>(lo) + 0.5f));
        if (hi != lo)
            b.along.push_back(-b.m.length * 0.5f + spacing * (static_cast<float>(hi) + 0.5f));
    }
    return b;
}

// The first of the shut gates that the way down `toGoal` (the grid distances with every gate
// open) from `from` goes through, the floor it stands on and the heading of the way through it:
// the gate whose trigger the route must visit first. The way hugs the inside of bends, so it may
// pass a gate's end up to `reach` (the body's room) away and still be going through it.
struct GateCrossing {
    std::size_t gate;
    int floor = 0;
    float yaw = 0;
};
std::optional<GateCrossing> firstGateOnTheWay(const CourseDef& c, const FloorMap& open,
                                              const std::vector<float>& toGoal, int sf, Vec2 from,
                                              const std::vector<std::size_t>& closedGates,
                                              float reach) {
    const CourseGrid& grid = open.grid;
    int ix, iz;
    if (!grid.cellOf(from, ix, iz)) return std::nullopt;
    std::size_t cur = grid.at(sf, ix, iz);
    if (toGoal[cur] < 0) return std::nullopt;
    const std::size_t layer = static_cast<std::size_t>(grid.nx) * static_cast<std::size_t>(grid.nz);
    std::vector<std::size_t> path{cur};
    while (toGoal[cur] > 0 && path.size() < grid.blocked.size()) {
        const int f = static_cast<int>(cur / layer);
        iz = static_cast<int>((cur % layer) / static_cast<std::size_t>(grid.nx));
        ix = static_cast<int>(cur % static_cast<std::size_t>(grid.nx));
        std::size_t next = cur;
        auto consider = [&](int nf, int x, int z) {
            if (x < 0 || z < 0 || x >= grid.nx || z >= grid.nz) return;
            const std::size_t n = grid.at(nf, x, z);
            if (toGoal[n] >= 0 && toGoal[n] < toGoal[next]) next = n;
        };
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dz) consider(f, ix + dx, iz + dz);
        for (const auto& l : grid.links) {
            const int other = f == l.from ? l.to : (f == l.to ? l.from : -1);
            if (other >= 0 && rectContains(l.rect, grid.centre(ix, iz))) consider(other, ix, iz);
        }
        if (next == cur) break;
        cur = next;
        path.push_back(cur);
    }
    auto centreOf = [&](std::size_t i) {
        return grid.centre(static_cast<int>(i % static_cast<std::size_t>(grid.nx)),
                           static_cast<int>((i % layer) / static_cast<std::size_t>(grid.nx)));
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const int f = static_cast<int>(path[i] / layer);
        for (std::size_t g : closedGates) {
            if (std::max(0, courseFloor(c, c.props[g].position)) != f ||
                !rectContains(gateSpan(c.props[g]), centreOf(path[i]), reach + kCell))
                continue;
            const Vec2 d = centreOf(path[std::min(path.size() - 1, i + 6)]) -
                           centreOf(path[i >= 6 ? i - 6 : 0]);
            return GateCrossing{g, f, std::atan2(d.x, d.y) * math::kRad2Deg};
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- shots onto the centre line

// The shortest paths of circle-straight-circle shape (radius r) from (x, z, heading) to another,
// for the rear axle, in the course's frame (heading in degrees clockwise from +Z). Each path is
// three pieces: a turn (+1 clockwise, -1 the other way, 0 straight) and a length in metres.
struct ShotPiece {
    int turn;
    float length;
};
struct Shot {
    std::array<ShotPiece, 3> pieces;
    float length = 0;
};

// Walks `s` from `p0` (heading `yaw0`, degrees) in steps of at most `step`, calling
// at(point, heading) at every step's end; false as soon as at() says so.
template <class F>
bool walkShot(const Shot& s, Vec2 p0, float yaw0, float radius, float step, F&& at) {
    Vec2 p = p0;
    float yaw = yaw0;
    for (const ShotPiece& piece : s.pieces) {
        const int n = std::max(1, static_cast<int>(std::ceil(piece.length / step)));
        const float ds = piece.length / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            if (piece.turn == 0) {
                p += forwardOf(yaw) * ds;
            } else {
                // Along the arc: the chord at half the turn.
                const float dyaw = static_cast<float>(piece.turn) * ds / radius * math::kRad2Deg;
                const float chord = 2 * radius * std::sin(ds / (2 * radius));
                p += forwardOf(yaw + dyaw * 0.5f) * chord;
                yaw += dyaw;
            }
            if (!at(p, yaw)) return false;
        }
    }
    return true;
}

// The circle-straight-circle paths that exist between the two poses, shortest first. The one
// who walks a path checks that it ends where it must (a wrong branch of a formula doesn't).
std::vector<Shot> shotsBetween(Vec2 a, float yawA, Vec2 b, float yawB, float radius) {
    // In a frame where headings count anticlockwise from +x, with the plane's x and z as x, y.
    auto theta = [](float yaw) { return (90.0f - yaw) * math::kDeg2Rad; };
    const float twoPi = 2.0f * 3.14159265f;
    auto mod = [&](float x) {
        x = std::fmod(x, twoPi);
        return x < 0 ? x + twoPi : x;
    };
    const Vec2 d = (b - a) / radius;
    const float D = glm::length(d);
    const float phi = std::atan2(d.y, d.x);
    const float al = mod(theta(yawA) - phi), be = mod(theta(yawB) - phi);
    const float sa = std::sin(al), sb = std::sin(be), ca = std::cos(al), cb = std::cos(be);
    const float cab = std::cos(al - be);
    std::vector<Shot> out;
    // Anticlockwise in that frame is a turn to the left: heading (yaw) going down.
    auto add = [&](int t1, float l1, float l2, int t3, float l3) {
        Shot s;
        s.pieces = {ShotPiece{t1, l1 * radius}, ShotPiece{0, l2 * radius},
                    ShotPiece{t3, l3 * radius}};
        s.length = (l1 + l2 + l3) * radius;
        out.push_back(s);
    };
    {  // left, straight, left
        const float p2 = 2 + D * D - 2 * cab + 2 * D * (sa - sb);
        if (p2 >= 0) {
            const float tmp = std::atan2(cb - ca, D + sa - sb);
            add(-1, mod(-al + tmp), std::sqrt(p2), -1, mod(be - tmp));
        }
    }
    {  // right, straight, right
        const float p2 = 2 + D * D - 2 * cab + 2 * D * (sb - sa);
        if (p2 >= 0) {
            const float tmp = std::atan2(ca - cb, D - sa + sb);
            add(1, mod(al - tmp), std::sqrt(p2), 1, mod(-be + tmp));
        }
    }
    {  // left, straight, right
        const float p2 = -2 + D * D + 2 * cab + 2 * D * (sa + sb);
        if (p2 >= 0) {
            const float p = std::sqrt(p2);
            const float tmp = std::atan2(-ca - cb, D + sa + sb) - std::atan2(-2.0f, p);
            add(-1, mod(-al + tmp), p, 1, mod(-be + tmp));
        }
    }
    {  // right, straight, left
        const float p2 = D * D - 2 + 2 * cab - 2 * D * (sa + sb);
        if (p2 >= 0) {
            const float p = std::sqrt(p2);
            const float tmp = std::atan2(ca + cb, D - sa - sb) - std::atan2(2.0f, p);
            add(1, mod(al - tmp), p, -1, mod(be - tmp));
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Shot& x, const Shot& y) { return x.length < y.length; });
    return out;
}

// The best node so far for each state key (keys are never negative): open addressing with
// linear probing, since this lookup is the search's hottest line and most searches end after a
// few hundred states.
class StateIndex {
  public:
    // The value kept for `key` and false, or `value` newly kept and true.
    std::pair<std::uint32_t*, bool> tryEmplace(std::int64_t key, std::uint32_t value) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        std::size_t i = slotOf(key);
        for (; slots_[i].key >= 0; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].key == key) return {&slots_[i].value, false};
        slots_[i] = {key, value};
        ++used_;
        return {&slots_[i].value, true};
    }

  private:
    struct Slot {
        std::int64_t key = -1;
        std::uint32_t value = 0;
    };
    std::size_t slotOf(std::int64_t key) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >>
                                        shift_);
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        --shift_;
        for (const Slot& s : old)
            if (s.key >= 0) {
                std::size_t i = slotOf(s.key);
                while (slots_[i].key >= 0) i = (i + 1) & (slots_.size() - 1);
                slots_[i] = s;
            }
    }
    std::vector<Slot> slots_ = std::vector<Slot>(1024);
    int shift_ = 64 - 10;  // 2^10 slots
    std::size_t used_ = 0;
};

struct Node {
    float x, z, yaw;  // centre of the body
    int floor;
    bool reverse;
    bool lift;
    float steer;
    float g;
    std::int64_t parent;
};

// Hybrid A* from `from` (on floor sf) to the bay, or to `leg`'s area when given, over `map`.
RoutePlan search(const CourseDef& c, int vehicle, const Placement& from, int sf,
                 const PlannerOptions& options, const LegGoal* leg, const FloorMap& map) {
    RoutePlan res;
    const Body body = bodyOf(vehicle);
    const PlannerVehicle& m = body.m;
    const float need = body.radius + options.margin;
    const CourseGrid& grid = map.grid;
    const std::vector<float>& clear = map.clear;
    const std::size_t layer = static_cast<std::size_t>(grid.nx) * static_cast<std::size_t>(grid.nz);
    const float inv = 1.0f / kCell;

    auto cellIndex = [&](int f, float x, float z) -> std::int64_t {
        const int ix = static_cast<int>(std::floor((x - grid.x0) * inv));
        const int iz = static_cast<int>(std::floor((z - grid.z0) * inv));
        if (ix < 0 || iz < 0 || ix >= grid.nx || iz >= grid.nz) return -1;
        return static_cast<std::int64_t>(static_cast<std::size_t>(f) * layer +
                                         static_cast<std::size_t>(iz) *
                                             static_cast<std::size_t>(grid.nx) +
                                         static_cast<std::size_t>(ix));
    };
    // fwd: the unit forward of the body's heading.
    auto fits = [&](int f, Vec2 centre, Vec2 fwd) {
        for (float a : body.along) {
            const Vec2 p = centre + fwd * a;
            const std::int64_t i = cellIndex(f, p.x, p.y);
            if (i < 0 || clear[static_cast<std::size_t>(i)] < need) return false;
        }
        return true;
    };

    // Heuristic: grid distance to the goal over cells with room for half the body's width.
    const Vec3 goalPoint = leg ? leg->point : c.goal.position;
    const int gf = leg ? leg->floor : courseFloor(c, goalPoint);
    if (gf < 0) {
        res.reason = "the goal is on no floor";
        return res;
    }
    const std::vector<float> toGoal = distancesTo(map, gf, toXZ(goalPoint), m.width * 0.5f);
    auto heuristic = [&](int f, float x, float z) {
        const std::int64_t i = cellIndex(f, x, z);
        return i < 0 ? -1.0f : toGoal[static_cast<std::size_t>(i)];
    };

    // Parked: the body covers the finish point near the bay's far end, lined up with the bay.
    const bool bus = vehicleInfo(vehicle).bus;
    const Vec2 baySize = c.goalSizeFor(vehicle);
    const Vec2 finish = toXZ(c.goal.position) + rotateYaw({0, baySize.y * 0.5f - 1.2f}, c.goal.yaw);
    const Rect2 bay = goalRect(c.goal, bus);
    // Lined up: the level completes the moment the body touches a finish zone (the finish point,
    // or a finish trigger round the bay), so the search ends short of it, square on the bay's
    // centre line, and a straight run along that line follows into the zone.
    const bool lineUp = !leg && options.lineUp;
    std::vector<Rect2> zones;
    zones.push_back({finish, {0.2f, 0.2f}, bay.yaw});
    if (c.finish && courseFloor(c, c.finish->position) == gf)
        zones.push_back({toXZ(c.finish->position),
                         {c.finish->size.x * 0.5f, c.finish->size.z * 0.5f},
                         c.finish->yaw});
    const Vec2 bayCentre = toXZ(c.goal.position);
    const Vec2 axis = forwardOf(bay.yaw), across = rotateYaw({1, 0}, bay.yaw);
    auto bodyRect = [&](Vec2 centre, float yaw) {
        return Rect2{centre, {m.width * 0.5f, m.length * 0.5f}, yaw};
    };
    auto inZone = [&](Vec2 centre, float yaw, float grow = 0) {
        Rect2 b = bodyRect(centre, yaw);
        b.half += Vec2{grow, grow};
        for (const Rect2& z : zones)
            if (rectsOverlap(b, z)) return true;
        return false;
    };
    // The centre line is run along either way (side +1: the way the bay's yaw points, -1: the
    // other), whichever end is open. Where along it (from the bay's centre) a square body
    // coming that way first meets a zone, and the heading it moves with.
    std::array<float, 2> entry{baySize.y, -baySize.y};
    for (float t = -80; t < 80; t += 0.05f)
        if (inZone(bayCentre + axis * t, bay.yaw)) {
            entry[0] = t;
            break;
        }
    for (float t = 80; t > -80; t -= 0.05f)
        if (inZone(bayCentre + axis * t, bay.yaw)) {
            entry[1] = t;
            break;
        }
    auto sideOf = [](int i) { return i == 0 ? 1.0f : -1.0f; };
    auto moveYaw = [&](int i) { return i == 0 ? bay.yaw : bay.yaw + 180; };
    const float kRunInMin = options.runInMin, kRunInMax = options.runInMax;
    constexpr float kRunPast = 0.3f;
    // The straight from t0 on side i into the zone, with the body heading `yaw`.
    auto runFits = [&](int i, float t0, float yaw) {
        const float sd = sideOf(i), end = entry[static_cast<std::size_t>(i)] + sd * kRunPast;
        for (float t = t0; (end - t) * sd >= 0; t += sd * 0.5f)
            if (!fits(gf, bayCentre + axis * t, forwardOf(yaw))) return false;
        return fits(gf, bayCentre + axis * end, forwardOf(yaw));
    };
    // No straight of the run-in's length into the zones has room for the body (a long vehicle
    // where something stands in front of the bay): no search can end lined up.
    if (lineUp) {
        bool any = false;
        for (int i = 0; i < 2 && !any; ++i)
            for (float runIn = kRunInMin; runIn <= kRunInMax + 1e-3f && !any; runIn += 0.5f) {
                const float t = entry[static_cast<std::size_t>(i)] - sideOf(i) * runIn;
                any = runFits(i, t, moveYaw(i)) || runFits(i, t, moveYaw(i) + 180);
            }
        if (!any) {
            res.reason = "no room for a straight run into the bay";
            return res;
        }
    }
    // How the search ended lined up: the side and the body's heading on the straight.
    int runSide = 0;
    float runYaw = bay.yaw;
    auto parked = [&](const Node& n) {
        if (n.floor != gf) return false;
        if (leg)
            return angleBetween(n.yaw, leg->yaw) < 35.0f && rectContains(leg->area, {n.x, n.z});
        if (lineUp) {
            const Vec2 d = Vec2{n.x, n.z} - bayCentre;
            if (std::abs(glm::dot(d, across)) > 0.3f) return false;
            const float t = glm::dot(d, axis);
            for (int i = 0; i < 2; ++i) {
                const float sd = sideOf(i), e = entry[static_cast<std::size_t>(i)];
                const float short_ = (e - t) * sd;  // travel left to the zone
                if (short_ < kRunInMin || short_ > kRunInMax) continue;
                for (float yaw : {moveYaw(i), moveYaw(i) + 180})
                    if (angleBetween(n.yaw, yaw) <= 4.0f && runFits(i, t, yaw)) {
                        runSide = i;
                        runYaw = wrap360(yaw);
                        return true;
                    }
            }
            return false;
        }
        if (angleBetween(n.yaw, bay.yaw) > 10.0f && angleBetween(n.yaw, bay.yaw) < 170.0f)
            return false;
        const Vec2 l = rotateYaw(finish - Vec2{n.x, n.z}, -n.yaw);
        return std::abs(l.x) < m.width * 0.5f - 0.3f && std::abs(l.y) < m.length * 0.5f - 0.4f;
    };

    // Lined up, the search also tries a shot from the states it takes near the bay: one
    // circle-straight-circle path of the rear axle at the route's curvature onto the centre
    // line, square, a run-in short of the zones, forward or backward, from either end. One
    // that fits ends the search: it saves the slow hunt for a pose within the line's narrow
    // tolerances.
    const float shotRadius = 1.0f / m.kappa;
    int shotsLeft = 4000;  // a search that keeps missing stops trying
    std::vector<RoutePose> shotPoses;
    auto tryShot = [&](const Node& n) {
        const Vec2 fwd0 = forwardOf(n.yaw);
        const Vec2 rear0 = Vec2{n.x, n.z} - fwd0 * (m.wheelBase * 0.5f);
        struct Candidate {
            Shot shot;
            int side;
            bool forward;
            float cost;
            Vec2 endRear;
        };
        std::vector<Candidate> candidates;
        for (int i = 0; i < 2; ++i)
            for (float runIn : {0.5f * (kRunInMin + kRunInMax), kRunInMax, kRunInMin}) {
                const float t = entry[static_cast<std::size_t>(i)] - sideOf(i) * runIn;
                for (bool forward : {true, false}) {
                    const float carYaw = forward ? moveYaw(i) : moveYaw(i) + 180;
                    const Vec2 endRear =
                        bayCentre + axis * t - forwardOf(carYaw) * (m.wheelBase * 0.5f);
                    // The rear axle moves the way the nose points, or the tail's way in reverse.
                    const float startMove = forward ? n.yaw : n.yaw + 180;
                    for (const Shot& sh :
                         shotsBetween(rear0, startMove, endRear, moveYaw(i), shotRadius))
                        candidates.push_back(
                            {sh, i, forward, sh.length * (forward ? 1.0f : 1.6f), endRear});
                }
            }
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
        const float floorY = grid.floorHeight[static_cast<std::size_t>(gf)];
        int tried = 0;
        for (const Candidate& cand : candidates) {
            if (++tried > 4) break;
            std::vector<RoutePose> poses;
            Vec2 lastRear = rear0;
            float lastMove = 0;
            const bool ok = walkShot(cand.shot, rear0, cand.forward ? n.yaw : n.yaw + 180,
                                     shotRadius, 0.5f, [&](Vec2 p, float move) {
                                         lastRear = p;
                                         lastMove = move;
                                         const float carYaw = cand.forward ? move : move + 180;
                                         const Vec2 f = forwardOf(carYaw);
                                         const Vec2 centre = p + f * (m.wheelBase * 0.5f);
                                         if (!fits(gf, centre, f) || inZone(centre, carYaw, 0.3f))
                                             return false;
                                         RoutePose rp;
                                         rp.position = {centre.x, floorY, centre.y};
                                         rp.yaw = wrap360(carYaw);
                                         rp.reverse = !cand.forward;
                                         rp.floor = gf;
                                         poses.push_back(rp);
                                         return true;
                                     });
            if (!ok || poses.empty() || glm::length(lastRear - cand.endRear) > 0.05f ||
                angleBetween(lastMove, moveYaw(cand.side)) > 0.5f)
                continue;
            const float carEnd =
                wrap360(cand.forward ? moveYaw(cand.side) : moveYaw(cand.side) + 180);
            const float t = glm::dot(toXZ(poses.back().position) - bayCentre, axis);
            if (!runFits(cand.side, t, carEnd)) continue;
            poses.back().yaw = carEnd;
            shotPoses = std::move(poses);
            runSide = cand.side;
            runYaw = carEnd;
            return true;
        }
        return false;
    };

    auto key = [&](const Node& n) -> std::int64_t {
        const std::int64_t cell = cellIndex(n.floor, n.x, n.z);
        if (cell < 0) return -1;
        const int ih = static_cast<int>(std::lround(n.yaw / kHeadingBin)) % kHeadings;
        return (cell * kHeadings + ih) * 2 + (n.reverse ? 1 : 0);
    };

    if (sf < 0 || !fits(sf, toXZ(from.position), forwardOf(from.yaw))) {
        res.reason =
            std::string("no room for the ") + vehicleInfo(vehicle).name + " where it starts";
        return res;
    }
    std::vector<Node> nodes;
    nodes.reserve(1 << 12);
    StateIndex best;
    std::vector<bool> closed(grid.blocked.size() * kHeadings * 2, false);
    using Item = std::pair<float, std::uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    const float weight = 1.5f;
    auto push = [&](const Node& n) {
        const std::int64_t k = key(n);
        if (k < 0 || closed[static_cast<std::size_t>(k)]) return;
        const float h = heuristic(n.floor, n.x, n.z);
        if (h < 0) return;
        auto [kept, fresh] = best.tryEmplace(k, static_cast<std::uint32_t>(nodes.size()));
        if (!fresh) {
            if (nodes[*kept].g <= n.g) return;
            *kept = static_cast<std::uint32_t>(nodes.size());
        }
        nodes.push_back(n);
        open.push({n.g + weight * h, static_cast<std::uint32_t>(nodes.size() - 1)});
    };
    push({from.position.x, from.position.z, wrap360(from.yaw), sf, false, false, 0, 0, -1});

    // The motions: forward and back, five steering shares, each two half steps of an arc of the
    // rear axle. Each half step's turn (and half of it, for the chord) as a rotation.
    struct Motion {
        int dir;
        float steer;
        float dyawDeg;  // per half step
        Vec2 half[4];   // cos, sin of 0.5, 1, 1.5, 2 half-step turns
    };
    std::vector<Motion> motions;
    for (int dir : {1, -1})
        for (float s : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
            Motion mo{dir, s, 0, {}};
            const float dyaw = kStep * 0.5f * static_cast<float>(dir) * s * m.kappa;  // radians
            mo.dyawDeg = dyaw * math::kRad2Deg;
            for (int k = 0; k < 4; ++k) {
                const float a = dyaw * 0.5f * static_cast<float>(k + 1);
                // Turning clockwise (positive yaw) from forward (sin, cos).
                mo.half[k] = {std::cos(a), std::sin(a)};
            }
            motions.push_back(mo);
        }
    auto turned = [](Vec2 fwd, Vec2 cs) {
        return Vec2{fwd.x * cs.x + fwd.y * cs.y, fwd.y * cs.x - fwd.x * cs.y};
    };

    std::int64_t found = -1;
    while (!open.empty() && res.expanded < options.maxExpansions) {
        const std::uint32_t idx = open.top().second;
        open.pop();
        const Node cur = nodes[idx];
        const std::int64_t k = key(cur);
        if (closed[static_cast<std::size_t>(k)]) continue;
        closed[static_cast<std::size_t>(k)] = true;
        ++res.expanded;
        if (parked(cur)) {
            found = static_cast<std::int64_t>(idx);
            break;
        }
        if (lineUp && cur.floor == gf) {
            // Often near the bay, now and then farther out.
            const float away = glm::length(Vec2{cur.x, cur.z} - bayCentre);
            const int every = away < 15.0f ? 4 : 16;
            if (away < 45.0f && res.expanded % every == 1 && shotsLeft-- > 0 && tryShot(cur)) {
                found = static_cast<std::int64_t>(idx);
                break;
            }
        }
        const Vec2 fwd0 = forwardOf(cur.yaw);
        const Vec2 rear0 = Vec2{cur.x, cur.z} - fwd0 * (m.wheelBase * 0.5f);
        for (const Motion& mo : motions) {
            // The rear axle runs along an arc; the body's centre follows from it.
            const float ds = kStep * 0.5f * static_cast<float>(mo.dir);
            Vec2 rear = rear0 + turned(fwd0, mo.half[0]) * ds;
            Vec2 fwd = turned(fwd0, mo.half[1]);
            Vec2 centre = rear + fwd * (m.wheelBase * 0.5f);
            if (!fits(cur.floor, centre, fwd)) continue;
            rear += turned(fwd0, mo.half[2]) * ds;
            fwd = turned(fwd0, mo.half[3]);
            centre = rear + fwd * (m.wheelBase * 0.5f);
            if (!fits(cur.floor, centre, fwd)) continue;
            // Kept clear of the zones (with a little to spare for the driver) until lined up.
            if (lineUp && cur.floor == gf && inZone(centre, cur.yaw + 2 * mo.dyawDeg, 0.3f))
                continue;
            Node n{centre.x,  centre.y,   wrap360(cur.yaw + 2 * mo.dyawDeg),
                   cur.floor, mo.dir < 0, false,
                   mo.steer,  0,          static_cast<std::int64_t>(idx)};
            const bool cusp = n.reverse != cur.reverse && cur.parent >= 0;
            const bool firstReverse = n.reverse && cur.parent < 0;
            n.g = cur.g + kStep * (mo.dir < 0 ? 1.6f : 1.0f) + std::abs(mo.steer) * 0.1f +
                  std::abs(mo.steer - cur.steer) * 0.3f + (cusp || firstReverse ? 10.0f : 0.0f);
            push(n);
        }
        // Wholly aboard a lift, the lift can take the vehicle to the other floor.
        for (const auto& l : grid.links) {
            const int other = cur.floor == l.from ? l.to : (cur.floor == l.to ? l.from : -1);
            if (other < 0 || cur.lift) continue;
            bool aboard = true;
            for (float a : {-0.5f, 0.5f})
                for (float b : {-0.5f, 0.5f})
                    aboard = aboard && rectContains(l.rect,
                                                    Vec2{cur.x, cur.z} + fwd0 * (a * m.length) +
                                                        rotateYaw({b * m.width, 0}, cur.yaw),
                                                    -0.2f);
            if (aboard && fits(other, {cur.x, cur.z}, fwd0)) {
                Node n = cur;
                n.floor = other;
                n.lift = true;
                n.g = cur.g + 1;
                n.parent = static_cast<std::int64_t>(idx);
                push(n);
            }
        }
    }
    if (found < 0) {
        res.reason = std::string("the ") + vehicleInfo(vehicle).name +
                     (open.empty() ? " can't be driven into the bay" : ": search gave up") + " (" +
                     std::to_string(res.expanded) + " states)";
        return res;
    }
    for (std::int64_t i = found; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent) {
        const Node& n = nodes[static_cast<std::size_t>(i)];
        RoutePose p;
        p.position = {n.x, grid.floorHeight[static_cast<std::size_t>(n.floor)], n.z};
        p.yaw = n.yaw;
        p.reverse = n.reverse;
        p.floor = n.floor;
        p.liftRide = n.lift;
        res.poses.push_back(p);
    }
    std::reverse(res.poses.begin(), res.poses.end());
    res.poses.insert(res.poses.end(), shotPoses.begin(), shotPoses.end());
    if (lineUp) {
        // The straight run: from where the search stopped, square on the centre line, into the
        // zone, in the gear that drives along the bay that way.
        const RoutePose last = res.poses.back();
        const float sd = sideOf(runSide);
        const float end = entry[static_cast<std::size_t>(runSide)] + sd * kRunPast;
        const bool forward = angleBetween(runYaw, moveYaw(runSide)) <= 90.0f;
        const float t0 = glm::dot(toXZ(last.position) - bayCentre, axis);
        for (float t = t0 + sd * 0.5f;; t += sd * 0.5f) {
            const float tt = sd > 0 ? std::min(t, end) : std::max(t, end);
            RoutePose p = last;
            const Vec2 at = bayCentre + axis * tt;
            p.position = {at.x, last.position.y, at.y};
            p.yaw = runYaw;
            p.reverse = !forward;
            p.liftRide = false;
            res.poses.push_back(p);
            if (tt == end) break;
        }
    }
    res.ok = true;
    return res;
}

int countCusps(const std::vector<RoutePose>& poses) {
    int cusps = 0;
    for (std::size_t i = 2; i < poses.size(); ++i)
        if (poses[i].reverse != poses[i - 1].reverse && !poses[i].liftRide) ++cusps;
    return cusps;
}

}  // namespace

RoutePlan planRoute(const CourseDef& c, int vehicle, const Placement& from,
                    const PlannerOptions& options) {
    if (vehicle < 0 || vehicle >= kVehicleCount) {
        RoutePlan res;
        res.reason = "no such vehicle";
        return res;
    }
    CourseGrid base = rasterizeCourse(c, 1.0f);
    blockPusherEnds(c, base);
    blockLiftRails(c, base);
    const Body body = bodyOf(vehicle);
    // Room for the body's circles and the margin: what the way through a gap really needs.
    const float strictRoom = body.radius + options.margin;
    const int gf = courseFloor(c, c.goal.position);

    // Gates open only once the vehicle has been in their triggers: plan with the unopened ones
    // shut; when that finds no way, drive first into the trigger of the first shut gate that the
    // way with every gate open goes through, then on from there.
    std::vector<bool> opened(c.props.size(), false);
    for (std::size_t g : options.openGates)
        if (g < opened.size()) opened[g] = true;
    std::optional<FloorMap> allOpen;
    std::vector<float> openWay;  // grid distances to the goal with every gate open
    RoutePlan total;
    Placement cur = from;
    for (int legs = 0; legs < 4; ++legs) {
        std::vector<std::size_t> closed;
        for (std::size_t i = 0; i < c.props.size(); ++i)
            if (c.props[i].type == PropType::Gate && c.props[i].trigger && !opened[i])
                closed.push_back(i);
        const int sf = floorUnder(c, base, cur.position);
        const FloorMap shut = shutGates(c, base, closed);
        int sx = 0, sz = 0;
        const bool onGrid = sf >= 0 && base.cellOf(toXZ(cur.position), sx, sz);
        bool tryShut = true;
        if (!closed.empty() && onGrid) {
            if (!allOpen) {
                allOpen = shutGates(c, base, {});
                openWay = distancesTo(*allOpen, gf, toXZ(c.goal.position), strictRoom);
            }
            // Walled off by the shut gates for the body, open without them: no need to search.
            const std::size_t at = base.at(sf, sx, sz);
            tryShut = openWay[at] < 0 ||
                      distancesTo(shut, gf, toXZ(c.goal.position), strictRoom)[at] >= 0;
        }
        RoutePlan r;
        if (tryShut) {
            // With gates shut the way is often walled off; don't spend long proving it.
            PlannerOptions capped = options;
            if (!closed.empty()) capped.maxExpansions = std::min(options.maxExpansions, 30000);
            r = search(c, vehicle, cur, sf, capped, nullptr, shut);
            total.expanded += r.expanded;
            if (r.ok) {
                for (std::size_t i = total.poses.empty() ? 0 : 1; i < r.poses.size(); ++i)
                    total.poses.push_back(r.poses[i]);
                break;
            }
        } else {
            r.reason = "walled off by shut gates";
        }
        std::optional<GateCrossing> gate;
        if (!closed.empty() && onGrid) {
            const std::size_t at = base.at(sf, sx, sz);
            const std::vector<float> lenient =
                openWay[at] >= 0
                    ? std::vector<float>{}
                    : distancesTo(*allOpen, gf, toXZ(c.goal.position), body.m.width * 0.5f);
            gate = firstGateOnTheWay(c, *allOpen, openWay[at] >= 0 ? openWay : lenient, sf,
                                     toXZ(cur.position), closed, strictRoom);
        }
        if (!gate) {
            r.expanded = total.expanded;
            return r;
        }
        const PropDef& g = c.props[gate->gate];
        Rect2 area;
        area.centre = toXZ(g.position) + rotateYaw(toXZ(g.trigger->offset), g.yaw);
        // The leg ends with the body's centre inside the trigger's depth, not just its nose:
        // a driver who cuts the bend before it by a metre still opens the gate.
        area.half = {std::max(0.3f, g.trigger->size.x * 0.5f - 1.5f),
                     std::max(0.3f, g.trigger->size.z * 0.5f)};
        area.yaw = g.yaw;
        // The search heads for the trigger itself: the gate's own line is shut on this leg.
        const Vec3 aim{area.centre.x, base.floorHeight[static_cast<std::size_t>(gate->floor)],
                       area.centre.y};
        const LegGoal goal{aim, gate->floor, area, gate->yaw};
        RoutePlan a = search(c, vehicle, cur, sf, options, &goal, shut);
        total.expanded += a.expanded;
        if (!a.ok) {
            a.reason = "no way into the trigger of gate " + g.name + ": " + a.reason;
            a.expanded = total.expanded;
            return a;
        }
        for (std::size_t i = total.poses.empty() ? 0 : 1; i < a.poses.size(); ++i)
            total.poses.push_back(a.poses[i]);
        cur = {a.poses.back().position, a.poses.back().yaw};
        opened[gate->gate] = true;
    }
    if (total.poses.empty()) {
        total.reason = "too many gates";
        return total;
    }
    total.cusps = countCusps(total.poses);
    total.ok = true;
    return total;
}

RoutePlan planRouteEasingMargin(const CourseDef& c, int vehicle, const Placement& from,
                                PlannerOptions options) {
    RoutePlan plan;
    const float margin0 = options.margin;
    struct Way {
        bool lineUp;
        float runInMin, runInMax;
    };
    // Long vehicles need a longer straight to settle.
    const float len = bodyOf(vehicle).m.length;
    const Way ways[] = {{true, std::max(4.0f, 0.8f * len), std::max(8.0f, 1.6f * len)},
                        {true, 1.5f, 4.0f},
                        {true, 0.5f, 1.5f},
                        {false, 0, 0}};
    const int maxExpansions = options.maxExpansions;
    for (const Way& w : ways) {
        options.lineUp = w.lineUp;
        options.runInMin = w.runInMin;
        options.runInMax = w.runInMax;
        // A lined-up way is a refinement: when it is hard to find, the next one is tried.
        options.maxExpansions = w.lineUp ? std::min(maxExpansions, 150000) : maxExpansions;
        for (float margin : {margin0, 0.3f, 0.15f, 0.05f}) {
            if (margin > margin0) continue;
            options.margin = margin;
            plan = planRoute(c, vehicle, from, options);
            if (plan.ok) return plan;
        }
    }
    return plan;
}

}  // namespace ts

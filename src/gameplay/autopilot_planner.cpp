#include "gameplay/autopilot_planner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <queue>
#include <unordered_map>

#include "platform/driving/vehicle_catalog.h"

namespace ts {
namespace {

constexpr int kHeadings = 72;
constexpr float kStep = 1.0f;
constexpr float kCell = CourseGrid::kCell;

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

struct Node {
    float x, z, yaw;  // centre of the body
    int floor;
    bool reverse;
    bool lift;
    float steer;
    float g;
    std::int64_t parent;
};

// A pusher slides about `travel` metres along its own forward direction once the vehicle
// comes: where it stands and where it stops are both kept clear (the driver waits while it
// slides).
void blockPusherEnds(const CourseDef& c, CourseGrid& grid) {
    for (const PropDef& p : c.props) {
        if (p.type != PropType::Pusher) continue;
        const int f = std::max(0, courseFloor(c, p.position));
        Rect2 r;
        r.centre = toXZ(p.position) + forwardOf(p.yaw) * p.travel;
        r.half = {p.size.x * 0.5f, p.size.z * 0.5f};
        r.yaw = p.yaw;
        for (int iz = 0; iz < grid.nz; ++iz)
            for (int ix = 0; ix < grid.nx; ++ix)
                if (rectContains(r, grid.centre(ix, iz), kCell * 0.5f))
                    grid.blocked[grid.at(f, ix, iz)] = 1;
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
            for (int f = 0; f < grid.floors; ++f)
                for (int iz = 0; iz < grid.nz; ++iz)
                    for (int ix = 0; ix < grid.nx; ++ix)
                        if (rectContains(r, grid.centre(ix, iz), kCell * 0.5f))
                            grid.blocked[grid.at(f, ix, iz)] = 1;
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
    Rect2 area;
    float yaw;
};

Rect2 gateSpan(const PropDef& g) {
    return {toXZ(g.position), {g.size.x * 0.5f + 0.5f, 0.4f}, g.yaw};
}

RoutePlan search(const CourseDef& c, int vehicle, const Placement& from,
                 const PlannerOptions& options, const LegGoal* leg,
                 const std::vector<std::size_t>& closedGates) {
    RoutePlan res;
    if (vehicle < 0 || vehicle >= kVehicleCount) {
        res.reason = "no such vehicle";
        return res;
    }
    const PlannerVehicle m = plannerVehicle(vehicle);
    const float margin = options.margin;
    const int circles = std::max(2, static_cast<int>(std::ceil(m.length / (m.width * 0.4f))));
    const float spacing = m.length / static_cast<float>(circles);
    const float circleRadius = std::hypot(m.width * 0.5f, spacing * 0.5f);

    CourseGrid grid = rasterizeCourse(c, 1.0f);
    blockPusherEnds(c, grid);
    blockLiftRails(c, grid);
    for (std::size_t gi : closedGates) {
        const PropDef& g = c.props[gi];
        const int f = std::max(0, courseFloor(c, g.position));
        const Rect2 span = gateSpan(g);
        for (int iz = 0; iz < grid.nz; ++iz)
            for (int ix = 0; ix < grid.nx; ++ix)
                if (rectContains(span, grid.centre(ix, iz), kCell * 0.5f))
                    grid.blocked[grid.at(f, ix, iz)] = 1;
    }
    const std::size_t layer = static_cast<std::size_t>(grid.nx) * static_cast<std::size_t>(grid.nz);
    const std::vector<float> clear = clearanceField(grid);

    auto clearanceAt = [&](int f, Vec2 p) {
        int ix, iz;
        if (!grid.cellOf(p, ix, iz)) return 0.0f;
        return clear[grid.at(f, ix, iz)];
    };
    auto fits = [&](int f, float x, float z, float yaw) {
        const Vec2 fwd = forwardOf(yaw);
        for (int i = 0; i < circles; ++i) {
            const float along = -m.length * 0.5f + spacing * (static_cast<float>(i) + 0.5f);
            if (clearanceAt(f, Vec2{x, z} + fwd * along) < circleRadius + margin) return false;
        }
        return true;
    };

    // Heuristic: grid distance to the goal over cells with room for half the body's width.
    const Vec3 goalPoint = leg ? leg->point : c.goal.position;
    const int gf = std::max(leg ? 0 : -1, courseFloor(c, goalPoint));
    // The floor under the start: the nearest floor height below the body (a vehicle's origin
    // rides above the floor by its rest height, and a lift's floor is between two).
    int sf = courseFloor(c, from.position);
    if (sf < 0) {
        float bestGap = 1e9f;
        for (int f = 0; f < grid.floors; ++f) {
            const float gap = from.position.y - grid.floorHeight[static_cast<std::size_t>(f)];
            const bool under =
                f == 0 || rectContains(footprint(c.decks[static_cast<std::size_t>(f - 1)]),
                                       toXZ(from.position), 0.5f);
            if (under && gap > -0.5f && gap < bestGap) bestGap = gap, sf = f;
        }
    }
    std::vector<float> toGoal(grid.blocked.size(), -1);
    {
        int gx, gz;
        if (gf < 0 || !grid.cellOf(toXZ(goalPoint), gx, gz)) {
            res.reason = "the goal is on no floor";
            return res;
        }
        // Dijkstra on the 8-neighbourhood, so the estimate is the true grid distance.
        using Item = std::pair<float, std::size_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
        toGoal[grid.at(gf, gx, gz)] = 0;
        open.push({0.0f, grid.at(gf, gx, gz)});
        const float room = m.width * 0.5f;
        while (!open.empty()) {
            auto [d, cur] = open.top();
            open.pop();
            if (d > toGoal[cur]) continue;
            const int f = static_cast<int>(cur / layer);
            const int iz = static_cast<int>((cur % layer) / static_cast<std::size_t>(grid.nx));
            const int ix = static_cast<int>(cur % static_cast<std::size_t>(grid.nx));
            auto visit = [&](int nf, int x, int z, float cost) {
                if (x < 0 || z < 0 || x >= grid.nx || z >= grid.nz) return;
                const std::size_t n = grid.at(nf, x, z);
                if (clear[n] < room) return;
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
                if (other >= 0 && rectContains(l.rect, grid.centre(ix, iz)))
                    visit(other, ix, iz, 0);
            }
        }
    }
    auto heuristic = [&](int f, float x, float z) {
        int ix, iz;
        if (!grid.cellOf({x, z}, ix, iz)) return -1.0f;
        return toGoal[grid.at(f, ix, iz)];
    };

    // Parked: the body covers the finish point near the bay's far end, lined up with the bay.
    const bool bus = kVehicleEnvelopes[vehicle].bus;
    const Vec2 baySize = c.goalSizeFor(vehicle);
    const Vec2 finish = toXZ(c.goal.position) + rotateYaw({0, baySize.y * 0.5f - 1.2f}, c.goal.yaw);
    const Rect2 bay = goalRect(c.goal, bus);
    auto parked = [&](const Node& n) {
        if (n.floor != gf) return false;
        if (leg)
            return angleBetween(n.yaw, leg->yaw) < 35.0f && rectContains(leg->area, {n.x, n.z});
        if (angleBetween(n.yaw, bay.yaw) > 10.0f && angleBetween(n.yaw, bay.yaw) < 170.0f)
            return false;
        const Vec2 l = rotateYaw(finish - Vec2{n.x, n.z}, -n.yaw);
        return std::abs(l.x) < m.width * 0.5f - 0.3f && std::abs(l.y) < m.length * 0.5f - 0.4f;
    };

    auto key = [&](int f, float x, float z, float yaw, bool reverse) -> std::int64_t {
        int ix, iz;
        if (!grid.cellOf({x, z}, ix, iz)) return -1;
        const int ih =
            static_cast<int>(std::lround(wrap360(yaw) / (360.0f / kHeadings))) % kHeadings;
        return (static_cast<std::int64_t>(grid.at(f, ix, iz)) * kHeadings + ih) * 2 +
               (reverse ? 1 : 0);
    };

    if (sf < 0 || !fits(sf, from.position.x, from.position.z, from.yaw)) {
        res.reason =
            std::string("no room for the ") + kVehicleEnvelopes[vehicle].name + " where it starts";
        return res;
    }
    std::vector<Node> nodes;
    nodes.reserve(1 << 16);
    std::unordered_map<std::int64_t, std::size_t> best;
    std::vector<std::uint8_t> closed(grid.blocked.size() * kHeadings * 2, 0);
    using Item = std::pair<float, std::size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    const float weight = 1.5f;
    auto push = [&](const Node& n) {
        const std::int64_t k = key(n.floor, n.x, n.z, n.yaw, n.reverse);
        if (k < 0 || closed[static_cast<std::size_t>(k)]) return;
        const float h = heuristic(n.floor, n.x, n.z);
        if (h < 0) return;
        auto it = best.find(k);
        if (it != best.end() && nodes[it->second].g <= n.g) return;
        nodes.push_back(n);
        best[k] = nodes.size() - 1;
        open.push({n.g + weight * h, nodes.size() - 1});
    };
    push({from.position.x, from.position.z, wrap360(from.yaw), sf, false, false, 0, 0, -1});

    const float steers[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    std::int64_t found = -1;
    while (!open.empty() && res.expanded < options.maxExpansions) {
        const std::size_t idx = open.top().second;
        open.pop();
        const Node cur = nodes[idx];
        const std::int64_t k = key(cur.floor, cur.x, cur.z, cur.yaw, cur.reverse);
        if (closed[static_cast<std::size_t>(k)]) continue;
        closed[static_cast<std::size_t>(k)] = 1;
        ++res.expanded;
        if (parked(cur)) {
            found = static_cast<std::int64_t>(idx);
            break;
        }
        for (int dir : {1, -1}) {
            for (float s : steers) {
                // The rear axle runs along an arc; the body's centre follows from it.
                Vec2 rear = Vec2{cur.x, cur.z} - forwardOf(cur.yaw) * (m.wheelBase * 0.5f);
                float yaw = cur.yaw;
                bool ok = true;
                Vec2 centre{cur.x, cur.z};
                for (int sub = 0; sub < 2 && ok; ++sub) {
                    const float ds = kStep * 0.5f * static_cast<float>(dir);
                    const float dyaw = ds * s * m.kappa * math::kRad2Deg;
                    rear += forwardOf(yaw + dyaw * 0.5f) * ds;
                    yaw += dyaw;
                    centre = rear + forwardOf(yaw) * (m.wheelBase * 0.5f);
                    ok = fits(cur.floor, centre.x, centre.y, yaw);
                }
                if (!ok) continue;
                Node n{centre.x,  centre.y, wrap360(yaw),
                       cur.floor, dir < 0,  false,
                       s,         0,        static_cast<std::int64_t>(idx)};
                const bool cusp = n.reverse != cur.reverse && cur.parent >= 0;
                const bool firstReverse = n.reverse && cur.parent < 0;
                n.g = cur.g + kStep * (dir < 0 ? 1.6f : 1.0f) + std::abs(s) * 0.1f +
                      std::abs(s - cur.steer) * 0.3f + (cusp || firstReverse ? 10.0f : 0.0f);
                push(n);
            }
        }
        // Wholly aboard a lift, the lift can take the vehicle to the other floor.
        for (const auto& l : grid.links) {
            const int other = cur.floor == l.from ? l.to : (cur.floor == l.to ? l.from : -1);
            if (other < 0 || cur.lift) continue;
            const Vec2 fwd = forwardOf(cur.yaw);
            bool aboard = true;
            for (float a : {-0.5f, 0.5f})
                for (float b : {-0.5f, 0.5f})
                    aboard = aboard && rectContains(l.rect,
                                                    Vec2{cur.x, cur.z} + fwd * (a * m.length) +
                                                        rotateYaw({b * m.width, 0}, cur.yaw),
                                                    -0.2f);
            if (aboard && fits(other, cur.x, cur.z, cur.yaw)) {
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
        res.reason = std::string("the ") + kVehicleEnvelopes[vehicle].name +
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
    for (std::size_t i = 2; i < res.poses.size(); ++i)
        if (res.poses[i].reverse != res.poses[i - 1].reverse && !res.poses[i].liftRide) ++res.cusps;
    res.ok = true;
    return res;
}

}  // namespace

RoutePlan planRoute(const CourseDef& c, int vehicle, const Placement& from,
                    const PlannerOptions& options) {
    // Gates open only once the vehicle has been in their triggers: plan with the unopened ones
    // shut; when that finds no way, drive first into the trigger of the first shut gate the
    // open-gate route goes through, then on from there.
    std::vector<bool> opened(c.props.size(), false);
    for (std::size_t g : options.openGates)
        if (g < opened.size()) opened[g] = true;
    RoutePlan total;
    Placement cur = from;
    for (int legs = 0; legs < 4; ++legs) {
        std::vector<std::size_t> closed;
        for (std::size_t i = 0; i < c.props.size(); ++i)
            if (c.props[i].type == PropType::Gate && c.props[i].trigger && !opened[i])
                closed.push_back(i);
        // With gates shut the way is often walled off; don't spend long proving it.
        PlannerOptions shut = options;
        if (!closed.empty()) shut.maxExpansions = std::min(options.maxExpansions, 30000);
        RoutePlan r = search(c, vehicle, cur, shut, nullptr, closed);
        total.expanded += r.expanded;
        std::size_t gate = c.props.size(), at = 0;
        RoutePlan free;
        if (!r.ok && !closed.empty()) {
            free = search(c, vehicle, cur, options, nullptr, {});
            total.expanded += free.expanded;
            const PlannerVehicle m = plannerVehicle(vehicle);
            for (std::size_t i = 0; i < free.poses.size() && gate == c.props.size(); ++i) {
                const Rect2 body{toXZ(free.poses[i].position),
                                 {m.width * 0.5f, m.length * 0.5f},
                                 free.poses[i].yaw};
                for (std::size_t g : closed)
                    if (rectsOverlap(body, gateSpan(c.props[g]))) gate = g, at = i;
            }
        }
        if (gate == c.props.size()) {
            if (!r.ok) {
                r.expanded = total.expanded;
                return r;
            }
            for (std::size_t i = total.poses.empty() ? 0 : 1; i < r.poses.size(); ++i)
                total.poses.push_back(r.poses[i]);
            break;
        }
        const PropDef& g = c.props[gate];
        Rect2 area;
        area.centre = toXZ(g.position) + rotateYaw(toXZ(g.trigger->offset), g.yaw);
        area.half = {std::max(0.3f, g.trigger->size.x * 0.5f - 1.5f),
                     std::max(0.3f, g.trigger->size.z * 0.5f + 1.0f)};
        area.yaw = g.yaw;
        // The search heads for the trigger itself: the gate's own line is shut on this leg.
        const Vec3 aim{area.centre.x, free.poses[at].position.y, area.centre.y};
        const LegGoal goal{aim, area, free.poses[at].yaw};
        RoutePlan a = search(c, vehicle, cur, options, &goal, closed);
        total.expanded += a.expanded;
        if (!a.ok) {
            a.reason = "no way into the trigger of gate " + g.name + ": " + a.reason;
            a.expanded = total.expanded;
            return a;
        }
        for (std::size_t i = total.poses.empty() ? 0 : 1; i < a.poses.size(); ++i)
            total.poses.push_back(a.poses[i]);
        cur = {a.poses.back().position, a.poses.back().yaw};
        opened[gate] = true;
    }
    if (total.poses.empty()) {
        total.reason = "too many gates";
        return total;
    }
    for (std::size_t i = 2; i < total.poses.size(); ++i)
        if (total.poses[i].reverse != total.poses[i - 1].reverse && !total.poses[i].liftRide)
            ++total.cusps;
    total.ok = true;
    return total;
}

RoutePlan planRouteEasingMargin(const CourseDef& c, int vehicle, const Placement& from,
                                PlannerOptions options) {
    RoutePlan plan;
    for (float margin : {options.margin, 0.3f, 0.15f, 0.05f}) {
        if (margin > options.margin) continue;
        options.margin = margin;
        plan = planRoute(c, vehicle, from, options);
        if (plan.ok) break;
    }
    return plan;
}

}  // namespace ts

#include "course_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <queue>
#include <unordered_map>

namespace ts {
namespace {

constexpr int kHeadings = 48;
constexpr float kStep = 1.0f;
constexpr float kCell = CourseGrid::kCell;

struct Model {
    float length, width, wheelbase, kappa;
    int circles;
    float circleRadius, circleSpacing;
};

Model modelOf(int v) {
    const VehicleEnvelope& e = kVehicleEnvelopes[v];
    Model m{};
    m.length = e.length;
    m.width = e.width;
    m.wheelbase = 0.58f * e.length;
    // The outer front wheel runs on turnRadius; the rear axle's centre on this smaller circle.
    float rear =
        std::sqrt(std::max(1.0f, e.turnRadius * e.turnRadius - m.wheelbase * m.wheelbase)) -
        e.width * 0.5f;
    m.kappa = 1.0f / std::max(1.0f, rear);
    m.circles = std::max(2, static_cast<int>(std::ceil(e.length / (e.width * 0.6f))));
    m.circleSpacing = e.length / static_cast<float>(m.circles);
    m.circleRadius = std::hypot(e.width * 0.5f, m.circleSpacing * 0.5f);
    return m;
}

Vec2 forwardOf(float yaw) {
    return rotateYaw({0, 1}, yaw);
}

float wrap360(float a) {
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

struct Node {
    float x, z, yaw;  // centre of the body
    int floor;
    bool reverse;
    float g;
    std::int64_t parent;
};

}  // namespace

DriveResult checkDrive(const CourseDef& c, int vehicle, float margin, int maxExpansions) {
    DriveResult res;
    if (vehicle < 0 || vehicle >= kCourseVehicleCount) {
        res.reason = "no such vehicle";
        return res;
    }
    const Model m = modelOf(vehicle);
    const bool bus = kVehicleEnvelopes[vehicle].bus;
    CourseGrid grid = rasterizeCourse(c, 2.0f);
    const std::size_t layer = static_cast<std::size_t>(grid.nx) * static_cast<std::size_t>(grid.nz);

    const std::vector<float> clear = clearanceField(grid);
    auto clearanceAt = [&](int f, Vec2 p) {
        int ix, iz;
        if (!grid.cellOf(p, ix, iz)) return 0.0f;
        return clear[grid.at(f, ix, iz)];
    };
    auto fits = [&](int f, float x, float z, float yaw) {
        Vec2 fwd = forwardOf(yaw);
        for (int i = 0; i < m.circles; ++i) {
            float along = -m.length * 0.5f + m.circleSpacing * (static_cast<float>(i) + 0.5f);
            if (clearanceAt(f, Vec2{x, z} + fwd * along) < m.circleRadius + margin) return false;
        }
        return true;
    };

    // Heuristic: grid distance to the goal over cells with room for half the body's width.
    const int gf = courseFloor(c, c.goal.position), sf = courseFloor(c, c.start.position);
    std::vector<float> toGoal(grid.blocked.size(), -1);
    {
        int gx, gz;
        if (gf < 0 || !grid.cellOf(toXZ(c.goal.position), gx, gz)) {
            res.reason = "the goal is on no floor";
            return res;
        }
        std::deque<std::size_t> open;
        toGoal[grid.at(gf, gx, gz)] = 0;
        open.push_back(grid.at(gf, gx, gz));
        const float room = m.width * 0.5f;
        while (!open.empty()) {
            std::size_t cur = open.front();
            open.pop_front();
            int f = static_cast<int>(cur / layer);
            int iz = static_cast<int>((cur % layer) / static_cast<std::size_t>(grid.nx));
            int ix = static_cast<int>(cur % static_cast<std::size_t>(grid.nx));
            auto visit = [&](int nf, int x, int z, float cost) {
                if (x < 0 || z < 0 || x >= grid.nx || z >= grid.nz) return;
                std::size_t n = grid.at(nf, x, z);
                if (toGoal[n] >= 0 || clear[n] < room) return;
                toGoal[n] = toGoal[cur] + cost;
                open.push_back(n);
            };
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dz) visit(f, ix + dx, iz + dz, (dx && dz ? 1.414f : 1.0f) * kCell);
            for (const auto& l : grid.links) {
                int other = f == l.from ? l.to : (f == l.to ? l.from : -1);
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

    const Rect2 bay = goalRect(c.goal, bus);
    auto parked = [&](const Node& n) {
        if (n.floor != gf) return false;
        Vec2 l = rotateYaw(Vec2{n.x, n.z} - bay.centre, -bay.yaw);
        if (std::abs(l.x) > std::max(0.3f, bay.half.x - m.width * 0.5f + 0.3f)) return false;
        if (std::abs(l.y) > std::max(0.5f, bay.half.y - m.length * 0.5f + 0.5f)) return false;
        float d = std::abs(wrap360(n.yaw - bay.yaw + 180.0f) - 180.0f);
        return d <= 12.0f || d >= 168.0f;
    };

    auto key = [&](int f, float x, float z, float yaw) -> std::int64_t {
        int ix, iz;
        if (!grid.cellOf({x, z}, ix, iz)) return -1;
        int ih = static_cast<int>(std::lround(wrap360(yaw) / (360.0f / kHeadings))) % kHeadings;
        return static_cast<std::int64_t>(grid.at(f, ix, iz)) * kHeadings + ih;
    };

    if (sf < 0 || !fits(sf, c.start.position.x, c.start.position.z, c.start.yaw)) {
        res.reason =
            std::string("no room for the ") + kVehicleEnvelopes[vehicle].name + " at the start";
        return res;
    }
    std::vector<Node> nodes;
    std::unordered_map<std::int64_t, std::size_t> best;  // state -> node
    std::vector<std::uint8_t> closed(grid.blocked.size() * kHeadings, 0);
    using Item = std::pair<float, std::size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    const float weight = 1.6f;
    auto push = [&](const Node& n) {
        std::int64_t k = key(n.floor, n.x, n.z, n.yaw);
        if (k < 0 || closed[static_cast<std::size_t>(k)]) return;
        float h = heuristic(n.floor, n.x, n.z);
        if (h < 0) return;
        auto it = best.find(k);
        if (it != best.end() && nodes[it->second].g <= n.g) return;
        nodes.push_back(n);
        best[k] = nodes.size() - 1;
        open.push({n.g + weight * h, nodes.size() - 1});
    };
    push({c.start.position.x, c.start.position.z, c.start.yaw, sf, false, 0, -1});

    const float steers[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    std::int64_t found = -1;
    while (!open.empty() && res.expanded < maxExpansions) {
        std::size_t idx = open.top().second;
        open.pop();
        Node cur = nodes[idx];
        std::int64_t k = key(cur.floor, cur.x, cur.z, cur.yaw);
        if (closed[static_cast<std::size_t>(k)]) continue;
        closed[static_cast<std::size_t>(k)] = 1;
        ++res.expanded;
        if (parked(cur)) {
            found = static_cast<std::int64_t>(idx);
            break;
        }
        for (int dir : {1, -1}) {
            for (float s : steers) {
                // Move the rear axle along an arc, then read the body's centre from it.
                Vec2 fwd = forwardOf(cur.yaw);
                Vec2 rear = Vec2{cur.x, cur.z} - fwd * (m.wheelbase * 0.5f);
                float yaw = cur.yaw;
                bool ok = true;
                Vec2 centre{cur.x, cur.z};
                for (int sub = 0; sub < 2 && ok; ++sub) {
                    float ds = kStep * 0.5f * static_cast<float>(dir);
                    float dyaw = ds * s * m.kappa * math::kRad2Deg;
                    Vec2 mid = forwardOf(yaw + dyaw * 0.5f);
                    rear += mid * ds;
                    yaw += dyaw;
                    centre = rear + forwardOf(yaw) * (m.wheelbase * 0.5f);
                    ok = fits(cur.floor, centre.x, centre.y, yaw);
                }
                if (!ok) continue;
                Node n{centre.x,
                       centre.y,
                       wrap360(yaw),
                       cur.floor,
                       dir < 0,
                       0,
                       static_cast<std::int64_t>(idx)};
                n.g = cur.g + kStep * (dir < 0 ? 1.5f : 1.0f) + (s != 0 ? 0.05f : 0) +
                      (n.reverse != cur.reverse && cur.parent >= 0 ? 4.0f : 0);
                push(n);
            }
        }
        // On a lift with the whole body aboard, the lift can take it to the other floor.
        for (const auto& l : grid.links) {
            int other = cur.floor == l.from ? l.to : (cur.floor == l.to ? l.from : -1);
            if (other < 0) continue;
            Vec2 fwd = forwardOf(cur.yaw);
            bool aboard = true;
            for (float a : {-0.5f, 0.5f})
                for (float b : {-0.5f, 0.5f})
                    aboard =
                        aboard && rectContains(l.rect, Vec2{cur.x, cur.z} + fwd * (a * m.length) +
                                                           rotateYaw({b * m.width, 0}, cur.yaw));
            if (aboard && fits(other, cur.x, cur.z, cur.yaw)) {
                Node n = cur;
                n.floor = other;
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
        res.path.push_back(
            {{n.x, grid.floorHeight[static_cast<std::size_t>(n.floor)], n.z}, n.yaw, n.reverse});
    }
    std::reverse(res.path.begin(), res.path.end());
    for (std::size_t i = 1; i < res.path.size(); ++i)
        if (res.path[i].reverse != res.path[i - 1].reverse && i > 1) ++res.reversals;
    res.ok = true;
    return res;
}

}  // namespace ts

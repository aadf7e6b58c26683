/*
 * Turns a course into layers of 0.5 m cells, one layer per floor, and searches them for a way a
 * disc of a given radius can take from start to goal. rasterizeCourse opens the floor surfaces
 * first and then closes the cells under whatever stands on them, so its order matters. checkRoute
 * widens the blocked cells of such a grid by the radius and runs a breadth-first search that
 * changes floor at lift links. clearanceField leaves the grid as it is and measures the room
 * around each cell.
 */
#include "content/course_grid.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "content/course_kinds.h"

namespace ts {

// --- Route check ---------------------------------------------------------------------------

namespace {

// A cell counts as covered when an obstacle reaches any part of it (half the cell diagonal).
constexpr float kCoverMargin = CourseGrid::kCell * 0.7072f;

}  // namespace

// Rows of x lie inside rows of z, and those inside floors. With nx = 4 and nz = 3, cell (2, 1) of
// floor 1 is (1 * 3 + 1) * 4 + 2 = 18. There is no range check here, so callers test the indexes
// first; decode in checkRoute undoes this sum and must change with it.
std::size_t CourseGrid::at(int f, int ix, int iz) const {
    return (static_cast<std::size_t>(f) * static_cast<std::size_t>(nz) +
            static_cast<std::size_t>(iz)) *
               static_cast<std::size_t>(nx) +
           static_cast<std::size_t>(ix);
}
Vec2 CourseGrid::centre(int ix, int iz) const {
    return {x0 + (static_cast<float>(ix) + 0.5f) * kCell,
            z0 + (static_cast<float>(iz) + 0.5f) * kCell};
}
bool CourseGrid::cellOf(Vec2 p, int& ix, int& iz) const {
    // Floor, not a plain cast: a point 0.2 m left of x0 gives -0.4, which a cast would turn into
    // cell 0 and take as inside. Both outputs are written even when the result is false.
    ix = static_cast<int>(std::floor((p.x - x0) / kCell));
    iz = static_cast<int>(std::floor((p.y - z0) / kCell));
    return ix >= 0 && iz >= 0 && ix < nx && iz < nz;
}
bool CourseGrid::blockedAt(int f, Vec2 p) const {
    int ix, iz;
    return f < 0 || f >= floors || !cellOf(p, ix, iz) || blocked[at(f, ix, iz)] != 0;
}

namespace {
// Calls fn(ix, iz) for every cell whose centre lies in the rectangle grown by margin.
template <class F>
void forCells(const CourseGrid& g, const Rect2& r, float margin, F&& fn) {
    const float cell = CourseGrid::kCell;
    // The reach of the rectangle's corners at any yaw, so the index box below needs no rotation;
    // rectContains then picks the cells. A rectangle wholly outside the grid gives an empty loop.
    float ext = std::hypot(r.half.x, r.half.y) + margin;
    int ax = std::max(0, static_cast<int>(std::floor((r.centre.x - ext - g.x0) / cell)));
    int bx = std::min(g.nx - 1, static_cast<int>(std::ceil((r.centre.x + ext - g.x0) / cell)));
    int az = std::max(0, static_cast<int>(std::floor((r.centre.y - ext - g.z0) / cell)));
    int bz = std::min(g.nz - 1, static_cast<int>(std::ceil((r.centre.y + ext - g.z0) / cell)));
    for (int iz = az; iz <= bz; ++iz)
        for (int ix = ax; ix <= bx; ++ix)
            if (rectContains(r, g.centre(ix, iz), margin)) fn(ix, iz);
}
}  // namespace

std::vector<float> clearanceField(const CourseGrid& grid) {
    std::vector<float> clear(grid.blocked.size());
    // Distances are counted in cells until the last pass. A floor with no blocked cell keeps
    // `big`, since neighbours beyond the grid are skipped and not taken as blocked.
    const float big = 1e6f, diag = std::sqrt(2.0f);
    for (int f = 0; f < grid.floors; ++f) {
        auto D = [&](int ix, int iz) -> float& { return clear[grid.at(f, ix, iz)]; };
        for (int iz = 0; iz < grid.nz; ++iz)
            for (int ix = 0; ix < grid.nx; ++ix)
                D(ix, iz) = grid.blocked[grid.at(f, ix, iz)] ? 0 : big;
        // Carries distances from the left and from the row before; the reverse pass below brings
        // those from the other two sides.
        for (int iz = 0; iz < grid.nz; ++iz)
            for (int ix = 0; ix < grid.nx; ++ix) {
                float& d = D(ix, iz);
                if (ix > 0) d = std::min(d, D(ix - 1, iz) + 1);
                if (iz > 0) d = std::min(d, D(ix, iz - 1) + 1);
                if (ix > 0 && iz > 0) d = std::min(d, D(ix - 1, iz - 1) + diag);
                if (ix + 1 < grid.nx && iz > 0) d = std::min(d, D(ix + 1, iz - 1) + diag);
            }
        for (int iz = grid.nz - 1; iz >= 0; --iz)
            for (int ix = grid.nx - 1; ix >= 0; --ix) {
                float& d = D(ix, iz);
                if (ix + 1 < grid.nx) d = std::min(d, D(ix + 1, iz) + 1);
                if (iz + 1 < grid.nz) d = std::min(d, D(ix, iz + 1) + 1);
                if (ix + 1 < grid.nx && iz + 1 < grid.nz) d = std::min(d, D(ix + 1, iz + 1) + diag);
                if (ix > 0 && iz + 1 < grid.nz) d = std::min(d, D(ix - 1, iz + 1) + diag);
            }
        // Cells to metres: a free cell beside a blocked one has 1 * 0.5 - 0.25 = 0.25 m. A blocked
        // cell would come out at -0.25, which the max turns into 0.
        for (int iz = 0; iz < grid.nz; ++iz)
            for (int ix = 0; ix < grid.nx; ++ix)
                D(ix, iz) =
                    std::max(0.0f, D(ix, iz) * CourseGrid::kCell - 0.5f * CourseGrid::kCell);
    }
    return clear;
}

CourseGrid rasterizeCourse(const CourseDef& c, float border) {
    CourseGrid g;
    const float cell = CourseGrid::kCell;
    // The ground is centred on the origin. A 40 x 30 m ground with a border of 2 m starts at (-22,
    // -17) and takes 88 x 68 cells; the border cells stay blocked because the ground rectangle
    // opened below doesn't reach them.
    g.x0 = -c.groundSize.x * 0.5f - border;
    g.z0 = -c.groundSize.y * 0.5f - border;
    g.nx = static_cast<int>(std::ceil((c.groundSize.x + 2 * border) / cell));
    g.nz = static_cast<int>(std::ceil((c.groundSize.y + 2 * border) / cell));
    g.floors = 1 + static_cast<int>(c.decks.size());
    g.floorHeight.push_back(0);
    for (const auto& d : c.decks) g.floorHeight.push_back(d.position.y);
    const std::size_t layer = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.nz);
    // Floor 0 is the ground; floor k is deck k - 1. Everything starts blocked and the floors'
    // surfaces are opened up, then the things standing on them close cells again.
    g.blocked.assign(layer * static_cast<std::size_t>(g.floors), 1);
    auto floorIndex = [&](const Vec3& p) { return courseFloor(c, p); };  // -1 when floating
    auto fill = [&](int f, const Rect2& r, float margin, std::uint8_t v) {
        // Something that stands on no floor has index -1 and closes nothing.
        if (f < 0 || f >= g.floors) return;
        forCells(g, r, margin, [&](int ix, int iz) { g.blocked[g.at(f, ix, iz)] = v; });
    };
    fill(0, groundRect(c), 0, 0);
    for (std::size_t d = 0; d < c.decks.size(); ++d) {
        fill(static_cast<int>(d) + 1, footprint(c.decks[d]), 0, 0);
        for (const auto& p : c.props)
            // The raised platform meets the deck's edge; let it overlap a little.
            if (liftReaches(p, c.decks[d]))
                fill(static_cast<int>(d) + 1, propRect(p), kCoverMargin, 0);
    }
    // From here on cells are only closed. Doing this before the surfaces are opened would let
    // those fills wipe the obstacles out again.
    for (const auto& d : c.decks) fill(0, footprint(d), kCoverMargin, 1);
    for (const auto& o : c.obstacles) fill(floorIndex(o.position), footprint(o), kCoverMargin, 1);
    for (const auto& d : c.decoration)
        if (d.type == DecorationType::Tree || d.type == DecorationType::Lamp)
            fill(floorIndex(d.position),
                 {toXZ(d.position), Vec2{d.type == DecorationType::Tree ? 0.4f : 0.2f}, 0},
                 kCoverMargin, 1);
    for (const auto& p : c.props) {
        // Lamp posts and sign boards stand where they are; a pusher at both ends of its travel.
        const PropKind& kind = propKind(p.type);
        if (!kind.solid) continue;
        Rect2 r = solidRect(p);
        fill(floorIndex(p.position), r, kCoverMargin, 1);
        if (!kind.slides) continue;
        r.centre += rotateYaw({0, p.travel}, p.yaw);
        fill(floorIndex(p.position), r, kCoverMargin, 1);
    }

    // Lift cells join the floor a lift stands on to the deck it reaches.
    for (const auto& p : c.props)
        for (std::size_t d = 0; d < c.decks.size(); ++d)
            if (liftReaches(p, c.decks[d]) && floorIndex(p.position) >= 0)
                g.links.push_back({floorIndex(p.position), static_cast<int>(d) + 1, propRect(p)});
    return g;
}

RouteResult checkRoute(const CourseDef& c, float clearance) {
    RouteResult res;
    CourseGrid g = rasterizeCourse(c, clearance + 1.0f);
    const float kCell = CourseGrid::kCell;
    const std::size_t layer = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.nz);
    auto floorIndex = [&](const Vec3& p) { return courseFloor(c, p); };

    // Grow every blocked edge by the clearance.
    static constexpr std::pair<int, int> kSides[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    // The disc as cell offsets. A clearance of 1 m gives rc = 2 and keeps 13 offsets: (2, 0) is
    // exactly 1 m away, while (2, 1) is about 1.12 m and drops out.
    const int rc = static_cast<int>(std::ceil(clearance / kCell));
    std::vector<std::pair<int, int>> disc;
    for (int dz = -rc; dz <= rc; ++dz)
        for (int dx = -rc; dx <= rc; ++dx)
            if (std::hypot(static_cast<float>(dx), static_cast<float>(dz)) * kCell <= clearance)
                disc.emplace_back(dx, dz);
    // Written to a copy while g.blocked is read: growing in place would make fresh cells count as
    // edges and spread on across the floor.
    std::vector<std::uint8_t> inflated(g.blocked);
    for (int f = 0; f < g.floors; ++f)
        for (int iz = 0; iz < g.nz; ++iz)
            for (int ix = 0; ix < g.nx; ++ix) {
                if (!g.blocked[g.at(f, ix, iz)]) continue;
                bool edge = false;
                for (auto [dx, dz] : kSides) {
                    int x = ix + dx, z = iz + dz;
                    if (x >= 0 && z >= 0 && x < g.nx && z < g.nz && !g.blocked[g.at(f, x, z)])
                        edge = true;
                }
                if (!edge) continue;
                for (auto [dx, dz] : disc) {
                    int x = ix + dx, z = iz + dz;
                    if (x >= 0 && z >= 0 && x < g.nx && z < g.nz) inflated[g.at(f, x, z)] = 1;
                }
            }
    g.blocked.swap(inflated);

    int sx, sz, gx, gz;
    int sf = floorIndex(c.start.position), gf = floorIndex(c.goal.position);
    if (sf < 0 || !g.cellOf(toXZ(c.start.position), sx, sz) || g.blocked[g.at(sf, sx, sz)]) {
        res.reason = "no room around the start for a disc of " + courseNumber(clearance) + " m";
        return res;
    }
    if (gf < 0 || !g.cellOf(toXZ(c.goal.position), gx, gz) || g.blocked[g.at(gf, gx, gz)]) {
        res.reason = "no room in the goal bay for a disc of " + courseNumber(clearance) + " m";
        return res;
    }

    // Holds the cell each one was reached from, and -1 marks a cell not reached yet. The start is
    // its own parent, which keeps it from being entered again.
    std::vector<std::int32_t> parent(g.blocked.size(), -1);
    std::deque<std::size_t> open;
    const std::size_t s = g.at(sf, sx, sz), goal = g.at(gf, gx, gz);
    parent[s] = static_cast<std::int32_t>(s);
    open.push_back(s);
    auto decode = [&](std::size_t i, int& f, int& ix, int& iz) {
        f = static_cast<int>(i / layer);
        std::size_t r = i % layer;
        iz = static_cast<int>(r / static_cast<std::size_t>(g.nx));
        ix = static_cast<int>(r % static_cast<std::size_t>(g.nx));
    };
    auto isFree = [&](int f, int x, int z) {
        return x >= 0 && z >= 0 && x < g.nx && z < g.nz && !g.blocked[g.at(f, x, z)];
    };
    // First in, first out, so cells are reached in order of steps. Side steps, diagonals and lift
    // rides all cost one step, which means the path has the fewest steps but isn't always the
    // shortest in metres.
    while (!open.empty()) {
        std::size_t cur = open.front();
        open.pop_front();
        ++res.cellsVisited;
        if (cur == goal) break;
        int f, ix, iz;
        decode(cur, f, ix, iz);
        auto visit = [&](int nf, int x, int z) {
            std::size_t n = g.at(nf, x, z);
            if (parent[n] != -1) return;
            parent[n] = static_cast<std::int32_t>(cur);
            open.push_back(n);
        };
        // One blocked cell on either side is enough to refuse a diagonal step; both must be free.
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx == 0 && dz == 0) || !isFree(f, ix + dx, iz + dz)) continue;
                // No cutting corners between two blocked cells.
                if (dx != 0 && dz != 0 && (!isFree(f, ix + dx, iz) || !isFree(f, ix, iz + dz)))
                    continue;
                visit(f, ix + dx, iz + dz);
            }
        // A lift keeps the column and changes only the floor, in either direction. The target cell
        // must be free on the other floor after the growth.
        Vec2 here = g.centre(ix, iz);
        for (const auto& l : g.links) {
            int other = f == l.from ? l.to : (f == l.to ? l.from : -1);
            if (other >= 0 && rectContains(l.rect, here) && isFree(other, ix, iz))
                visit(other, ix, iz);
        }
    }
    if (parent[goal] == -1) {
        res.reason = "no free route from the start to the goal for a disc of " +
                     courseNumber(clearance) + " m";
        return res;
    }
    // Follows parents back from the goal, so the path comes out reversed. A start equal to the
    // goal gives a path of one cell.
    for (std::size_t i = goal;; i = static_cast<std::size_t>(parent[i])) {
        int f, ix, iz;
        decode(i, f, ix, iz);
        Vec2 p = g.centre(ix, iz);
        float y = g.floorHeight[static_cast<std::size_t>(f)];
        res.path.push_back({p.x, y, p.y});
        if (i == s) break;
    }
    std::reverse(res.path.begin(), res.path.end());
    res.ok = true;
    return res;
}

}  // namespace ts

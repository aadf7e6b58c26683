#pragma once
// The course as solid or free cells on every floor, the clearance field over them, and the
// free-route check.

#include <cstdint>
#include <string>
#include <vector>

#include "content/course_geometry.h"

namespace ts {

// The course as solid or free cells on every floor (the ground, then each deck): what the
// route check searches, and what design tools build on. A cell is blocked where something solid
// reaches into it or where its floor isn't; lifts link cells of two floors.
struct CourseGrid {
    static constexpr float kCell = 0.5f;
    struct Link {
        int from, to;  // floors
        Rect2 rect;    // the lift platform
    };
    float x0 = 0, z0 = 0;  // corner of cell (0, 0)
    int nx = 0, nz = 0, floors = 1;
    std::vector<std::uint8_t> blocked;
    std::vector<float> floorHeight;
    std::vector<Link> links;
    std::size_t at(int floor, int ix, int iz) const;
    Vec2 centre(int ix, int iz) const;
    bool cellOf(Vec2 p, int& ix, int& iz) const;
    bool blockedAt(int floor, Vec2 p) const;  // outside the grid counts as blocked
};
// `border`: blocked margin kept around the ground.
CourseGrid rasterizeCourse(const CourseDef& c, float border);
// Distance in metres from each free cell to the nearest blocked one on its floor (a two-pass
// chamfer), less half a cell for the blocked cell's own extent; blocked cells read 0.
std::vector<float> clearanceField(const CourseGrid& grid);

// The free-route check, for design time and tests (it costs up to a few hundred milliseconds
// on the largest grounds, so the game does not run it at load): a grid search over 0.5 m cells on
// every floor (the ground and each deck, linked where a lift stands) for a disc of radius
// `clearance` from the start to the goal. Obstacles, decks (from below), solid decoration and
// pusher bodies block; gates count as open, since they open as the vehicle comes. A first check,
// not a driving plan.
struct RouteResult {
    bool ok = false;
    std::string reason;
    int cellsVisited = 0;
    std::vector<Vec3> path;  // cell centres from start to goal, when found
};
RouteResult checkRoute(const CourseDef& c, float clearance);
// The clearance the courses are checked with: the coach's half width and half a metre.
inline constexpr float kRouteClearance = kCoachWidth * 0.5f + 0.5f;

}  // namespace ts

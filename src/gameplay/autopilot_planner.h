#pragma once
// The autopilot's route: a hybrid A* search over (position, heading) on a course's floors for one
// vehicle of the driving catalog. The vehicle moves its rear axle along arcs no tighter than a
// safe share of its turning circle, forward and in reverse, its whole body kept `margin` metres
// clear of everything solid, until its body covers the bay's finish point, aligned with the bay.
//
// Moving props are treated conservatively: a pusher is solid where it stands and where its slide
// ends (the driver waits while it slides), a gate is shut until the route has been through its
// trigger (the driver waits there until it has opened), and a lift joins two floors (the driver
// waits aboard until it has risen). The turntable set piece counts as floor.

#include <string>
#include <vector>

#include "content/course.h"

namespace ts {

struct RoutePose {
    Vec3 position{0, 0, 0};  // centre of the body; y the floor's height
    float yaw = 0;           // degrees, clockwise from above, as the courses give it
    bool reverse = false;    // reached by driving backwards
    int floor = 0;
    bool liftRide = false;  // reached by riding a lift from the pose before
};

struct RoutePlan {
    bool ok = false;
    std::string reason;
    int expanded = 0;
    int cusps = 0;  // changes of direction
    std::vector<RoutePose> poses;
    // Length of the driven route, metres.
    float length() const;
};

// The vehicle as the planner sees it (from the driving catalog's specs).
struct PlannerVehicle {
    float length = 4, width = 1.8f, wheelBase = 2.5f;
    float kappa = 0.2f;  // largest curvature of the rear axle's path the route uses, 1/m
};
PlannerVehicle plannerVehicle(int vehicle);

// The share of the full-lock curvature routes use, so that the tracker has lock in hand.
inline constexpr float kRouteLockShare = 0.8f;

struct PlannerOptions {
    float margin = 0.45f;
    int maxExpansions = 400000;
    // Gates (indices into the course's props) already opened; the others are shut until the
    // route has been through their triggers.
    std::vector<std::size_t> openGates;
    // End square on the bay's centre line a few metres short of the finish zones, then run
    // straight in (what parks with three stars); off: end as soon as the body covers the
    // finish point, lined up with the bay within 10 degrees. planRouteEasingMargin sets it.
    bool lineUp = false;
    // How far short of the zones (m of travel along the centre line) the search may end.
    float runInMin = 4.0f, runInMax = 8.0f;
};

// From `from` (the body's centre on the ground or a deck, and its yaw) to the course's bay.
RoutePlan planRoute(const CourseDef& c, int vehicle, const Placement& from,
                    const PlannerOptions& options = {});

// What the autopilot plans with: lined up with a long straight run in (4 to 8 m, longer for a
// long vehicle), then shorter ones (1.5 to 4 m, and 0.5 to 1.5 m, as after a parallel park),
// each with the options' margin first and then narrower ones (0.3, 0.15, 0.05 m); the plain way
// in when none of them is found. A run-in with no room for its straight in front of the bay is
// given up at once, without a search.
RoutePlan planRouteEasingMargin(const CourseDef& c, int vehicle, const Placement& from,
                                PlannerOptions options = {});

}  // namespace ts

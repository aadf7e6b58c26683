/*
 * Runs the route planner from the course's start pose with the caller's margin and expansion
 * limit, then copies its outcome into a DriveResult, where the planner's cusps become reversals.
 */
#include "course_drive.h"

#include "gameplay/autopilot_planner.h"

namespace ts {

DriveResult checkDrive(const CourseDef& c, int vehicle, float margin, int maxExpansions) {
    PlannerOptions options;
    options.margin = margin;
    options.maxExpansions = maxExpansions;
    const RoutePlan plan = planRoute(c, vehicle, c.start, options);
    DriveResult res;
    res.ok = plan.ok;
    res.reason = plan.reason;
    res.expanded = plan.expanded;
    res.reversals = plan.cusps;
    for (const RoutePose& p : plan.poses) res.path.push_back({p.position, p.yaw, p.reverse});
    return res;
}

}  // namespace ts

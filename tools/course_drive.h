#pragma once
// A design-time driving check, stricter than the disc search of checkRoute: the autopilot's own
// route planner (gameplay/autopilot_planner.h) drives a vehicle forward and in reverse along
// arcs of its turning circle, its whole body kept `margin` metres clear of everything solid,
// gates shut until the route has been through their triggers, until it stands aligned in the
// bay. It answers "could a careful driver park this vehicle here without a touch?".

#include <string>
#include <vector>

#include "content/course.h"
#include "content/course_grid.h"

namespace ts {

struct DrivePose {
    Vec3 position;  // centre of the body; y the floor's height
    float yaw = 0;
    bool reverse = false;
};

struct DriveResult {
    bool ok = false;
    std::string reason;
    int expanded = 0;
    int reversals = 0;
    std::vector<DrivePose> path;
};

DriveResult checkDrive(const CourseDef& c, int vehicle, float margin = 0.25f,
                       int maxExpansions = 4000000);

}  // namespace ts

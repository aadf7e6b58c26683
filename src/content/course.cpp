/*
 * Small lookups on course data: kind names come from shared tables, numbers and file names are
 * formatted for messages and loading, and the goal bay is picked by vehicle.
 */
#include "content/course.h"

#include <cstdio>

#include "content/course_kinds.h"
#include "content/course_names.h"
#include "content/vehicles.h"

namespace ts {

using namespace course_names;

std::string courseNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

const char* toString(GroundTheme t) {
    return kThemes.name(t);
}
const char* toString(ObstacleType t) {
    return obstacleKind(t).name;
}
const char* toString(PropType t) {
    return propKind(t).name;
}
const char* toString(DecorationType t) {
    return kDecorationTypes.name(t);
}
const char* toString(GateStyle t) {
    return kGateStyles.name(t);
}

Vec2 CourseDef::goalSizeFor(int vehicle) const {
    // The range is tested before the table is read; an index outside it gets the car bay.
    bool bus = vehicle >= 0 && vehicle < kVehicleCount && vehicleInfo(vehicle).bus;
    return bus ? goal.busSize : goal.size;
}

std::string courseFileName(int levelNo) {
    char buf[32];
    // Level 0 gives 01.json and level 29 gives 30.json, without the directory.
    std::snprintf(buf, sizeof buf, "%02d.json", levelNo + 1);
    return buf;
}

}  // namespace ts

#pragma once
// Footprints in the XZ plane and the placement rules every course obeys (inside the ground, on
// a floor, clear of the start's coach and of the goal bay).

#include <string>

#include "content/course.h"

namespace ts {

struct Rect2 {
    Vec2 centre{0, 0};
    Vec2 half{0.5f, 0.5f};  // half width (local X), half depth (local Z)
    float yaw = 0;
};
bool rectsOverlap(const Rect2& a, const Rect2& b);
bool rectContains(const Rect2& r, Vec2 p, float margin = 0);
Rect2 footprint(const ObstacleDef& o);
Rect2 footprint(const DeckDef& d);
Rect2 goalRect(const GoalDef& g, bool bus);
Vec2 toXZ(const Vec3& v);
// Local (x, z) offset turned by yaw (clockwise from above) into the world.
Vec2 rotateYaw(Vec2 local, float yawDeg);

// 0 for the ground, k for deck k - 1, -1 when a point stands on no floor.
int courseFloor(const CourseDef& c, const Vec3& p);

// The whole of a prop's body, and the part of it that stands in the way (a lamp's post).
Rect2 propRect(const PropDef& p);
Rect2 solidRect(const PropDef& p);
Rect2 groundRect(const CourseDef& c);
// Whether a lift raised by its `rise` meets that deck's floor.
bool liftReaches(const PropDef& p, const DeckDef& d);

// The first broken placement rule: the field it names and why.
struct GeometryFault {
    std::string field;
    std::string reason;
};
// Checks a read course and names its unnamed props ("<type><index>"). Empty when it holds.
std::optional<GeometryFault> checkCourseGeometry(CourseDef& c);

}  // namespace ts

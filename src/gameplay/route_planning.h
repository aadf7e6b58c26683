#pragma once
// The route hint's planning, off the frame: on the desktop a thread of its own, in the browser a
// web worker (a second, small WebAssembly module with the courses and the planner) that plans
// while the page goes on drawing frames. `done` is called once, on that thread or from the
// page's event loop, with the level's course (empty and the reason in the plan when it cannot
// be read) and the plan; it owns everything it touches.

#include <functional>
#include <optional>
#include <string>

#include "content/course.h"
#include "gameplay/autopilot_planner.h"

namespace ts {

using RoutePlanned = std::function<void(std::optional<CourseDef> course, RoutePlan plan)>;
void planRouteInBackground(int level, int vehicle, Placement from, RoutePlanned done);

// The plan as the worker sends it back, and read again on the page (a flat byte string).
std::string encodeRoutePlan(const RoutePlan& plan);
// False when the bytes are not a whole plan.
bool decodeRoutePlan(const std::string& bytes, RoutePlan& plan);

}  // namespace ts

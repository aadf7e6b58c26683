/*
 * Reads the level's course and plans the route in a background task, then hands both to the
 * callback. Without a course, the plan carries just the reason.
 */
#include "content/course_library.h"
#include "gameplay/route_planning.h"
#include "platform/engine/background.h"

namespace ts {

void planRouteInBackground(int level, int vehicle, Placement from, RoutePlanned done) {
    runInBackground([level, vehicle, from, done = std::move(done)] {
        std::string error;
        std::optional<CourseDef> course = courseForLevel(level, &error);
        RoutePlan plan;
        if (course)
            plan = planRouteEasingMargin(*course, vehicle, from);
        else
            plan.reason = "no course: " + error;
        done(std::move(course), std::move(plan));
    });
}

}  // namespace ts

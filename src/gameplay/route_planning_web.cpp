// The browser's route planning: the page asks the planner's web worker (tightspot_planner.js,
// built from this file's worker half with the courses and the planner) and reads its answer
// from the event loop; a plain worker, so the page needs no cross-origin isolation.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "content/course_library.h"
#include "gameplay/route_planning.h"

namespace ts {
namespace {

struct Request {
    std::int32_t level = 0, vehicle = 0;
    float x = 0, y = 0, z = 0, yaw = 0;
};

struct Call {
    int level = 0;
    RoutePlanned done;
};

void onAnswer(char* data, int size, void* arg) {
    std::unique_ptr<Call> call(static_cast<Call*>(arg));
    RoutePlan plan;
    if (!decodeRoutePlan(std::string(data != nullptr ? data : "", data != nullptr ? size : 0),
                         plan))
        plan.reason = "the planner's answer cannot be read";
    // The course for drawing the trail's end: read here, it takes a moment, not a search.
    std::string error;
    std::optional<CourseDef> course = courseForLevel(call->level, &error);
    if (!course) {
        plan = RoutePlan{};
        plan.reason = "no course: " + error;
    }
    call->done(std::move(course), std::move(plan));
}

}  // namespace

void planRouteInBackground(int level, int vehicle, Placement from, RoutePlanned done) {
    static const worker_handle worker = emscripten_create_worker("tightspot_planner.js");
    Request r{level, vehicle, from.position.x, from.position.y, from.position.z, from.yaw};
    char bytes[sizeof(Request)];
    std::memcpy(bytes, &r, sizeof r);
    emscripten_call_worker(worker, "ts_route_worker_plan", bytes, sizeof bytes, onAnswer,
                           new Call{level, std::move(done)});
}

}  // namespace ts

// The worker's half: plans one request with the bundled courses and answers with the plan.
extern "C" void ts_route_worker_plan(char* data, int size) {
    using namespace ts;
    RoutePlan plan;
    Request r;
    if (data == nullptr || size != static_cast<int>(sizeof r)) {
        plan.reason = "a request the planner cannot read";
    } else {
        std::memcpy(&r, data, sizeof r);
        static const bool folder = [] {
            courseLibrary().setFolder("/assets/courses");
            return true;
        }();
        (void)folder;
        std::string error;
        if (std::optional<CourseDef> c = courseForLevel(r.level, &error))
            plan = planRouteEasingMargin(*c, r.vehicle, Placement{{r.x, r.y, r.z}, r.yaw});
        else
            plan.reason = "no course: " + error;
    }
    const std::string bytes = encodeRoutePlan(plan);
    emscripten_worker_respond(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// What "show me the way" costs. The worker thread reads the course and plans (the planning's
// own time is the autopilot benchmark's); the frame only turns the plan into the trail's marks
// and meshes when it arrives, and makes the meshes again, from the next mark on, each time the
// vehicle passes one: that part should stay well under a millisecond.

#include <benchmark/benchmark.h>

#include "content/course_library.h"
#include "gameplay/autopilot.h"
#include "gameplay/autopilot_planner.h"
#include "gameplay/route_hint.h"
#include "scenes/level_scene.h"

namespace {

void BM_ReadCourseOnPress(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::optional<ts::CourseDef> c = ts::courseForLevel(level - 1);
        benchmark::DoNotOptimize(c);
    }
}

void BM_DrawTrail(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::optional<ts::CourseDef> c = ts::courseForLevel(level - 1);
    if (!c) {
        state.SkipWithError("course file missing");
        return;
    }
    const ts::RoutePlan plan = ts::planRouteEasingMargin(*c, 0, c->start);
    if (!plan.ok) {
        state.SkipWithError("no route");
        return;
    }
    std::size_t marks = 0;
    for (auto _ : state) {
        std::vector<ts::RouteMark> m = ts::routeMarks(plan);
        ts::endAtFinish(m, *c, 0);
        ts::MeshHandle f = ts::routeMesh(m, 0, false);
        ts::MeshHandle r = ts::routeMesh(m, 0, true);
        marks = m.size();
        benchmark::DoNotOptimize(f);
        benchmark::DoNotOptimize(r);
    }
    state.counters["marks"] = static_cast<double>(marks);
}

}  // namespace

// The first course, the long one up a lift, the longest planned route.
BENCHMARK(BM_ReadCourseOnPress)
    ->Arg(1)
    ->Arg(14)
    ->Arg(30)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawTrail)
    ->Arg(1)
    ->Arg(14)
    ->Arg(30)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

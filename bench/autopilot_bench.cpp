// Autopilot route planning per course, for the hatchback and the coach (the goal: a median under
// 200 ms), from the course's start, gates shut until their triggers, easing the margin as the
// autopilot does.

#include <benchmark/benchmark.h>

#include "gameplay/autopilot.h"
#include "gameplay/autopilot_planner.h"
#include "scenes/level_scene.h"

namespace {

void BM_PlanRoute(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const int vehicle = static_cast<int>(state.range(1));
    std::optional<ts::CourseDef> c = ts::courseForLevel(level - 1);
    if (!c) {
        state.SkipWithError("course file missing");
        return;
    }
    int expanded = 0;
    bool ok = false;
    for (auto _ : state) {
        ts::RoutePlan p = ts::planRouteEasingMargin(*c, vehicle, c->start);
        expanded = p.expanded;
        ok = p.ok;
        benchmark::DoNotOptimize(p);
    }
    state.counters["states"] = expanded;
    state.counters["found"] = ok ? 1 : 0;
}

void courses(benchmark::internal::Benchmark* b) {
    for (int v : {0, 6})
        for (int n = 1; n <= ts::kCourseCount; ++n) b->Args({n, v});
}

}  // namespace

BENCHMARK(BM_PlanRoute)
    ->Apply(courses)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

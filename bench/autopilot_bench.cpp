// The autopilot's costs. Route planning per course for every vehicle (the goal: a median under
// 200 ms), from the course's start, gates shut until their triggers, easing the margin as the
// autopilot does. And all 30 courses played headless one after the other, with each vehicle:
// the level scene, physics and the autopilot as `tightspot --headless --autopilot` runs them
// (the goal: under 60 s of wall time), each parked with three stars and no touch (the label
// names the courses that miss).

#include <benchmark/benchmark.h>

#include <string>

#include "cameras/smooth_follow.h"
#include "content/course_library.h"
#include "content/vehicles.h"
#include "gameplay/autopilot.h"
#include "gameplay/autopilot_planner.h"
#include "gameplay/game_manager.h"
#include "platform/driving/driving.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "scenes/level_scene.h"
#include "state/keys.h"

namespace {

using namespace ts;

void BM_PlanRoute(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const int vehicle = static_cast<int>(state.range(1));
    std::optional<CourseDef> c = courseForLevel(level - 1);
    if (!c) {
        state.SkipWithError("course file missing");
        return;
    }
    int expanded = 0;
    bool ok = false;
    for (auto _ : state) {
        RoutePlan p = planRouteEasingMargin(*c, vehicle, c->start);
        expanded = p.expanded;
        ok = p.ok;
        benchmark::DoNotOptimize(p);
    }
    state.counters["states"] = expanded;
    state.counters["found"] = ok ? 1 : 0;
}

void courses(benchmark::internal::Benchmark* b) {
    for (int v = 0; v < kVehicleCount; ++v)
        for (int n = 1; n <= kLevelCount; ++n) b->Args({n, v});
}

// One course played to its end at 50 frames a game second, as fast as the machine goes.
AutopilotReport playCourse(int level, int vehicle) {
    Engine engine;
    MemoryPrefStore prefs;
    Settings settings;
    PrefsSystem prefsSystem(prefs);
    engine.setService<PrefStore>(&prefs);
    engine.setService<Settings>(&settings);
    engine.addSystem(&prefsSystem);
    PhysicsWorld physics(engine);
    GameManager::instance.reset();
    SmoothFollow::_Instance.reset();
    DrivingSettings::instance().reset();
    engine.registerScene("Main Menu", 1, [](Engine& e) { e.create("menu-scene"); });
    engine.registerScene("buspark", 2, buildLevelScene);
    prefs.setInt(keys::kLevelNo, level - 1);
    prefs.setInt(keys::kCurrentVehicle, vehicle);
    prefs.setString(keys::kModeName, "city");
    prefs.setInt(keys::kPlayerCoins, 1000);
    prefs.setInt(keys::kCityCompLevels, kLevelCount);
    engine.loadSceneNow("buspark");
    engine.frame(1.0 / 50.0);
    AutopilotReport report;
    bool ended = false;
    attachAutopilot(engine, [&](const AutopilotReport& r) {
        report = r;
        ended = true;
    });
    for (int i = 0; i < 50 * 125 && !ended; ++i) engine.frame(1.0 / 50.0);
    engine.clear();
    return report;
}

void BM_PlayAllCourses(benchmark::State& state) {
    const int vehicle = static_cast<int>(state.range(0));
    log::setStderrEnabled(false);
    int won = 0, threeStars = 0;
    double gameSeconds = 0;
    std::string misses;  // the courses short of a clean three-star park
    for (auto _ : state) {
        won = threeStars = 0;
        gameSeconds = 0;
        misses.clear();
        for (int n = 1; n <= kLevelCount; ++n) {
            const AutopilotReport r = playCourse(n, vehicle);
            const bool clean = r.outcome == AutopilotOutcome::Complete && r.contacts == 0;
            won += clean;
            threeStars += r.outcome == AutopilotOutcome::Complete && r.stars == 3;
            gameSeconds += r.seconds;
            if (!clean || r.stars != 3)
                misses += (misses.empty() ? "MISS course " : ", ") + std::to_string(n);
        }
    }
    log::setStderrEnabled(true);
    state.SetLabel(misses.empty() ? "ok" : misses);
    state.counters["won"] = won;
    state.counters["three_stars"] = threeStars;
    state.counters["game_seconds"] = gameSeconds;
}

}  // namespace

BENCHMARK(BM_PlanRoute)
    ->Apply(courses)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_PlayAllCourses)
    ->DenseRange(0, kVehicleCount - 1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

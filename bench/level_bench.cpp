// The level scene's costs: building "buspark" from the 30 course files, and one headless frame
// (logic and physics, no rendering) with the vehicle driving down the first course.

#include <benchmark/benchmark.h>

#include "gameplay/game_manager.h"
#include "platform/driving/driving.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "scenes/level_scene.h"
#include "state/keys.h"

using namespace ts;

namespace {

struct LevelRun {
    LevelRun() : physics(engine) {
        log::setStderrEnabled(false);
        engine.setService<PrefStore>(&prefs);
        engine.registerScene("buspark", 2, buildLevelScene);
        prefs.setInt(keys::kLevelNo, 0);
        prefs.setInt(keys::kCurrentVehicle, 1);
        prefs.setString(keys::kModeName, "city");
    }
    ~LevelRun() { engine.clear(); }
    Engine engine;
    MemoryPrefStore prefs;
    PhysicsWorld physics;
};

}  // namespace

static void BM_BuildLevelScene(benchmark::State& state) {
    LevelRun run;
    for (auto _ : state) {
        run.engine.loadSceneNow("buspark");
        benchmark::DoNotOptimize(run.engine.objectCount());
    }
    state.counters["objects"] = static_cast<double>(run.engine.objectCount());
}
BENCHMARK(BM_BuildLevelScene)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

static void BM_LevelFrameDriving(benchmark::State& state) {
    LevelRun run;
    run.engine.loadSceneNow("buspark");
    run.engine.frame(1.0 / 60);
    GameManager* gm = GameManager::instance.get();
    GameObject* car = gm->cars[1].get();
    auto* drive = car->getComponent<VehicleController>();
    // No goal to stop at: the run measures driving, not a parked car.
    for (const char* n : {"goalBay", "finishHolder"})
        if (GameObject* g = gm->modernLevels[0]->findChild(n)) g->setActive(false);
    const Vec3 start = car->transform().position();
    const Quat heading = car->transform().rotation();
    auto* rb = car->getComponent<Rigidbody>();
    int frames = 0;
    for (auto _ : state) {
        drive->setInput({.throttle = 0.7f});
        run.engine.frame(1.0 / 60);
        if (++frames % 240 == 0) {
            state.PauseTiming();
            car->transform().setPositionAndRotation(start, heading);
            rb->setVelocity({0, 0, 0});
            rb->setAngularVelocity({0, 0, 0});
            state.ResumeTiming();
        }
    }
    state.counters["kmh_end"] = drive->speedKmh();
}
BENCHMARK(BM_LevelFrameDriving)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The level scene's costs: building "buspark" for each of the 30 courses, and one headless frame
// (logic and physics, no rendering) with the vehicle driving down the first course, fast, and
// slowly with the parking aids off and on (the goal: within 5 % of the frame without them).

#include <benchmark/benchmark.h>

#include <cmath>

#include "gameplay/game_manager.h"
#include "gameplay/parking_aids.h"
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

// Where a driving run began, to put the vehicle back there at rest between laps.
struct StartPose {
    explicit StartPose(GameObject& car)
        : car(car), position(car.transform().position()), rotation(car.transform().rotation()) {}
    void restore() const {
        car.transform().setPositionAndRotation(position, rotation);
        auto* rb = car.getComponent<Rigidbody>();
        rb->setVelocity({0, 0, 0});
        rb->setAngularVelocity({0, 0, 0});
    }
    GameObject& car;
    Vec3 position;
    Quat rotation;
};

}  // namespace

// Every course, since a level start builds only the course it plays (the goal: under 10 ms).
static void BM_BuildLevelScene(benchmark::State& state) {
    LevelRun run;
    run.prefs.setInt(keys::kLevelNo, static_cast<int>(state.range(0)));
    run.prefs.setInt(keys::kCityCompLevels, 30);
    for (auto _ : state) {
        run.engine.loadSceneNow("buspark");
        benchmark::DoNotOptimize(run.engine.objectCount());
    }
    state.counters["objects"] = static_cast<double>(run.engine.objectCount());
}
BENCHMARK(BM_BuildLevelScene)
    ->DenseRange(0, 29)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first course's vehicle with no goal to stop at (the runs measure driving, not a parked
// car), after one frame.
static GameObject& firstCourseCar(LevelRun& run) {
    run.engine.loadSceneNow("buspark");
    run.engine.frame(1.0 / 60);
    GameManager* gm = GameManager::instance.get();
    for (const char* n : {"goalBay", "finishHolder"})
        if (GameObject* g = gm->modernLevels[0]->findChild(n)) g->setActive(false);
    return *gm->cars[1];
}

// One frame an iteration with the throttle `throttleAt(speed)` asks for, the vehicle put back
// at its start every `period` frames (untimed) before the course runs out.
template <class Throttle>
static void driveFrames(benchmark::State& state, LevelRun& run, GameObject& car, int period,
                        Throttle throttleAt) {
    auto* drive = car.getComponent<VehicleController>();
    const StartPose startPose(car);
    int frames = 0;
    for (auto _ : state) {
        drive->setInput({.throttle = throttleAt(drive->speedKmh())});
        run.engine.frame(1.0 / 60);
        if (++frames % period == 0) {
            state.PauseTiming();
            startPose.restore();
            state.ResumeTiming();
        }
    }
    state.counters["kmh_end"] = drive->speedKmh();
}

static void BM_LevelFrameDriving(benchmark::State& state) {
    LevelRun run;
    GameObject& car = firstCourseCar(run);
    driveFrames(state, run, car, 240, [](float) { return 0.7f; });
}
BENCHMARK(BM_LevelFrameDriving)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Creeping down the first course at a parking pace (the guide lines show below 15 km/h): the
// aids off (arg 0), both on (1), the sensors' line casts alone (2), the guide lines alone (3).
// Headless nothing is drawn: the guide lines are not laid and only the travelling end's sensors
// are read, for the beep (level_render_bench.cpp has the aids drawn).
static void BM_LevelFrameParkingAids(benchmark::State& state) {
    const bool on = state.range(0) != 0;
    static const char* labels[] = {"aids off", "aids on", "sensors only", "guide lines only"};
    state.SetLabel(labels[state.range(0)]);
    LevelRun run;
    GameObject& car = firstCourseCar(run);
    auto* aids = car.getComponent<ParkingAids>();
    run.engine.frame(1.0 / 60);
    aids->sensors = on && state.range(0) != 3;
    aids->guides = on && state.range(0) != 2;
    driveFrames(state, run, car, 600, [](float kmh) { return std::abs(kmh) < 8 ? 0.3f : 0.0f; });
}
BENCHMARK(BM_LevelFrameParkingAids)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(6000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

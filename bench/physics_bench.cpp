// One vehicle driving a slow circle among 300 static obstacles: the cost of one fixed step
// (the vehicle's forces, the physics step, placement sync and contact events).

#include <benchmark/benchmark.h>

#include "platform/driving/driving.h"
#include "platform/driving/vehicle_catalog.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"

namespace ts {
namespace {

struct Course {
    Engine engine;
    PhysicsWorld physics{engine};
    VehicleController* car = nullptr;

    explicit Course(int vehicle) {
        log::setStderrEnabled(false);
        GameObject& ground = engine.create("ground");
        ground.addComponent<BoxCollider>(Vec3(400, 1, 400), Vec3(0, -0.5f, 0));
        // 300 cones, barriers and walls on a grid, some on the vehicle's circle.
        for (int i = 0; i < 300; ++i) {
            GameObject& o = engine.create("obstacle");
            o.setTag("obstacles");
            float x = static_cast<float>(i % 20) * 4.0f - 40.0f;
            float z = static_cast<float>(i / 20) * 4.0f - 30.0f;
            o.transform().setPosition({x, 0.5f, z});
            o.transform().setEulerAngles({0, static_cast<float>(i * 37 % 90), 0});
            o.addComponent<BoxCollider>(i % 3 == 0 ? Vec3(0.4f, 1, 0.4f) : Vec3(2, 1, 0.3f));
        }
        GameObject& c = engine.create("car");
        c.setTag("Player");
        c.transform().setPosition({-1.9f, 0, -1.9f});
        car = VehicleController::create(c, vehicleSpecs(vehicle));
        VehicleInput in;
        in.throttle = 0.4f;
        in.steer = 0.6f;
        car->setInput(in);
        for (int i = 0; i < 100; ++i) engine.frame(Engine::kFixedStep);
    }
};

void BM_VehicleAmongObstacles(benchmark::State& state) {
    Course course(static_cast<int>(state.range(0)));
    for (auto _ : state) course.engine.frame(Engine::kFixedStep);  // exactly one fixed step
    state.SetLabel(course.car->specs().name);
}
BENCHMARK(BM_VehicleAmongObstacles)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace ts

// One vehicle driving a slow circle among 300 static obstacles: the cost of one fixed step
// (the vehicle's forces, the physics step, placement sync and contact events).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "content/vehicles.h"
#include "platform/driving/driving.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"

namespace ts {
namespace {

// Holds the vehicle at a steady parking speed (8 km/h) on full lock, so it circles for ever.
class Cruise : public Component {
  public:
    VehicleController* car = nullptr;
    void fixedUpdate() override {
        VehicleInput in;
        in.steer = 1;
        in.throttle = car->speedKmh() < 8 ? 0.6f : 0.0f;
        car->setInput(in);
    }
};

struct Course {
    Engine engine;
    PhysicsWorld physics{engine};
    VehicleController* car = nullptr;

    explicit Course(int vehicle) {
        log::setStderrEnabled(false);
        GameObject& ground = engine.create("ground");
        ground.addComponent<BoxCollider>(Vec3(400, 1, 400), Vec3(0, -0.5f, 0));
        const VehicleSpecs& specs = vehicleSpecs(vehicle);
        // The circle it drives (turning right from the origin) is kept clear; 300 cones,
        // barriers and walls stand on a grid all around it, the nearest a metre or two away.
        const float axle = std::sqrt(specs.ratedTurningRadius * specs.ratedTurningRadius -
                                     specs.wheelBase * specs.wheelBase) -
                           specs.track * 0.5f;
        const Vec3 centre{axle, 0, -specs.wheelBase * 0.5f};
        const float clear = specs.ratedTurningRadius * 1.3f + specs.length() * 0.3f + 1.5f;
        std::vector<Vec3> spots;
        for (int i = 0; i < 60 * 60; ++i) {
            Vec3 p{static_cast<float>(i % 60) * 3.0f - 90.0f + centre.x, 0.5f,
                   static_cast<float>(i / 60) * 3.0f - 90.0f};
            if (glm::length(Vec3(p.x, 0, p.z) - centre) >= clear) spots.push_back(p);
        }
        std::stable_sort(spots.begin(), spots.end(), [&](const Vec3& a, const Vec3& b) {
            return glm::length(a - centre) < glm::length(b - centre);
        });
        for (int i = 0; i < 300; ++i) {
            GameObject& o = engine.create("obstacle");
            o.setTag("obstacles");
            o.transform().setPosition(spots[static_cast<std::size_t>(i)]);
            o.transform().setEulerAngles({0, static_cast<float>(i * 37 % 90), 0});
            o.addComponent<BoxCollider>(i % 3 == 0 ? Vec3(0.4f, 1, 0.4f) : Vec3(2, 1, 0.3f));
        }
        GameObject& c = engine.create("car");
        c.setTag("Player");
        car = VehicleController::create(c, specs);
        engine.create("driver").addComponent<Cruise>().car = car;
        for (int i = 0; i < 200; ++i) engine.frame(Engine::kFixedStep);
    }
};

void BM_VehicleAmongObstacles(benchmark::State& state) {
    Course course(static_cast<int>(state.range(0)));
    double path = 0;
    Vec3 last = course.car->transform().position();
    for (auto _ : state) {
        course.engine.frame(Engine::kFixedStep);  // exactly one fixed step
        Vec3 now = course.car->transform().position();
        path += glm::length(now - last);
        last = now;
    }
    state.SetLabel(course.car->specs().name);
    // Metres driven per simulated second: shows the vehicle kept moving among the obstacles.
    state.counters["m_per_s"] =
        path / (static_cast<double>(state.iterations()) * Engine::kFixedStep);
}
BENCHMARK(BM_VehicleAmongObstacles)
    ->Arg(1)
    ->Arg(5)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace ts

// Frame times of the GL renderer at 1280×720 under SDL's offscreen driver (Mesa llvmpipe):
// the demo set, and 500 lit, shadowed meshes. Each frame is the engine frame plus glFinish, so
// the rasteriser's work is inside the measurement. A few casters move in the main cases, so the
// shadow map is redrawn every frame; the static case shows what the shadow cache saves. Reports
// median and p99 in milliseconds and the process's peak resident memory after the demo set.
//
// TS_BENCH_SHOT=DIR writes the last frame of each case as a PNG there.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "platform/engine/engine.h"
#include "platform/render/demo_set.h"
#include "platform/render/render.h"
#include "platform/render/screenshot.h"
#include "platform/render/window.h"

namespace ts {
namespace {

Window* sharedWindow(std::string* why) {
    static std::unique_ptr<Window> w;
    static bool tried = false;
    if (!tried) {
        tried = true;
        WindowOptions o;
        o.offscreen = true;
        o.width = 1280;
        o.height = 720;
        o.vsync = false;
        w = Window::open(o, why);
    }
    return w.get();
}

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double peakResidentMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Keeps a caster moving so that the shadow map has to be drawn again every frame, as it is
// while the player drives.
class Spinner : public Component {
  public:
    void update() override { transform().rotate(Vec3(0, 90.0f * engine().deltaTime(), 0)); }
};

void report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] =
        ms[std::min(ms.size() - 1, static_cast<std::size_t>(ms.size() * 0.99))];
}

void runFrames(benchmark::State& state, Engine& engine, Window& window, std::string shotName) {
    std::string why;
    RendererOptions opts;
    opts.msaaSamples = static_cast<int>(state.range(0));
    shotName += "_msaa" + std::to_string(opts.msaaSamples);
    auto renderer = makeGlRenderer(engine, window, &why, opts);
    if (!renderer) {
        state.SkipWithError(why.c_str());
        return;
    }
    engine.addSystem(renderer.get());
    engine.setService<Renderer>(renderer.get());
    for (int i = 0; i < 5; ++i) engine.frame(1.0 / 60.0);  // meshes uploaded, caches warm
    glFinish();
    std::vector<double> ms;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine.frame(1.0 / 60.0);
        glFinish();
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000.0);
    }
    // All threads' CPU per frame: the rasteriser's work, steady even on a busy machine.
    if (!ms.empty())
        state.counters["cpu_ms_all_threads"] =
            (processCpuSeconds() - cpu0) * 1000.0 / static_cast<double>(ms.size());
    report(state, ms);
    state.counters["draw_calls"] = renderer->stats().drawCalls;
    state.counters["meshes"] = renderer->stats().meshesDrawn;
    state.counters["shadow_casters"] = renderer->stats().shadowCasters;
    if (const char* dir = std::getenv("TS_BENCH_SHOT")) {
        if (!writeScreenshot(std::string(dir) + "/" + shotName + ".png", window.width(),
                             window.height(), &why))
            std::fprintf(stderr, "%s\n", why.c_str());
    }
    engine.clear();
    engine.removeSystem(renderer.get());
    engine.setService<Renderer>(nullptr);
}

void BM_DemoSet(benchmark::State& state) {
    std::string why;
    Window* w = sharedWindow(&why);
    if (!w) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return;
    }
    Engine engine;
    buildDemoSet(engine);
    if (GameObject* car = engine.find("PlayerCar")) car->addComponent<Spinner>();
    runFrames(state, engine, *w, "demo_set");
    state.counters["peak_rss_mb"] = peakResidentMb();
}
// The argument is the multisample count.
BENCHMARK(BM_DemoSet)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Arg(4)
    ->Arg(0);

// 500 separate objects, each its own mesh renderer and material, lit and casting shadows onto
// a ground that receives them, spread over a lot the camera sees whole.
void fiveHundred(benchmark::State& state, bool moving) {
    std::string why;
    Window* w = sharedWindow(&why);
    if (!w) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return;
    }
    Engine engine;
    {
        Engine::BuildScope scope(engine);
        engine.create("Environment").addComponent<Environment>().setSunAngles(45, 250);
        GameObject& cam = engine.create("Camera");
        cam.addComponent<Camera>().fieldOfView = 55;
        cam.transform().setPosition({0, 22, -38});
        cam.transform().lookAt(Vec3(0, 0, 2));
        Material g;
        g.color = Color::rgb(0x8ccf6a);
        g.castsShadows = false;
        GameObject& ground = engine.create("Ground");
        ground.transform().setLocalScale({200, 1, 200});
        ground.addComponent<MeshRenderer>(meshes::plane(), g);
        const MeshHandle shapes[] = {meshes::box(), meshes::cylinder(12), meshes::sphere(10, 6),
                                     meshes::cone(10), meshes::roundedBox({1, 1, 1}, 0.15f)};
        const Color colours[] = {Color::rgb(0xff6b6b), Color::rgb(0x3bceac), Color::rgb(0xffc93c),
                                 Color::rgb(0x4d96ff), Color::rgb(0x9b5de5)};
        for (int i = 0; i < 500; ++i) {
            const int gx = i % 25, gz = i / 25;
            GameObject& o = engine.create("Mesh");
            o.transform().setPosition({-36.0f + gx * 3.0f, 0.6f, -20.0f + gz * 2.6f});
            o.transform().setLocalEulerAngles({0, static_cast<float>(i * 37 % 360), 0});
            o.transform().setLocalScale(Vec3(1.0f + 0.3f * static_cast<float>(i % 3)));
            Material m;
            m.color = colours[i % 5];
            o.addComponent<MeshRenderer>(shapes[i % 5], m);
            if (moving && i % 50 == 0) o.addComponent<Spinner>();
        }
    }
    runFrames(state, engine, *w, moving ? "five_hundred" : "five_hundred_static");
}
void BM_FiveHundredMeshes(benchmark::State& state) {
    fiveHundred(state, true);
}
void BM_FiveHundredMeshesStatic(benchmark::State& state) {
    fiveHundred(state, false);
}
BENCHMARK(BM_FiveHundredMeshes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Arg(4)
    ->Arg(0);
BENCHMARK(BM_FiveHundredMeshesStatic)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Arg(4);

}  // namespace
}  // namespace ts

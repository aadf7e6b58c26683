// One rendered level frame at 1280×720 under SDL's offscreen driver (Mesa llvmpipe): the
// engine frame with the vehicle driving, the 3D picture, the HUD and the dashboard, then
// glFinish so the rasteriser's work is inside the measurement.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>

#include "gameplay/game_manager.h"
#include "gameplay/parking_aids.h"
#include "platform/driving/driving.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"
#include "platform/render/render_quality.h"
#include "platform/render/window.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_renderer.h"
#include "scenes/level_scene.h"
#include "state/keys.h"

using namespace ts;

// Level `levelNo` (0-based) rendered with `opts` (null: TS_BENCH_SETTINGS's), driving, for as
// long as `state` asks. `aids` 0 or 1 turns the parking aids off or on and drives at a parking
// pace (the guide lines show below 15 km/h); -1 leaves them as the level has them.
static void renderLevel(benchmark::State& state, int levelNo, const RendererOptions* opts,
                        int aids = -1) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    log::setStderrEnabled(false);
    WindowOptions wo;
    wo.offscreen = true;
    wo.width = 1280;
    wo.height = 720;
    wo.vsync = false;
    std::string why;
    auto window = Window::open(wo, &why);
    if (!window) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return;
    }
    Engine engine;
    MemoryPrefStore prefs;
    engine.setService<PrefStore>(&prefs);
    PhysicsWorld physics(engine);
    Input input(engine);
    EventSystem events(engine);
    engine.setService<Input>(&input);
    engine.setService<EventSystem>(&events);
    engine.addSystem(&input);
    engine.addSystem(&events);
    events.setScreenSize(window->width(), window->height());
    // TS_BENCH_SETTINGS='{"msaaSamples": 0, ...}': the renderer's settings keys for this run.
    Settings settings;
    if (const char* json = std::getenv("TS_BENCH_SETTINGS");
        json && !settings.loadText(json, "TS_BENCH_SETTINGS", &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto renderer = makeGlRenderer(engine, *window, &why, opts ? *opts : rendererOptions(settings));
    auto ui = UiRenderer::create(uifont::fontDir(), &why);
    if (!renderer || !ui) {
        state.SkipWithError(why.c_str());
        return;
    }
    engine.setService<Renderer>(renderer.get());
    engine.addSystem(renderer.get());
    engine.registerScene("buspark", 2, buildLevelScene);
    prefs.setInt(keys::kLevelNo, levelNo);
    prefs.setInt(keys::kCurrentVehicle, 1);
    engine.loadSceneNow("buspark");
    engine.frame(1.0 / 60);
    auto* drive = GameManager::instance->cars[1]->getComponent<VehicleController>();
    if (aids >= 0) {
        engine.frame(1.0 / 60);
        auto* pa = GameManager::instance->cars[1]->getComponent<ParkingAids>();
        pa->sensors = pa->guides = aids == 1;
    }
    for (auto _ : state) {
        const bool creep = aids >= 0 && std::abs(drive->speedKmh()) > 8;
        drive->setInput({.throttle = creep ? 0.0f : 0.3f, .steer = 0.1f});
        engine.frame(1.0 / 60);
        ui->render(events, window->width(), window->height());
        glFinish();
    }
    const RenderStats& rs = renderer->stats();
    state.counters["meshes"] = rs.meshesDrawn;
    state.counters["shadow_casters"] = rs.shadowCasters;
    state.counters["moving_casters"] = rs.movingShadowCasters;
    state.counters["static_shadow_redraws"] = rs.staticShadowRedraws;
    engine.clear();
}

static void BM_LevelFrameRendered(benchmark::State& state) {
    renderLevel(state, 10, nullptr);
}
BENCHMARK(BM_LevelFrameRendered)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(120)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Level 14 at each quality preset, beside the renderer's defaults (4x multisampling, the
// scene's shadows: the game's picture before the presets): arg 0 the defaults, 1 Low,
// 2 Medium, 3 High.
static void BM_Level14Preset(benchmark::State& state) {
    const int p = static_cast<int>(state.range(0));
    const RendererOptions opts =
        p == 0 ? RendererOptions{} : qualityOf(static_cast<QualityPreset>(p - 1));
    state.SetLabel(p == 0 ? "defaults" : presetName(static_cast<QualityPreset>(p - 1)));
    renderLevel(state, 13, &opts);
}
BENCHMARK(BM_Level14Preset)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(120)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The second level (aids on by default there) creeping along, the parking aids off (arg 0) or
// on (arg 1): their cost in a rendered frame (the goal: within 5 %).
static void BM_LevelFrameRenderedParkingAids(benchmark::State& state) {
    const int on = static_cast<int>(state.range(0));
    state.SetLabel(on ? "aids on" : "aids off");
    renderLevel(state, 1, nullptr, on);
}
BENCHMARK(BM_LevelFrameRenderedParkingAids)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(240)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

#include <cstdio>

#include "app/platform_setup.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/render/demo_set.h"
#include "platform/render/render.h"
#include "platform/render/render_quality.h"
#include "platform/render/window.h"

namespace ts {
namespace {

// settings "quality": the preset (Auto picks by the GL renderer's name), with the renderer keys
// written by hand in the file over it.
// `parsed` is the file's renderer keys, read (and their bad values reported) once.
RendererOptions presetOptions(PlatformContext& ctx, const RendererOptions& parsed,
                              const std::string& rendererName) {
    auto* gs = ctx.engine.service<GameSettings>();
    const std::string setting = gs != nullptr ? gs->choice("quality") : "auto";
    RendererOptions o =
        withHandSetKeys(qualityOf(resolvePreset(setting, rendererName)), ctx.settings, parsed);
    // The first frames go without the surfaces' textures rather than wait for them; a
    // screenshot wants the finished look from its first frame.
    o.surfacesInBackground = ctx.options.screenshot.empty();
    return o;
}

void followQualitySetting(PlatformContext& ctx, const RendererOptions& parsed, Renderer& r) {
    auto* gs = ctx.engine.service<GameSettings>();
    auto apply = [&ctx, parsed, gs, &r] {
        r.setOptions(presetOptions(ctx, parsed, r.rendererName()));
        const std::string setting = gs != nullptr ? gs->choice("quality") : "auto";
        log::info("Quality {}{} on {}", presetName(resolvePreset(setting, r.rendererName())),
                  setting == "auto" ? " (auto)" : "", r.rendererName());
    };
    apply();
    if (gs == nullptr) return;
    const int id = gs->subscribe([apply](const std::string& key) {
        if (key == "quality") apply();
    });
    ctx.owned.push_back(std::shared_ptr<void>(nullptr, [gs, id](void*) { gs->unsubscribe(id); }));
}

}  // namespace

void setupRender(PlatformContext& ctx) {
    // A tool scene to look at the renderer on its own: --scene render-demo.
    ctx.engine.registerScene("render-demo", -1, buildDemoSet);

    std::shared_ptr<Renderer> renderer;
    const RendererOptions parsed = rendererOptions(ctx.settings);
    if (ctx.window != nullptr) {
        std::string why;
        // settings.json: the quality preset, and msaaSamples, renderScale, shadows… written by
        // hand over it (docs/settings.md).
        // Before the GL is asked its name, Auto starts from Low; the name settles it below.
        renderer = makeGlRenderer(ctx.engine, *ctx.window, &why, presetOptions(ctx, parsed, ""));
        if (!renderer) {
            std::fprintf(stderr, "tightspot: %s\n", why.c_str());
            ctx.failCode = 1;
            return;
        }
        ctx.rendererDraws = true;
    } else {
        renderer = makeNullRenderer();
    }
    Renderer& r = ctx.own(renderer);
    if (r.drawsFrames()) followQualitySetting(ctx, parsed, r);
    ctx.engine.addSystem(&r, SystemOrder::Render);
    ctx.engine.setService<Renderer>(&r);
    // The renderer goes before the engine does; take it out of the frame first.
    ctx.owned.push_back(std::shared_ptr<void>(nullptr, [&engine = ctx.engine, &r](void*) {
        engine.removeSystem(&r);
        engine.setService<Renderer>(nullptr);
    }));
}

}  // namespace ts

#include <cstdio>

#include "app/platform_setup.h"
#include "platform/engine/settings.h"
#include "platform/engine/engine.h"
#include "platform/render/demo_set.h"
#include "platform/render/render.h"
#include "platform/render/window.h"

namespace ts {

void setupRender(PlatformContext& ctx) {
    // A tool scene to look at the renderer on its own: --scene render-demo.
    ctx.engine.registerScene("render-demo", -1, buildDemoSet);

    std::shared_ptr<Renderer> renderer;
    if (ctx.window != nullptr) {
        std::string why;
        // settings.json: msaaSamples, renderScale, shadows… (docs/settings.md).
        const RendererOptions opts = rendererOptions(ctx.settings);
        renderer = makeGlRenderer(ctx.engine, *ctx.window, &why, opts);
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
    ctx.engine.addSystem(&r);
    ctx.engine.setService<Renderer>(&r);
    // The renderer goes before the engine does; take it out of the frame first.
    ctx.owned.push_back(std::shared_ptr<void>(nullptr, [&engine = ctx.engine, &r](void*) {
        engine.removeSystem(&r);
        engine.setService<Renderer>(nullptr);
    }));
}

}  // namespace ts

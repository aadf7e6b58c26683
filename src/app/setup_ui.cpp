/*
 * Puts the UI's event system into the engine, and adds drawing when there is a window. The event
 * system is a service and a per-frame system in both cases; the renderer only reads it, just
 * before each present. The settings service has to be registered first, or the scale and contrast
 * are neither applied nor followed.
 */
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/platform_setup.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_settings.h"
#include "platform/render/window.h"
#include "platform/ui/font.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_renderer.h"

namespace ts {

void setupUi(PlatformContext& ctx) {
    auto events = std::make_shared<EventSystem>(ctx.engine);
    EventSystem& es = ctx.own(events);
    ctx.engine.setService<EventSystem>(&es);
    ctx.engine.addSystem(&es, SystemOrder::Ui);
    // The pointer is null, but its deleter still runs when the entry is released, and it needs the
    // engine and `es` alive then.
    ctx.owned.push_back(std::shared_ptr<void>(nullptr, [e = &ctx.engine, &es](void*) {
        e->removeSystem(&es);
        e->setService<EventSystem>(nullptr);
    }));

    // settings "uiScale": 80 to 150 (%).
    // settings "highContrast".
    if (auto* gs = ctx.engine.service<GameSettings>()) {
        // A percentage becomes a factor: 150 gives 1.5.
        es.setUiScale(static_cast<float>(gs->number("uiScale") / 100.0));
        es.setHighContrast(gs->toggle("highContrast"));
        gs->subscribe([gs, &es](const std::string& key) {
            if (key == "uiScale") es.setUiScale(static_cast<float>(gs->number("uiScale") / 100.0));
            if (key == "highContrast") es.setHighContrast(gs->toggle("highContrast"));
        });
    }

    Window* window = ctx.window;
    if (!window) return;  // headless: layout, events and state work without drawing

    std::string why;
    std::unique_ptr<UiRenderer> made = UiRenderer::create(uifont::fontDir(), &why);
    if (!made) {
        std::fprintf(stderr, "tightspot: %s\n", why.c_str());
        ctx.failCode = 1;
        return;
    }
    UiRenderer& renderer = ctx.own(std::shared_ptr<UiRenderer>(std::move(made)));
    es.setScreenSize(window->width(), window->height());
    // The size is read before the frame's events so that presses land where they were drawn.
    ctx.frameStart.push_back(
        [&es, window] { es.setScreenSize(window->width(), window->height()); });
    ctx.beforePresent.push_back([&es, &renderer, window] {
        const int w = window->width(), h = window->height();
        // The window may have changed size since the frame started, so the event system and the
        // renderer get the same fresh w and h.
        es.setScreenSize(w, h);
        renderer.render(es, w, h);
    });
}

}  // namespace ts

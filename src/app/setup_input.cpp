/*
 * Brings up the input service and ties it to the player's settings, the window and the frame loop.
 * Stored key bindings are read once, while the driving options and the touch scheme are applied
 * now and again whenever their setting changes. Hooks in the context feed the service window sizes
 * and events, and entries in the owned list undo the subscriptions and registrations at release.
 */
#include <SDL.h>

#include <memory>

#include "app/platform_setup.h"
#include "platform/driving/driving.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/input/input.h"
#include "platform/render/window.h"

namespace ts {

void setupInput(PlatformContext& ctx) {
    auto input = std::make_shared<Input>(ctx.engine);
    // Taken before the move empties the shared pointer; it stays valid until release() drops the
    // owned entry, so the lambdas below may hold it.
    Input* in = input.get();
    ctx.own(std::move(input));
    ctx.engine.setService<Input>(in);
    ctx.engine.setService<InputInjector>(in);
    ctx.engine.addSystem(in, SystemOrder::Input);
    // The driving keys and controller buttons the player remapped (settings.json "keys" and
    // "padButtons").
    for (const bool pad : {false, true}) {
        const char* key = pad ? "padButtons" : "keys";
        // Without a stored section the service keeps the bindings it already has.
        if (!ctx.settings.has(key)) continue;
        std::vector<std::string> errors;
        const std::string source = ctx.settings.path().empty() ? "settings" : ctx.settings.path();
        KeyBindings b = KeyBindings::fromJson(ctx.settings.doc()[key], source, &errors, pad);
        // Errors are logged and the resulting bindings are still installed, so a bad entry does
        // not stop the start.
        for (const std::string& e : errors) log::error("{}", e);
        if (pad)
            in->setPadBindings(std::move(b));
        else
            in->setBindings(std::move(b));
    }

    // The Driving options screen: steering, reverse and hold-free pedals, applied at once.
    if (auto* gs = ctx.engine.service<GameSettings>()) {
        auto apply = [gs, in] {
            DrivingSettings& ds = DrivingSettings::instance();
            ds.setSteeringScale(static_cast<float>(gs->number("steeringSensitivity")));
            ds.setSteeringSensitivity(static_cast<float>(gs->number("steeringSpeed")));
            ds.setReverseToggle(gs->choice("reverseMode") == "toggle");
            // A change to one of the four settings runs this whole function, so the mode is set
            // only when it really differs.
            if (in->holdFree() != gs->toggle("holdFreePedals"))
                in->setHoldFree(gs->toggle("holdFreePedals"));
        };
        apply();
        const int id = gs->subscribe([apply](const std::string& key) {
            if (key == "steeringSensitivity" || key == "steeringSpeed" || key == "reverseMode" ||
                key == "holdFreePedals")
                apply();
        });
        // A shared_ptr holding null still runs its deleter. Released before the input service, it
        // ends the calls to apply while in is alive.
        ctx.owned.push_back(
            std::shared_ptr<void>(nullptr, [gs, id](void*) { gs->unsubscribe(id); }));
    }

    Window* window = ctx.window;
    auto fitWindow = [in, window] {
        if (!window) return;
        int pw = 0, ph = 0;
        SDL_GetWindowSize(window->sdl(), &pw, &ph);
        const int w = window->width(), h = window->height();
        in->setScreenSize(w, h);
        // A zero size would divide by zero, so the scale is then left alone. With width() 2560 and
        // an SDL width of 1280 the x scale is 2.
        if (pw > 0 && ph > 0)
            in->setPointScale(static_cast<float>(w) / pw, static_cast<float>(h) / ph);
    };
    if (window) {
        in->attachSdl(!ctx.options.offscreen);
        fitWindow();
    }
    // The touch steering scheme (settings "touchControls"), kept when chosen on a settings or
    // pause panel. Tilt is offered only with a tilt sensor; without one a stored Tilt steers
    // by the arrows, said once, and stays stored for a device that has one.
    if (auto* gs = ctx.engine.service<GameSettings>()) {
        static const char* const kSchemes[] = {"arrows", "tilt", "wheel", "joystick"};
        if (!in->tiltSensor()) {
            gs->setChoices("touchControls", {"arrows", "wheel"}, {"Arrows", "Wheel"});
            if (gs->choice("touchControls") == "tilt")
                log::warning(
                    "{}: setting \"touchControls\" is \"tilt\" but this device has no "
                    "tilt sensor; steering by the arrows",
                    ctx.settings.path().empty() ? "settings" : ctx.settings.path());
        }
        auto apply = [gs, in] {
            const std::string chosen = gs->choice("touchControls");
            // A name that matches no compared entry stays 0, the arrows; "wheel" gives 2.
            int scheme = 0;
            for (int i = 0; i < 3; ++i)
                if (chosen == kSchemes[i]) scheme = i;
            if (scheme == 1 && !in->tiltSensor()) scheme = 0;
            DrivingSettings::instance().setMobileController(scheme);
        };
        // Runs before the callback below is installed, so falling back to the arrows here cannot
        // overwrite a stored "tilt".
        apply();
        DrivingSettings::instance().onMobileController = [gs](MobileController m) {
            const int i = static_cast<int>(m);
            if (i >= 0 && i < 3) gs->set("touchControls", kSchemes[i]);
        };
        const int id = gs->subscribe([apply](const std::string& key) {
            if (key == "touchControls") apply();
        });
        // The driving settings are a shared instance that this context does not own, so the
        // callback holding gs has to be cleared here.
        ctx.owned.push_back(std::shared_ptr<void>(nullptr, [gs, id](void*) {
            gs->unsubscribe(id);
            DrivingSettings::instance().onMobileController = nullptr;
        }));
    }
    ctx.frameStart.push_back([in] { in->newFrame(); });
    // A size change is fitted first, so the service handles that same event with the new size and
    // scale.
    ctx.eventHandlers.push_back([in, fitWindow](const SDL_Event& ev) {
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            fitWindow();
        in->handleEvent(ev);
    });
    // The engine goes before the services; take the system out of it with the service.
    ctx.owned.push_back(std::shared_ptr<void>(nullptr, [e = &ctx.engine, in](void*) {
        // The entry owning the service was pushed earlier and is released later, so in is still
        // alive here.
        e->removeSystem(in);
        e->setService<Input>(nullptr);
        e->setService<InputInjector>(nullptr);
    }));
}

}  // namespace ts

#include <SDL.h>

#include <memory>

#include "app/platform_setup.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/input/input.h"

namespace ts {

void setupDevice(PlatformContext& ctx) {
    Engine& engine = ctx.engine;

    auto& net = ctx.own(std::make_shared<device::NetworkReachability>());
    net.setOutageListener([](bool outage) {
        log::info(outage ? "Network: simulated outage (F8 restores it)"
                         : "Network: simulated outage over");
    });
    // --offline starts with the cable out; F8 or the script's "network on" puts it back.
    if (ctx.options.offline) net.setSimulatedOutage(true);
    engine.setService<device::NetworkReachability>(&net);
    engine.setService<NetworkSwitch>(&net);
    ctx.eventHandlers.push_back([&net](const SDL_Event& ev) {
        if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_F8 && ev.key.repeat == 0)
            net.toggleSimulatedOutage();
    });

    auto& clock = ctx.own(std::make_shared<device::SystemClock>());
    engine.setService<device::Clock>(&clock);

    auto& shake = ctx.own(std::make_shared<device::CameraShake>());
    engine.setService<device::CameraShake>(&shake);
    auto& vibration =
        ctx.own(std::make_shared<device::Vibration>(shake, [&engine] { return engine.realTime(); }));
    // The input service comes up after this one, so it is looked up at each vibration.
    vibration.setRumble([&engine](float strength, int ms) {
        if (auto* in = engine.service<Input>()) in->rumble(strength, ms);
    });
    engine.setService<device::Vibration>(&vibration);

    // A headless run never starts a browser; it logs what it would have opened.
    std::shared_ptr<device::LinkOpener> links;
    if (ctx.options.headless) links = std::make_shared<device::RecordingLinkOpener>();
    else links = std::make_shared<device::SystemLinkOpener>();
    engine.setService<device::LinkOpener>(&ctx.own(links));

    auto& app = ctx.own(std::make_shared<device::Application>(
        [&engine] { engine.requestQuit(); },
        ctx.settings.getString("packageIdentifier", device::Application::kDefaultPackage)));
    engine.setService<device::Application>(&app);
}

}  // namespace ts

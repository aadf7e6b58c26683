#include <SDL.h>

#include <memory>

#include "app/platform_setup.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

// A small banner at the top of the screen while the network outage is simulated, and for a
// moment after it ends, so that whoever pressed F8 knows what the game now sees.
class NetworkBanner : public Component {
  public:
    TS_COMPONENT(NetworkBanner)
    static constexpr double kBackSeconds = 2.0;

    NetworkBanner(device::NetworkReachability& net, GameObject& pill, Label& text)
        : net_(net), pill_(pill), text_(text) {}

    void update() override {
        const bool outage = net_.simulatedOutage();
        if (outage != outage_) {
            outage_ = outage;
            text_.text = outage ? "No network (simulated) - F8 reconnects" : "Network back";
            if (!outage) backUntil_ = engine().realTime() + kBackSeconds;
        }
        const bool visible = outage || engine().realTime() < backUntil_;
        if (pill_.activeSelf() != visible) pill_.setActive(visible);
    }

  private:
    device::NetworkReachability& net_;
    GameObject& pill_;  // a child of this object: it goes when this does
    Label& text_;
    bool outage_ = false;
    double backUntil_ = -1;
};

void addNetworkBanner(Engine& engine, device::NetworkReachability& net) {
    GameObject& root = ui::canvas(engine, "NetworkBanner", 1000);
    root.dontDestroyOnLoad();
    GameObject& pill = ui::image(root, "networkBannerPill", ui::kTop, {0, 36}, {980, 96},
                                 Color{0.12f, 0.12f, 0.16f, 0.88f}, style::kRound);
    pill.getComponent<Image>()->raycastTarget = false;
    GameObject& label = ui::label(pill, "networkBannerText", "", ui::kCenter, {0, 0}, {920, 80},
                                  style::kSmall, Color{1, 1, 1, 1});
    pill.setActive(false);
    root.addComponent<NetworkBanner>(net, pill, *label.getComponent<Label>());
}

}  // namespace

void setupDevice(PlatformContext& ctx) {
    Engine& engine = ctx.engine;

    // A soak flaps the simulated cable; between outages the network is up whatever this
    // machine's interfaces say, so every run sees the same on/off pattern.
    auto& net = ctx.own(ctx.options.soak > 0
                            ? std::make_shared<device::NetworkReachability>([] { return true; })
                            : std::make_shared<device::NetworkReachability>());
    net.setOutageListener([](bool outage) {
        log::info(outage ? "Network: simulated outage (F8 restores it)"
                         : "Network: simulated outage over");
    });
    // --offline starts with the cable out; F8 or the script's "network on" puts it back.
    if (ctx.options.offline) net.setSimulatedOutage(true);
    engine.setService<device::NetworkReachability>(&net);
    engine.setService<NetworkSwitch>(&net);
    // Built at the first frame, once the UI is up; it survives every scene load.
    ctx.frameStart.push_back([&engine, &net, built = false]() mutable {
        if (built) return;
        built = true;
        addNetworkBanner(engine, net);
    });
    ctx.eventHandlers.push_back([&net](const SDL_Event& ev) {
        if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_F8 && ev.key.repeat == 0)
            net.toggleSimulatedOutage();
    });

    auto& clock = ctx.own(std::make_shared<device::SystemClock>());
    engine.setService<device::Clock>(&clock);

    auto& shake = ctx.own(std::make_shared<device::CameraShake>());
    engine.setService<device::CameraShake>(&shake);
    // settings "reduceMotion": no camera shake.
    if (auto* gs = engine.service<GameSettings>()) {
        shake.reduceMotion = gs->toggle("reduceMotion");
        const int id = gs->subscribe([gs, &shake](const std::string& key) {
            if (key == "reduceMotion") shake.reduceMotion = gs->toggle("reduceMotion");
        });
        ctx.owned.push_back(
            std::shared_ptr<void>(nullptr, [gs, id](void*) { gs->unsubscribe(id); }));
    }
    auto& vibration = ctx.own(
        std::make_shared<device::Vibration>(shake, [&engine] { return engine.realTime(); }));
    // The input service comes up after this one, so it is looked up at each vibration.
    vibration.setRumble([&engine](float strength, int ms) {
        if (auto* in = engine.service<Input>()) in->rumble(strength, ms);
    });
    engine.setService<device::Vibration>(&vibration);

    // A headless run never starts a browser; it logs what it would have opened.
    std::shared_ptr<device::LinkOpener> links;
    if (ctx.options.headless)
        links = std::make_shared<device::RecordingLinkOpener>();
    else
        links = std::make_shared<device::SystemLinkOpener>();
    engine.setService<device::LinkOpener>(&ctx.own(links));

    auto& app = ctx.own(std::make_shared<device::Application>(
        [&engine] { engine.requestQuit(); },
        ctx.settings.getString("packageIdentifier", device::Application::kDefaultPackage)));
    engine.setService<device::Application>(&app);
}

}  // namespace ts

// The two ad networks: the house network (--ads house, the default; --ads fail makes every load
// fail) or none at all (--ads none). One event queue carries their events to the main thread.

#include <fmt/format.h>

#include "app/platform_setup.h"
#include "platform/ads/ads.h"
#include "platform/ads/house.h"
#include "platform/ads/house_view.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"

namespace ts {

namespace {

// Keeps the ad services and takes them out of the engine when the run ends.
struct AdServices {
    Engine& engine;
    ads::AdEventQueue queue;
    std::unique_ptr<ads::HouseAds> house;
    std::unique_ptr<ads::HouseAdView> view;
    std::unique_ptr<ads::MediationAds> nullMediation;
    std::unique_ptr<ads::VideoAds> nullVideo;

    explicit AdServices(Engine& e) : engine(e) {}
    ~AdServices() {
        engine.setService<ads::MediationAds>(nullptr);
        engine.setService<ads::VideoAds>(nullptr);
        engine.setService<ads::AdEventQueue>(nullptr);
        engine.setService<ads::HouseAdScreen>(nullptr);
        engine.setService<ads::AdScreenReport>(nullptr);
        engine.setService<ads::HouseAds>(nullptr);
        if (view) engine.removeSystem(view.get());
        if (house) engine.removeSystem(house.get());
        engine.removeSystem(&queue);
        engine.setHeld(false);
    }
};

}  // namespace

void setupAds(PlatformContext& ctx) {
    auto& s = ctx.own(std::make_shared<AdServices>(ctx.engine));
    ctx.engine.addSystem(&s.queue, SystemOrder::Ads);
    ctx.engine.setService<ads::AdEventQueue>(&s.queue);

    if (ctx.options.ads == "none") {
        s.nullMediation = std::make_unique<ads::NullMediationAds>(s.queue);
        s.nullVideo = std::make_unique<ads::NullVideoAds>();
        ctx.engine.setService<ads::MediationAds>(s.nullMediation.get());
        ctx.engine.setService<ads::VideoAds>(s.nullVideo.get());
        log::info("Ads: none");
        return;
    }

    ads::HouseAdConfig config = ads::HouseAdConfig::fromSettings(ctx.settings, ctx.options.ads);
    config.seed = ctx.options.seed;
    config.loadFailRate = ctx.options.adFailRate;
    s.house = std::make_unique<ads::HouseAds>(ctx.engine, s.queue, config);
    if (auto* net = ctx.engine.service<device::NetworkReachability>())
        s.house->setReachability([net] { return net->reachable(); });
    ctx.engine.addSystem(s.house.get(), SystemOrder::Ads);
    ctx.engine.setService<ads::MediationAds>(&s.house->mediation());
    ctx.engine.setService<ads::VideoAds>(&s.house->video());
    ctx.engine.setService<ads::HouseAdScreen>(&s.house->screen());
    ctx.engine.setService<ads::AdScreenReport>(&s.house->screen());
    ctx.engine.setService<ads::HouseAds>(s.house.get());
    log::info("Ads: house network, fill {:.0f}%, latency {:.2f} s{}{}", config.fillRate * 100,
              config.latency, config.failing.empty() ? "" : ", some formats fail",
              config.loadFailRate > 0
                  ? fmt::format(", {:.0f}% of loads fail", config.loadFailRate * 100)
                  : "");

    // Drawn by the UI toolkit, whose event system also routes the pointer to the ad's buttons.
    s.view = std::make_unique<ads::HouseAdView>(ctx.engine, s.house->screen());
    ctx.engine.addSystem(s.view.get(), SystemOrder::Ads);
}

}  // namespace ts

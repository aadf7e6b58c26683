/*
 * Creates the remote config and the analytics, gives both to the context to own and registers each
 * as an engine service. Both tell the time through one function over the device clock. The clock
 * and reachability services are looked up once, here, so they have to be registered before this
 * runs.
 */
#include <memory>

#include "app/platform_setup.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/firebase/firebase.h"

namespace ts {

void setupRemote(PlatformContext& ctx) {
    Engine& engine = ctx.engine;
    const device::Clock* clock = engine.service<device::Clock>();
    firebase::NowFn now;
    // With no clock service `now` stays empty, and both option sets receive it empty.
    if (clock) now = [clock] { return clock->now(); };

    firebase::RemoteConfigOptions rc;
    rc.bundledPath = ctx.assetsDir + "/remote_config.json";
    // The command line wins over the settings file; neither means the bundled values.
    rc.source = !ctx.options.remoteConfig.empty() ? ctx.options.remoteConfig
                                                  : ctx.settings.getString("remoteConfigUrl", "");
    rc.now = now;
    auto& config = ctx.own(std::make_shared<firebase::RemoteConfig>(std::move(rc)));
    engine.setService<firebase::RemoteConfig>(&config);
    log::info("Remote config source: {}", config.sourceDescription());

    firebase::AnalyticsOptions an;
    // When the data directory is read-only, eventsPath keeps its default and no file there is
    // named.
    if (!ctx.dataReadOnly) an.eventsPath = ctx.dataDir + "/analytics.jsonl";
    an.uploadUrl = ctx.settings.getString("analyticsUploadUrl", "");
    an.now = now;
    if (auto* net = engine.service<device::NetworkReachability>())
        an.online = [net] { return net->reachable(); };
    auto& analytics = ctx.own(std::make_shared<firebase::Analytics>(std::move(an)));
    engine.setService<firebase::Analytics>(&analytics);
}

}  // namespace ts

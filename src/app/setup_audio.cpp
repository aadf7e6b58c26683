/*
 * Creates the mixer, registers it with the engine and opens the sound device unless the run is
 * headless.
 */
#include <memory>

#include "app/platform_setup.h"
#include "platform/audio/audio.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace ts {

void setupAudio(PlatformContext& ctx) {
    Audio& audio = ctx.own(std::make_shared<Audio>(ctx.engine));
    ctx.engine.setService<Audio>(&audio);
    ctx.engine.addSystem(&audio, SystemOrder::Audio);
    // Pushed after the mixer, so release() runs this first, while audio is still there to be
    // removed.
    ctx.owned.push_back(std::shared_ptr<void>(nullptr, [e = &ctx.engine, &audio](void*) {
        e->removeSystem(&audio);
        e->setService<Audio>(nullptr);
    }));
    if (ctx.options.headless)
        log::info("headless run: no audio device; the game runs in silence");
    else
        audio.openDeviceInBackground();
}

}  // namespace ts

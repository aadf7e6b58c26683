// --autopilot: once the level controller has started the level given by --level, the autopilot
// takes the wheel; when the level ends (in the bay, failed, or past its time) it prints one line
// and the run quits. Called from setupGame, after the level has been chosen.

#include <cstdio>
#include <memory>

#include "app/platform_setup.h"
#include "gameplay/autopilot.h"
#include "platform/engine/engine.h"

namespace ts {

void setupAutopilot(PlatformContext& ctx) {
    if (!ctx.options.autopilot) return;
    if (ctx.options.level <= 0 && ctx.options.course.empty()) {
        std::fprintf(stderr, "tightspot: --autopilot needs a level (--level N)\n");
        ctx.failCode = 2;
        return;
    }
    struct State {
        bool attached = false;
    };
    auto state = std::make_shared<State>();
    ctx.owned.push_back(state);
    Engine& engine = ctx.engine;
    ctx.frameStart.push_back([&engine, state] {
        if (state->attached) return;
        state->attached = attachAutopilot(engine, [&engine](const AutopilotReport& r) {
            std::printf("%s\n", formatReport(r).c_str());
            std::fflush(stdout);
            engine.requestQuit();
        });
    });
}

}  // namespace ts

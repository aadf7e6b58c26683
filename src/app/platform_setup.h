#pragma once
// Start-up wiring of the platform services. Each area owns one setup function in its own file
// (setup_render.cpp, setup_input.cpp, …); runGame calls them in a fixed order, keeps what they
// create in the context and lets it go after every scene object has gone.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"

union SDL_Event;

namespace ts {

class Engine;
class Settings;
class Window;
class PrefStore;

struct PlatformContext {
    Engine& engine;
    const Options& options;
    Settings& settings;
    PrefStore& prefs;
    Window* window = nullptr;  // null when headless
    std::string dataDir;
    bool dataReadOnly = false;  // the folder can be read but not written: nothing is saved
    std::string assetsDir;

    // Ownership of the services, released in reverse order of creation.
    std::vector<std::shared_ptr<void>> owned;
    // Called at the start of every frame, before events are read.
    std::vector<std::function<void()>> frameStart;
    // Called with every SDL event of the frame.
    std::vector<std::function<void(const SDL_Event&)>> eventHandlers;
    // Called after the frame, before the picture is shown (debug overlays, house ads).
    std::vector<std::function<void()>> beforePresent;
    // The scene to start in when --scene names none (the game's set-up may pick the level).
    std::string startScene;
    // Set by the renderer: it clears and draws the whole frame itself.
    bool rendererDraws = false;
    // Non-zero: start-up failed; runGame exits with this code.
    int failCode = 0;
    // The exit code of a run that judges itself (--soak); read after the last frame.
    int exitCode = 0;

    template <class T>
    T& own(std::shared_ptr<T> p) {
        T& ref = *p;
        owned.push_back(std::move(p));
        return ref;
    }
    void release() {
        while (!owned.empty()) owned.pop_back();
    }
};

// In call order. Each may set failCode with its own message already printed.
void setupSettings(PlatformContext& ctx);   // the player's options; window mode, vsync, cap
void setupDevice(PlatformContext& ctx);     // reachability, clock, links, vibration
void setupInput(PlatformContext& ctx);      // keys, pointer, touches, controllers
void setupAudio(PlatformContext& ctx);      // mixer and synthesized clips
void setupRender(PlatformContext& ctx);     // renderer (null renderer when headless)
void setupUi(PlatformContext& ctx);         // canvas, event system
void setupPhysics(PlatformContext& ctx);    // physics world
void setupRemote(PlatformContext& ctx);     // remote configuration and analytics clients
void setupAds(PlatformContext& ctx);        // the two ad networks
void setupGame(PlatformContext& ctx);       // anything the game's own code needs at start
void setupAutopilot(PlatformContext& ctx);  // --autopilot: drive the level, print the outcome
void setupSoak(PlatformContext& ctx);       // --soak, --network-flap: many levels under faults

}  // namespace ts

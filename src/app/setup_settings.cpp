// The player's options (platform/engine/game_settings.h) as a service, read from the settings
// file, and the ones the window applies: window mode, resolution and refresh rate, vsync and
// the frame cap. The other areas subscribe to what they apply (render, ui, input, the level).

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "app/platform_setup.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/render/window.h"

namespace ts {
namespace {

// The display's modes as the Resolution and Refresh rate choices: every size, largest first,
// and the rates the display offers at any size.
void offerDisplayModes(GameSettings& gs, Window& window) {
    const int display = std::max(SDL_GetWindowDisplayIndex(window.sdl()), 0);
    std::vector<nlohmann::json> sizes{"desktop"}, rates{0};
    std::vector<std::string> sizeCaptions{"Desktop"}, rateCaptions{"Auto"};
    std::set<std::pair<int, int>, std::greater<>> seenSizes;
    std::set<int, std::greater<>> seenRates;
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        if (m.w >= 320 && m.h >= 240) seenSizes.insert({m.w, m.h});
        if (m.refresh_rate > 0) seenRates.insert(m.refresh_rate);
    }
    for (auto [w, h] : seenSizes) {
        sizes.push_back(std::to_string(w) + "x" + std::to_string(h));
        sizeCaptions.push_back(std::to_string(w) + " × " + std::to_string(h));
    }
    for (int hz : seenRates) {
        rates.push_back(hz);
        rateCaptions.push_back(std::to_string(hz) + " Hz");
    }
    gs.setChoices("resolution", std::move(sizes), std::move(sizeCaptions));
    gs.setChoices("refreshRate", std::move(rates), std::move(rateCaptions));
}

void applyWindowMode(const GameSettings& gs, Window& window) {
    const std::string mode = gs.choice("windowMode");
    int w = 0, h = 0;
    const std::string res = gs.choice("resolution");
    if (res != "desktop") std::sscanf(res.c_str(), "%dx%d", &w, &h);
    const Window::Mode m = mode == "fullscreen"   ? Window::Mode::Fullscreen
                           : mode == "borderless" ? Window::Mode::Borderless
                                                  : Window::Mode::Windowed;
    std::string why;
    if (!window.setMode(m, w, h, gs.integer("refreshRate"), &why))
        log::warning("Settings: window mode {}: {}", mode, why);
}

// Holds each frame to at least 1/cap seconds of wall time.
class FramePacer {
  public:
    void setCap(int fps) {
        period_ = fps > 0 ? std::chrono::duration<double>(1.0 / fps) : Clock::duration{};
    }
    void wait() {
        const auto now = Clock::now();
        const auto period = std::chrono::duration_cast<Clock::duration>(period_);
        if (period.count() > 0 && last_ + period > now) {
            std::this_thread::sleep_until(last_ + period);
            last_ += period;
        } else {
            last_ = now;  // a long frame does not earn the next ones a shorter wait
        }
    }

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_{};
    std::chrono::duration<double> period_{};
};

}  // namespace

void setupSettings(PlatformContext& ctx) {
    auto gs = std::make_shared<GameSettings>(ctx.settings);
    std::vector<std::string> errors;
    gs->load(&errors);
    for (const std::string& e : errors) log::error("{}", e);
    GameSettings& s = ctx.own(std::move(gs));
    ctx.engine.setService<GameSettings>(&s);
    ctx.owned.push_back(std::shared_ptr<void>(
        nullptr, [e = &ctx.engine](void*) { e->setService<GameSettings>(nullptr); }));

    Window* window = ctx.window;
    if (window == nullptr) return;
    offerDisplayModes(s, *window);
    auto pacer = std::make_shared<FramePacer>();
    // An offscreen run steps as fast as it can; the browser paces the page's frames itself.
#ifdef __EMSCRIPTEN__
    const bool paced = false;
#else
    const bool paced = !ctx.options.offscreen;
#endif
    // --fullscreen wins over the saved window mode for this run.
    if (!ctx.options.fullscreen) applyWindowMode(s, *window);
    window->setVsync(s.toggle("vsync"));
    pacer->setCap(paced ? s.integer("frameCap") : 0);
    s.subscribe([&s, window, pacer, paced](const std::string& key) {
        if (key == "windowMode" || key == "resolution" || key == "refreshRate")
            applyWindowMode(s, *window);
        else if (key == "vsync")
            window->setVsync(s.toggle("vsync"));
        else if (key == "frameCap")
            pacer->setCap(paced ? s.integer("frameCap") : 0);
    });
    ctx.beforePresent.push_back([pacer] { pacer->wait(); });
}

}  // namespace ts

#include "app/game.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/data_folder.h"
#include "app/paths.h"
#include "app/platform_setup.h"
#include "app/script.h"
#include "app/startup_profile.h"
#include "app/stop_signals.h"
#include "app/ui_dump.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "platform/engine/game_settings.h"
#include "platform/engine/injection.h"
#include "platform/engine/log.h"
#include "platform/engine/pressable.h"
#include "platform/engine/settings.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs.h"
#include "platform/render/gl.h"
#include "platform/render/screenshot.h"
#include "platform/render/window.h"
#include "platform/ui/font.h"
#include "platform/ui/ui.h"
#include "scenes/scenes.h"

namespace ts {
namespace {

enum class Press { Pressed, Refused, Missing };

// Presses the first active object of that name that has something to press.
Press pressByName(Engine& engine, const std::string& name) {
    for (const auto& o : engine.objects()) {
        if (o->destroyed() || !o->activeInHierarchy() || o->name() != name) continue;
        for (const auto& c : o->components())
            if (auto* p = dynamic_cast<Pressable*>(c.get()))
                return p->press() ? Press::Pressed : Press::Refused;
    }
    return Press::Missing;
}

void runAction(Engine& engine, const ScriptAction& a) {
    using K = ScriptAction::Kind;
    switch (a.kind) {
        case K::Click:
            switch (pressByName(engine, a.name)) {
                case Press::Pressed:
                    break;
                case Press::Refused:
                    log::warning("script line {}: button {} did not take the press", a.line,
                                 a.name);
                    break;
                case Press::Missing:
                    log::warning("script line {}: no button named {} to press", a.line, a.name);
                    break;
            }
            break;
        case K::KeyDown:
        case K::KeyUp:
            if (auto* in = engine.service<InputInjector>())
                in->injectKey(a.name, a.kind == K::KeyDown);
            else
                log::warning("script line {}: no input to send the key to", a.line);
            break;
        case K::PointerDown:
        case K::PointerMove:
        case K::PointerUp:
            if (auto* in = engine.service<InputInjector>()) {
                auto phase = a.kind == K::PointerDown   ? InputInjector::PointerPhase::Down
                             : a.kind == K::PointerMove ? InputInjector::PointerPhase::Move
                                                        : InputInjector::PointerPhase::Up;
                in->injectPointer(phase, a.x, a.y);
            } else {
                log::warning("script line {}: no input to send the pointer to", a.line);
            }
            break;
        case K::NetworkOn:
        case K::NetworkOff:
            if (auto* n = engine.service<NetworkSwitch>())
                n->setSimulatedOutage(a.kind == K::NetworkOff);
            else
                log::warning("script line {}: no network to switch", a.line);
            break;
        case K::Quit:
            engine.requestQuit();
            break;
    }
}

// What a replay must reproduce: every stored preference and where the player's vehicle ended
// up, printed exactly (%a) so that the last bit of a difference shows.
std::string finalState(Engine& engine, const PrefStore& store) {
    std::string s = dumpPrefsJsonLines(store);
    if (GameObject* p = engine.findWithTag("Player")) {
        const Vec3 at = p->transform().position();
        const Quat r = p->transform().rotation();
        char line[256];
        std::snprintf(line, sizeof line, "player %a %a %a %a %a %a %a\n", at.x, at.y, at.z, r.x,
                      r.y, r.z, r.w);
        s += line;
    }
    return s;
}

// F11: borderless fullscreen and back, kept as the saved window mode.
void toggleFullscreen(Engine& engine, Window& window) {
    if (auto* gs = engine.service<GameSettings>())
        gs->set("windowMode", window.fullscreen() ? "windowed" : "borderless");
    else
        window.setFullscreen(!window.fullscreen());
}

unsigned long long fnv1a(const std::string& s) {
    unsigned long long h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// One run of the game: everything the frames share, so that the frame loop can be this
// program's own (the desktop) or the browser's (one call per animation frame).
struct Session {
    explicit Session(const Options& opts) : o(opts) {}
    Options o;
    std::string why;
    ScriptParse script;
    Settings settings;
    std::unique_ptr<SqlitePrefStore> store;
    std::unique_ptr<Window> window;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<PrefsSystem> prefsSystem;
    std::unique_ptr<PlatformContext> ctx;
    DataFolderLock lock;
    std::unique_ptr<StopSignals> stopSignals;
    bool fixedStep = false;
    std::size_t nextAction = 0;
    std::chrono::steady_clock::time_point last;
    long long frames = 0;
    int width = 1280, height = 720;
    StartupProfile startup;

    // Everything up to the first frame; non-zero: the exit code of a run that cannot start.
    int start();
    // One frame; false once the run is over.
    bool step();
    // The end of a run that started: the exit code.
    int finish();
    // The end of a run whose start failed.
    void abandon() {
        if (engine) engine->clear();
        if (ctx) ctx->release();
    }
};

int Session::start() {
    // First of all: a write past a file size limit (the lock file's, the log's) must fail, not
    // end the game.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    stopSignals = std::make_unique<StopSignals>();
    const std::string dataDir = resolveDataDir(o.dataDir);
    const DataFolder folder = prepareDataFolder(dataDir);
    if (!folder.ok) {
        std::fprintf(stderr, "tightspot: cannot use the data folder %s: %s\n",
                     files::escapeControls(dataDir).c_str(), folder.why.c_str());
        return 1;
    }
    if (long holder = 0; !lock.acquire(dataDir, folder.readOnly, &holder, &why)) {
        if (!why.empty()) {
            std::fprintf(stderr, "tightspot: cannot lock the data folder: %s\n",
                         files::escapeControls(why).c_str());
            return 1;
        }
        const std::string by = holder > 0 ? "process " + std::to_string(holder) : "another game";
        std::fprintf(stderr,
                     "tightspot: the data folder %s is in use by %s; one game at a time "
                     "(close it, or give this one another --data-dir)\n",
                     files::escapeControls(dataDir).c_str(), by.c_str());
        return kExitFolderInUse;
    }
    // A read-only folder: the store's one line says that progress will not be saved.
    if (!folder.readOnly && !log::openFile(dataDir + "/tightspot.log", &why))
        log::warning("{}", why);
    startup.mark("log");
    if (!folder.warning.empty()) log::warning("{}", folder.warning);

    if (!o.script.empty()) {
        files::ReadResult f = files::readBounded(o.script, {kScriptMaxBytes});
        if (!f.ok()) {
            std::fprintf(stderr, "tightspot: cannot read the script %s: %s\n",
                         files::escapeControls(o.script).c_str(), f.reason.c_str());
            return 2;
        }
        script = parseScript(f.text);
        if (!script.ok()) {
            std::fprintf(stderr, "tightspot: %s:%s\n", files::escapeControls(o.script).c_str(),
                         files::escapeControls(script.error).c_str());
            return 2;
        }
    }

    if (!settings.load(resolveSettingsPath(), &why)) log::error("{}; using the defaults", why);
    startup.mark("settings file");

    store = SqlitePrefStore::open(dataDir + "/prefs.db");
    startup.mark("saved game");

    // The window's size: --size, else the saved windowSize, else 1280x720.
    if (o.width > 0) {
        width = o.width;
        height = o.height;
    } else if (settings.has("windowSize")) {
        const std::string saved = settings.getString("windowSize", "");
        if (!saved.empty() && !parseWindowSize(saved, width, height, &why)) {
            log::error("{}: windowSize: {}; using 1280x720", settings.path(), why);
            width = 1280;
            height = 720;
        }
    }

    // The UI's font is made while the window and the renderer are.
    if (!o.headless) uifont::Atlas::prefetch(uifont::fontDir());
    if (!o.headless) {
        WindowOptions wo;
        wo.width = width;
        wo.height = height;
        wo.fullscreen = o.fullscreen;
        wo.offscreen = o.offscreen;
        window = Window::open(wo, &why);
        if (!window) {
            std::fprintf(stderr, "tightspot: %s\n", why.c_str());
            return 1;
        }
    }
    if (!o.screenshot.empty() && !window)
        log::warning("--screenshot needs a window or --offscreen; no picture will be written");
    if (window) startup.mark("window");

    engine = std::make_unique<Engine>();
    engine->seed(o.seed);
    engine->setService<PrefStore>(store.get());
    engine->setService<Settings>(&settings);
    prefsSystem = std::make_unique<PrefsSystem>(*store);
    engine->addSystem(prefsSystem.get(), SystemOrder::Store);

    ctx = std::make_unique<PlatformContext>(PlatformContext{*engine, o, settings, *store});
    ctx->window = window.get();
    ctx->dataDir = dataDir;
    ctx->dataReadOnly = folder.readOnly;
    ctx->assetsDir = assetsDir();
    // In call order, each with the name its phase has in the start-up profile.
    static constexpr struct {
        const char* name;
        void (*run)(PlatformContext&);
    } kSetups[] = {{"settings", setupSettings}, {"device", setupDevice}, {"input", setupInput},
                   {"audio", setupAudio},       {"render", setupRender}, {"ui", setupUi},
                   {"physics", setupPhysics},   {"remote", setupRemote}, {"ads", setupAds},
                   {"game", setupGame}};
    for (const auto& setup : kSetups) {
        setup.run(*ctx);
        if (ctx->failCode != 0) return ctx->failCode;
        startup.mark(setup.name);
    }
    registerScenes(*engine);
    // Headless: layout and hit tests work on a screen of that size all the same.
    if (!window) {
        if (auto* es = engine->service<EventSystem>()) es->setScreenSize(width, height);
        if (auto* in = engine->service<Input>()) in->setScreenSize(width, height);
    }

    const std::string first =
        !o.scene.empty() ? o.scene : (!ctx->startScene.empty() ? ctx->startScene : kSplashScene);
    if (!engine->loadSceneNow(first)) {
        std::fprintf(stderr, "tightspot: there is no scene named \"%s\"\n", first.c_str());
        return 2;
    }
    startup.mark("scene " + engine->activeSceneName());

    fixedStep = o.headless || o.offscreen || o.dtGiven;
    last = std::chrono::steady_clock::now();
    return 0;
}

bool Session::step() {
    if (const int sig = StopSignals::received(); sig != 0) {
        log::info("{}: saving and quitting", StopSignals::name(sig));
        ctx->exitCode = 128 + sig;
        return false;
    }
    if (engine->quitRequested()) return false;
    if (o.frames >= 0 && frames >= o.frames) return false;
    for (auto& f : ctx->frameStart) f();
    if (window) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_QUIT) engine->requestQuit();
            if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_F11)
                toggleFullscreen(*engine, *window);
            for (auto& h : ctx->eventHandlers) h(ev);
        }
    }
    while (nextAction < script.actions.size() &&
           script.actions[nextAction].at <= engine->realTime() + 1e-9) {
        runAction(*engine, script.actions[nextAction]);
        ++nextAction;
    }
    double dt = o.dt;
    if (!fixedStep) {
        auto now = std::chrono::steady_clock::now();
        dt = std::chrono::duration<double>(now - last).count();
        last = now;
    }
    if (window && !ctx->rendererDraws) {
        glViewport(0, 0, window->width(), window->height());
        glClearColor(0.53f, 0.74f, 0.92f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    engine->frame(dt);
    ++frames;
    for (auto& f : ctx->beforePresent) f();
    if (window) {
        if (!o.screenshot.empty() &&
            (engine->quitRequested() || (o.frames >= 0 && frames >= o.frames))) {
            if (!writeScreenshot(o.screenshot, window->width(), window->height(), &why))
                log::error("{}", why);
        }
        window->swap();
    }
    if (frames == 1) {
        startup.mark("first frame");
        if (o.startupProfile) log::info("{}", startup.report());
    }
    return true;
}

int Session::finish() {
    const int code = ctx->exitCode;
    store->flush();
    if (o.dumpPrefs) std::fputs(dumpPrefsJsonLines(*store).c_str(), stdout);
    if (o.dumpUi) std::fputs(dumpUiJsonLines(*engine).c_str(), stdout);
    if (o.stateHash) std::printf("state-hash: %016llx\n", fnv1a(finalState(*engine, *store)));
    // Scene objects go first: their components still talk to the services on the way out.
    engine->clear();
    ctx->release();
    ctx.reset();
    prefsSystem.reset();
    engine.reset();
    window.reset();
    SDL_Quit();
    log::closeFile();
    stopSignals.reset();
    return code;
}

#ifdef __EMSCRIPTEN__
// The browser owns the frame loop: it calls frame() once per animation frame and runGame
// returns at once. The saved game lives in the page's storage (IndexedDB under the data
// folder): each frame whose prefs were committed asks the page to write it back, which it does
// in the background. The run's exit code goes to the page's tsExit.
struct WebRun {
    std::unique_ptr<Session> session;
    int commits = -1;
    std::array<double, 240> frameMs{};  // the time each of the last frames took to make
    std::size_t frameCount = 0;
};
WebRun* g_webRun = nullptr;

void webFrame(void* arg) {
    auto* run = static_cast<WebRun*>(arg);
    const double began = emscripten_get_now();
    if (!run->session->step()) {
        emscripten_cancel_main_loop();
        const int code = run->session->finish();
        g_webRun = nullptr;
        delete run;
        EM_ASM(
            {
                if (Module.tsExit) Module.tsExit($0);
            },
            code);
        return;
    }
    run->frameMs[run->frameCount++ % run->frameMs.size()] = emscripten_get_now() - began;
    if (const int c = run->session->store->commitCount(); c != run->commits) {
        run->commits = c;
        EM_ASM({
            if (Module.tsPersist) Module.tsPersist();
        });
    }
}

int runFrames(std::unique_ptr<Session> session) {
    auto* run = new WebRun{std::move(session)};
    g_webRun = run;
    emscripten_set_main_loop_arg(webFrame, run, 0, false);
    return 0;
}
#else
int runFrames(std::unique_ptr<Session> session) {
    while (session->step()) {
    }
    return session->finish();
}
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
// For the page's tests and benchmarks (Module._ts_web_...): where the player's vehicle is, and
// the median time of the last frames.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ts_web_player_position() {
    static char text[96];
    text[0] = '\0';
    if (g_webRun == nullptr) return text;
    if (GameObject* p = g_webRun->session->engine->findWithTag("Player")) {
        const Vec3 at = p->transform().position();
        std::snprintf(text, sizeof text, "%.3f %.3f %.3f", at.x, at.y, at.z);
    }
    return text;
}

extern "C" EMSCRIPTEN_KEEPALIVE double ts_web_frame_ms() {
    if (g_webRun == nullptr || g_webRun->frameCount == 0) return 0;
    const std::size_t n = std::min(g_webRun->frameCount, g_webRun->frameMs.size());
    std::array<double, 240> sorted = g_webRun->frameMs;
    std::sort(sorted.begin(), sorted.begin() + static_cast<long>(n));
    return sorted[n / 2];
}
#endif

int runGame(const Options& o) {
    auto session = std::make_unique<Session>(o);
    if (const int code = session->start(); code != 0) {
        session->abandon();
        return code;
    }
    return runFrames(std::move(session));
}

}  // namespace ts

// UI traversal, pointer casts and drawing logic over a menu-sized canvas; the audio mixer; the
// key queries a driving frame makes.

#include <benchmark/benchmark.h>

#include "platform/audio/audio.h"
#include "platform/engine/log.h"
#include "platform/input/input.h"
#include "platform/ui/font.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

struct NullPainter : UiPainter {
    std::size_t n = 0;
    void setClip(const Rect*) override { ++n; }
    void roundRect(const Rect&, float, Color, Color, float, float) override { ++n; }
    void capsule(Vec2, Vec2, float, Color) override { ++n; }
    void triangle(Vec2, Vec2, Vec2, Color, int) override { ++n; }
    void text(const std::vector<TextRun>& r, const Rect&, const TextStyle&) override {
        n += r.size();
    }
};

// A menu: a few panels of buttons, sliders and a 30-button level list, about 200 elements.
struct Menu {
    Menu() : events(engine) {
        log::setStderrEnabled(false);
        engine.setService<EventSystem>(&events);
        events.setScreenSize(1920, 1080);
        GameObject& root = ui::canvas(engine, "Canvas");
        for (int p = 0; p < 4; ++p) {
            GameObject& card = ui::card(root, "card", ui::kLeft, {40 + p * 460.0f, 0}, {440, 700});
            for (int b = 0; b < 6; ++b)
                ui::button(card, "b", "<b>Button</b> text", ui::kTop, {0, 40 + b * 110.0f},
                           {380, 100}, style::kPrimary, Icon::Play);
            ui::slider(card, "s", ui::kBottom, {0, -20}, {380, 56}, 0.5f);
        }
        GameObject& view = ui::scrollView(root, "levels", ui::kBottom, {0, -20}, {1800, 170});
        for (int i = 0; i < 30; ++i) {
            GameObject& b =
                ui::button(*view.child(0), "l", std::to_string(i + 1), {}, {}, {150, 150});
            ui::image(b, "Lock", ui::kBottom, {0, -10}, {50, 50}, style::kPaper, 0, Icon::Lock);
        }
        engine.frame(1.0 / 60);
    }
    Engine engine;
    EventSystem events;
};

void BM_UiCollect(benchmark::State& s) {
    Menu m;
    for (auto _ : s) benchmark::DoNotOptimize(m.events.collect());
    s.counters["items"] = static_cast<double>(m.events.collect().size());
}
BENCHMARK(BM_UiCollect);

void BM_UiPointerCast(benchmark::State& s) {
    Menu m;
    for (auto _ : s) benchmark::DoNotOptimize(m.events.isPointerOverUi({700, 980}));
}
BENCHMARK(BM_UiPointerCast);

void BM_UiDrawCalls(benchmark::State& s) {
    Menu m;
    NullPainter p;
    for (auto _ : s) m.events.draw(p);
    benchmark::DoNotOptimize(p.n);
}
BENCHMARK(BM_UiDrawCalls);

void BM_UiTap(benchmark::State& s) {
    Menu m;
    for (auto _ : s) {
        m.events.pointerDown(0, {300, 200});
        m.events.pointerUp(0, {300, 200});
    }
}
BENCHMARK(BM_UiTap);

// A driving HUD frame's UI work: traversal, rich text and text layout the way the GL UI
// renderer does it, either laid out every frame (range 0, as before) or through the kept
// layouts (range 1). About 40 elements; the speed changes every frame, the rest stands still.
struct LayingPainter : NullPainter {
    const uifont::Atlas* atlas = nullptr;
    uifont::LayoutCache* cache = nullptr;
    void text(const std::vector<TextRun>& r, const Rect& box, const TextStyle& st) override {
        if (cache != nullptr) {
            n += cache->get(*atlas, r, box.size(), st.bestFit, st.wrap).lines.size();
            return;
        }
        const float fit = st.bestFit ? uifont::bestFit(*atlas, r, box, st.wrap) : 1.0f;
        n += uifont::layoutText(*atlas, r, fit, box.w, st.wrap).size();
    }
};

void BM_UiHudFrame(benchmark::State& s) {
    static uifont::Atlas* atlas = [] {
        auto* a = new uifont::Atlas();
        std::string why;
        if (!a->build(uifont::fontDir(), uifont::cacheDir(), &why)) return (uifont::Atlas*)nullptr;
        return a;
    }();
    if (atlas == nullptr) {
        s.SkipWithError("no font");
        return;
    }
    log::setStderrEnabled(false);
    Engine engine;
    EventSystem events(engine);
    engine.setService<EventSystem>(&events);
    events.setScreenSize(1920, 1080);
    GameObject& hud = ui::canvas(engine, "HUD");
    GameObject& top = ui::card(hud, "top", ui::kTop, {0, 20}, {1200, 110});
    ui::label(top, "level", "<b>Level 7</b>", ui::kLeft, {30, 0}, {300, 80});
    ui::label(top, "coins", "<color=#FFD23F><b>1250</b></color> coins", ui::kRight, {-30, 0},
              {320, 80});
    ui::label(top, "touches", "Touches: <b>1</b> of 3", ui::kCenter, {}, {360, 80});
    ui::iconButton(hud, "pause", Icon::Pause, ui::kTopRight, {-40, 40});
    ui::iconButton(hud, "camera", Icon::Camera, ui::kTopRight, {-160, 40});
    Label& speed = *ui::label(hud, "speedText", "0 km/h", ui::kBottomRight, {-40, -40}, {260, 90},
                              style::kTitle)
                        .getComponent<Label>();
    ui::label(hud, "gearText", "D", ui::kBottomRight, {-320, -40}, {90, 90}, style::kTitle);
    GameObject& gauges = ui::card(hud, "gauges", ui::kRight, {-40, -40}, {260, 330});
    for (int i = 0; i < 4; ++i)
        ui::label(gauges, "gauge", "0.8 m", i < 2 ? ui::kTop : ui::kBottom,
                  {i % 2 ? 65.0f : -65.0f, i < 2 ? 40.0f : -40.0f}, {120, 56});
    for (const char* b : {"gasPedal", "brakePedal"})
        ui::button(hud, b, b, ui::kBottomLeft, {200, -60}, {180, 180});
    ui::label(hud, "hint", "Park inside the <b>yellow</b> lines without touching anything",
              ui::kBottom, {0, -220}, {900, 70});
    // A layout group too, as the HUD's rows of buttons have.
    GameObject& row = ui::element(hud, "row");
    ui::rt(row).place(ui::kTopLeft, {40, 40}, {0, 120});
    row.addComponent<LayoutGroup>();
    for (int i = 0; i < 4; ++i) ui::iconButton(row, "view", Icon::Eye, {}, {}, 110);
    engine.addSystem(&events);
    engine.frame(1.0 / 60);
    uifont::LayoutCache cache;
    LayingPainter p;
    p.atlas = atlas;
    p.cache = s.range(0) != 0 ? &cache : nullptr;
    int frame = 0;
    // The whole UI frame: the components' updates (layout groups), the pointer's pass over the
    // canvas, and drawing.
    for (auto _ : s) {
        speed.text = std::to_string(++frame % 60) + " km/h";
        engine.frame(1.0 / 60);
        events.draw(p);
        cache.endFrame();
    }
    engine.removeSystem(&events);
    benchmark::DoNotOptimize(p.n);
    s.counters["layouts/frame"] =
        s.range(0) != 0 ? static_cast<double>(cache.layoutsMade()) / s.iterations() : 0;
}
BENCHMARK(BM_UiHudFrame)->Arg(0)->Arg(1);

// A menu frame where nothing moves: the components' updates (the level list's layout group,
// the scroll view), the pointer's pass over the canvas and drawing, about 200 elements.
void BM_UiMenuFrame(benchmark::State& s) {
    Menu m;
    m.engine.addSystem(&m.events);
    NullPainter p;
    for (auto _ : s) {
        m.engine.frame(1.0 / 60);
        m.events.draw(p);
    }
    m.engine.removeSystem(&m.events);
    benchmark::DoNotOptimize(p.n);
}
BENCHMARK(BM_UiMenuFrame);

void BM_RichTextParse(benchmark::State& s) {
    const TextRun base;
    for (auto _ : s)
        benchmark::DoNotOptimize(
            parseRichText("<color=#27AE60><b>Level complete!</b></color>\nReward "
                          "<size=54><b>300</b></size> coins",
                          base));
}
BENCHMARK(BM_RichTextParse);

void BM_AudioMix16Voices(benchmark::State& s) {
    log::setStderrEnabled(false);
    Engine engine;
    Audio audio(engine);
    for (int i = 0; i < 16; ++i)
        audio.play(clips::get(i % 2 ? "engine" : "music"), 0.5f, 0.8f + i * 0.05f, true);
    std::vector<float> out(2 * 1024);
    for (auto _ : s) audio.mix(out.data(), 1024, 2);
    s.SetItemsProcessed(s.iterations() * 1024);
}
BENCHMARK(BM_AudioMix16Voices);

// What the game's scripts and the driving controls ask of the keys in one frame: held keys and
// this frame's presses, a key down and one just pressed.
void BM_KeyQueriesOfAFrame(benchmark::State& s) {
    log::setStderrEnabled(false);
    Engine engine;
    Input input(engine);
    input.injectKey("up", true);
    input.injectKey("c", true);
    constexpr std::string_view held[] = {"up", "w",     "down", "s",    "left",
                                         "a",  "right", "d",    "space"};
    constexpr std::string_view pressed[] = {"escape", "p", "r", "c", "v", "f3", "return"};
    for (auto _ : s) {
        int n = 0;
        for (std::string_view k : held) n += input.getKey(k);
        for (std::string_view k : pressed) n += input.getKeyDown(k) + input.getKeyUp(k);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_KeyQueriesOfAFrame);

}  // namespace
}  // namespace ts

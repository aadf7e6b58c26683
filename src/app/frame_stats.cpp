/*
 * Measures the real time between updates and shows it in an on-screen label that F3 turns on and
 * off. FrameStats keeps up to 60 intervals in a ring and rewrites its text every fifteenth update;
 * FrameStatsToggle reads the key and flips the canvas. installFrameStats() builds both, with the
 * canvas hidden at first.
 */
#include "app/frame_stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "platform/engine/engine.h"
#include "platform/engine/game_settings.h"
#include "platform/input/input.h"
#include "platform/render/render.h"
#include "platform/render/render_quality.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

// Wall-clock frame times of the last second, shown as median and worst.
class FrameStats : public Component {
  public:
    TS_COMPONENT(FrameStats)
    Handle<Label> label;

    void update() override {
        auto now = std::chrono::steady_clock::now();
        // The first update has no earlier time to measure from, so it only sets last_.
        if (hasLast_) {
            samples_[next_] = std::chrono::duration<float, std::milli>(now - last_).count();
            // After slot 59 the next sample overwrites slot 0, by then the oldest; count_ stops at
            // 60.
            next_ = (next_ + 1) % samples_.size();
            count_ = std::min(count_ + 1, samples_.size());
        }
        last_ = now;
        hasLast_ = true;
        if (++sinceText_ < 15 || count_ == 0) return;  // four refreshes a second is plenty
        sinceText_ = 0;
        // Sorts a copy, as sorting samples_ would lose the ring's order. Only the first count_
        // slots take part, or the zeros of unfilled ones would drag the median down. The first
        // text comes at the fifteenth update with 14 samples: median at index 7, worst at 13.
        std::array<float, 60> sorted = samples_;
        std::sort(sorted.begin(), sorted.begin() + static_cast<long>(count_));
        const float median = sorted[count_ / 2];
        const float worst = sorted[count_ - 1];
        if (Label* l = label.get())
            l->text = fmt::format("{:.1f} ms  {:.0f} fps  worst {:.1f} ms\n{}", median,
                                  median > 0 ? 1000.0f / median : 0.0f, worst, qualityLine());
    }

    // "Quality Low (auto) · llvmpipe (LLVM 15.0.7, 256 bits)"
    static std::string qualityLine() {
        // Either service may be absent: no renderer gives "no GL", and no settings count as auto.
        Engine& e = Engine::current();
        const Renderer* r = e.service<Renderer>();
        const GameSettings* gs = e.service<GameSettings>();
        const std::string name = r != nullptr ? r->rendererName() : "";
        const std::string setting = gs != nullptr ? gs->choice("quality") : "auto";
        return fmt::format("Quality {}{} · {}", presetName(resolvePreset(setting, name)),
                           setting == "auto" ? " (auto)" : "", name.empty() ? "no GL" : name);
    }

  private:
    std::array<float, 60> samples_{};
    std::size_t next_ = 0, count_ = 0;
    int sinceText_ = 0;
    bool hasLast_ = false;
    std::chrono::steady_clock::time_point last_;
};

// Shows and hides the stats on F3, from the keyboard or a replayed script.
class FrameStatsToggle : public Component {
  public:
    TS_COMPONENT(FrameStatsToggle)
    Handle<GameObject> canvas;
    void update() override {
        Input* in = Input::current();
        if (in != nullptr && in->getKeyDown("f3"))
            if (GameObject* c = canvas.get()) c->setActive(!c->activeSelf());
    }
};

}  // namespace

void installFrameStats(PlatformContext& ctx) {
    Engine& e = ctx.engine;
    GameObject& canvas = ui::canvas(e, "FrameStatsCanvas", 1000);
    canvas.dontDestroyOnLoad();
    GameObject& box = ui::card(canvas, "frameStats", {0, 0}, {40, 176}, {760, 96},
                               Color{0.08f, 0.1f, 0.14f, 0.75f});
    GameObject& text = ui::label(box, "frameStatsText", "", {0.5f, 0.5f}, {0, 0}, {740, 88},
                                 style::kSmall, Color{1, 1, 1, 1});
    auto& stats = box.addComponent<FrameStats>();
    stats.label = text.getComponent<Label>();
    canvas.setActive(false);
    // The toggle sits on its own object outside the canvas, so hiding the canvas does not
    // deactivate the component that has to show it again.
    GameObject& toggle = e.create("FrameStatsToggle");
    toggle.dontDestroyOnLoad();
    toggle.addComponent<FrameStatsToggle>().canvas = &canvas;
}

}  // namespace ts

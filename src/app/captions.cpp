/*
 * Puts short texts such as [Bump] on screen for some of the sounds the game plays.
 * installCaptions() builds the canvas, box and label and registers a CaptionBoard as the engine's
 * SoundListener. With the captions setting on, a clip reported to heard() goes through captionOf()
 * into a small queue, which refresh() prunes and joins into the label's text.
 */
#include "app/captions.h"

#include <deque>

#include "platform/audio/audio.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_settings.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

constexpr double kShownSeconds = 2.5;  // real time: a paused or slowed game still reads them
constexpr std::size_t kLines = 3;

class CaptionBoard : public Component, public SoundListener {
  public:
    TS_COMPONENT(CaptionBoard)
    Handle<GameObject> box;
    Handle<Label> text;

    void heard(std::string_view clip) override {
        const GameSettings* gs = engine().service<GameSettings>();
        if (gs == nullptr || !gs->toggle("captions")) return;
        const std::string line = captionOf(clip);
        if (line.empty()) return;
        // With kLines at 3, a fourth caption pushes out the oldest even if its time is not up.
        shown_.push_back({line, engine().realTime()});
        while (shown_.size() > kLines) shown_.pop_front();
        refresh();
    }

    void update() override { refresh(); }
    void onDestroy() override {
        // Clears the service only if this board still holds it, so another listener is left alone.
        if (engine().service<SoundListener>() == this) engine().setService<SoundListener>(nullptr);
    }

  private:
    void refresh() {
        // Entries are pushed in time order, so checking the front is enough: one heard at 10.0 is
        // still there at 12.5 and goes at the first refresh after that.
        const double now = engine().realTime();
        while (!shown_.empty() && now - shown_.front().at > kShownSeconds) shown_.pop_front();
        std::string all;
        for (const auto& s : shown_) all += (all.empty() ? "" : "   ") + s.text;
        if (Label* l = text.get()) l->text = all;
        if (GameObject* b = box.get(); b != nullptr && b->activeSelf() != !all.empty())
            b->setActive(!all.empty());
    }
    struct Shown {
        std::string text;
        double at;
    };
    std::deque<Shown> shown_;
};

}  // namespace

std::string captionOf(std::string_view clip) {
    if (clip == "thud" || clip.starts_with("hit_")) return "[Bump]";
    if (clip == "chime") return "[Goal chime]";
    if (clip == "cheer") return "[Cheering]";
    if (clip == "applause") return "[Applause]";
    if (clip.find("beep") != std::string_view::npos) return "[Sensor beep]";
    return "";
}

void installCaptions(PlatformContext& ctx) {
    Engine& e = ctx.engine;
    GameObject& canvas = ui::canvas(e, "CaptionsCanvas", 900);
    canvas.dontDestroyOnLoad();
    GameObject& box = ui::card(canvas, "captions", ui::kBottom, {0, -330}, {900, 76},
                               Color{0.05f, 0.06f, 0.09f, 0.85f});
    GameObject& text = ui::label(box, "captionsText", "", ui::kCenter, {0, 0}, {880, 68},
                                 style::kBody, Color{1, 1, 1, 1});
    CaptionBoard& board = canvas.addComponent<CaptionBoard>();
    board.box = box;
    board.text = text.getComponent<Label>();
    box.setActive(false);
    e.setService<SoundListener>(&board);
    // A shared_ptr runs its deleter even for a null pointer, so this entry is purely a clean-up
    // step; it refers to the engine and must be released before it.
    ctx.owned.push_back(
        std::shared_ptr<void>(nullptr, [&e](void*) { e.setService<SoundListener>(nullptr); }));
}

}  // namespace ts

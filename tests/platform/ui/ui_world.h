#pragma once
// A headless game with input and the event system, and a painter that records what it is
// asked to draw.

#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "support/test_world.h"

namespace ts::test {

struct UiWorld : TestWorld {
    explicit UiWorld(int width = 1920, int height = 1080) : input(engine), events(engine) {
        engine.setService<Input>(&input);
        engine.setService<InputInjector>(&input);
        engine.setService<EventSystem>(&events);
        engine.addSystem(&input);
        engine.addSystem(&events);
        input.setScreenSize(width, height);
        events.setScreenSize(width, height);
        root = &ui::canvas(engine, "Canvas");
    }
    ~UiWorld() {
        engine.clear();
        engine.removeSystem(&events);
        engine.removeSystem(&input);
    }
    // A tap at a screen point, one frame down and one frame up.
    void tap(float x, float y) {
        input.injectPointer(InputInjector::PointerPhase::Down, x, y);
        step();
        input.injectPointer(InputInjector::PointerPhase::Up, x, y);
        step();
    }
    Input input;
    EventSystem events;
    GameObject* root = nullptr;
};

struct RecordingPainter : UiPainter {
    struct Call {
        std::string kind;
        Rect rect;
        float stroke = 0;
        std::string text;
        float scale = 1;  // the painter's pixels per unit at the call
    };
    std::vector<Call> calls;
    void setClip(const Rect*) override {}
    void roundRect(const Rect& r, float, Color, Color, float stroke, float) override {
        calls.push_back({"rect", r, stroke, "", scale});
    }
    void capsule(Vec2, Vec2, float, Color) override { calls.push_back({"capsule", {}, 0, ""}); }
    void triangle(Vec2, Vec2, Vec2, Color, int) override {
        calls.push_back({"triangle", {}, 0, ""});
    }
    void text(const std::vector<TextRun>& runs, const Rect& r, const TextStyle&) override {
        std::string all;
        for (const auto& run : runs) all += run.text;
        calls.push_back({"text", r, 0, all, scale});
    }
    int count(const std::string& kind, bool strokes = false) const {
        int n = 0;
        for (const auto& c : calls)
            if (c.kind == kind && (c.stroke > 0) == strokes) ++n;
        return n;
    }
};

}  // namespace ts::test

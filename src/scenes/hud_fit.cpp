#include "scenes/hud_fit.h"

#include <algorithm>

namespace ts {
namespace {

using namespace ui;

constexpr float kGap = 24;

bool meets(const Rect& a, const Rect& b) {
    return a.x < b.xMax() + kGap && b.x < a.xMax() + kGap && a.y < b.yMax() + kGap &&
           b.y < a.yMax() + kGap;
}

bool shown(const GameObject* o) {
    return o != nullptr && o->activeInHierarchy();
}

// Every part lives in the HUD's own units: its children and stretched groups of them.
Rect local(GameObject& o) {
    return rt(o).localRect();
}

// The setters write only what differs, so that a HUD that fits is left as it is.
void place(GameObject& o, Vec2 anchor, Vec2 pos, float scale = 1.0f) {
    RectTransform& r = rt(o);
    r.place(anchor, pos, r.sizeDelta());
    r.setVisualScale(scale);
}

}  // namespace

void HudFit::lateUpdate() {
    const float top = 30, side = 40;
    // Positions are relative to the HUD's corners, rectangles in its parent's units.
    const Rect hud = local(gameObject());
    std::vector<Rect> row;
    for (auto& h : topRight)
        if (GameObject* o = h.get(); shown(o)) row.push_back(local(*o));
    std::vector<Rect> low;
    for (auto& h : bottom)
        if (GameObject* o = h.get(); shown(o)) low.push_back(local(*o));
    auto clear = [](const Rect& r, const std::vector<Rect>& others) {
        return std::none_of(others.begin(), others.end(),
                            [&](const Rect& o) { return meets(r, o); });
    };

    // The counter: in the middle of the top row, else beside the pause button.
    if (GameObject* c = counter.get()) {
        place(*c, kTop, {0, top}, rt(*c).visualScale());
        std::vector<Rect> others = row;
        if (GameObject* p = pause.get(); shown(p)) others.push_back(local(*p));
        if (!clear(local(*c), others)) {
            const float x = shown(pause.get()) ? local(*pause.get()).xMax() + kGap - hud.x : side;
            place(*c, kTopLeft, {x, top}, rt(*c).visualScale());
        }
    }

    // The speed readout: at the bottom in the middle, else above what it would meet there.
    if (GameObject* g = readout.get()) {
        place(*g, kBottom, {0, -40});
        const Rect r = local(*g);
        float over = r.yMax();
        for (const Rect& o : low)
            if (meets(r, o)) over = std::min(over, o.y - kGap);
        if (over < r.yMax()) place(*g, kBottom, {0, -40 - (r.yMax() - over)});
    }

    // The parking gauge: at the right in the middle, else shrunk into the room between the
    // top row and the controls under it.
    if (GameObject* g = gauge.get()) {
        place(*g, kRight, {-side, -40});
        const Rect r = local(*g);
        std::vector<Rect> others = row;
        others.insert(others.end(), low.begin(), low.end());
        if (!clear(r, others)) {
            float from = hud.y + top, to = hud.yMax();
            for (const Rect& o : row) from = std::max(from, o.yMax() + kGap);
            for (const Rect& o : low)
                if (o.xMax() > r.x - kGap) to = std::min(to, o.y - kGap);
            const float k = std::clamp((to - from) / std::max(1.0f, r.h), 0.2f, 1.0f);
            place(*g, kTopRight, {-side, from - hud.y}, k);
        }
    }

    // The photo-mode hint: no wider than the HUD.
    if (GameObject* h = hint.get()) {
        const float w = std::min(1500.0f, hud.w - 2 * side);
        rt(*h).setSizeDelta({w, rt(*h).sizeDelta().y});
    }
}

HudFit& addHudFit(GameObject& hud) {
    HudFit& f = hud.addComponent<HudFit>();
    auto find = [&](const char* name) -> GameObject* {
        std::vector<GameObject*> todo{&hud};
        while (!todo.empty()) {
            GameObject* o = todo.back();
            todo.pop_back();
            if (o->name() == name) return o;
            for (GameObject* c : o->children()) todo.push_back(c);
        }
        return nullptr;
    };
    auto set = [&](Handle<GameObject>& h, const char* name) {
        if (GameObject* o = find(name)) h.reset(o);
    };
    set(f.counter, "collisionCard");
    set(f.pause, "pausePanel");
    set(f.readout, "gauge");
    set(f.gauge, "parkingGauges");
    set(f.hint, "photoHint");
    for (const char* n : {"photoMode", "cameraView", "ChangeCam", "ChangeCamera"})
        if (GameObject* o = find(n)) f.topRight.emplace_back(*o);
    for (const char* n :
         {"brakePedal", "gasPedal", "leftArrow", "rightArrow", "mySteer", "joystick"})
        if (GameObject* o = find(n)) f.bottom.emplace_back(*o);
    return f;
}

}  // namespace ts

/*
 * Draws the game's mark from plain UI images and plays its entrance. A single clock, restarted on
 * each showing, drives three overlapping fades, and the whole picture is worked out afresh from
 * that clock every frame. The builder hands the animated parts to the component as handles, and a
 * part that is gone is left out.
 */
#include "scenes/splash_screen.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_settings.h"

namespace ts {
namespace {

const Color kNight = Color::rgb(0x1B2130);
const Color kLine = Color::rgb(0xF2F2EC);
const Color kCar = Color::rgb(0xF25C3B);
const Color kTitle = Color::rgb(0xF7F7F2);
const Color kGlass = Color::rgb(0x27344A);
const Color kLamp = Color::rgb(0xFFF1B8);

// Cubic ease: fast at first, slow at the end. Halfway in, 0.5 gives 1 - 0.125 = 0.875. The clamp
// lets callers pass times before or after their window.
float easeOut(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return 1 - (1 - x) * (1 - x) * (1 - x);
}

// Sets the alpha of a whole subtree, replacing what each image, icon and label had, so a part that
// should stay translucent can't keep its own alpha here.
void setAlpha(GameObject* o, float a) {
    if (o == nullptr) return;
    for (GameObject* c : o->children()) setAlpha(c, a);
    if (auto* img = o->getComponent<Image>()) {
        img->color.a = a;
        img->iconColor.a = a;
    }
    if (auto* l = o->getComponent<Label>()) l->color.a = a;
}

}  // namespace

void SplashMark::onEnable() {
    t_ = 0;
    const GameSettings* gs = engine().service<GameSettings>();
    // Read once per showing; a change of the option while the mark is visible counts from the next
    // one. Without the settings service the car moves.
    still_ = gs != nullptr && gs->toggle("reduceMotion");
    pose();
}

void SplashMark::update() {
    // Unscaled time keeps the mark moving while game time is stopped. The cap holds progress() at
    // 1 at the end.
    t_ = std::min(t_ + engine().unscaledDeltaTime(), kSeconds);
    pose();
}

void SplashMark::pose() {
    GameObject* c = car.get();
    if (c != nullptr && !placed_) {
        // The resting place is taken once, before the first move. Reading it again on a later
        // showing would take a shifted position for the goal.
        carAt_ = ui::rt(*c).anchoredPosition();
        placed_ = true;
    }
    const float bayIn = easeOut(t_ / 0.5f);
    // The windows overlap: bay 0 to 0.5 s, car 0.2 to 1.1 s, title 0.8 to 1.6 s, the last ending
    // at kSeconds.
    const float carIn = easeOut((t_ - 0.2f) / 0.9f);
    const float titleIn = easeOut((t_ - 0.8f) / 0.8f);
    setAlpha(bay.get(), bayIn);
    setAlpha(title.get(), titleIn);
    if (c == nullptr) return;
    if (still_) {
        ui::rt(*c).setAnchoredPosition(carAt_);
        setAlpha(c, carIn);
        return;
    }
    // Reversed into the bay: up from below, slowing as it arrives.
    setAlpha(c, std::min(1.0f, carIn * 3));
    // With carFrom 300, the car starts 300 below its place; at 0.65 s carIn is 0.875 and 37.5
    // remain.
    ui::rt(*c).setAnchoredPosition(carAt_ + Vec2(0, carFrom * (1 - carIn)));
}

SplashMark& addGameMark(GameObject& parent, float scale, Vec2 at) {
    using namespace ui;
    GameObject& root = element(parent, "gameMark");
    rt(root).place(kCenter, at, {420 * scale, 420 * scale});
    GameObject& bay = element(root, "markBay");
    rt(bay).stretch();
    // The bay's three painted sides, open at the bottom.
    const float w = 200 * scale, h = 250 * scale, line = 14 * scale;
    image(bay, "bayLeft", kCenter, {-w / 2, 0}, {line, h}, kLine, line / 2);
    image(bay, "bayRight", kCenter, {w / 2, 0}, {line, h}, kLine, line / 2);
    // Wider than the bay by one line, since the side lines are centred on its edges: 214 for a bay
    // of 200, which closes both corners.
    image(bay, "bayEnd", kCenter, {0, -h / 2}, {w + line, line}, kLine, line / 2);
    // The car from above, nose up the bay: glass front and back, lamps at the corners.
    GameObject& car = image(root, "markCar", kCenter, {0, 10 * scale}, {130 * scale, 200 * scale},
                            kCar, 38 * scale);
    Image& carImg = *car.getComponent<Image>();
    carImg.shadow = true;
    carImg.gloss = true;
    image(car, "markScreen", kTop, {0, 44 * scale}, {104 * scale, 36 * scale}, kGlass, 12 * scale);
    image(car, "markRearScreen", kBottom, {0, -26 * scale}, {96 * scale, 24 * scale}, kGlass,
          10 * scale);
    for (float side : {-1.0f, 1.0f}) {
        image(car, side < 0 ? "markLampL" : "markLampR", kTop, {side * 40 * scale, 6 * scale},
              {26 * scale, 12 * scale}, kLamp, 6 * scale);
        image(car, side < 0 ? "markMirrorL" : "markMirrorR", kTop, {side * 70 * scale, 82 * scale},
              {16 * scale, 12 * scale}, kCar, 5 * scale);
    }
    GameObject& title = label(root, "markTitle", "TIGHT SPOT", kBottom, {0, 70 * scale},
                              {600 * scale, 90 * scale}, 64 * scale, kTitle);
    title.getComponent<Label>()->bold = true;
    SplashMark& m = root.addComponent<SplashMark>();
    m.car = car;
    m.bay = bay;
    m.title = title;
    // Distances scale with the drawing, so a smaller mark has a shorter run-in.
    m.carFrom = 300 * scale;
    return m;
}

void buildSplashScreen(Engine& e) {
    GameObject& canvasObj = ui::canvas(e, "SplashCanvas", 0);
    GameObject& bg = ui::panel(canvasObj, "splashBackground", kNight);
    ui::rt(bg).stretch();
    addGameMark(bg);
}

}  // namespace ts

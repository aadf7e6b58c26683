/*
 * Puts a small settings card between the level's pause panel and the option screens. Moving
 * between card and pause panel hides one and shows the other through listeners that hold handles,
 * so a destroyed panel is skipped. Going back by key looks for the deepest open screen first and
 * undoes one step per call.
 */
#include "scenes/pause_options.h"

#include "platform/ui/ui.h"
#include "scenes/options_panel.h"

namespace ts {
namespace {
using namespace ui;
void onClick(GameObject& b, std::function<void()> f) {
    b.getComponent<Button>()->onClick.addListener(std::move(f));
}
}  // namespace

void addPauseOptions(GameObject& canvas, GameObject& pausePanel, GameObject& pauseCard) {
    GameObject& p = panel(canvas, "pauseOptionsPanel");
    const Vec2 size{1100, 260};
    GameObject& c = card(p, "pauseOptionsCard", kCenter, {0, 0}, size);
    label(c, "pauseOptionsTitle", "<b>Settings</b>", kTop, {0, 30}, {700, 90}, style::kTitle,
          style::kInk);
    Handle<GameObject> ph(p), pause(pausePanel);
    onClick(iconButton(c, "pauseOptionsBack", Icon::Back, kTopLeft, {36, 36}, 110, style::kInkSoft),
            [ph, pause] {
                if (GameObject* x = ph.get()) x->setActive(false);
                if (GameObject* x = pause.get()) x->setActive(true);
            });
    // The three screens' buttons go in a row under the title; the card grows to hold them.
    buildOptionScreens(canvas, p, c);
    fitCard(c);
    p.setActive(false);

    onClick(iconButton(pauseCard, "pauseOptions", Icon::Gear, kTopRight, {-30, 16}, 96,
                       style::kPrimaryDark),
            [ph, pause] {
                if (GameObject* x = pause.get()) x->setActive(false);
                if (GameObject* x = ph.get()) x->setActive(true);
            });
}

bool pauseOptionsBack(GameObject& canvas) {
    // Must come before the card's own test, so that a single press never leaves two screens.
    if (OptionsScreen* os = openOptionsScreen(canvas)) {
        os->back();
        return true;
    }
    GameObject* p = canvas.findChild("pauseOptionsPanel");
    if (p == nullptr || !p->activeSelf()) return false;
    if (GameObject* back = p->findChild("pauseOptionsCard")) {
        // Presses the card's own button so that key and tap share one listener.
        if (GameObject* b = back->findChild("pauseOptionsBack"))
            if (Button* button = b->getComponent<Button>()) return button->press();
    }
    return false;
}

}  // namespace ts

/*
 * Eases a panel's opacity from 0 to 1 each time it is enabled, with t_ as the clock, and attaches
 * that behaviour to objects picked by name.
 */
#include "platform/ui/panel_fade.h"

#include <algorithm>

#include "platform/ui/ui.h"

namespace ts {

void PanelFade::onEnable() {
    t_ = 0;
    if (auto* r = gameObject().getComponent<RectTransform>()) r->setVisualAlpha(0);
}

void PanelFade::onDisable() {
    t_ = kSeconds;
    if (auto* r = gameObject().getComponent<RectTransform>()) r->setVisualAlpha(1);
}

void PanelFade::update() {
    if (t_ >= kSeconds) return;
    t_ = std::min(kSeconds, t_ + engine().unscaledDeltaTime());
    const float k = t_ / kSeconds;
    // Ease-out: halfway through, k = 0.5 already gives 0.75, and k = 1 lands on exactly 1.
    if (auto* r = gameObject().getComponent<RectTransform>()) r->setVisualAlpha(k * (2 - k));
}

void fadeInPanels(Engine& e) {
    std::vector<GameObject*> panels;
    for (const auto& o : e.objects()) {
        const std::string& n = o->name();
        const bool named = n.size() > 5 && (n.ends_with("Panel") || n.ends_with("panel"));
        if (named && o->getComponent<RectTransform>() && !o->getComponent<PanelFade>())
            panels.push_back(o.get());
    }
    // Added after the walk, so nothing addComponent sets off can disturb e.objects() mid-loop.
    for (GameObject* p : panels) p->addComponent<PanelFade>();
}

}  // namespace ts

#include "scenes/menu_fit.h"

#include <algorithm>

#include "platform/ui/ui.h"

namespace ts {
namespace {

using namespace ui;

constexpr float kGap = 24;

bool shown(const GameObject* o) {
    return o != nullptr && o->activeInHierarchy();
}

}  // namespace

void MenuFit::lateUpdate() {
    GameObject* col = buttons.get();
    GameObject* pr = promo.get();
    if (col == nullptr) return;
    const Rect panel = rt(gameObject()).localRect();
    // The corner's left edge: the small buttons and the badge over the panel.
    float cornerLeft = panel.xMax();
    for (auto& h : corner)
        if (GameObject* o = h.get(); shown(o))
            cornerLeft = std::min(cornerLeft, rt(*o).localRect().x);
    if (GameObject* b = badge.get(); shown(b)) cornerLeft = std::min(cornerLeft, rt(*b).rect().x);
    for (GameObject* t : {title.get(), tagline.get()})
        if (t != nullptr) {
            const float room = cornerLeft - kGap - panel.x - rt(*t).anchoredPosition().x;
            rt(*t).setSizeDelta({std::clamp(room, 200.0f, t == title.get() ? 900.0f : 700.0f),
                                 rt(*t).sizeDelta().y});
        }

    // The main buttons: centred at the left, else under the tagline, as high as is left.
    RectTransform& c = rt(*col);
    const Vec2 size = c.sizeDelta();
    c.setAnchors(kLeft, kLeft);
    c.setPivot({0, 0.5f});
    c.setAnchoredPosition({70, -5});
    Rect r = c.localRect();
    const float under = tagline.get() ? rt(*tagline.get()).localRect().yMax() + kGap : panel.y;
    float k = 1;
    if (r.y < under) {
        k = std::clamp((panel.yMax() - 30 - under) / size.y, 0.3f, 1.0f);
        c.setAnchors(kTopLeft, kTopLeft);
        c.setPivot(kTopLeft);
        c.setAnchoredPosition({70, under - panel.y});
        r = c.localRect();
    }
    c.setVisualScale(k);

    // The promoted games: at the bottom right, as wide as the room beside the buttons allows.
    // (Only where the two would meet: in a tall window the games stand well below.)
    if (pr != nullptr) {
        RectTransform& p = rt(*pr);
        const Rect games = p.localRect();
        const float colRight = r.x + r.w * k + kGap, colBottom = r.y + r.h * k + kGap;
        float scale = 1;
        if (games.x < colRight && games.y < colBottom)
            scale = std::clamp((panel.xMax() - 60 - colRight) / p.sizeDelta().x, 0.3f, 1.0f);
        p.setVisualScale(scale);
    }
}

MenuFit& addMenuFit(GameObject& menuPanel, GameObject& badge) {
    MenuFit& f = menuPanel.addComponent<MenuFit>();
    auto set = [&](Handle<GameObject>& h, const char* name) {
        if (GameObject* o = menuPanel.findChild(name)) h.reset(o);
    };
    set(f.title, "GameTitle");
    set(f.tagline, "Tagline");
    set(f.buttons, "MainButtons");
    set(f.promo, "PromotedGames");
    f.badge.reset(&badge);
    for (const char* n : {"privacyPolicy", "moreGames", "rateUs", "privacyPolicyCaption",
                          "moreGamesCaption", "rateUsCaption"})
        if (GameObject* o = menuPanel.findChild(n)) f.corner.emplace_back(*o);
    return f;
}

}  // namespace ts

#include "scenes/menu_fit.h"

#include <algorithm>
#include <string>
#include <utility>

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

// ----------------------------------------------------------------------------- other panels

namespace {

constexpr float kMargin = 30;  // kept from the panel's edges
constexpr float kRowGap = 20;  // between neighbours in the bottom row

bool meetsRect(const Rect& a, const Rect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

Rect unite(const Rect& a, const Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    const float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.xMax(), b.xMax()) - x, std::max(a.yMax(), b.yMax()) - y};
}

// As drawn, in its parent's units: the visual scale applied about the pivot.
Rect drawn(GameObject& o) {
    const RectTransform& t = rt(o);
    const Rect r = t.localRect();
    const float k = t.visualScale();
    const Vec2 p = r.min() + t.pivot() * r.size();
    return {p.x + (r.x - p.x) * k, p.y + (r.y - p.y) * k, r.w * k, r.h * k};
}

}  // namespace

PanelFit::Kept PanelFit::kept(GameObject& o) {
    for (const Kept& k : kept_)
        if (k.object == &o) return k;
    kept_.push_back({&o, rt(o).anchoredPosition(), rt(o).sizeDelta()});
    return kept_.back();
}

void PanelFit::lateUpdate() {
    const Rect panel = rt(gameObject()).localRect();
    const Rect screen = rt(gameObject()).screenRect();
    if (panel.w <= 0 || screen.w <= 0) return;
    const float px = screen.w / panel.w;  // screen pixels per unit of the panel's children
    auto shownOf = [](const std::vector<Handle<GameObject>>& hs) {
        std::vector<GameObject*> out;
        for (const auto& h : hs)
            if (GameObject* o = h.get(); shown(o)) out.push_back(o);
        return out;
    };
    // The rectangle at a position and size, the rest of its placement as it is.
    auto rectAt = [](GameObject& o, Vec2 pos, Vec2 size) {
        const RectTransform& t = rt(o);
        const Rect r = t.localRect();
        const Vec2 d = pos - t.anchoredPosition() - t.pivot() * (size - t.sizeDelta());
        return Rect{r.x + d.x, r.y + d.y, r.w + size.x - t.sizeDelta().x,
                    r.h + size.y - t.sizeDelta().y};
    };
    // Moves a group, as built (`from`, their union), to `to` at a scale of to.w / from.w.
    auto place = [&](const std::vector<GameObject*>& group, const Rect& from, const Rect& to) {
        const float k = to.w / from.w;
        for (GameObject* o : group) {
            const Kept& kp = kept(*o);
            const Rect r = rectAt(*o, kp.position, rt(*o).sizeDelta());
            const Vec2 p = r.min() + rt(*o).pivot() * r.size();
            const Vec2 np = to.min() + (p - from.min()) * k;
            rt(*o).setAnchoredPosition(kp.position + (np - p));
            rt(*o).setVisualScale(k);
        }
    };
    auto builtUnion = [&](const std::vector<GameObject*>& group) {
        Rect u;
        for (GameObject* o : group) u = unite(u, rectAt(*o, kept(*o).position, rt(*o).sizeDelta()));
        return u;
    };

    // The header: the back button at the left, the coin badge at the right.
    float leftEnd = panel.x, rightEnd = panel.xMax(), headerBottom = panel.y;
    if (GameObject* b = back.get(); shown(b)) {
        leftEnd = drawn(*b).xMax();
        headerBottom = drawn(*b).yMax();
    }
    for (GameObject* b : shownOf(badges)) {
        const Rect r = rt(*b).screenRect();
        rightEnd = std::min(rightEnd, panel.x + (r.x - screen.x) / px);
        headerBottom = std::max(headerBottom, panel.y + (r.yMax() - screen.y) / px);
    }
    if (GameObject* t = title.get(); shown(t)) {
        const Kept& kp = kept(*t);
        const Rect r = rectAt(*t, kp.position, kp.size);
        const float lo = leftEnd + kGap, hi = rightEnd - kGap;
        Vec2 pos = kp.position, size = kp.size;
        if (r.x < lo || r.xMax() > hi) {
            size.x = std::clamp(hi - lo, 200.0f, kp.size.x);
            pos.x += (lo + hi) * 0.5f - r.center().x;
        }
        rt(*t).setSizeDelta(size);
        rt(*t).setAnchoredPosition(pos);
        headerBottom = std::max(headerBottom, r.yMax());
    }
    const Rect room{panel.x + kMargin, headerBottom + kGap, panel.w - 2 * kMargin,
                    panel.yMax() - kMargin - headerBottom - kGap};

    // A level list narrows to the room first (it scrolls), its full-width parts with it.
    if (GameObject* l = list.get(); shown(l)) {
        const Kept& kp = kept(*l);
        const float built = rectAt(*l, kp.position, kp.size).w;
        const float less = std::clamp(built - room.w, 0.0f, built * 0.5f);
        rt(*l).setSizeDelta({kp.size.x - less, kp.size.y});
        for (int i = 0; i < l->childCount(); ++i) {
            GameObject& c = *l->child(i);
            const Kept& kc = kept(c);
            if (kc.size.x > kp.size.x * 0.8f) rt(c).setSizeDelta({kc.size.x - less, kc.size.y});
        }
    }
    if (const auto group = shownOf(body); !group.empty()) {
        const Rect u = builtUnion(group);
        const float k = std::clamp(std::min({1.0f, room.w / u.w, room.h / u.h}), 0.3f, 1.0f);
        const Vec2 size = u.size() * k;
        auto centre = [](float c, float lo, float hi) {
            return lo > hi ? (lo + hi) * 0.5f : std::clamp(c, lo, hi);
        };
        const Vec2 c{centre(u.center().x, room.x + size.x / 2, room.xMax() - size.x / 2),
                     centre(u.center().y, room.y + size.y / 2, room.yMax() - size.y / 2)};
        place(group, u, {c.x - size.x / 2, c.y - size.y / 2, size.x, size.y});
    }

    // The bottom row: right of what is shown at the left, left of what is at the right.
    const auto lefts = shownOf(left), rights = shownOf(right);
    if (const auto group = shownOf(row); !group.empty()) {
        const Rect u = builtUnion(group);
        float lo = panel.x + kMargin, hi = panel.xMax() - kMargin;
        for (GameObject* o : lefts) lo = std::max(lo, drawn(*o).xMax() + kRowGap);
        for (GameObject* o : rights) hi = std::min(hi, drawn(*o).x - kRowGap);
        Rect to = u;
        if (u.x < lo || u.xMax() > hi) {
            to.x = std::max(u.x, lo);
            const float k = std::clamp((hi - to.x) / u.w, 0.3f, 1.0f);
            to.w = u.w * k;
            to.h = u.h * k;
            to.y = u.yMax() - to.h;  // on the same bottom line
        }
        place(group, u, to);
    }

    // The buy card: where it was built if it meets nothing in the bottom row; else a little
    // smaller between the row's ends; else over the row; else over the row between the arrows,
    // as large as fits there; else as small as it must be in the row.
    if (GameObject* b = buy.get(); shown(b)) {
        const Rect u = builtUnion({b});
        std::vector<Rect> inRow, beside;
        for (GameObject* o : lefts) inRow.push_back(drawn(*o));
        for (GameObject* o : rights) inRow.push_back(drawn(*o));
        for (GameObject* o : shownOf(row)) inRow.push_back(drawn(*o));
        for (GameObject* o : shownOf(arrows)) beside.push_back(drawn(*o));
        auto clear = [&](const Rect& r) {
            auto meet = [&](const Rect& o) { return meetsRect(r, o); };
            return r.w > 0 && r.y >= room.y && r.x >= panel.x && r.xMax() <= panel.xMax() &&
                   std::none_of(inRow.begin(), inRow.end(), meet) &&
                   std::none_of(beside.begin(), beside.end(), meet);
        };
        float rowTop = u.yMax();
        for (const Rect& r : inRow) rowTop = std::min(rowTop, r.y);
        // At most `k`, as wide as lo..hi allows, centred there, its bottom at `bottom`.
        auto between = [&](float lo, float hi, float bottom, float k) {
            k = std::clamp(std::min(k, (hi - lo) / u.w), 0.3f, 1.0f);
            return Rect{(lo + hi - u.w * k) * 0.5f, bottom - u.h * k, u.w * k, u.h * k};
        };
        float rowLo = panel.x + kMargin, rowHi = panel.xMax() - kMargin;
        for (GameObject* o : lefts) rowLo = std::max(rowLo, drawn(*o).xMax() + kGap);
        for (GameObject* o : rights) rowHi = std::min(rowHi, drawn(*o).x - kGap);
        float armLo = panel.x + kMargin, armHi = panel.xMax() - kMargin;
        for (const Rect& a : beside) {
            if (a.center().x < panel.center().x)
                armLo = std::max(armLo, a.xMax() + kGap);
            else
                armHi = std::min(armHi, a.x - kGap);
        }
        const float over = rowTop - kGap;
        const Rect squeezed = between(rowLo, rowHi, u.yMax(), 1);
        const Rect tries[] = {
            u,
            // Little smaller in the row rather than over the car.
            squeezed.w >= u.w * 0.75f ? squeezed : Rect{},
            {u.x, over - u.h, u.w, u.h},
            between(armLo, armHi, over, (over - room.y) / u.h),
            squeezed,
        };
        Rect to = tries[3];
        for (const Rect& t : tries)
            if (clear(t)) {
                to = t;
                break;
            }
        place({b}, u, to);
    }
}

void addPanelFits(GameObject& menuHolder, GameObject& storePanel, GameObject& badge) {
    auto child = [](GameObject* parent, const std::string& name) {
        GameObject* o = parent != nullptr ? parent->findChild(name) : nullptr;
        return o != nullptr ? Handle<GameObject>(*o) : Handle<GameObject>();
    };
    auto fit = [&](GameObject* p, const std::string& titleName, const char* backName) {
        PanelFit* f = p != nullptr ? &p->addComponent<PanelFit>() : nullptr;
        if (f == nullptr) return f;
        f->title = child(p, titleName);
        f->back = child(p, backName);
        f->badges.emplace_back(badge);
        return f;
    };
    if (PanelFit* f = fit(menuHolder.findChild("garagePanel"), "GarageTitle", "garageBack")) {
        GameObject& p = f->gameObject();
        f->row = {child(&p, "backBar"), child(&p, "colorBar")};
        f->left = {child(&p, "Color")};
        f->right = {child(&p, "modePanel")};
        f->buy = child(&p, "buyBtn");
        f->arrows = {child(&p, "previousCar"), child(&p, "nextCar")};
    }
    if (PanelFit* f = fit(menuHolder.findChild("modeSelectionPanel"), "ModeTitle", "modeBack")) {
        GameObject& p = f->gameObject();
        f->body = {child(&p, "cityPanel"), child(&p, "modernPanel")};
    }
    GameObject* levels = menuHolder.findChild("levelSelectionMainObj");
    for (const auto& [name, back] :
         {std::pair<std::string, const char*>{"cityModePanel", "cityBack"},
          {"modernModePanel", "modernBack"}})
        if (PanelFit* f = fit(levels ? levels->findChild(name) : nullptr, name + "Title", back)) {
            f->list = child(&f->gameObject(), name + "Card");
            f->body = {f->list};
        }
    if (PanelFit* f = fit(&storePanel, "StoreTitle", "storeBack")) {
        f->badges.push_back(child(&storePanel, "StoreCoins"));
        f->row = {child(&storePanel, "BuyVehicle"), child(&storePanel, "PlayLevel")};
        for (int i = 0; i < storePanel.childCount(); ++i)
            if (storePanel.child(i)->name().rfind("color_strip", 0) == 0)
                f->left.emplace_back(*storePanel.child(i));
    }
}

}  // namespace ts

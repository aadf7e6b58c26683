/*
 * Keeps a layout area clear of the ads on screen. apply() collects the ad rectangles, freeRoom()
 * finds the uncovered rectangle that suits the design size best, and apply() then scales the
 * canvas and places the area in it. The last inputs are remembered, so the search runs again only
 * when one of them changes.
 */
#include "platform/ads/ad_free_area.h"

#include <algorithm>

namespace ts::ads {

namespace {
// Strict comparisons let rectangles that merely share an edge pass as separate, which matters
// because candidates are built from the ads' own edges.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}
}  // namespace

Rect freeRoom(Vec2 screen, const std::vector<Rect>& covered, Vec2 design) {
    const Rect whole{0, 0, screen.x, screen.y};
    std::vector<Rect> ads;
    for (const Rect& c : covered) {
        // Clipping keeps the edges within the screen and drops ads that lie wholly outside it.
        const Rect r = c.intersect(whole);
        if (r.w > 0 && r.h > 0) ads.push_back(r);
    }
    if (ads.empty()) return whole;
    // The best rectangle has every side on the screen's edge or on an ad's.
    std::vector<float> xs{0, screen.x}, ys{0, screen.y};
    for (const Rect& a : ads) {
        xs.insert(xs.end(), {a.x, a.xMax()});
        ys.insert(ys.end(), {a.y, a.yMax()});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    Rect best{};
    float bestFit = -1, bestArea = -1;
    for (std::size_t x0 = 0; x0 < xs.size(); ++x0)
        for (std::size_t x1 = x0 + 1; x1 < xs.size(); ++x1)
            for (std::size_t y0 = 0; y0 < ys.size(); ++y0)
                for (std::size_t y1 = y0 + 1; y1 < ys.size(); ++y1) {
                    const Rect r{xs[x0], ys[y0], xs[x1] - xs[x0], ys[y1] - ys[y0]};
                    // Repeated edges, such as an ad flush with the screen's side, give candidates
                    // of no size.
                    if (r.w <= 0 || r.h <= 0) continue;
                    if (std::any_of(ads.begin(), ads.end(),
                                    [&](const Rect& a) { return overlaps(r, a); }))
                        continue;
                    // The scale at which the design fits decides, and area only breaks near ties.
                    // With screen and design at 1920x1080 and a full-width banner 100 high at one
                    // edge, the 1920x980 room scores about 0.907.
                    const float fit = std::min(r.w / design.x, r.h / design.y);
                    const float area = r.w * r.h;
                    if (fit > bestFit + 1e-6f || (fit > bestFit - 1e-6f && area > bestArea)) {
                        best = r;
                        bestFit = fit;
                        bestArea = area;
                    }
                }
    return best;
}

void AdFreeArea::apply() {
    auto* rt = gameObject().getComponent<RectTransform>();
    Canvas* canvas = rt != nullptr ? rt->canvas() : nullptr;
    if (canvas == nullptr) return;
    const Vec2 screen = canvas->screenSize();
    std::vector<Rect> covered;
    if (auto* report = engine().service<AdScreenReport>())
        for (const ScreenAd& a : report->adsOnScreen(screen.x, screen.y)) {
            // Leaves the layout and the remembered inputs as they were while a full-screen ad is
            // up.
            if (a.kind == ScreenAd::Kind::FullScreen) return;
            covered.push_back({a.x, a.y, a.w, a.h});
        }
    const float base = canvas->screenScale();
    Inputs now{screen, base, designSize, std::move(covered)};
    if (now == last_) return;
    last_ = std::move(now);
    // The local list has been moved away by now, so the ads are read from last_.
    room_ = freeRoom(screen, last_.covered, designSize);
    // Smaller only by what the ads take: the design fits the room as it fits the whole window,
    // at the player's UI size (a larger UI leaves fewer canvas units, and the layouts below
    // tighten or scroll into them).
    const auto* es = engine().service<EventSystem>();
    const float window = base / (es != nullptr ? es->uiScale() : 1.0f);
    float fit =
        std::min({1.0f, room_.w / (designSize.x * window), room_.h / (designSize.y * window)});
    // Covers a room of no size, so that k does not become zero through fit before the divisions
    // below.
    if (!(fit > 0)) fit = 1.0f;
    const float k = base * fit;
    canvas->setContentScale(fit);
    // Anchors and pivot share one corner, making position and size plain canvas units: the
    // 1920x980 room at base 1 becomes about 2116x1080.
    rt->setAnchors({0, 0}, {0, 0});
    rt->setPivot({0, 0});
    rt->setAnchoredPosition({room_.x / k, room_.y / k});
    rt->setSizeDelta({room_.w / k, room_.h / k});
}

GameObject& adFreeArea(GameObject& canvas) {
    GameObject& o = ui::element(canvas, "AdFreeArea");
    ui::rt(o).stretch();
    o.addComponent<AdFreeArea>();
    return o;
}

}  // namespace ts::ads

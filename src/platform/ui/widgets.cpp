/*
 * Resolves widget rectangles from anchors down the parent chain, paints the widgets through a
 * UiPainter, and turns pointer and step input into values. A kept rectangle holds until the shared
 * screen stamp moves, the parent is swapped or the transform is marked changed. Sliders and
 * scrollbars map a position to a clamped value and notify listeners only when it differs from the
 * stored one. Layout groups and scroll views write placements into their children, so a rectangle
 * read before their apply() still shows the earlier layout. A scroll view and its scrollbar drive
 * each other, with syncing_ keeping one update from echoing back.
 */
#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

Color mul(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

Color withAlpha(Color c, float a) {
    c.a *= a;
    return c;
}

}  // namespace

Color style::shade(const Color& c, float amount) {
    if (amount >= 0)
        return {c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount, c.a};
    const float k = 1 + amount;
    return {c.r * k, c.g * k, c.b * k, c.a};
}

Rect Rect::intersect(const Rect& o) const {
    const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// --------------------------------------------------------------------------- canvas

const EventSystem* Canvas::events() const {
    // Looked up while there is none, and again after an event system came or went (each
    // moves the stamp).
    if (events_ == nullptr || eventsStamp_ != RectTransform::screenStamp()) {
        events_ = engine().service<EventSystem>();
        eventsStamp_ = RectTransform::screenStamp();
    }
    return events_;
}

Vec2 Canvas::screenSize() const {
    if (auto* es = events()) return es->screenSize();
    return {1280, 720};
}

float Canvas::screenScale() const {
    const Vec2 s = screenSize();
    // A screen without area would give scale 0, and rect() divides by the scale.
    if (s.x <= 0 || s.y <= 0) return 1.0f;
    // By height; on screens narrower than 16:9 by width, so nothing falls off the sides.
    const auto* es = events();
    return std::min(s.y / kReferenceHeight, s.x / kReferenceWidth) * (es ? es->uiScale() : 1.0f);
}

// A content scale of zero or less counts as 1, again to keep the divisor in rect() usable.
float Canvas::scaleFactor() const {
    return screenScale() * (contentScale_ > 0 ? contentScale_ : 1.0f);
}

void Canvas::setContentScale(float k) {
    if (k == contentScale_) return;
    contentScale_ = k;
    // The canvas's size in its own units follows from the scale, so every kept rectangle has to be
    // worked out again.
    RectTransform::screenChanged();
}

// Pixels over scale: 1920 pixels at scale 1.5 are 1280 canvas units. screenRect() multiplies by
// the same factor to get back.
Rect Canvas::rect() const {
    const Vec2 s = screenSize();
    const float k = scaleFactor();
    return {0, 0, s.x / k, s.y / k};
}

// --------------------------------------------------------------------------- rect transform

void RectTransform::place(Vec2 anchor, Vec2 position, Vec2 size, std::optional<Vec2> pivotAt) {
    // With both anchors on one point the size delta is the size itself, and the position runs from
    // that point to the pivot. As the pivot defaults to the anchor, anchor {1, 1} with position
    // {-10, -10} keeps the far corner 10 units inside the parent's.
    setAnchors(anchor, anchor);
    setPivot(pivotAt.value_or(anchor));
    setAnchoredPosition(position);
    setSizeDelta(size);
}

// Margins become a negative size delta plus a shift of the centre. In a parent 200 wide, left 10
// and right 30 give width 160 centred at 100 - 10 = 90, so the rectangle spans 10..170.
void RectTransform::stretch(float left, float top, float right, float bottom) {
    setAnchors({0, 0}, {1, 1});
    setPivot({0.5f, 0.5f});
    setSizeDelta({-(left + right), -(top + bottom)});
    setAnchoredPosition({(left - right) * 0.5f, (top - bottom) * 0.5f});
}

namespace {
// Relaxed order is enough: readers only compare the number, and it publishes no other data.
std::atomic<std::uint64_t> gScreenStamp{1};
}  // namespace

std::uint64_t RectTransform::screenStamp() {
    return gScreenStamp.load(std::memory_order_relaxed);
}

// Makes all kept rectangles stale at once without walking the tree, since cacheValid() compares
// each one's stamp with this counter.
void RectTransform::screenChanged() {
    gScreenStamp.fetch_add(1, std::memory_order_relaxed);
}

void RectTransform::changed() {
    // Below: every kept rectangle is stale (the placement's marks spread to the children).
    gameObject().transform().markChanged();
    // Above: the count layout groups and scroll views compare.
    for (GameObject* o = &gameObject(); o != nullptr; o = o->parent())
        if (auto* r = o->getComponent<RectTransform>()) ++r->changesBelow_;
}

// The parent is compared by pointer, so moving the object under another parent makes the rectangle
// stale even if none of its own settings changed.
bool RectTransform::cacheValid() const {
    return stamp_ == screenStamp() && keptParent_ == gameObject().parent() &&
           !gameObject().transform().changedFor(PlacementReader::Layout);
}

// Anchors give a span in the parent, the size delta is added to its size, and the pivot is placed
// within the span. In a parent 200 wide with both anchors and the pivot at 0.5, size delta 50 and
// position 10: the pivot lands at 110 and the left edge at 110 - 25 = 85.
Rect RectTransform::rectIn(const Rect& parent) const {
    const Vec2 pmin = parent.min(), psize = parent.size();
    const Vec2 aMin = pmin + anchorMin_ * psize;
    const Vec2 aMax = pmin + anchorMax_ * psize;
    const Vec2 size = (aMax - aMin) + sizeDelta_;
    const Vec2 pivotPos = aMin + (aMax - aMin) * pivot_ + anchoredPosition_;
    const Vec2 lo = pivotPos - pivot_ * size;
    return {lo.x, lo.y, size.x, size.y};
}

Canvas* RectTransform::canvas() const {
    return gameObject().getComponentInParent<Canvas>();
}

// The parent arguments are read only when the kept result is stale; otherwise the stored rectangle
// and mapping are returned. The visual scale goes into the mapping, about the pivot, and leaves
// the local rectangle unscaled.
void RectTransform::placementIn(const Rect& parent, const ToCanvas& parentXf, Rect* local,
                                ToCanvas* toCanvas) const {
    if (!cacheValid()) {
        local_ = rectIn(parent);
        xf_ = visualScale_ != 1.0f
                  ? parentXf.scaledAbout(local_.min() + pivot_ * local_.size(), visualScale_)
                  : parentXf;
        stamp_ = screenStamp();
        keptParent_ = gameObject().parent();
        // Cleared once the result is stored; with the mark left on, cacheValid() would stay false
        // and each read would compute again.
        const_cast<Transform&>(gameObject().transform()).clearChanged(PlacementReader::Layout);
    }
    *local = local_;
    *toCanvas = xf_;
}

void RectTransform::placement(Rect* local, ToCanvas* toCanvas) const {
    const GameObject& o = gameObject();
    // The canvas's own object takes its rectangle from the canvas with an untouched mapping. This
    // is also where the recursion up the parents ends.
    if (auto* c = o.getComponent<Canvas>()) {
        *local = c->rect();
        *toCanvas = {};
        return;
    }
    // Returning without asking the parent relies on changed() having marked the children of
    // whatever moved above.
    if (cacheValid()) {
        *local = local_;
        *toCanvas = xf_;
        return;
    }
    // The reference size stands in when there is neither a parent nor a canvas. A parent with a
    // RectTransform is resolved first, which refreshes the kept rectangles up the chain; a plain
    // parent is skipped in favour of the nearest canvas's full rectangle.
    Rect parent{0, 0, Canvas::kReferenceWidth, Canvas::kReferenceHeight};
    ToCanvas xf;
    if (GameObject* p = o.parent()) {
        if (auto* prt = p->getComponent<RectTransform>())
            prt->placement(&parent, &xf);
        else if (auto* pc = p->getComponent<Canvas>())
            parent = pc->rect();
        else if (auto* c = canvas())
            parent = c->rect();
    }
    placementIn(parent, xf, local, toCanvas);
}

const RectTransform::Parts& RectTransform::parts() const {
    const auto& all = gameObject().components();
    // The component count is the key: the casts below run again only when it differs from the last
    // call's.
    if (partsOf_ == all.size()) return parts_;
    parts_ = {};
    for (const auto& c : all) {
        Component* k = c.get();
        // Separate tests, not an else chain, because one component can match several of these
        // types. For the single slots the first match in component order wins; outlines and drawn
        // parts are all collected in that order.
        if (auto* x = dynamic_cast<LayoutGroup*>(k); x && !parts_.layout) parts_.layout = x;
        if (auto* x = dynamic_cast<Button*>(k); x && !parts_.button) parts_.button = x;
        if (auto* x = dynamic_cast<ScrollView*>(k); x && !parts_.scroll) parts_.scroll = x;
        if (auto* x = dynamic_cast<RectMask*>(k); x && !parts_.mask) parts_.mask = x;
        if (auto* x = dynamic_cast<Selectable*>(k); x && !parts_.selectable) parts_.selectable = x;
        if (auto* x = dynamic_cast<Outline*>(k)) parts_.outlines.push_back(x);
        if (dynamic_cast<Graphic*>(k) || dynamic_cast<Slider*>(k) || dynamic_cast<Scrollbar*>(k)) {
            parts_.drawn.push_back(k);
            parts_.hittable.push_back(k);
        }
    }
    partsOf_ = all.size();
    return parts_;
}

// In the element's own units, before any visual scale. rect() applies the scales to reach canvas
// units, and screenRect() goes on to pixels.
Rect RectTransform::localRect() const {
    Rect r;
    ToCanvas xf;
    placement(&r, &xf);
    return r;
}

float RectTransform::canvasScale() const {
    Rect r;
    ToCanvas xf;
    placement(&r, &xf);
    return xf.scale;
}

Rect RectTransform::rect() const {
    Rect r;
    ToCanvas xf;
    placement(&r, &xf);
    return xf.rect(r);
}

Rect RectTransform::screenRect() const {
    const Rect r = rect();
    const Canvas* c = canvas();
    const float k = c ? c->scaleFactor() : 1.0f;
    return {r.x * k, r.y * k, r.w * k, r.h * k};
}

RectTransform* Graphic::rectTransform() const {
    return gameObject().getComponent<RectTransform>();
}

// --------------------------------------------------------------------------- layout group

void LayoutGroup::apply() {
    auto* own = gameObject().getComponent<RectTransform>();
    const Settings now{axis, spacing, padLeft, padTop, padRight, padBottom, fitContent};
    const std::size_t children = gameObject().children().size();
    // Skips the work when nothing below, no setting and no child count has changed. Without a
    // RectTransform there is no change count to compare, so each call lays out again.
    if (own != nullptr && own->changesBelow() == seen_ && now == seenSettings_ &&
        children == seenChildren_)
        return;
    const bool h = axis == Axis::Horizontal;
    // Running offset along the axis. Vertical with top 10, spacing 5, bottom 10 and children 20
    // and 30 high: they go to 10 and 35, the loop ends at 70, and taking off the last spacing and
    // adding the bottom gives 75.
    float at = h ? padLeft : padTop;
    int n = 0;
    for (GameObject* c : gameObject().children()) {
        // Inactive and destroyed children take no room and no spacing.
        if (!c->activeSelf() || c->destroyed()) continue;
        auto* rt = c->getComponent<RectTransform>();
        if (!rt) continue;
        if (h) {
            // Both anchors sit on the leading edge, so the size delta read below is the child's
            // true length. Across the axis the child is centred, moved by half the difference of
            // the two paddings.
            rt->setAnchors({0, 0.5f}, {0, 0.5f});
            rt->setPivot({0, 0.5f});
            rt->setAnchoredPosition({at, (padTop - padBottom) * 0.5f});
            at += rt->sizeDelta().x + spacing;
        } else {
            rt->setAnchors({0.5f, 0}, {0.5f, 0});
            rt->setPivot({0.5f, 0});
            rt->setAnchoredPosition({(padLeft - padRight) * 0.5f, at});
            at += rt->sizeDelta().y + spacing;
        }
        ++n;
    }
    // With no child placed there is no trailing spacing to take off, and the total is just the
    // padding.
    if (n > 0) at -= spacing;
    at += h ? padRight : padBottom;
    if (fitContent && own) {
        if (h) {
            // Brings the anchors together along the axis first; apart, the parent's span between
            // them would be added to the fitted length.
            own->setAnchorMax({own->anchorMin().x, own->anchorMax().y});
            own->setSizeDelta({at, own->sizeDelta().y});
        } else {
            own->setAnchorMax({own->anchorMax().x, own->anchorMin().y});
            own->setSizeDelta({own->sizeDelta().x, at});
        }
    }
    // Its own writes are seen: the next call has nothing to do unless something else changes.
    if (own != nullptr) seen_ = own->changesBelow();
    seenSettings_ = now;
    seenChildren_ = children;
}

// --------------------------------------------------------------------------- image, label

float Image::radiusFor(const Rect& r) const {
    // A negative radius means fully round ends, and larger values stop at half the shorter side: a
    // 100 by 40 image gets at most 20.
    const float half = std::min(r.w, r.h) * 0.5f;
    if (cornerRadius < 0) return half;
    return std::min(cornerRadius, half);
}

namespace {

// Weighted for the eye, so pure yellow counts as light (0.93) and pure blue as dark (0.07) against
// the 0.5 threshold used below.
float luminance(const Color& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

}  // namespace

void Image::draw(UiPainter& p, const Rect& r, const Color& tint) const {
    Color c = mul(color, tint);
    const bool contrast = p.highContrast;
    if (contrast && c.a >= 0.3f) c.a = std::max(c.a, 0.9f);  // see-through panels go solid
    Icon ic = icon;
    Color icColor = mul(iconColor, tint);
    if (sprite) {
        // The sprite's fill multiplies the already tinted colour, but its icon replaces the
        // image's icon and icon colour. A sprite without an icon leaves the image's own in place.
        c = mul(sprite->fill, c);
        if (sprite->icon != Icon::None) {
            ic = sprite->icon;
            icColor = mul(sprite->iconColor, tint);
        }
    }
    const float radius = radiusFor(r);
    if (fill && c.a > 0.001f) {
        const Color top = gloss ? style::shade(c, 0.16f) : c;
        const Color bottom = gloss ? style::shade(c, -0.08f) : c;
        if (shadow) {
            // Shadow size follows the shorter side with a floor of 6: a 200 by 100 panel gets 8,
            // so it drops 4.8 and blurs 12.8. Its alpha is scaled by the fill's, so both fade
            // together.
            const float s = std::max(6.0f, std::min(r.w, r.h) * 0.08f);
            Rect sh{r.x, r.y + s * 0.6f, r.w, r.h};
            const Color sc = withAlpha(style::kShadow, c.a);
            p.shadowedRect(sh, sc, s * 1.6f, r, radius, top, bottom);
        } else {
            p.roundRect(r, radius, top, bottom);
        }
    }
    // A border of the image's own takes the place of the high-contrast edge; the two are never
    // both drawn.
    if (borderWidth > 0) {
        const Color b = mul(borderColor, tint);
        p.roundRect(r, radius, b, b, borderWidth);
    } else if (contrast && fill && c.a > 0.5f &&
               gameObject().getComponent<Selectable>() != nullptr) {
        // Every button gets an edge in the ink that stands out most from its fill.
        const Color edge = luminance(c) > 0.5f ? Color{0, 0, 0, 1} : Color{1, 1, 1, 1};
        p.roundRect(r, radius, edge, edge, std::max(2.0f, std::min(r.w, r.h) * 0.05f));
    }
    if (ic != Icon::None && icColor.a > 0.001f) {
        const float s = std::min(r.w, r.h) * iconSize;
        const Vec2 ctr = r.center();
        drawIcon(p, ic, {ctr.x - s * 0.5f, ctr.y - s * 0.5f, s, s}, icColor);
    }
}

const std::vector<TextRun>& Label::runs() const {
    TextRun base{text, bold, color, fontSize};
    // Parsing runs again only when the text, weight, colour, size or rich flag differs. The base
    // is stored before its text is cleared below, or this comparison would fail for rich text.
    if (parsed_ && parsedRich_ == richText && base == parsedBase_) return runs_;
    parsedBase_ = base;
    parsedRich_ = richText;
    parsed_ = true;
    if (richText) {
        base.text.clear();
        runs_ = parseRichText(text, base);
    } else {
        runs_ = {base};
    }
    return runs_;
}

void Label::draw(UiPainter& p, const Rect& r, const Color& tint) const {
    if (text.empty()) return;
    // A copy, because tint and contrast change from draw to draw and must not be written into the
    // kept runs.
    auto rs = runs();
    const bool contrast = p.highContrast;
    for (auto& run : rs) {
        run.color = mul(run.color, tint);
        if (contrast) {
            const float a = run.color.a;
            // Ink snaps to pure white or black, whichever side of 0.5 it is on. Alpha below 0.3 is
            // kept so faded text stays faded; anything stronger becomes opaque.
            run.color = luminance(run.color) > 0.5f ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1};
            run.color.a = a < 0.3f ? a : 1.0f;
        }
    }
    p.text(rs, r,
           {alignment, wrap, bestFit,
            shadow || (contrast && luminance(rs.empty() ? color : rs[0].color) > 0.5f)});
}

// --------------------------------------------------------------------------- selectables

bool Selectable::isInteractable() const {
    return interactable && isActiveAndEnabled();
}

Color Selectable::currentTint() const {
    // Order decides: disabled beats held, and held beats hovered.
    if (!isInteractable()) return tints.disabled;
    if (isHeld()) return tints.pressed;
    if (hovered_) return tints.highlighted;
    return tints.normal;
}

void Selectable::pointerDown(Vec2) {
    if (!isInteractable()) return;
    // A count, not a flag: with several pointers down, the control stays held until the last one
    // leaves.
    ++holders_;
    pressOver_ = true;
}

void Selectable::pointerUp() {
    // Clamped because onDisable() zeroes the count while a pointer may still be down, and its
    // release arrives afterwards.
    holders_ = std::max(0, holders_ - 1);
}
void Selectable::pressCancelled() {
    holders_ = std::max(0, holders_ - 1);
}

void Selectable::onDisable() {
    holders_ = 0;
    hovered_ = false;
}

bool Button::press() {
    // The result tells whether the press was taken. The button's own listeners run before the
    // event system's onAnyClick.
    if (!isInteractable()) return false;
    onClick.invoke();
    if (auto* es = engine().service<EventSystem>())
        if (es->onAnyClick) es->onAnyClick(*this);
    return true;
}

void Button::addOperation(Component& target, std::string_view operation) {
    Handle<Component> h(target);
    // The listener may outlive both the target and the caller's string, so it keeps a handle and
    // its own copy of the name. A target that is gone is passed over silently; a missing operation
    // is logged.
    onClick.addListener([h, op = std::string(operation)] {
        Component* c = h.get();
        if (c && !c->callOperation(op))
            log::warning("button: {} has no operation {}", c->typeName(), op);
    });
}

// --------------------------------------------------------------------------- slider

float Slider::clampValue(float v) const {
    // A reversed range is accepted here: with minValue 10 and maxValue 0, values are clamped to
    // 0..10 while normalizedValue() runs from 0 at 10 to 1 at 0.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = math::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

void Slider::setValue(float v) {
    v = clampValue(v);
    // Compared after clamping, so pushing against an end doesn't notify again, and a listener that
    // writes the same value back doesn't loop.
    if (v == value_) return;
    value_ = v;
    onValueChanged.invoke(v);
}

void Slider::setValueWithoutNotify(float v) {
    value_ = clampValue(v);
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero below.
    if (maxValue == minValue) return 0;
    return math::clamp01((value_ - minValue) / (maxValue - minValue));
}

void Slider::setRange(float lo, float hi) {
    minValue = lo;
    maxValue = hi;
    // Clamps the current value into the new range and notifies if that moved it: 8 becomes 5 when
    // the range turns 0..5.
    setValue(value_);
}

void Slider::setFromPointer(Vec2 pos) {
    auto* rt = gameObject().getComponent<RectTransform>();
    if (!rt) return;
    const Rect r = rt->rect();
    // The knob's centre travels from half the height inside one end to the same inside the other,
    // as drawSlider() paints it. A slider 200 by 40 at x 0 maps 20..180 to 0..1; one with no
    // travel gives 0.
    const float knob = r.h * 0.5f;
    const float x0 = r.x + knob, x1 = r.xMax() - knob;
    const float t = x1 > x0 ? math::clamp01((pos.x - x0) / (x1 - x0)) : 0;
    setNormalizedValue(t);
}

void Slider::pointerDown(Vec2 pos) {
    Selectable::pointerDown(pos);
    if (isInteractable()) setFromPointer(pos);
}

void Slider::drag(Vec2 pos, Vec2) {
    if (isInteractable()) setFromPointer(pos);
}

// Whole-number sliders move by 1, others by a tenth of the range. True means the step was taken,
// even at an end where the value stays put.
bool Slider::step(int direction) {
    if (!isInteractable()) return false;
    if (wholeNumbers)
        setValue(value_ + static_cast<float>(direction));
    else
        setNormalizedValue(normalizedValue() + 0.1f * static_cast<float>(direction));
    return true;
}

void Slider::drawSlider(UiPainter& p, const Rect& r, const Color& tint) const {
    const float knobR = r.h * 0.5f;
    const float trackH = std::max(10.0f, r.h * 0.30f);
    const float cy = r.y + r.h * 0.5f;
    const float x0 = r.x + knobR, x1 = r.xMax() - knobR;
    const float kx = x0 + (x1 - x0) * normalizedValue();
    const Rect track{r.x + knobR * 0.4f, cy - trackH * 0.5f, r.w - knobR * 0.8f, trackH};
    p.fill(track, trackH * 0.5f, mul(trackColor, tint));
    // At least as wide as it is high, so the round ends keep their shape when the value is near
    // zero.
    const Rect fillR{track.x, track.y, std::max(trackH, kx - track.x), trackH};
    const Color f = mul(fillColor, tint);
    p.roundRect(fillR, trackH * 0.5f, style::shade(f, 0.12f), style::shade(f, -0.05f));
    const Color sc = withAlpha(style::kShadow, tint.a);
    p.roundRect({kx - knobR, cy - knobR + 3, 2 * knobR, 2 * knobR}, knobR, sc, sc, 0, 10);
    p.circle({kx, cy}, knobR * 0.92f, mul(knobColor, tint));
    p.circle({kx, cy}, knobR * 0.40f, f);
}

// --------------------------------------------------------------------------- scrollbar

void Scrollbar::setValue(float v) {
    v = math::clamp01(v);
    if (v == value_) return;
    value_ = v;
    onValueChanged.invoke(v);
}

void Scrollbar::setValueWithoutNotify(float v) {
    value_ = math::clamp01(v);
}

namespace {
struct BarGeometry {
    float start, length, handle;  // along the bar, canvas units
};
BarGeometry barGeometry(const Scrollbar& s, const Rect& r) {
    const bool h = s.direction == Scrollbar::Direction::Horizontal;
    const float len = h ? r.w : r.h;
    const float thick = h ? r.h : r.w;
    // At least one and a half times the thickness so it can be grabbed, but no longer than the
    // bar. A bar 200 long and 20 thick gives 30 for size 0.05 and 100 for size 0.5. Input and
    // drawing share this, so the handle is hit where it is seen.
    const float handle = std::min(len, std::max(thick * 1.5f, len * math::clamp01(s.size)));
    return {h ? r.x : r.y, len, handle};
}
}  // namespace

void Scrollbar::pointerDown(Vec2 pos) {
    Selectable::pointerDown(pos);
    if (!isInteractable()) return;
    auto* rt = gameObject().getComponent<RectTransform>();
    if (!rt) return;
    const Rect r = rt->rect();
    const BarGeometry g = barGeometry(*this, r);
    const float at = direction == Direction::Horizontal ? pos.x : pos.y;
    const float hs = g.start + value_ * (g.length - g.handle);
    // Remembers which part of the handle was caught, as a fraction. A press on the bare track uses
    // the middle, so drag() centres the handle there; a press on the handle leaves the value as it
    // was. Length 200, handle 50, value 0.5: the handle starts at 75, a press at 100 gives 0.5,
    // and drag() returns (100 - 25) / 150 = 0.5.
    grab_ = (at >= hs && at <= hs + g.handle) ? (at - hs) / g.handle : 0.5f;
    drag(pos, {0, 0});
}

void Scrollbar::drag(Vec2 pos, Vec2) {
    if (!isInteractable()) return;
    auto* rt = gameObject().getComponent<RectTransform>();
    if (!rt) return;
    const BarGeometry g = barGeometry(*this, rt->rect());
    const float at = direction == Direction::Horizontal ? pos.x : pos.y;
    const float travel = g.length - g.handle;
    // The handle fills the bar, so there is nowhere to move and nothing to divide by.
    if (travel <= 0) return;
    setValue((at - g.start - grab_ * g.handle) / travel);
}

bool Scrollbar::step(int direction) {
    if (!isInteractable()) return false;
    setValue(value_ + 0.1f * static_cast<float>(direction));
    return true;
}

void Scrollbar::drawScrollbar(UiPainter& p, const Rect& r, const Color& tint) const {
    const bool h = direction == Direction::Horizontal;
    const float thick = h ? r.h : r.w;
    p.fill(r, thick * 0.5f, mul(trackColor, tint));
    const BarGeometry g = barGeometry(*this, r);
    const float hs = g.start + value_ * (g.length - g.handle);
    const Rect hr = h ? Rect{hs, r.y, g.handle, r.h} : Rect{r.x, hs, r.w, g.handle};
    const Color c = mul(handleColor, tint);
    const Color held = isHeld() ? style::shade(c, -0.12f) : c;
    // The radius is half the thickness left by the inset: (1 - 2 * 0.08) / 2 = 0.42.
    p.roundRect(hr.inset(thick * 0.08f), thick * 0.42f, style::shade(held, 0.14f),
                style::shade(held, -0.06f));
}

// --------------------------------------------------------------------------- fit to parent

void FitToParent::update() {
    auto* own = gameObject().getComponent<RectTransform>();
    GameObject* p = gameObject().parent();
    auto* prt = p != nullptr ? p->getComponent<RectTransform>() : nullptr;
    if (own == nullptr || prt == nullptr) return;
    const Vec2 size = own->sizeDelta();
    // The size divides below. Reading it from the size delta holds only for an object whose
    // anchors coincide.
    if (size.x <= 0 || size.y <= 0) return;
    const Rect room = prt->localRect();
    // Shrinks but never enlarges, leaving 2% of the room free. A 700 by 300 object in 500 by 300
    // gets min(490 / 700, 294 / 300) = 0.7.
    float k = std::min(1.0f, room.w * 0.98f / size.x);
    const auto* sv = p->getComponent<ScrollView>();
    // When the parent is an active scroll view showing this object, only the width limits the
    // scale; extra height is there to be scrolled.
    if (sv == nullptr || !sv->isActiveAndEnabled() || sv->content() != &gameObject())
        k = std::min(k, room.h * 0.98f / size.y);
    own->setVisualScale(k);
}

// --------------------------------------------------------------------------- scroll view

void ScrollView::setContent(GameObject& content) {
    content_.reset(&content);
    if (auto* rt = content.getComponent<RectTransform>()) {
        // Every branch pins the content to the leading edge along the scroll axis, so its anchored
        // position on that axis is the scroll offset apply() writes. Centred content keeps its
        // size; otherwise it is stretched to fill the view across the axis.
        if (centred) {
            const Vec2 a = horizontal ? Vec2{0, 0.5f} : Vec2{0.5f, 0};
            rt->setAnchors(a, a);
            rt->setPivot(a);
            rt->setAnchoredPosition({0, 0});
        } else if (horizontal) {
            rt->setAnchors({0, 0}, {0, 1});
            rt->setPivot({0, 0.5f});
            rt->setSizeDelta({rt->sizeDelta().x, 0});
        } else {
            rt->setAnchors({0, 0}, {1, 0});
            rt->setPivot({0.5f, 0});
            rt->setSizeDelta({0, rt->sizeDelta().y});
        }
    }
    apply();
}

void ScrollView::setScrollbar(Scrollbar& bar) {
    scrollbar_.reset(&bar);
    Handle<ScrollView> self(this);
    bar.onValueChanged.addListener([self](float v) {
        ScrollView* s = self.get();
        // setNormalizedPosition() moves the bar, which calls back here. Without this test each
        // step of a fling would clear its own velocity; a real move of the bar is meant to stop
        // the fling.
        if (!s || s->syncing_) return;
        s->position_ = math::clamp01(v);
        s->velocity_ = 0;
        s->apply();
    });
    // The bar takes on the view's position, and silently, so the listener just added doesn't run.
    bar.setValueWithoutNotify(position_);
    apply();
}

float ScrollView::scrollRange() const {
    GameObject* c = content_.get();
    auto* vrt = gameObject().getComponent<RectTransform>();
    if (!c || !vrt) return 0;
    auto* crt = c->getComponent<RectTransform>();
    if (!crt) return 0;
    // Brings a fitted content's size up to date before it is measured.
    if (auto* lg = c->getComponent<LayoutGroup>()) lg->apply();
    // In the viewport's own units, the content's.
    const Rect v = vrt->localRect();
    const Rect cr = crt->rectIn(v);
    // A content shrunk to fit (FitToParent) scrolls by what shows of it.
    const float along = (horizontal ? cr.w : cr.h) * crt->visualScale();
    // Content 1000 long in a view of 400 scrolls over 600; content that fits gives 0, which
    // callers take as nothing to scroll.
    return std::max(0.0f, along - (horizontal ? v.w : v.h));
}

void ScrollView::apply() {
    GameObject* c = content_.get();
    if (!c) return;
    auto* crt = c->getComponent<RectTransform>();
    auto* vrt = gameObject().getComponent<RectTransform>();
    if (!crt || !vrt) return;
    // Comes before the content is measured here, because it runs the content's layout.
    const float range = scrollRange();
    const Rect v = vrt->localRect();
    const Rect cr = crt->rectIn(v);
    const float total = (horizontal ? cr.w : cr.h) * crt->visualScale();
    // Position 0.5 over a range of 600 puts the content at -300. Centred content that fits is
    // placed in the middle instead: 300 in a view of 400 starts at 50.
    float at = -position_ * range;
    if (centred && range <= 0) at = ((horizontal ? v.w : v.h) - total) * 0.5f;
    if (horizontal)
        crt->setAnchoredPosition({at, crt->anchoredPosition().y});
    else
        crt->setAnchoredPosition({crt->anchoredPosition().x, at});
    if (Scrollbar* bar = scrollbar_.get()) {
        const float shown = horizontal ? v.w : v.h;
        // The handle shows the visible share, 400 of 1000 giving 0.4; empty content fills the bar.
        bar->size = total > 0 ? math::clamp01(shown / total) : 1.0f;
    }
}

void ScrollView::setNormalizedPosition(float t) {
    position_ = math::clamp01(t);
    apply();
    // The content is placed before the bar notifies, so the bar's listeners find it already moved.
    if (Scrollbar* bar = scrollbar_.get(); bar && !syncing_) {
        syncing_ = true;
        bar->setValue(position_);
        syncing_ = false;
    }
}

void ScrollView::beginDrag(Vec2) {
    dragging_ = true;
    velocity_ = 0;
}

void ScrollView::drag(Vec2, Vec2 delta) {
    const float range = scrollRange();
    if (range <= 0) return;
    // The pointer moves in canvas units, the content in the viewport's.
    const auto* vrt = gameObject().getComponent<RectTransform>();
    const float k = vrt != nullptr ? vrt->canvasScale() : 1.0f;
    const float d = (horizontal ? delta.x : delta.y) / (k > 0 ? k : 1.0f);
    // Content follows the pointer: a drag of -60 over a range of 600 raises the position by 0.1.
    setNormalizedPosition(position_ - d / range);
    // Speed is averaged half and half with the previous value to even out jerky moves; a frame
    // without elapsed time leaves it alone.
    const float dt = engine().unscaledDeltaTime();
    // A fling is capped at a few screens a second; a jump of the pointer is no flick.
    if (dt > 0) velocity_ = std::clamp(velocity_ * 0.5f + (d / dt) * 0.5f, -6000.0f, 6000.0f);
}

void ScrollView::endDrag() {
    dragging_ = false;
}

void ScrollView::scroll(float steps) {
    const float range = scrollRange();
    if (range <= 0) return;
    velocity_ = 0;
    // One step is 160 units whatever the content's length, and positive steps go toward the start:
    // over a range of 800, one step takes off 0.2.
    setNormalizedPosition(position_ - steps * 160.0f / range);
}

void ScrollView::update() {
    // While held still the fling speed fades: only a moving release flings.
    if (dragging_) velocity_ *= 0.5f;
    // Below 5 units a second the movement counts as finished. During a drag the speed is kept for
    // the release.
    if (dragging_ || !inertia || std::fabs(velocity_) < 5.0f) {
        if (!dragging_) velocity_ = 0;
        return;
    }
    const float dt = engine().unscaledDeltaTime();
    const float range = scrollRange();
    if (range <= 0 || dt <= 0) return;
    const float before = position_;
    setNormalizedPosition(position_ - velocity_ * dt / range);
    if (position_ == before) velocity_ = 0;  // hit an end
    // Raising the rate to the elapsed time makes the slowdown independent of frame rate: at rate
    // 0.1 a tenth of the speed is left after one second, in however many frames.
    velocity_ *= std::pow(decelerationRate, dt);
}

}  // namespace ts

/*
 * Turns the live canvases into one flat list of placed items and uses it for pointer hits, focus
 * movement and drawing alike. collect() builds the list back to front, and hitsAt() reads it
 * backwards so that the topmost item comes first. Pointer, hover and wheel handling then climb
 * from that item to the nearest component that wants the event. beginFrame() feeds in touches,
 * mouse, keys and pad, and draw() paints the same list. A press lives in tracks_ under its pointer
 * id from pointerDown() to pointerUp(), with its targets in handles because callbacks run in
 * between.
 */
#include <algorithm>
#include <cmath>

#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

// Channel by channel, so white at alpha 0.5 only halves the other colour's alpha.
Color mul(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

bool live(const Component& c) {
    return c.isActiveAndEnabled();
}

// A Graphic counts only while it is a raycast target; sliders and scrollbars count without one.
// Without a RectTransform there are no sorted parts, so the components are searched directly.
bool hittable(const GameObject& o) {
    if (const auto* rt = o.getComponent<RectTransform>()) {
        for (const Component* c : rt->parts().hittable) {
            if (!live(*c)) continue;
            const auto* g = dynamic_cast<const Graphic*>(c);
            if (g == nullptr || g->raycastTarget) return true;
        }
        return false;
    }
    for (const auto& c : o.components()) {
        if (!live(*c)) continue;
        if (auto* g = dynamic_cast<const Graphic*>(c.get())) {
            if (g->raycastTarget) return true;
        } else if (dynamic_cast<const Slider*>(c.get()) ||
                   dynamic_cast<const Scrollbar*>(c.get())) {
            return true;
        }
    }
    return false;
}

}  // namespace

EventSystem::EventSystem(Engine& engine) : engine_(engine) {
    RectTransform::screenChanged();  // the canvases' screen is this one's from now
}
EventSystem::~EventSystem() {
    RectTransform::screenChanged();  // nothing may keep this one
}

EventSystem* EventSystem::current() {
    Engine* e = Engine::currentOrNull();
    return e ? e->service<EventSystem>() : nullptr;
}

// An empty size is ignored and the last good one stays. An unchanged size returns early, so
// repeated calls do not make the canvases work out their screen again.
void EventSystem::setScreenSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    const Vec2 s{static_cast<float>(width), static_cast<float>(height)};
    if (s == screen_) return;
    screen_ = s;
    RectTransform::screenChanged();
}

void EventSystem::setUiScale(float s) {
    // Zero, negative and NaN all fail the test and become 1.
    const float k = s > 0 ? s : 1.0f;
    if (k == uiScale_) return;
    uiScale_ = k;
    RectTransform::screenChanged();
}

// Screen pixels to canvas units: at a scale factor of 2, (300, 200) becomes (150, 100). Without a
// canvas the point stays in pixels.
Vec2 EventSystem::toCanvas(const Canvas* c, Vec2 p) {
    const float k = c ? c->scaleFactor() : 1.0f;
    return p / k;
}

// --------------------------------------------------------------------------- traversal

std::vector<EventSystem::Item> EventSystem::collect() const {
    // The list is built afresh on each call, with nothing kept between calls. Parents come before
    // their children, so later items lie on top.
    std::vector<Canvas*> canvases;
    for (Canvas* c : engine_.live<Canvas>()) {
        if (!live(*c)) continue;
        // A canvas inside another is drawn as part of it.
        GameObject* p = c->gameObject().parent();
        if (p && p->getComponentInParent<Canvas>()) continue;
        canvases.push_back(c);
    }
    // By sort order; among equals, the first made first.
    std::sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
        // std::sort does not keep the order of equals, so the id has to settle it.
        return a->gameObject().id() < b->gameObject().id();
    });

    std::vector<Item> out;
    struct Walker {
        std::vector<Item>& out;
        Canvas* canvas;
        // `parent` is in the parent's own units, which `xf` maps to the canvas.
        void visit(GameObject& o, const Rect& parent, const RectTransform::ToCanvas& parentXf,
                   const Rect& clip, float fade, bool root) {
            // Returning here drops the whole subtree, not just this object.
            if (!o.activeInHierarchy() || o.destroyed()) return;
            auto* rt = o.getComponent<RectTransform>();
            // An object without a RectTransform gets these empty parts, so the lookups below find
            // nothing, and it passes its parent's rectangle on to its children.
            static const RectTransform::Parts kNone;
            const RectTransform::Parts& parts = rt != nullptr ? rt->parts() : kNone;
            // Runs before the children are visited, so that they are read as the layout leaves
            // them.
            if (auto* lg = parts.layout; lg && live(*lg)) lg->apply();
            Rect r = parent;
            RectTransform::ToCanvas xf = parentXf;
            // The root is left out, as its rectangle is the canvas's own, handed in by the caller.
            if (!root && rt != nullptr) {
                rt->placementIn(parent, parentXf, &r, &xf);
                fade *= rt->visualAlpha();
            }
            // A held button sinks a little, with everything on it.
            if (auto* b = parts.button; b && b->isHeld()) xf = xf.scaledAbout(r.center(), 0.96f);
            // From here on in canvas units, which clips, hits and drawing share. A button 200 wide
            // shows 192 wide while held.
            const Rect shown = xf.rect(r);
            // The item gets the clip it inherited. Its own mask or scroll view narrows only what
            // is inside it, and by intersection, so a nested view can never show more than the
            // outer one.
            out.push_back({&o, shown, clip, fade, canvas, xf.scale});
            Rect childClip = clip;
            auto* sv = parts.scroll;
            auto* mask = parts.mask;
            if ((sv && live(*sv)) || (mask && live(*mask))) childClip = clip.intersect(shown);
            float childFade = fade;
            // Only the children are faded, since the control's own graphics take their tint from
            // the Selectable. One disabled control inside another gives 0.8 × 0.8 = 0.64.
            if (auto* s = parts.selectable; s && !s->isInteractable()) childFade *= 0.8f;
            for (GameObject* ch : o.children()) visit(*ch, r, xf, childClip, childFade, false);
        }
    };
    for (Canvas* c : canvases) {
        const Rect cr = c->rect();
        Walker w{out, c};
        // The canvas's rectangle is also the first clip. draw() recognises an unclipped item by
        // comparing with it.
        w.visit(c->gameObject(), cr, {}, cr, 1.0f, true);
    }
    return out;
}

// Lists what can be pressed, in screen pixels, on canvases sorted below the given order. Unlike
// candidates() it does not ask whether something covers a control.
std::vector<EventSystem::Control> EventSystem::controls(int belowSortOrder) const {
    std::vector<Control> out;
    for (const Item& i : collect()) {
        if (i.canvas->sortOrder >= belowSortOrder) continue;
        // The loop does not stop at a match, so the last live component that wants presses wins.
        const PointerTarget* target = nullptr;
        for (const auto& c : i.object->components())
            if (auto* t = dynamic_cast<const PointerTarget*>(c.get());
                t && live(*t) && (t->wantsPress()))
                target = t;
        if (target == nullptr) continue;
        // Only the part inside the clip is reported, and a control wholly outside it is left out.
        const Rect shown = i.rect.intersect(i.clip);
        if (shown.w <= 0 || shown.h <= 0) continue;
        // Canvas units back to pixels: x 100 and width 50 at a factor of 2 become 200 and 100.
        const float k = i.canvas->scaleFactor();
        const auto* sel = dynamic_cast<const Selectable*>(target);
        out.push_back({i.object,
                       {shown.x * k, shown.y * k, shown.w * k, shown.h * k},
                       sel == nullptr || sel->isInteractable()});
    }
    return out;
}

// Topmost first. The point is converted for each item because canvases may differ in scale, and it
// must lie in the clip too, so a row scrolled out of its list cannot be hit.
std::vector<EventSystem::Item> EventSystem::hitsAt(Vec2 screenPos) const {
    std::vector<Item> items = collect();
    std::vector<Item> hits;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const Vec2 p = toCanvas(it->canvas, screenPos);
        if (it->rect.contains(p) && it->clip.contains(p) && hittable(*it->object))
            hits.push_back(*it);
    }
    return hits;
}

std::vector<GameObject*> EventSystem::raycastAll(Vec2 screenPos) const {
    std::vector<GameObject*> out;
    for (const Item& i : hitsAt(screenPos)) out.push_back(i.object);
    return out;
}

bool EventSystem::isPointerOverUi() const {
    // The pointer's position: the mouse, or the finger when there is no mouse.
    if (const Input* in = engine_.service<Input>()) return isPointerOverUi(in->mousePosition());
    // A negative x counts as no pointer.
    return lastPointer_.x >= 0 && isPointerOverUi(lastPointer_);
}

// --------------------------------------------------------------------------- pointer routing

namespace {
// Looks at `o` itself, then up through its parents, and takes the first live component that `want`
// accepts. A hit on a button's text so finds the button, and a disabled component is passed over
// in favour of one further up.
template <class F>
PointerTarget* nearest(GameObject* o, F want) {
    for (; o != nullptr; o = o->parent())
        for (const auto& c : o->components())
            if (auto* t = dynamic_cast<PointerTarget*>(c.get()); t && live(*t) && want(*t))
                return t;
    return nullptr;
}
}  // namespace

// The result points into tracks_ and holds only until an entry is added or erased.
EventSystem::Track* EventSystem::track(int id) {
    for (Track& t : tracks_)
        if (t.id == id) return &t;
    return nullptr;
}

// Asks what a press here would reach, not just whether the rectangle holds the point, so a control
// covered by another does not count.
bool EventSystem::isOver(const PointerTarget& target, Vec2 screenPos) const {
    const auto hits = hitsAt(screenPos);
    if (hits.empty()) return false;
    return nearest(hits.front().object, [](const PointerTarget& t) { return t.wantsPress(); }) ==
           &target;
}

namespace {
Vec2 screenCentre(const PointerTarget* t) {
    const auto* r = t ? t->gameObject().getComponent<RectTransform>() : nullptr;
    return r ? r->screenRect().center() : Vec2{0, 0};
}
}  // namespace

// Shifts the pointer by as much as the pressed control has moved since the press, so the test
// stays on the same spot of it. Pressed with its centre at (400, 300) and now at (400, 260), a
// pointer still at (400, 300) is tested at (400, 260).
Vec2 EventSystem::onPressed(const Track& t, Vec2 screenPos) const {
    return screenPos + (screenCentre(t.press.get()) - t.pressedAt);
}

void EventSystem::pointerDown(int id, Vec2 pos) {
    lastPointer_ = pos;
    // At most one track per id: a second down replaces what was left of the first.
    std::erase_if(tracks_, [id](const Track& t) { return t.id == id; });
    Track t{id, {}, {}, pos, pos};
    const auto hits = hitsAt(pos);
    if (!hits.empty()) {
        GameObject* top = hits.front().object;
        // Press and drag are looked up separately and may differ: on a button inside a list, the
        // button can take the press and the list the drag.
        PointerTarget* press = nearest(top, [](const PointerTarget& p) { return p.wantsPress(); });
        PointerTarget* drag = nearest(top, [](const PointerTarget& p) { return p.wantsDrag(); });
        const Canvas* canvas = hits.front().canvas;
        t.press.reset(press);
        // Measured before the target's pointerDown() runs, which may move things.
        t.pressedAt = screenCentre(press);
        t.dragTarget.reset(drag);
        if (press) {
            // A press takes the focus without showing it. The next navigation key then shows it
            // here before moving on.
            if (auto* s = dynamic_cast<Selectable*>(press)) {
                focused_.reset(s);
                focusVisible_ = false;
            }
            press->pointerDown(toCanvas(canvas, pos));
        }
        // A target that drags at once skips the threshold, and pointerUp() gives it no click.
        if (drag && drag == press && drag->dragsAtOnce()) {
            t.dragging = true;
            drag->beginDrag(toCanvas(canvas, pos));
        }
    }
    tracks_.push_back(t);
}

// An id without a track only updates the last position.
void EventSystem::pointerMove(int id, Vec2 pos) {
    lastPointer_ = pos;
    Track* t = track(id);
    if (!t) return;
    const Vec2 delta = pos - t->last;
    t->last = pos;
    PointerTarget* d = t->dragTarget.get();
    PointerTarget* press = t->press.get();
    const Canvas* canvas = d ? d->gameObject().getComponentInParent<Canvas>() : nullptr;
    // The way is measured in screen pixels from where the press began, so slow moves add up too.
    if (d && !t->dragging && glm::length(pos - t->start) >= dragThreshold) {
        t->dragging = true;
        d->beginDrag(toCanvas(canvas, pos));
        // Moving on from the first drag step: that part of the way counts too.
        const Vec2 sofar = pos - t->start - delta;
        // With a threshold of 10 and moves to 6 and then 14, the drag starts with a delta of 8.
        // This call hands over the earlier 6 and the one below the 8, 14 in all.
        if (sofar != Vec2{0, 0}) d->drag(toCanvas(canvas, pos - delta), toCanvas(canvas, sofar));
        // Once something else drags, the press is given up: the control is told here, and
        // pointerUp() will neither release nor click it.
        if (press && press != d && !t->cancelled) {
            press->pressCancelled();
            t->cancelled = true;
        }
    }
    // A target disabled during the drag gets no further steps, though pointerUp() still ends its
    // drag.
    if (d && t->dragging && (d->isActiveAndEnabled()))
        d->drag(toCanvas(canvas, pos), toCanvas(canvas, delta));
    if (auto* s = dynamic_cast<Selectable*>(press); s && !t->cancelled)
        s->pressOver_ = isOver(*s, onPressed(*t, pos));
}

void EventSystem::pointerUp(int id, Vec2 pos) {
    Track* t = track(id);
    if (!t) {
        lastPointer_ = pos;
        return;
    }
    // The last stretch is handled as a move first, so it can still start a drag or cancel the
    // press before the release is judged.
    if (pos != t->last) pointerMove(id, pos);
    t = track(id);
    // Everything needed is copied and the track erased before endDrag(), pointerUp() and click()
    // run, so those callbacks find this pointer already gone.
    Handle<PointerTarget> press = t->press;
    Handle<PointerTarget> drag = t->dragTarget;
    const bool dragging = t->dragging;
    const bool cancelled = t->cancelled;
    const Vec2 onPress = onPressed(*t, pos);
    std::erase_if(tracks_, [id](const Track& k) { return k.id == id; });
    if (dragging)
        if (PointerTarget* d = drag.get()) d->endDrag();
    // The handle is read only after endDrag(), which may have removed the target.
    if (PointerTarget* p = press.get(); p && !cancelled) {
        // Judged before the target's pointerUp(), which may change what lies under the pointer.
        const bool over = isOver(*p, onPress);
        p->pointerUp();
        if (over && (p != drag.get() || !p->dragsAtOnce())) p->click();
    }
}

// At most one control is hovered. If the nearest press target under the pointer is not a
// Selectable, none is, and the flags are touched only when the control changes.
void EventSystem::hover(Vec2 pos) {
    const auto hits = hitsAt(pos);
    Selectable* now = nullptr;
    if (!hits.empty())
        now = dynamic_cast<Selectable*>(
            nearest(hits.front().object, [](const PointerTarget& p) { return p.wantsPress(); }));
    Selectable* was = hovered_.get();
    if (was == now) return;
    if (was) was->hovered_ = false;
    if (now) now->hovered_ = true;
    hovered_.reset(now);
}

// Over a button inside a list the search passes the button and scrolls the list. With nested views
// the innermost takes the wheel.
void EventSystem::scroll(Vec2 pos, float steps) {
    const auto hits = hitsAt(pos);
    if (hits.empty()) return;
    if (PointerTarget* t = nearest(hits.front().object, [](const PointerTarget& p) {
            return dynamic_cast<const ScrollView*>(&p) != nullptr;
        }))
        t->scroll(steps);
}

// --------------------------------------------------------------------------- focus

std::vector<Selectable*> EventSystem::candidates() const {
    // The controls the focus may move to, in drawing order. Each one is tested with hitsAt(),
    // which collects the items again, so this is work for a key press rather than for each frame.
    std::vector<Selectable*> out;
    const auto items = collect();
    for (const Item& i : items) {
        auto* s = i.object->getComponent<Selectable>();
        if (!s || !s->isInteractable()) continue;
        const float k = i.canvas->scaleFactor();
        if (!i.clip.contains(i.rect.center())) {
            // Scrolled out of its list: still reachable while the list itself shows, so that
            // a controller can walk the whole list (the list scrolls to the focus).
            GameObject* parent = i.object->parent();
            ScrollView* sv = parent ? parent->getComponentInParent<ScrollView>() : nullptr;
            auto* vrt = sv ? sv->gameObject().getComponent<RectTransform>() : nullptr;
            if (!vrt || !live(*sv)) continue;
            // The middle of the list stands for the whole of it: if the topmost item there is not
            // the list or something inside it, the list counts as covered.
            const auto hits = hitsAt(vrt->screenRect().center());
            bool shown = false;
            for (GameObject* o = hits.empty() ? nullptr : hits.front().object; o; o = o->parent())
                if (o == &sv->gameObject()) shown = true;
            if (shown) out.push_back(s);
            continue;
        }
        // Only controls that are not covered (a pop-up's dimmed backdrop covers the menu).
        const auto hits = hitsAt(i.rect.center() * k);
        if (hits.empty()) continue;
        // The control must be what a press on its centre would reach.
        if (nearest(hits.front().object, [](const PointerTarget& p) { return p.wantsPress(); }) !=
            s)
            continue;
        out.push_back(s);
    }
    return out;
}

// Null clears the focus and is never visible, so reveal() always has a control to work with. A
// focus that is not shown does not scroll its list.
void EventSystem::setFocus(Selectable* s, bool visible) {
    focused_.reset(s);
    focusVisible_ = visible && s != nullptr;
    if (focusVisible_) reveal(*s);
}

// Scrolls the enclosing list just far enough to bring the control in with a margin. Nothing
// happens outside a ScrollView or when the content has no room to scroll.
void EventSystem::reveal(Selectable& s) {
    GameObject* parent = s.gameObject().parent();
    ScrollView* sv = parent ? parent->getComponentInParent<ScrollView>() : nullptr;
    if (!sv) return;
    auto* vrt = sv->gameObject().getComponent<RectTransform>();
    auto* srt = s.gameObject().getComponent<RectTransform>();
    const float range = sv->scrollRange();
    if (!vrt || !srt || range <= 0) return;
    const Rect v = vrt->rect(), r = srt->rect();
    const float margin = 24;
    // In the content's units, as the range is.
    const float k = std::max(1e-3f, vrt->canvasScale());
    // `lo` is the gap between the near edges, and `hi` is how far the far edge stands out,
    // negative while inside. In a view from 0 to 400 with k at 1, a control from 450 to 500 gives
    // hi = 100, and with a range of 620 the position grows by 124 / 620 = 0.2.
    const float lo = (sv->horizontal ? r.x - v.x : r.y - v.y) / k;
    const float hi = (sv->horizontal ? r.xMax() - v.xMax() : r.yMax() - v.yMax()) / k;
    float pos = sv->normalizedPosition();
    // The near edge is tested first, so a control too big for the view shows its beginning.
    if (lo < margin)
        pos -= (margin - lo) / range;
    else if (hi > -margin)
        pos += (hi + margin) / range;
    sv->setNormalizedPosition(pos);
}

// A hidden focus is shown first, then the control itself may use left and right, then the given
// focus order decides, and last the positions on screen.
void EventSystem::navigate(Direction d) {
    const auto cands = candidates();
    if (cands.empty()) return;
    Selectable* cur = focused_.get();
    // A focus that can no longer be reached, such as one behind a pop-up, counts as none.
    if (cur && std::find(cands.begin(), cands.end(), cur) == cands.end()) cur = nullptr;
    auto centerOf = [](const Selectable* s) {
        auto* rt = s->gameObject().getComponent<RectTransform>();
        return rt ? rt->screenRect().center() : Vec2{0, 0};
    };
    if (!cur || !focusVisible_) {
        // The first key only makes the focus visible, without moving it.
        if (cur) {
            focusVisible_ = true;
            return;
        }
        // Nothing focused yet: the first of the given order, else the first control in
        // reading order.
        Selectable* first = nullptr;
        for (Selectable* s : cands)
            if (s->focusOrder > 0 && (!first || s->focusOrder < first->focusOrder)) first = s;
        if (first) {
            setFocus(first);
            return;
        }
        // Rows are 40 pixels high, by rounding: centres at y 85 and 95 both give 2 and the one
        // further left wins, while 110 gives 3 and comes later.
        Selectable* best = cands.front();
        for (Selectable* s : cands) {
            const Vec2 a = centerOf(s), b = centerOf(best);
            if (std::round(a.y / 40) < std::round(b.y / 40) ||
                (std::round(a.y / 40) == std::round(b.y / 40) && a.x < b.x))
                best = s;
        }
        setFocus(best);
        return;
    }
    // step() returning true means the control used the key, as for a change of value, and the
    // focus stays.
    if ((d == Direction::Left || d == Direction::Right) && cur->step(d == Direction::Left ? -1 : 1))
        return;
    // From an ordered control the focus goes only to other ordered ones, and stays put at either
    // end. With orders 1, 2 and 5, forward from 2 leads to 5 and back leads to 1.
    if (cur->focusOrder > 0) {
        const bool forward = d == Direction::Down || d == Direction::Right;
        Selectable* next = nullptr;
        for (Selectable* s : cands) {
            if (s->focusOrder <= 0 || s == cur) continue;
            const bool ahead =
                forward ? s->focusOrder > cur->focusOrder : s->focusOrder < cur->focusOrder;
            if (ahead && (!next || (forward ? s->focusOrder < next->focusOrder
                                            : s->focusOrder > next->focusOrder)))
                next = s;
        }
        if (next) setFocus(next);
        return;
    }
    // y grows downwards on the screen, so up is negative.
    const Vec2 dir = d == Direction::Up     ? Vec2{0, -1}
                     : d == Direction::Down ? Vec2{0, 1}
                     : d == Direction::Left ? Vec2{-1, 0}
                                            : Vec2{1, 0};
    const Vec2 from = centerOf(cur);
    Selectable* best = nullptr;
    float bestScore = 0;
    for (Selectable* s : cands) {
        if (s == cur) continue;
        const Vec2 v = centerOf(s) - from;
        const float along = glm::dot(v, dir);
        // Leaves out what lies behind or level with the current control.
        if (along <= 1) continue;
        const float across = std::fabs(v.x * dir.y - v.y * dir.x);
        // Distance to the side counts double: 100 straight ahead scores 100 and beats 60 ahead
        // with 30 aside, which scores 120. On a tie the earlier candidate stays.
        const float score = along + 2.0f * across;
        if (!best || score < bestScore) {
            best = s;
            bestScore = score;
        }
    }
    if (best) setFocus(best);
}

// Without a visible, usable focus the key only brings one up, so nothing the player cannot see
// marked is set off.
void EventSystem::submit() {
    Selectable* f = focused_.get();
    if (!f || !focusVisible_ || !f->isInteractable()) {
        navigate(Direction::Down);
        return;
    }
    f->submit();
}

void EventSystem::back() {
    if (overlayBack_) {
        // Called through a copy, so the overlay may replace its own handler while it runs. True
        // means it has used the key, and the normal handler is not asked.
        auto overlay = overlayBack_;
        if (overlay()) return;
    }
    // A held engine blocks the normal handler, but not the overlay asked before it.
    if (engine_.held()) return;
    if (onBack_) {
        auto handler = onBack_;  // the handler may replace itself
        handler();
    }
}

// --------------------------------------------------------------------------- frame

void EventSystem::beginFrame() {
    // Done before any input, so that this frame's keys do not act on a control that has been
    // disabled.
    if (Selectable* f = focused_.get(); f && !f->isInteractable()) focused_.reset();
    Input* in = engine_.service<Input>();
    if (!in) return;
    for (const Touch& t : in->touches()) {
        switch (t.phase) {
            case TouchPhase::Began:
                pointerDown(t.fingerId, t.position);
                break;
            case TouchPhase::Moved:
                pointerMove(t.fingerId, t.position);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                pointerUp(t.fingerId, t.position);
                break;
            case TouchPhase::Stationary:
                break;
        }
    }
    // Here the mouse only hovers and scrolls; presses arrive as touches.
    if (in->mousePresent()) hover(in->mousePosition());
    const float wheel = in->getAxis("Mouse ScrollWheel");
    if (wheel != 0) scroll(in->mousePosition(), wheel / Input::kWheelPerStep);
    if (keyboardNavigation) {
        if (in->getKeyDown("up") || in->getKeyDown("pad up")) navigate(Direction::Up);
        if (in->getKeyDown("down") || in->getKeyDown("pad down")) navigate(Direction::Down);
        if (in->getKeyDown("left") || in->getKeyDown("pad left")) navigate(Direction::Left);
        if (in->getKeyDown("right") || in->getKeyDown("pad right")) navigate(Direction::Right);
        if (in->getKeyDown("return") || in->getKeyDown("pad a")) submit();
        // The left stick steps the focus once each time it is pushed past half way.
        const Vec2 stick{in->padAxis(PadAxis::LeftX), in->padAxis(PadAxis::LeftY)};
        // True only on the frame that crosses half way: 0.3 to 0.7 steps, 0.7 to 0.9 does not, and
        // the stick must fall back to 0.5 or less before it steps again. Positive y is up on the
        // stick, unlike on the screen.
        auto pushed = [](float now, float before, float sign) {
            return now * sign > 0.5f && before * sign <= 0.5f;
        };
        if (pushed(stick.y, lastStick_.y, 1)) navigate(Direction::Up);
        if (pushed(stick.y, lastStick_.y, -1)) navigate(Direction::Down);
        if (pushed(stick.x, lastStick_.x, -1)) navigate(Direction::Left);
        if (pushed(stick.x, lastStick_.x, 1)) navigate(Direction::Right);
        lastStick_ = stick;
    }
    // Outside the test above, so back works with keyboard navigation off as well.
    if (in->getKeyDown("escape") || in->getKeyDown("pad b")) back();
}

// --------------------------------------------------------------------------- drawing

void EventSystem::draw(UiPainter& p) const {
    // Items come back to front, so painting them in order gives the right overlap. Clip and scale
    // are painter state carried from item to item.
    const auto items = collect();
    p.highContrast = highContrast_;
    const Canvas* canvas = nullptr;
    Rect clip, full;
    float canvasScale = 1;
    bool clipped = false;
    for (const Item& i : items) {
        // A new canvas has its own scale and rectangle, so the clip of the last one is dropped.
        if (i.canvas != canvas) {
            canvas = i.canvas;
            canvasScale = canvas->scaleFactor();
            full = canvas->rect();
            p.scale = canvasScale;
            p.setClip(nullptr);
            clipped = false;
        }
        const bool wantClip = !(i.clip == full);
        // Set only on a change, so neighbours in one list share a clip. It must happen while
        // p.scale is the canvas's own, before an item's scale is multiplied in.
        if (wantClip != clipped || (wantClip && !(i.clip == clip))) {
            p.setClip(wantClip ? &i.clip : nullptr);
            clipped = wantClip;
            clip = i.clip;
        }
        if (i.clip.w <= 0 || i.clip.h <= 0) continue;
        // Skips what lies wholly outside its clip, but lets an element of zero width through.
        if (i.rect.intersect(i.clip).w <= 0 && i.rect.w > 0) continue;
        const auto* rt = i.object->getComponent<RectTransform>();
        if (rt == nullptr) continue;
        const RectTransform::Parts& parts = rt->parts();
        // A Selectable with nothing to draw goes on, as it may need the focus ring.
        if (parts.drawn.empty() && parts.outlines.empty() && parts.selectable == nullptr) continue;
        const Selectable* sel = parts.selectable;
        Color tint = sel ? sel->currentTint() : Color{1, 1, 1, 1};
        tint.a *= i.fade;
        const Color fadeOnly{1, 1, 1, i.fade};
        // A scaled element draws in its own units, so that its text, corners and strokes scale
        // with it: the rectangle divided by the scale, the painter's pixels per unit times it.
        const float k = i.scale > 0 ? i.scale : 1.0f;
        // A button 200 wide, shown at 192 while held, is drawn as 200 again with the painter's
        // scale multiplied by 0.96.
        const Rect r{i.rect.x / k, i.rect.y / k, i.rect.w / k, i.rect.h / k};
        p.scale = canvasScale * k;
        // Taken from the image or slider drawn last, so that outlines and the focus ring follow
        // its corners.
        float radius = 0;
        for (const Component* c : parts.drawn) {
            if (!live(*c)) continue;
            if (auto* g = dynamic_cast<const Graphic*>(c)) {
                g->draw(p, r, sel ? tint : fadeOnly);
                if (auto* img = dynamic_cast<const Image*>(g)) radius = img->radiusFor(r);
            } else if (auto* s = dynamic_cast<const Slider*>(c)) {
                s->drawSlider(p, r, s->isInteractable() ? fadeOnly : mul(tint, fadeOnly));
                radius = r.h * 0.5f;
            } else if (auto* b = dynamic_cast<const Scrollbar*>(c)) {
                b->drawScrollbar(p, r, b->isInteractable() ? fadeOnly : mul(tint, fadeOnly));
            }
        }
        for (const Outline* o : parts.outlines) {
            if (!live(*o)) continue;
            // An offset of 2 and a width of 3 grow the rectangle by 5 on each side. The corner
            // radius grows as much, which keeps the gap even round the corners.
            const float grow = o->offset + o->width;
            Color oc = o->color;
            oc.a *= i.fade;
            p.roundRect(r.inset(-grow), radius + grow, oc, oc, o->width);
        }
        // Drawn straight after its control and within its clip, so items later in the list can
        // cover it.
        if (focusVisible_ && focused_.get() == sel && sel) {
            const float grow = 10;
            p.roundRect(r.inset(-grow), radius + grow, style::kFocus, style::kFocus, 6);
        }
        p.scale = canvasScale;  // clips are in canvas units
    }
    // Leaves the painter unclipped for whatever is drawn next.
    p.setClip(nullptr);
}

// Can be asked at any time: with no engine or no event system the answer is false.
bool ui::isPointerOverUi() {
    const EventSystem* es = EventSystem::current();
    return es && es->isPointerOverUi();
}

}  // namespace ts

/*
 * Turns the player's collisions into sound and visual cues. A touch on an obstacle first retunes
 * the level's thud source and records the contact point; update then notices that the player's
 * count has risen and calls show, which starts the timed cues and leaves a mark at that point.
 * Cues are kept as end times, from which update works out each frame's alpha and scale.
 * addContactFlash builds the hidden edge strips that start later finds by name, and HazardStripes
 * draws bars over a strip at a strength taken from the strip's own alpha.
 */
#include "gameplay/contact_feedback.h"

#include <algorithm>

#include "gameplay/player.h"
#include "platform/audio/audio.h"
#include "platform/driving/driving.h"
#include "platform/engine/game_settings.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

namespace ts {
namespace {

const Color kFlash = Color::rgb(0xEB2F2F);
const Color kMark = Color::rgb(0xEB2F2F, 0.75f);

// Searching backwards from position 0 tests the prefix alone: "cone3" matches "cone", "bigcone"
// does not.
bool startsWith(const std::string& s, const char* p) {
    return s.rfind(p, 0) == 0;
}

// Without a GameSettings service the option counts as off.
bool option(const Engine& e, const char* key) {
    const GameSettings* gs = e.service<GameSettings>();
    return gs != nullptr && gs->toggle(key);
}

}  // namespace

// Matching is by prefix, so numbered copies of a prop share a pitch, and an unknown name falls
// through to 0.8. contactClipFor groups the same prefixes, so a new kind of prop belongs in both.
float thudPitchFor(const std::string& n) {
    if (startsWith(n, "cone")) return 1.8f;  // hollow plastic
    if (startsWith(n, "barrier")) return 1.4f;
    if (startsWith(n, "parked") || startsWith(n, "container") || startsWith(n, "fence") ||
        startsWith(n, "lamp") || startsWith(n, "bollard"))
        return 1.25f;                                                    // metal
    if (startsWith(n, "tree") || startsWith(n, "planter")) return 1.0f;  // wood and earth
    return 0.8f;  // concrete: walls, buildings, pillars
}

// Cones and barriers share one clip; only the pitch from thudPitchFor tells them apart.
const char* contactClipFor(const std::string& n) {
    if (startsWith(n, "cone") || startsWith(n, "barrier")) return "hit_plastic";
    if (startsWith(n, "parked") || startsWith(n, "container") || startsWith(n, "fence") ||
        startsWith(n, "lamp") || startsWith(n, "bollard"))
        return "hit_metal";
    if (startsWith(n, "tree") || startsWith(n, "planter")) return "hit_wood";
    return "hit_concrete";
}

void ContactFeedback::start() {
    // The search must include inactive objects because addContactFlash leaves the flash switched
    // off.
    flash_ = engine().findIncludingInactive("contactFlash");
    counter_ = engine().findIncludingInactive("collisionCard");
}

void ContactFeedback::onCollisionEnter(const Collision& c) {
    GameObject& other = c.bodyOrColliderObject();
    if (!other.compareTag("obstacles")) return;
    // Kept for show, which runs later from update and has no collision of its own to ask.
    lastPoint_ = c.point;
    // The level's thud is about to play for this touch: the knock of what was hit, pitched
    // by it.
    const std::string& hit = c.gameObject != nullptr ? c.gameObject->name() : other.name();
    if (GameObject* holder = engine().findWithTag("sounds"))
        if (GameObject* o = holder->child(1))
            if (AudioSource* a = o->getComponent<AudioSource>()) {
                // Only the clip and pitch are set here; this method plays nothing itself.
                a->clip = clips::get(contactClipFor(hit));
                a->pitch = thudPitchFor(hit);
            }
}

void ContactFeedback::show() {
    const double now = engine().time();
    if (option(engine(), "reduceMotion")) {
        // Nothing flashes or moves: a steady ring on the counter says it.
        cueUntil_ = now + cueSeconds;
        if (GameObject* c = counter_.get()) {
            Outline* o = c->getComponent<Outline>();
            // The outline is added on the first cue and reused afterwards, since update disables
            // it rather than removing it.
            if (o == nullptr) {
                o = &c->addComponent<Outline>();
                o->color = kFlash;
            }
            o->setEnabled(true);
        }
    } else {
        flashUntil_ = now + flashSeconds;
        pulseUntil_ = now + pulseSeconds;
        if (GameObject* f = flash_.get()) f->setActive(true);
    }
    // A red ring on the ground under the touch, fading away.
    const VehicleController* ctl = gameObject().getComponent<VehicleController>();
    // The mark takes x and z from the touch but its height from the vehicle: the body's y less its
    // rest height, or less 0.5 without a VehicleController.
    const float ground = transform().position().y - (ctl != nullptr ? ctl->restHeight() : 0.5f);
    const Vec3 at{lastPoint_.x, ground, lastPoint_.z};
    GameObject& m = makeDecal(engine(), "contactMark", at, {1.2f, 1.2f}, 0, kMark);
    marks_.push_back({&m, now});
}

void ContactFeedback::update() {
    // shown_ catches up in one step, so a count that jumps from 2 to 4 between frames gives one
    // cue, not two.
    if (const player* p = gameObject().getComponent<player>(); p != nullptr && p->counts > shown_) {
        shown_ = p->counts;
        show();
    }
    const double now = engine().time();
    if (GameObject* f = flash_.get(); f != nullptr && f->activeSelf()) {
        // Falls evenly from 1 to 0, so a strip starts at alpha 0.7 and stands at 0.35 halfway
        // through.
        const float a =
            static_cast<float>(std::clamp((flashUntil_ - now) / flashSeconds, 0.0, 1.0));
        for (GameObject* strip : f->children())
            if (Image* img = strip->getComponent<Image>()) img->color.a = 0.7f * a;
        if (a <= 0) f->setActive(false);
    }
    if (GameObject* c = counter_.get(); c != nullptr && now >= cueUntil_)
        if (Outline* o = c->getComponent<Outline>(); o != nullptr && o->enabled())
            o->setEnabled(false);
    if (GameObject* c = counter_.get()) {
        const float k =
            static_cast<float>(std::clamp((pulseUntil_ - now) / pulseSeconds, 0.0, 1.0));
        // Squaring makes the pulse drop quickly and settle gently: 1.3 at the start, 1.075
        // halfway, 1 at the end. With reduceMotion on, show leaves pulseUntil_ alone, so no new
        // pulse begins.
        ui::rt(*c).setVisualScale(1.0f + 0.3f * k * k);
    }
    for (Mark& mk : marks_) {
        GameObject* o = mk.obj.get();
        if (o == nullptr) continue;
        const float a =
            static_cast<float>(std::clamp(1.0 - (now - mk.born) / markSeconds, 0.0, 1.0));
        if (MeshRenderer* r = o->getComponentInChildren<MeshRenderer>(true))
            r->material().color.a = kMark.a * a;
        if (a <= 0) engine().destroy(*o);
    }
    // Entries leave the list once their handle reads null, which also covers marks destroyed from
    // elsewhere.
    std::erase_if(marks_, [](const Mark& m) { return m.obj.get() == nullptr; });
}

void ContactFeedback::onDestroy() {
    // Marks still fading would otherwise lose the update that fades and destroys them.
    for (Mark& mk : marks_)
        if (GameObject* o = mk.obj.get()) engine().destroy(*o);
    marks_.clear();
}

bool HazardStripes::on() const {
    return option(engine(), "colorBlindMarkings");
}

void HazardStripes::draw(UiPainter& p, const Rect& r, const Color& tint) const {
    if (!on()) return;
    const GameObject* parent = gameObject().parent();
    const Image* strip = parent != nullptr ? parent->getComponent<Image>() : nullptr;
    // Strip alpha peaks at 0.7 during a flash, so dividing by 0.7 restores a 0 to 1 strength: 0.35
    // with an opaque tint gives 0.5, and ink at 0.45.
    const float a = (strip != nullptr ? strip->color.a : 1.0f) * tint.a / 0.7f;
    const Color ink{0.08f, 0.08f, 0.1f, std::clamp(a, 0.0f, 1.0f) * 0.9f};
    // Bars leaning the same way along the strip, one strip's thickness apart.
    const bool across = r.w >= r.h;
    const float t = across ? r.h : r.w, len = across ? r.w : r.h;
    // On a strip 36 thick the first bar starts 18 along, the next 57.6 further, each leaning by
    // 18.
    for (float s = t * 0.5f; s < len; s += t * 1.6f) {
        const Vec2 a0 = across ? Vec2{r.x + s, r.yMax()} : Vec2{r.x, r.y + s + t * 0.5f};
        const Vec2 a1 = across ? Vec2{r.x + s + t * 0.5f, r.y} : Vec2{r.xMax(), r.y + s};
        p.capsule(a0, a1, t * 0.35f, ink);
    }
}

void addContactFlash(GameObject& hud) {
    using namespace ui;
    GameObject& f = element(hud, "contactFlash");
    rt(f).stretch();
    const float t = 36;
    // A -1 marks the side the band does not reach; the other three insets are 0.
    struct Strip {
        const char* name;
        float l, tp, r, b;
    };
    // Each strip fills the flash less insets: top, bottom, left and right bands.
    for (const Strip& s : {Strip{"flashTop", 0, 0, 0, -1}, Strip{"flashBottom", 0, -1, 0, 0},
                           Strip{"flashLeft", 0, 0, -1, 0}, Strip{"flashRight", -1, 0, 0, 0}}) {
        GameObject& strip = element(f, s.name);
        Image& img = strip.addComponent<Image>();
        img.color = kFlash;
        img.raycastTarget = false;
        GameObject& stripes = element(strip, "stripes");
        rt(stripes).stretch();
        stripes.addComponent<HazardStripes>();
        RectTransform& r = rt(strip);
        // A -1 collapses both anchors of that axis onto the opposite edge, and the offset and size
        // then give the band its thickness. For flashLeft, r is -1: both x anchors are 0, the
        // centre sits at +18 and the width is 36, so it spans 0 to 36 at full height.
        r.setAnchors({s.l < 0 ? 1.0f : 0.0f, s.tp < 0 ? 1.0f : 0.0f},
                     {s.r < 0 ? 0.0f : 1.0f, s.b < 0 ? 0.0f : 1.0f});
        r.setPivot({0.5f, 0.5f});
        r.setAnchoredPosition({s.l < 0   ? -t * 0.5f
                               : s.r < 0 ? t * 0.5f
                                         : 0,
                               s.tp < 0  ? -t * 0.5f
                               : s.b < 0 ? t * 0.5f
                                         : 0});
        r.setSizeDelta({s.l < 0 || s.r < 0 ? t : 0, s.tp < 0 || s.b < 0 ? t : 0});
    }
    // Stays hidden until show activates it; update hides it again when the fade ends.
    f.setActive(false);
}

}  // namespace ts

/*
 * Grades a finished park and shows the grade on the complete panel. Physics steps keep the moving
 * vehicle's latest speed; at completion that speed, the measured pose, the touch count and the
 * elapsed time form one result, which is turned into stars, compared with the saved bests, saved
 * and written to the panel. Once a result exists, sampling and grading both stop. addParkingResult
 * has to run before completion, since widgets with empty handles are skipped.
 */
#include "gameplay/parking_score.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "gameplay/game_manager.h"
#include "gameplay/player.h"
#include "platform/driving/driving.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "state/keys.h"

namespace ts {

// The first row that fits wins, so kStarRules has to run from strictest to loosest. Limits are
// inclusive and all must hold: 0.40 m off with everything else perfect fails the 0.30 row and
// earns 2.
int starsFor(const FinalPose& p) {
    for (const StarRule& r : kStarRules)
        if (p.offset <= r.maxOffset && p.headingError <= r.maxHeading &&
            p.entryKmh <= r.maxEntryKmh && p.contacts <= r.maxContacts)
            return r.stars;
    return 1;
}

// Fills only the offset and the heading error; entry speed, contacts and seconds stay 0 for the
// caller to set.
FinalPose measurePose(Vec2 bayCentre, float bayYaw, Vec2 vehicleCentre, float vehicleYaw) {
    FinalPose p;
    // The bay's centre line runs along its yaw; the offset is the distance across it.
    const float a = bayYaw * math::kDeg2Rad;
    const Vec2 across{std::cos(a), -std::sin(a)};  // the bay's right, yaw clockwise from +Z
    p.offset = std::abs(glm::dot(vehicleCentre - bayCentre, across));
    // The yaws may wrap: bay 0 and vehicle 350 give 350, folded to 10. A tail-in park at 185
    // against a bay at 10 gives 175, which the last step turns into 5.
    float d = std::fmod(std::abs(vehicleYaw - bayYaw), 360.0f);
    if (d > 180) d = 360 - d;               // 0..180
    p.headingError = std::min(d, 180 - d);  // nose in or tail in
    return p;
}

namespace {

const Color kUnearned = Color::rgb(0xC9CED8);

}  // namespace

// ------------------------------------------------------------------------ the component

void ParkingScore::start() {
    startTime_ = engine().time();
}

// The first car active in the hierarchy counts as the driven one; null when no GameManager sits
// beside this component or no car is active.
GameObject* ParkingScore::vehicle() const {
    GameManager* gm = gameObject().getComponent<GameManager>();
    if (gm == nullptr) return nullptr;
    for (const Handle<GameObject>& c : gm->cars)
        if (GameObject* o = c.get(); o != nullptr && o->activeInHierarchy()) return o;
    return nullptr;
}

void ParkingScore::fixedUpdate() {
    if (result_) return;
    GameObject* car = vehicle();
    if (car == nullptr) return;
    // The finish zone stops the body in the step it is entered: the speed of the step before
    // is the speed it came in at.
    if (Rigidbody* rb = car->getComponent<Rigidbody>(); rb != nullptr && rb->isKinematic()) return;
    if (VehicleController* ctl = car->getComponent<VehicleController>())
        lastKmh_ = std::abs(ctl->speedKmh());
}

void ParkingScore::levelCompleted() {
    if (result_) return;
    GameObject* car = vehicle();
    GameObject* bay = engine().find("goalBay");
    // Nothing is recorded without a car or a bay, so a later call can still grade the level.
    if (car == nullptr || bay == nullptr) return;
    auto toXZ = [](const Vec3& v) { return Vec2(v.x, v.z); };
    const Vec3 f = car->transform().forward();
    const Vec3 bf = bay->transform().forward();
    FinalPose p =
        measurePose(toXZ(bay->transform().position()), std::atan2(bf.x, bf.z) * math::kRad2Deg,
                    toXZ(car->transform().position()), std::atan2(f.x, f.z) * math::kRad2Deg);
    p.entryKmh = lastKmh_;
    if (player* pl = car->getComponent<player>()) p.contacts = pl->counts;
    p.seconds = static_cast<float>(engine().time() - startTime_);
    result_ = p;
    stars_ = starsFor(p);
    log::info(
        "parked: stars={} offset={:.2f} m heading={:.1f} deg entry={:.1f} km/h contacts={} "
        "time={:.1f} s",
        stars_, p.offset, p.headingError, p.entryKmh, p.contacts, p.seconds);

    PrefStore& store = prefs();
    const std::string mode = store.getString(keys::kModeName);
    const int level = gameObject().getComponent<GameManager>()->levelIndex() + 1;
    // The old bests must be read before saveBest, or the new result would be compared with itself.
    const int before = bestStars(mode, level);
    const std::optional<float> beforeTime = bestTime(mode, level);
    saveBest(mode, level, stars_, p.seconds);

    for (int i = 0; i < 3; ++i)
        if (GameObject* s = stars[i].get())
            if (Image* img = s->getComponent<Image>())
                img->iconColor = i < stars_ ? style::kCoin : kUnearned;
    if (Label* l = figures.get())
        l->text = fmt::format(
            "Off centre {:.2f} m  ·  Angle {:.1f}°  ·  In at {:.0f} km/h  ·  "
            "Touches {}  ·  {}",
            p.offset, p.headingError, p.entryKmh, p.contacts, formatLapTime(p.seconds));
    if (Label* l = bestLine.get()) {
        std::string t;
        // With no stars saved before, only the time is announced. From 2 stars and 40 s, a 3-star
        // park in 45 s shows just the stars message; with neither beaten, the old bests are shown.
        if (stars_ > before && before > 0) t = "New best stars!";
        if (!beforeTime || p.seconds < *beforeTime)
            t += t.empty() ? "New best time!" : " New best time!";
        if (t.empty() && beforeTime)
            t = fmt::format("Best: {} stars, {}", before, formatLapTime(*beforeTime));
        l->text = t;
    }
}

void addParkingResult(GameObject& completeCard, ParkingScore& score) {
    using namespace ui;
    constexpr float kRoom = 200;
    // Make room under the heading.
    rt(completeCard).setSizeDelta(rt(completeCard).sizeDelta() + Vec2(0, kRoom));
    // Runs before the new pieces are created, so only the card's existing content is shifted.
    for (GameObject* c : completeCard.children())
        if (c->name() != "heading")
            rt(*c).setAnchoredPosition(rt(*c).anchoredPosition() + Vec2(0, kRoom));
    GameObject& row = element(completeCard, "parkingStars");
    rt(row).place(kTop, {0, 120}, {420, 120});
    for (int i = 0; i < 3; ++i) {
        const float big = i == 1 ? 120.0f : 100.0f;
        GameObject& s = image(row, fmt::format("star{}", i + 1), kCenter,
                              {(static_cast<float>(i) - 1) * 130.0f, i == 1 ? -8.0f : 6.0f},
                              {big, big}, Color::rgb(0xC9CED8), 0, Icon::Star);
        s.getComponent<Image>()->fill = false;
        s.getComponent<Image>()->iconColor = kUnearned;
        s.getComponent<Image>()->iconSize = 1.0f;
        // Stored left to right, the order in which levelCompleted colours the earned ones.
        score.stars[i] = &s;
    }
    GameObject& fig = label(completeCard, "parkingFigures", "", kTop, {0, 240}, {1120, 50},
                            style::kSmall, style::kInkSoft);
    score.figures = fig.getComponent<Label>();
    GameObject& best = label(completeCard, "parkingBest", "", kTop, {0, 288}, {1120, 44},
                             style::kSmall, style::kGo);
    best.getComponent<Label>()->bold = true;
    score.bestLine = best.getComponent<Label>();
}

}  // namespace ts

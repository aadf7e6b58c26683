/*
 * Drives the active car along a planned route by giving its VehicleController pedals and steering,
 * and reports how the run ended. attachAutopilot adds the component, start plans the first route,
 * and fixedUpdate tests for an ending before handing the step to drive. replan turns the planner's
 * poses into segments, leg lengths and speed limits that share the pose index, so they are rebuilt
 * together. phase_ says whether a step follows the route, brakes at a segment's end, waits or
 * backs off. Trouble on the way leads to replanOrBackOff, and finish closes the run once.
 */
#include "gameplay/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "content/course_geometry.h"
#include "content/course_library.h"
#include "gameplay/game_manager.h"
#include "gameplay/parking_score.h"
#include "gameplay/player.h"
#include "platform/driving/driving.h"
#include "platform/engine/log.h"

namespace ts {
namespace {

Vec2 forwardOf(float yaw) {
    return rotateYaw({0, 1}, yaw);
}
Vec2 rightOf(float yaw) {
    return rotateYaw({1, 0}, yaw);
}

// b's heading less a's, degrees, -180 to 180.
float turnFrom(float a, float b) {
    // Adding 540 before the modulo centres the result: from 350 to 10 gives 200, less 180 is 20.
    // fmod keeps the sign of its input, hence the correction below. An exact half turn comes out
    // as -180.
    float d = std::fmod(b - a + 540.0f, 360.0f);
    if (d < 0) d += 360.0f;
    return d - 180.0f;
}

// x comes first, so yaw 0 faces +Z and 90 faces +X. The vertical part is ignored, so a slope
// leaves the heading alone.
float yawOfForward(const Vec3& f) {
    return std::atan2(f.x, f.z) * math::kRad2Deg;
}

// The world rectangle of a prop's trigger.
Rect2 triggerRect(const PropDef& p) {
    // The caller must have checked that the prop has a trigger. The offset is in the prop's own
    // frame, so it turns with the prop before it is added.
    Rect2 r;
    r.centre = toXZ(p.position) + rotateYaw(toXZ(p.trigger->offset), p.yaw);
    r.half = {p.trigger->size.x * 0.5f, p.trigger->size.z * 0.5f};
    r.yaw = p.yaw;
    return r;
}

constexpr float kCruiseKmh = 10.0f;  // in bends, near props and into the bay
constexpr float kBusCruiseKmh = 10.0f;
constexpr float kStraightKmh = 25.0f;  // on long clear straights
constexpr float kBusStraightKmh = 18.0f;
constexpr float kArrive = 0.15f;  // metres short of a segment's end that count as there

}  // namespace

const char* toString(AutopilotOutcome o) {
    switch (o) {
        case AutopilotOutcome::Complete:
            return "complete";
        case AutopilotOutcome::Fail:
            return "fail";
        case AutopilotOutcome::Timeout:
            return "timeout";
    }
    return "timeout";
}

std::string formatReport(const AutopilotReport& r) {
    return fmt::format(
        "course={} vehicle={} outcome={} contacts={} seconds={:.1f} stars={} offset={:.2f} "
        "heading={:.1f}",
        r.course, r.vehicle, toString(r.outcome), r.contacts, r.seconds, r.stars, r.offset,
        r.heading);
}

// A pose's position is taken as midway between the axles. drive finds the real rear axle by the
// same half wheel base, so the two can be compared.
Vec2 Autopilot::rearOf(const RoutePose& p) const {
    return toXZ(p.position) - forwardOf(p.yaw) * (model_.wheelBase * 0.5f);
}

// Returns the curvature to steer, per metre, positive to the right: the route's own bend plus
// corrections for offset and heading. Dividing by dir makes it yaw per metre driven forward, so
// one value serves both gears.
float Autopilot::steeringCurvature(const RouteFix& fix, float yaw, Vec2 rear, float speed) const {
    const Segment& s = segments_[seg_];
    const auto& p = plan_.poses;
    const float dir = s.reverse ? -1.0f : 1.0f;
    auto legLength = [&](std::size_t i) { return i < s.last ? rearLeg_[i] : 0.0f; };
    // The route's heading at the fix, and how far off it the rear axle stands (metres to the
    // right) and turns (radians, clockwise). Past the segment's end the route runs straight on.
    const float refYaw =
        p[fix.leg].yaw +
        (fix.leg < s.last ? fix.t * turnFrom(p[fix.leg].yaw, p[fix.leg + 1].yaw) : 0.0f);
    const float off = glm::dot(rear - fix.at, rightOf(refYaw));
    const float turned = turnFrom(refYaw, yaw) * math::kDeg2Rad;
    // The route's curvature where the vehicle will be once the wheels have turned.
    constexpr float kSteerLag = 0.35f;  // seconds
    // Measured from the start of the current leg, so the part already covered is added. At 10 km/h
    // the look-ahead is 2.78 * 0.35, about 0.97 m; at a standstill the floor of 0.3 m applies.
    float ahead = std::max(0.3f, speed * kSteerLag) + fix.t * legLength(fix.leg);
    // Legs under 5 cm are stepped over, since dividing a heading change by almost no length would
    // give a wild curvature. The walk stops at the segment's end, where the route's curvature
    // counts as zero.
    std::size_t i = fix.leg;
    while (i < s.last && (legLength(i) < 0.05f || ahead >= legLength(i))) ahead -= legLength(i++);
    const float len = legLength(i);
    const float routeKappa = i < s.last && len >= 0.05f
                                 ? turnFrom(p[i].yaw, p[i + 1].yaw) * math::kDeg2Rad / (dir * len)
                                 : 0.0f;
    // Back onto the route within a few metres of travel, without overshooting: the offset
    // changes by the turn per metre, forward, and against it in reverse.
    const float settle = std::clamp(0.6f * model_.wheelBase, 1.5f, 4.0f);  // metres
    // For small errors these gains give critical damping with distance as the variable: the
    // quickest return that doesn't swing past. A wheel base of 2.45 m gives settle 1.5, k1 0.44
    // and k2 1.33, so standing 0.5 m to the right asks for 0.22 per metre to the left.
    const float k1 = 1.0f / (settle * settle), k2 = 2.0f / settle;
    // Clamping the offset keeps its share within 1 / settle, so a vehicle far off the route turns
    // towards it without the offset term swamping the heading term.
    return routeKappa - k1 * std::clamp(off, -settle, settle) - dir * k2 * std::sin(turned);
}

// The vehicle and course must be set before this runs. model_ comes first because rearOf and the
// speed limits read it, and gateEntered_ is sized before replan walks it.
void Autopilot::start() {
    model_ = plannerVehicle(vehicle);
    trace_ = std::getenv("TS_AUTOPILOT_TRACE") != nullptr;
    startTime_ = engine().time();
    // A negative time means the gate's trigger hasn't been touched yet; otherwise it holds the
    // engine time of the first touch.
    gateEntered_.assign(course.props.size(), -1.0);
    setPieceSeen_.assign(course.props.size(), false);
    if (VehicleController* ctl = gameObject().getComponent<VehicleController>())
        replanOrBackOff(*ctl, false);
    else if (!replan())
        finish(AutopilotOutcome::Fail, plan_.reason);
}

// Plans from where the vehicle stands now and drops all progress on the old route. On a failed
// plan segments_ stays empty and plan_.reason is what callers report.
bool Autopilot::replan() {
    const Vec3 pos = transform().position();
    Placement from{pos, yawOfForward(transform().forward())};
    ++replans_;
    PlannerOptions opt;
    // Gates already touched are passed to the planner as open, so a new route can count on them.
    for (std::size_t i = 0; i < gateEntered_.size(); ++i)
        if (gateEntered_[i] >= 0) opt.openGates.push_back(i);
    plan_ = planRouteEasingMargin(course, vehicle, from, opt);
    segments_.clear();
    seg_ = progress_ = 0;
    phase_ = Phase::Drive;
    // A huge value makes the first distance measured on the new route count as progress.
    bestRemaining_ = 1e9f;
    lastProgressTime_ = engine().time();
    if (!plan_.ok) {
        log::warning("autopilot: {}", plan_.reason);
        return false;
    }
    // Split at cusps and lift rides; the first pose is where the vehicle stands.
    const auto& p = plan_.poses;
    // The legs between the route's rear axle points, measured once: each step sums those left.
    rearLeg_.assign(p.size(), 0.0f);
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        rearLeg_[i] = glm::length(rearOf(p[i + 1]) - rearOf(p[i]));
    std::size_t first = 0;
    // A pose's reverse flag describes the leg arriving at it. With flags F F F R R the cusp is
    // pose 2: the segments are 0..2 forward and 2..4 reverse, sharing the cusp pose. That is why
    // the direction is read from the pose after the first.
    for (std::size_t i = 1; i < p.size(); ++i) {
        const bool lift = p[i].liftRide;
        const bool cusp =
            i + 1 < p.size() && !p[i + 1].liftRide && p[i + 1].reverse != p[i].reverse;
        if (lift || cusp || i + 1 == p.size()) {
            Segment s{first, i, p[std::min(i, first + 1)].reverse, 0};
            if (lift) {
                const PropDef* liftProp = nullptr;
                for (const PropDef& d : course.props)
                    if (d.type == PropType::Lift &&
                        (!liftProp ||
                         glm::length(toXZ(d.position) - toXZ(p[i].position)) <
                             glm::length(toXZ(liftProp->position) - toXZ(p[i].position))))
                        liftProp = &d;
                // The wait covers the nearest lift's delay and ride plus a second to spare, or 8 s
                // if the course has no lift.
                s.waitAfter = liftProp ? liftProp->delay + liftProp->duration + 1.0f : 8.0f;
                // The leg to pose i is the ride itself, so driving ends one pose earlier and the
                // next segment starts at i.
                s.last = i - 1;
            }
            // A segment of a single pose has nothing to drive. This happens with two rides in a
            // row, and the wait then goes to the segment before.
            if (s.last > s.first)
                segments_.push_back(s);
            else if (lift && !segments_.empty())
                segments_.back().waitAfter = s.waitAfter;
            first = i;
        }
    }
    // Speed limits along the route: brisk on clear straights, parking pace in bends and near
    // anything that moves, eased so the brakes are never needed hard.
    {
        const bool bigVehicle = model_.length > 8;
        const float slow = bigVehicle ? kBusCruiseKmh : kCruiseKmh;
        const float fast = bigVehicle ? kBusStraightKmh : kStraightKmh;
        const std::size_t n = p.size();
        // Turns are taken relative to pose i, so headings on both sides of north compare
        // correctly.
        auto turn = [&](std::size_t j, std::size_t i) {  // signed, degrees, from pose i to j
            float d = std::fmod(p[j].yaw - p[i].yaw + 540.0f, 360.0f);
            if (d < 0) d += 360.0f;
            return d - 180.0f;
        };
        speedLimit_.assign(n, fast);
        for (std::size_t i = 0; i < n; ++i) {
            // Calm: the heading stays within a few degrees over the stretch around (the search's
            // lattice leaves small wiggles on a straight; a bend turns further).
            bool calm = true;
            float lo = 0, hi = 0;
            // The window runs from 4 poses behind to 9 ahead; the test on i keeps the unsigned
            // index from wrapping. A wiggle between -3 and +3 degrees spreads 6 and stays calm,
            // while a steady degree per pose soon reaches 7 and doesn't.
            for (std::size_t j = i >= 4 ? i - 4 : 0; j < std::min(n, i + 10) && calm; ++j) {
                lo = std::min(lo, turn(j, i));
                hi = std::max(hi, turn(j, i));
                calm = hi - lo < 7.0f && !p[j].liftRide && p[j].reverse == p[i].reverse;
            }
            for (const PropDef& d : course.props)
                if ((d.type == PropType::Gate || d.type == PropType::Lift ||
                     d.type == PropType::Pusher || d.type == PropType::SetPiece) &&
                    glm::length(toXZ(d.position) - toXZ(p[i].position)) < 12.0f + model_.length)
                    calm = false;
            if (!calm || p[i].reverse) speedLimit_[i] = slow;
        }
        // A ramp's lip (a box-offset trigger) lifts the body's box for 4 s from the moment it is
        // touched: the whole vehicle must be over the lip by then, so it crosses briskly. Cars
        // too: met at parking pace, a lift's platform edge stops the SUV and the van dead.
        lipZone_.assign(n, false);
        const float lipKmh = 15.0f;
        for (std::size_t i = 0; i < n; ++i)
            for (const PropDef& d : course.props) {
                if (d.type != PropType::BoxOffset || !d.trigger || p[i].reverse) continue;
                const Rect2 t = triggerRect(d);
                // The trigger's centre in the vehicle's frame at this pose: x to the side, y
                // ahead. For a 3.9 m vehicle and a trigger 1 m deep, the zone reaches from 3.45 m
                // behind to 4.45 m ahead.
                const Vec2 rel = rotateYaw(t.centre - toXZ(p[i].position), -p[i].yaw);
                if (std::abs(rel.x) < t.half.x + 1.0f &&
                    rel.y > -model_.length * 0.5f - t.half.y - 1.0f &&
                    rel.y < model_.length * 0.5f + t.half.y + 2.0f) {
                    lipZone_[i] = true;
                    speedLimit_[i] = lipKmh;
                }
            }
        // Runs backwards so that a slow pose also holds down those before it. Each step allows
        // braking at 1.5 m/s² over a pose spacing taken as 1 m: before a 10 km/h pose the limit is
        // about 11.8, and before that about 13.3. Testing i before decrementing it reaches index 0
        // without wrapping.
        for (std::size_t i = n - 1; i-- > 0;) {
            const float next = speedLimit_[i + 1] / 3.6f;
            speedLimit_[i] =
                std::min(speedLimit_[i], 3.6f * std::sqrt(next * next + 2.0f * 1.5f * 1.0f));
        }
    }
    if (trace_)
        for (const Segment& sg : segments_)
            std::fprintf(stderr,
                         "autopilot segment %zu..%zu %s wait %.1f: (%.1f %.1f) -> (%.1f %.1f)\n",
                         sg.first, sg.last, sg.reverse ? "reverse" : "forward", sg.waitAfter,
                         plan_.poses[sg.first].position.x, plan_.poses[sg.first].position.z,
                         plan_.poses[sg.last].position.x, plan_.poses[sg.last].position.z);
    if (trace_) {
        for (std::size_t i = 0; i < p.size(); i += 3)
            std::fprintf(stderr, "(%.1f %.1f %.0f%s)", p[i].position.x, p[i].position.z, p[i].yaw,
                         p[i].reverse ? "r" : "");
        std::fprintf(stderr, "\n");
    }
    log::info("autopilot: route of {:.1f} m, {} cusps, {} states", plan_.length(), plan_.cusps,
              plan_.expanded);
    // A valid plan with no segment to drive counts as a failure too.
    return !segments_.empty();
}

void Autopilot::finish(AutopilotOutcome o, const std::string& note) {
    // Several paths can end the run; the first one decides the outcome, and onEnd is called at
    // most once.
    if (finished_) return;
    finished_ = true;
    phase_ = Phase::Done;
    AutopilotReport r;
    r.course = levelNo + 1;
    r.vehicle = vehicle;
    r.outcome = o;
    if (player* pl = gameObject().getComponent<player>()) r.contacts = pl->counts;
    r.seconds = engine().time() - startTime_;
    r.note = note;
    // Without a score result, as after a timeout on the road, stars, offset and heading keep the
    // report's defaults.
    if (GameManager* gm = GameManager::instance.get())
        if (ParkingScore* score = gm->gameObject().getComponent<ParkingScore>();
            score != nullptr && score->result()) {
            r.stars = score->starCount();
            r.offset = score->result()->offset;
            r.heading = score->result()->headingError;
        }
    if (VehicleController* ctl = gameObject().getComponent<VehicleController>()) hold(*ctl);
    if (onEnd) onEnd(r);
}

// Brakes towards a standstill with the steering left as it was, so the wheels don't swing while
// stopping. Below 1.5 km/h the pedal is released, because at rest the opposite pedal would change
// gear.
void Autopilot::hold(VehicleController& ctl) {
    VehicleInput in;
    // The stop pedal is the gas in reverse; with the vehicle still, no pedal holds it.
    if (std::abs(ctl.speedKmh()) > 1.5f) (ctl.reversing() ? in.throttle : in.brake) = 1;
    in.steer = ctl.lastInput().steer;
    ctl.setInput(in);
}

// The result speaks only for gates. Pushers and set pieces switch phase_ to Wait themselves, each
// once per run, and ask for a new plan afterwards.
bool Autopilot::waitingForProps(double now) {
    const Vec3 pos = transform().position();
    Rect2 body;
    body.centre = toXZ(pos);
    body.half = {model_.width * 0.5f, model_.length * 0.5f};
    body.yaw = yawOfForward(transform().forward());
    bool wait = false;
    for (std::size_t i = 0; i < course.props.size(); ++i) {
        const PropDef& p = course.props[i];
        if (!p.trigger) continue;
        if (p.type == PropType::Gate) {
            // Only the first touch is timed, so each gate is waited for once: an openTime of 2 s
            // holds the vehicle for 2.5 s from then.
            if (gateEntered_[i] < 0 && rectsOverlap(body, triggerRect(p))) gateEntered_[i] = now;
            if (gateEntered_[i] >= 0 && now - gateEntered_[i] < p.openTime + 0.5) wait = true;
        } else if (p.type == PropType::Pusher && !setPieceSeen_[i] &&
                   rectsOverlap(body, triggerRect(p))) {
            // Let it slide and settle, then go round wherever it stopped.
            setPieceSeen_[i] = true;
            // Taking the later time means a second prop can lengthen a wait already running but
            // never shorten it.
            waitUntil_ = std::max(waitUntil_, now + 3.0);
            replanAfterWait_ = true;
            phase_ = Phase::Wait;
        } else if (p.type == PropType::SetPiece && !setPieceSeen_[i] &&
                   rectsOverlap(body, triggerRect(p))) {
            setPieceSeen_[i] = true;
            float end = 0;
            // The set piece is over at its latest keyframe or event, whichever comes last; another
            // second lets it settle.
            for (const PropKeyframe& k : p.keyframes) end = std::max(end, k.t);
            for (const PropEvent& e : p.events) end = std::max(end, e.t);
            waitUntil_ = std::max(waitUntil_, now + end + 1.0);
            replanAfterWait_ = true;
            phase_ = Phase::Wait;
        }
    }
    return wait;
}

void Autopilot::update() {
    // The offer that freezes some levels at their start: a player closes it, and so does this.
    GameManager* gm = GameManager::instance.get();
    if (!finished_ && gm && gm->adsControlPanel.get() && gm->adsControlPanel->activeSelf())
        gm->adsControlExit();
}

void Autopilot::fixedUpdate() {
    if (finished_) return;
    VehicleController* ctl = gameObject().getComponent<VehicleController>();
    if (ctl == nullptr) return;
    const double now = engine().time();
    player* pl = gameObject().getComponent<player>();
    GameManager* gm = GameManager::instance.get();
    auto shown = [](const Handle<GameObject>& h) { return h.get() != nullptr && h->activeSelf(); };
    // Completion is tested before failure and timeout, so reaching the goal on the same step as a
    // third contact still counts as complete.
    if ((pl && pl->goalsHandled() > 0) || (gm && shown(gm->completePanel))) {
        finish(AutopilotOutcome::Complete);
        return;
    }
    if ((pl && pl->counts >= 3) || (gm && shown(gm->failPanel))) {
        finish(AutopilotOutcome::Fail);
        return;
    }
    if (now - startTime_ > timeLimit) {
        finish(AutopilotOutcome::Timeout);
        return;
    }
    drive(*ctl, engine().fixedDeltaTime());
    if (trace_ && now >= nextTrace_) {
        nextTrace_ = now + 1.0;
        const Vec3 pos = transform().position();
        std::fprintf(stderr,
                     "autopilot t=%.1f pos=(%.1f %.1f %.1f) yaw=%.0f kmh=%.1f seg=%zu/%zu prog=%zu "
                     "phase=%d gear=%c\n",
                     now - startTime_, pos.x, pos.y, pos.z, yawOfForward(transform().forward()),
                     ctl->speedKmh(), seg_, segments_.size(), progress_, static_cast<int>(phase_),
                     ctl->gear());
    }
}

// The first time the vehicle is stuck at a spot it just plans again. Stuck again within 1 m, it
// backs off first, since a new plan from the same place would likely meet the same obstacle.
void Autopilot::replanOrBackOff(VehicleController& ctl, bool stuck) {
    const double now = engine().time();
    const Vec2 at = toXZ(transform().position());
    const bool again = stuck && glm::length(at - lastStuckAt_) < 1.0f;
    if (stuck) lastStuckAt_ = at;
    if (!again && replan()) return;
    if (backOffs_ >= kMaxBackOffs) {
        // With no back-offs left, a repeat gets one last plan. Otherwise replan has already failed
        // above and the run ends here.
        if (again && replan()) return;
        finish(AutopilotOutcome::Fail, plan_.reason);
        return;
    }
    // Away from whatever the vehicle was driving into.
    ++backOffs_;
    // A failed replan has emptied segments_, so the gear then tells which way the vehicle was
    // going.
    const bool wasReversing = seg_ < segments_.size() ? segments_[seg_].reverse : ctl.reversing();
    backReverse_ = !wasReversing;
    backFrom_ = at;
    backUntil_ = now + 5.0;
    phase_ = Phase::BackOff;
    if (trace_)
        std::fprintf(stderr, "autopilot backs off (%s)\n", backReverse_ ? "reverse" : "forward");
}

void Autopilot::backOff(VehicleController& ctl) {
    const double now = engine().time();
    const float kmh = ctl.speedKmh();
    const bool far = glm::length(toXZ(transform().position()) - backFrom_) > 3.0f;
    // Ends after 3 m or at the time limit, which covers a vehicle blocked behind as well. It
    // brakes below 0.5 km/h before planning, so the new route starts from where the vehicle really
    // rests.
    if (far || now > backUntil_) {
        hold(ctl);
        if (std::abs(kmh) >= 0.5f) return;
        phase_ = Phase::Drive;
        lastProgressTime_ = now;
        if (!replan()) finish(AutopilotOutcome::Fail, plan_.reason);
        return;
    }
    VehicleInput in;  // wheels straight, walking pace
    // The pedal is held down until the gear matches; brake selects reverse and throttle forward.
    if (ctl.reversing() != backReverse_) {
        (backReverse_ ? in.brake : in.throttle) = 1;
        ctl.setInput(in);
        return;
    }
    // Speed is negative in reverse, so this is positive in the wanted direction. Below 4 km/h it
    // gets 35% pedal, above that it coasts.
    const float along = backReverse_ ? -kmh : kmh;
    const float pedal = along < 4.0f ? 0.35f : 0.0f;
    (backReverse_ ? in.brake : in.throttle) = pedal;
    ctl.setInput(in);
}

void Autopilot::drive(VehicleController& ctl, float /*dt*/) {
    const double now = engine().time();
    const float kmh = ctl.speedKmh();
    // Backing off comes first because it follows no route and must not be interrupted by a prop's
    // wait.
    if (phase_ == Phase::BackOff) {
        backOff(ctl);
        return;
    }
    if (waitingForProps(now) && phase_ == Phase::Drive) {
        hold(ctl);
        // Waiting isn't being stuck: without this the 6 s limit further down would trigger a
        // needless new plan.
        lastProgressTime_ = now;
        return;
    }
    if (phase_ == Phase::Wait) {
        hold(ctl);
        lastProgressTime_ = now;
        if (now < waitUntil_) return;
        // A prop may have moved, so the old route is dropped. After a lift ride the route still
        // holds and the next segment begins.
        if (replanAfterWait_) {
            replanAfterWait_ = false;
            if (!replan()) finish(AutopilotOutcome::Fail, plan_.reason);
            return;
        }
        phase_ = Phase::Drive;
        ++seg_;
        progress_ = seg_ < segments_.size() ? segments_[seg_].first : 0;
        bestRemaining_ = 1e9f;
        return;
    }
    if (seg_ >= segments_.size()) {
        // The route ends in the bay; if the goal hasn't fired, try again from here.
        hold(ctl);
        // Planning waits until the vehicle is at rest, so that the start pose isn't stale.
        if (std::abs(kmh) < 0.5f) replanOrBackOff(ctl, false);
        return;
    }
    const Segment& s = segments_[seg_];
    const auto& p = plan_.poses;
    const float yaw = yawOfForward(transform().forward());
    const Vec2 fwd = forwardOf(yaw);
    const Vec2 rear = toXZ(transform().position()) - fwd * (model_.wheelBase * 0.5f);

    // Progress: the nearest point of the rear axle's route a little way ahead of the last one,
    // on the legs between route points.
    RouteFix fix;
    {
        // The search never goes back and looks at most 8 poses ahead, so where the route passes
        // close to itself progress can't jump to a later part. For a leg from (0, 0) to (0, 2) and
        // the axle at (0.3, 0.5), t is 0.25 and the distance 0.3.
        float bestD = 1e9f;
        std::size_t best = progress_;
        const std::size_t from = std::max(progress_, s.first);
        for (std::size_t i = from; i <= std::min(s.last, progress_ + 8); ++i) {
            const Vec2 a = rearOf(p[i]);
            const Vec2 b = i < s.last ? rearOf(p[i + 1]) : a;
            const Vec2 ab = b - a;
            const float len2 = glm::dot(ab, ab);
            const float t =
                len2 > 1e-6f ? std::clamp(glm::dot(rear - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
            const Vec2 q = a + ab * t;
            const float d = glm::length(rear - q);
            if (d < bestD) {
                bestD = d, best = i;
                fix.at = q;
                fix.t = t;
            }
        }
        progress_ = best;
        fix.leg = best;
        // While still moving, the steering is left to bring it back; only a stopped vehicle over
        // 1.5 m off the route gets a new one.
        if (bestD > 1.5f && std::abs(kmh) < 0.5f) {  // strayed: plan again from here
            hold(ctl);
            replanOrBackOff(ctl, false);
            return;
        }
    }
    const Vec2 end = rearOf(p[s.last]);
    const Vec2 endDir = forwardOf(p[s.last].yaw) * (s.reverse ? -1.0f : 1.0f);
    // Measured along the final direction of travel, so it turns negative past the end and an
    // overshoot still counts as arriving, whatever the sideways offset.
    float remaining = glm::dot(end - rear, endDir);
    // Further out the legs are summed instead, because on a bend the straight projection could be
    // near zero or negative long before the end.
    if (progress_ + 3 < s.last) {
        remaining = 0;
        for (std::size_t i = progress_; i < s.last; ++i) remaining += rearLeg_[i];
    }
    // A gain must beat the best so far by 5 cm, so rocking against an obstacle doesn't reset the
    // stuck timer.
    if (remaining < bestRemaining_ - 0.05f) bestRemaining_ = remaining, lastProgressTime_ = now;

    // Stop latches: once braking has begun it carries on until the vehicle is at rest, even if it
    // rolls back out of kArrive. Only then does the gear change or the wait begin.
    if (phase_ == Phase::Stop || remaining < kArrive) {
        phase_ = Phase::Stop;
        hold(ctl);
        if (std::abs(kmh) < 0.4f) {
            if (s.waitAfter > 0) {
                phase_ = Phase::Wait;
                waitUntil_ = now + s.waitAfter;
                return;
            }
            phase_ = Phase::Drive;
            ++seg_;
            if (seg_ < segments_.size()) progress_ = segments_[seg_].first;
            bestRemaining_ = 1e9f;
            lastProgressTime_ = now;
        }
        return;
    }
    if (now - lastProgressTime_ > 6.0) {  // stuck against something: plan again
        hold(ctl);
        if (std::abs(kmh) < 0.5f) replanOrBackOff(ctl, true);
        return;
    }

    // Steering: the route's own curvature a little ahead (the wheels take a moment to turn),
    // corrected by how far the rear axle stands off the route and how crooked it is.
    const VehicleSpecs& sp = ctl.specs();
    const float share = std::clamp(std::abs(kmh) / sp.topSpeedForward, 0.0f, 1.0f);
    // Steering is commanded as a share of the lock, which is taken to shrink linearly with speed.
    // A lock of 36 degrees falling to 12 at 40 km/h leaves 30 at 10 km/h.
    const float lock = sp.maxSteerAngle + (sp.steerAngleAtTopSpeed - sp.maxSteerAngle) * share;
    const float kappa = steeringCurvature(fix, yaw, rear, std::abs(kmh) / 3.6f);
    // The bicycle model turns curvature into a wheel angle: 0.2 per metre (a 5 m radius) with a
    // 2.45 m wheel base needs about 26 degrees, or 0.87 of a 30 degree lock.
    const float delta = std::atan(sp.wheelBase * kappa) * math::kRad2Deg;

    VehicleInput in;
    in.steer = std::clamp(delta / lock, -1.0f, 1.0f);
    const bool wantReverse = s.reverse;
    if (ctl.reversing() != wantReverse) {
        // At a standstill the opposite pedal changes gear; rolling, it brakes first.
        (wantReverse ? in.brake : in.throttle) = 1;
        ctl.setInput(in);
        return;
    }
    const float cruise = progress_ < speedLimit_.size() ? speedLimit_[progress_] : kBusCruiseKmh;
    // Allows for stopping at 0.6 m/s² with 1.5 km/h on top, so the vehicle keeps creeping up to
    // the end. With 2 m left this is about 7.1 km/h, at kArrive about 3.
    const float approach = 3.6f * std::sqrt(2.0f * 0.6f * std::max(0.0f, remaining)) + 1.5f;
    const bool lip = progress_ < lipZone_.size() && lipZone_[progress_];
    // On a lip the coming stop is ignored, as slowing for it could leave the vehicle halfway over.
    const float target_kmh = lip ? cruise : std::min(cruise, approach);
    const float along = wantReverse ? -kmh : kmh;
    const float err = target_kmh - along;
    float drivePedal = 0, stopPedal = 0;
    // Being 3 km/h too slow gives 0.48 pedal, and 4 too fast gives 0.6 brake. Up to 1 km/h too
    // fast it coasts, which keeps it from switching between pedals.
    if (err > 0)
        drivePedal = std::clamp(0.12f + err * 0.12f, 0.0f, 0.7f);
    else if (err < -1.0f)
        stopPedal = std::clamp(-err * 0.15f, 0.0f, 0.8f);
    if (wantReverse) {
        in.brake = drivePedal;
        in.throttle = stopPedal;
    } else {
        in.throttle = drivePedal;
        in.brake = stopPedal;
    }
    ctl.setInput(in);
}

// False means there is no manager, no active car or no controller on it. A car that already has an
// autopilot returns true and keeps its earlier callback and time limit.
bool attachAutopilot(Engine& engine, std::function<void(const AutopilotReport&)> onEnd,
                     double timeLimit) {
    GameManager* gm = GameManager::instance.get();
    if (gm == nullptr) return false;
    GameObject* car = nullptr;
    int vehicle = 0;
    // The first active car wins, and its place in the list serves as the store index, so both must
    // keep the same order.
    for (std::size_t i = 0; i < gm->cars.size(); ++i)
        if (GameObject* c = gm->cars[i].get(); c != nullptr && c->activeInHierarchy()) {
            car = c;
            vehicle = static_cast<int>(i);
            break;
        }
    if (car == nullptr || car->getComponent<VehicleController>() == nullptr) return false;
    if (car->getComponent<Autopilot>() != nullptr) return true;
    const int level = gm->levelIndex();
    std::string error;
    std::optional<CourseDef> c = courseForLevel(level, &error);
    // The fields are filled after the component is added, which works only as long as start runs
    // later, since it reads vehicle and course.
    Autopilot& ap = car->addComponent<Autopilot>();
    ap.levelNo = level;
    ap.vehicle = vehicle;
    ap.timeLimit = timeLimit;
    ap.onEnd = std::move(onEnd);
    if (c)
        ap.course = std::move(*c);
    else
        log::error("autopilot: {}", error);
    (void)engine;
    return true;
}

}  // namespace ts

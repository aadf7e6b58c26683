#include "gameplay/route_hint.h"

#include <algorithm>
#include <cmath>

#include "content/course_geometry.h"
#include "content/course_library.h"
#include "gameplay/autopilot.h"
#include "gameplay/game_manager.h"
#include "gameplay/player.h"
#include "gameplay/route_planning.h"
#include "platform/engine/log.h"

namespace ts {
namespace {

float yawOf(Vec2 d) {
    return std::atan2(d.x, d.y) * math::kRad2Deg;
}

// Chevron size, metres: half the width, the arms' thickness along the way, and how far the
// tip stands ahead of the mark.
constexpr float kHalfWidth = 0.7f;
constexpr float kArm = 0.36f;
constexpr float kTipAhead = 0.4f;
// How far from the vehicle's centre a mark counts as driven past.
constexpr float kPassRadius = 2.2f;

void addQuad(std::vector<MeshVertex>& v, std::vector<std::uint32_t>& idx, const Vec3 (&q)[4]) {
    const auto base = static_cast<std::uint32_t>(v.size());
    for (const Vec3& p : q) v.push_back({p, {0, 1, 0}});
    // Both triangles face up, whichever way round the corners came.
    const bool flip = glm::cross(q[1] - q[0], q[2] - q[0]).y < 0;
    const std::uint32_t tri[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; i += 3) {
        idx.push_back(base + tri[i]);
        idx.push_back(base + tri[flip ? i + 2 : i + 1]);
        idx.push_back(base + tri[flip ? i + 1 : i + 2]);
    }
}

}  // namespace

std::vector<RouteMark> routeMarks(const RoutePlan& plan, float spacing) {
    std::vector<RouteMark> out;
    const auto& p = plan.poses;
    if (p.empty() || spacing <= 0) return out;
    float untilNext = spacing * 0.5f;  // the first one just ahead of the vehicle's centre
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const RoutePose& a = p[i];
        const RoutePose& b = p[i + 1];
        if (b.liftRide) continue;  // the lift carries the vehicle; nothing to drive
        const Vec3 d = b.position - a.position;
        const float len = glm::length(Vec2(d.x, d.z));
        if (len < 1e-4f) continue;
        const float yaw = yawOf({d.x, d.z});
        float at = untilNext;
        while (at <= len) {
            out.push_back({a.position + d * (at / len), yaw, b.reverse});
            at += spacing;
        }
        untilNext = at - len;
    }
    // The route's end is in the bay: always marked.
    const RoutePose& last = p.back();
    if (out.empty() ||
        glm::length(toXZ(out.back().position) - toXZ(last.position)) > spacing * 0.4f) {
        float yaw = last.yaw;
        if (last.reverse) yaw += 180;
        if (!out.empty()) yaw = out.back().yaw;
        out.push_back({last.position, yaw, last.reverse});
    } else {
        out.back().position = last.position;
    }
    return out;
}

void endAtFinish(std::vector<RouteMark>& marks, const CourseDef& course, int vehicle) {
    if (marks.empty()) return;
    // The level's "finish" zone: 1.2 m short of the bay's far end (as the level builds it).
    const Vec2 size = course.goalSizeFor(vehicle);
    const Vec2 finish =
        toXZ(course.goal.position) + rotateYaw({0, size.y * 0.5f - 1.2f}, course.goal.yaw);
    const RouteMark& last = marks.back();
    const Vec2 d = finish - toXZ(last.position);
    if (glm::length(d) < 0.6f || glm::dot(d, rotateYaw({0, 1}, last.yaw)) <= 0) return;
    marks.push_back({{finish.x, course.goal.position.y, finish.y}, yawOf(d), last.reverse});
}

MeshHandle routeMesh(const std::vector<RouteMark>& marks, std::size_t from, bool reverse,
                     float lift) {
    std::vector<MeshVertex> v;
    std::vector<std::uint32_t> idx;
    for (std::size_t i = from; i < marks.size(); ++i) {
        const RouteMark& m = marks[i];
        if (m.reverse != reverse) continue;
        const Vec2 f2 = rotateYaw({0, 1}, m.yaw);
        const Vec2 r2 = rotateYaw({1, 0}, m.yaw);
        const Vec3 f{f2.x, 0, f2.y}, r{r2.x, 0, r2.y};
        const Vec3 c = m.position + Vec3(0, lift, 0);
        const Vec3 tip = c + f * kTipAhead;
        const Vec3 tipIn = tip - f * kArm;
        for (float side : {-1.0f, 1.0f}) {
            const Vec3 end = c - f * (kTipAhead * 0.7f) + r * (side * kHalfWidth);
            const Vec3 quad[4] = {end, tip, tipIn, end - f * kArm};
            addQuad(v, idx, quad);
        }
        // Reverse marks also differ by shape, not only by colour: a bar across behind the
        // chevron, like the tail of a reversing arrow.
        if (reverse) {
            const Vec3 back = c - f * (kTipAhead * 0.7f + kArm * 1.5f);
            const Vec3 bar[4] = {back + r * kHalfWidth, back - r * kHalfWidth,
                                 back - r * kHalfWidth - f * (kArm * 0.7f),
                                 back + r * kHalfWidth - f * (kArm * 0.7f)};
            addQuad(v, idx, bar);
        }
    }
    if (v.empty()) return nullptr;
    return std::make_shared<const Mesh>(reverse ? "route hint reverse" : "route hint", std::move(v),
                                        std::move(idx));
}

std::span<const Operation> RouteHint::operations() const {
    static const Operation ops[] = {TS_OP(RouteHint, showRoute)};
    return ops;
}

GameObject* RouteHint::vehicle(int* index) const {
    GameManager* gm = GameManager::instance.get();
    if (gm == nullptr) return nullptr;
    for (std::size_t i = 0; i < gm->cars.size(); ++i)
        if (GameObject* c = gm->cars[i].get(); c != nullptr && c->activeInHierarchy()) {
            if (index != nullptr) *index = static_cast<int>(i);
            return c;
        }
    return nullptr;
}

bool RouteHint::vehicleParked() const {
    GameManager* gm = GameManager::instance.get();
    auto shown = [](const Handle<GameObject>& h) { return h.get() != nullptr && h->activeSelf(); };
    if (gm != nullptr && (shown(gm->completePanel) || shown(gm->failPanel))) return true;
    if (GameObject* car = vehicle(nullptr))
        if (player* p = car->getComponent<player>(); p != nullptr && p->goalsHandled() > 0)
            return true;
    return false;
}

void RouteHint::say(const std::string& text) {
    if (Label* l = status.get()) {
        l->text = text;
        l->gameObject().setActive(!text.empty());
    }
}

void RouteHint::showRoute() {
    if (state_ == State::Planning) return;
    clearTrail();
    GameManager* gm = GameManager::instance.get();
    int index = 0;
    GameObject* car = vehicle(&index);
    if (gm == nullptr || car == nullptr) {
        state_ = State::NoRoute;
        say(kNoRoute);
        return;
    }
    auto job = std::make_shared<Job>();
    job->level = gm->levelIndex();
    job->vehicle = index;
    const Vec3 fwd = car->transform().forward();
    job->from = Placement{car->transform().position(), yawOf({fwd.x, fwd.z})};
    job_ = job;
    state_ = State::Planning;
    say(kPlanning);
    log::info("Route hint: planning on level {}", job->level + 1);
    // Reading the course and planning can take a hard course a few seconds: the frame goes on
    // meanwhile. The job is shared, so a scene left mid-plan leaves the planner nothing dangling.
    planRouteInBackground(job->level, job->vehicle, job->from,
                          [job](std::optional<CourseDef> course, RoutePlan plan) {
                              if (course) job->course = std::move(*course);
                              job->plan = std::move(plan);
                              job->done.store(true, std::memory_order_release);
                          });
}

void RouteHint::update() {
    if (state_ == State::Planning && job_ && job_->done.load(std::memory_order_acquire)) {
        plan_ = std::move(job_->plan);
        const std::shared_ptr<Job> job = std::move(job_);
        if (!plan_.ok) {
            log::info("Route hint: no route ({})", plan_.reason);
            state_ = State::NoRoute;
            say(kNoRoute);
            return;
        }
        marks_ = routeMarks(plan_);
        endAtFinish(marks_, job->course, job->vehicle);
        log::info("Route hint: a route of {:.1f} m ({} marks)", plan_.length(), marks_.size());
        passed_ = 0;
        state_ = State::Shown;
        say(kShown);
        draw();
        return;
    }
    if (state_ != State::Shown) return;
    if (vehicleParked()) {
        clearTrail();
        state_ = State::Idle;
        say("");
        return;
    }
    // Marks the vehicle has reached are done with: the trail starts at the nearest one ahead.
    GameObject* car = vehicle(nullptr);
    if (car == nullptr) return;
    const Vec3 at = car->transform().position();
    std::size_t reached = passed_;
    const std::size_t window = std::min(marks_.size(), passed_ + 12);
    for (std::size_t i = passed_; i < window; ++i) {
        const Vec3 d = marks_[i].position - at;
        if (std::abs(d.y) < 1.5f && glm::length(Vec2(d.x, d.z)) < kPassRadius) reached = i + 1;
    }
    // The last one stays until the vehicle is parked.
    reached = std::min(reached, marks_.empty() ? 0 : marks_.size() - 1);
    if (reached > passed_) {
        passed_ = reached;
        draw();
    }
}

void RouteHint::draw() {
    GameObject* root = trail_.get();
    if (root == nullptr) {
        root = &engine().create("routeHint");
        trail_ = root;
        for (bool reverse : {false, true}) {
            GameObject& part = engine().create(reverse ? "reverse" : "forward", root);
            Material m;
            m.color = reverse ? reverseColor : forwardColor;
            m.unlit = true;
            // Solid, a little above the floor rather than a mark on it: a bay's tinted fill,
            // drawn later, stays under the trail instead of tinting it.
            m.castsShadows = false;
            part.addComponent<MeshRenderer>(nullptr, m);
        }
    }
    for (bool reverse : {false, true})
        if (GameObject* part = root->findChild(reverse ? "reverse" : "forward"))
            if (auto* r = part->getComponent<MeshRenderer>())
                r->setMesh(routeMesh(marks_, passed_, reverse));
    root->setActive(true);
}

void RouteHint::clearTrail() {
    if (GameObject* t = trail_.get()) t->setActive(false);
    marks_.clear();
    passed_ = 0;
}

void RouteHint::onDestroy() {
    if (GameObject* t = trail_.get()) engine().destroy(*t);
}

}  // namespace ts

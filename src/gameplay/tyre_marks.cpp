/*
 * Reads the skid level from the vehicle's engine sound and turns it into ground strips and smoke.
 * The first update sizes the per-wheel state and creates the smoke emitters; after that each
 * wheel's last foot point is held until the wheel has moved kStep, when the stretch between
 * becomes one strip. Strips are made until the pool reaches its cap and then reused in turn. The
 * fade pass comes last in update, so it also sets the opacity of strips laid in the same frame.
 */
#include "gameplay/tyre_marks.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio.h"
#include "platform/driving/driving.h"
#include "platform/driving/engine_sound.h"
#include "platform/render/render.h"

namespace ts {
namespace {

const Color kRubber{0.06f, 0.06f, 0.07f, 0.5f};

ParticleSettings smokeSettings() {
    ParticleSettings s;
    s.rate = 0;  // puffed by hand while skidding
    s.maxParticles = 40;
    s.shapeExtents = {0.15f, 0.05f, 0.15f};
    s.direction = {0, 1, 0};
    s.spread = 70;
    s.speedMin = 0.3f;
    s.speedMax = 0.9f;
    s.lifetimeMin = 0.8f;
    s.lifetimeMax = 1.6f;
    s.sizeMin = 0.3f;
    s.sizeMax = 0.55f;
    s.sizeEnd = 3.0f;
    s.gravity = {0, 0.5f, 0};
    s.drag = 1.5f;
    s.spinMax = 40;
    s.colors = {Color{0.82f, 0.82f, 0.84f, 0.35f}, Color{0.7f, 0.7f, 0.72f, 0.3f}};
    s.soft = true;
    return s;
}

// With no audio source or no EngineSound on its object this is null, and update then takes the
// skid as 0: no marks and no smoke.
const EngineSound* soundOf(const VehicleController& v) {
    const AudioSource* a = v.engineAudio();
    return a != nullptr ? a->gameObject().getComponent<EngineSound>() : nullptr;
}

}  // namespace

void TyreMarks::setUp() {
    made_ = true;
    const VehicleController* v = gameObject().getComponent<VehicleController>();
    if (v == nullptr) return;
    const VehicleSpecs& s = v->specs();
    last_.assign(s.wheels.size(), Vec3(0));
    hasLast_.assign(s.wheels.size(), false);
    // Smoke from the rear wheels, at the tyres' foot.
    float rear = 1e9f;
    for (const WheelSpec& w : s.wheels) rear = std::min(rear, w.position.z);
    for (const WheelSpec& w : s.wheels) {
        // Wheels within 0.01 of the rearmost z count as rear: with axles at 1.3 and -1.4 the limit
        // is -1.39 and the front pair is skipped.
        if (w.position.z > rear + 0.01f) continue;
        GameObject& o = engine().create("tyreSmoke", &gameObject());
        o.transform().setLocalPosition(
            {w.position.x, w.position.y - w.radius + 0.1f, w.position.z});
        smoke_.emplace_back(o.addComponent<ParticleSystem>(smokeSettings()));
    }
}

void TyreMarks::lay(const Vec3& from, const Vec3& to, float width, std::size_t cap) {
    if (!holder_) holder_ = engine().create("tyreMarks");
    const Vec3 d = to - from;
    // Length and yaw come from the ground-plane part of the move: travel along +z is yaw 0, along
    // +x is 90, and a level 0.3 step gives a strip 0.34 long.
    const float len = std::sqrt(d.x * d.x + d.z * d.z);
    const float yaw = std::atan2(d.x, d.z) * math::kRad2Deg;
    const Vec3 mid = (from + to) * 0.5f;
    const Vec2 size{width, len + 0.04f};  // a little overlap, no gaps between strips
    if (pool_.size() < cap) {
        GameObject& m = makeDecal(engine(), "tyreMark", mid, size, yaw, kRubber, holder_.get());
        if (auto* r = m.getComponent<MeshRenderer>()) r->material().receivesShadows = true;
        pool_.push_back({&m, engine().time()});
    } else {
        if (next_ >= cap) next_ = 0;  // the effects were turned down: the rest fade away
        Mark& m = pool_[next_];
        next_ = (next_ + 1) % cap;
        if (GameObject* o = m.obj.get()) {
            o->transform().setLocalPosition(mid + Vec3(0, 0.01f, 0));
            o->transform().setLocalEulerAngles({0, yaw, 0});
            o->transform().setLocalScale({size.x, 1, size.y});
            // A strip that has faded out was switched off, so reuse has to switch it on again.
            o->setActive(true);
        }
        m.born = engine().time();
    }
    ++laid_;
}

void TyreMarks::update() {
    if (!made_) setUp();
    const VehicleController* v = gameObject().getComponent<VehicleController>();
    if (v == nullptr || !v->valid()) return;
    const EngineSound* sound = soundOf(*v);
    const float skid = sound != nullptr ? sound->skid() : 0.0f;
    const bool marking = skid > kMarkFrom && v->grounded();
    const VehicleSpecs& s = v->specs();
    const Renderer* renderer = engine().service<Renderer>();
    const float effects =
        std::clamp(renderer != nullptr ? renderer->options().effects : 1.0f, 0.1f, 1.0f);
    // The floor of 0.1 on effects keeps the cap at 16 strips or more, so the modulo in lay never
    // divides by zero.
    const auto cap = static_cast<std::size_t>(static_cast<float>(kPoolSize) * effects);
    const float life = lifeSeconds * effects;
    for (int i = 0; i < v->wheelCount() && static_cast<std::size_t>(i) < last_.size(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        const GameObject* w = v->wheelObject(i);
        if (w == nullptr || !marking) {
            // Forgetting the point when the skid ends keeps the next skid from being joined to
            // this one by a long strip.
            hasLast_[k] = false;
            continue;
        }
        const Vec3 foot = w->transform().position() - Vec3(0, s.wheels[k].radius, 0);
        if (!hasLast_[k]) {
            last_[k] = foot;
            hasLast_[k] = true;
        } else if (glm::distance(foot, last_[k]) >= kStep) {
            lay(last_[k], foot, s.wheelWidth * 0.8f, cap);
            last_[k] = foot;
        }
    }
    // A few puffs a second, more the harder the skid.
    const float dt = engine().deltaTime();
    if (skid > kSmokeFrom && v->grounded()) {
        // Fractions of a puff carry over: at 60 frames a second, skid 0.6 and full effects add 0.3
        // a frame, so the fourth frame emits 1 and keeps 0.2.
        smokeDue_ += dt * 30 * skid * effects;
        const int n = static_cast<int>(smokeDue_);
        smokeDue_ -= static_cast<float>(n);
        if (n > 0)
            for (const auto& h : smoke_)
                if (ParticleSystem* p = h.get()) p->emit(n);
    }
    // The oldest strips fade over their last few seconds.
    const double now = engine().time();
    for (Mark& m : pool_) {
        GameObject* o = m.obj.get();
        if (o == nullptr || !o->activeSelf()) continue;
        const double left = m.born + life - now;
        if (left <= 0) {
            o->setActive(false);
            continue;
        }
        // Full strength until 4 seconds are left, then linear: 1 second left gives a quarter of
        // 0.5, or 0.125.
        if (auto* r = o->getComponent<MeshRenderer>())
            r->material().color.a = kRubber.a * static_cast<float>(std::min(1.0, left / 4.0));
    }
}

// The strips hang under a root object of their own, not under the vehicle, so they have to be
// destroyed here.
void TyreMarks::onDestroy() {
    if (GameObject* h = holder_.get()) engine().destroy(*h);
    holder_ = {};
}

std::size_t TyreMarks::marksShown() const {
    return static_cast<std::size_t>(std::count_if(pool_.begin(), pool_.end(), [](const Mark& m) {
        const GameObject* o = m.obj.get();
        return o != nullptr && o->activeSelf();
    }));
}

std::size_t TyreMarks::smokeParticles() const {
    std::size_t n = 0;
    for (const auto& h : smoke_)
        if (const ParticleSystem* p = h.get()) n += p->particles().size();
    return n;
}

}  // namespace ts

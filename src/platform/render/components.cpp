// The renderer's components: plain state that the GL renderer reads and the null one ignores.

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/render.h"

namespace ts {

// ------------------------------------------------------------------ decals

GameObject& makeDecal(Engine& engine, const std::string& name, const Vec3& center, const Vec2& size,
                      float yaw, const Color& color, GameObject* parent) {
    // Centre, yaw and size all go into the local transform, so under a parent they are measured in
    // the parent's space.
    GameObject& o = engine.create(name, parent);
    // A hair above the surface; the decal pass's depth bias does the rest.
    o.transform().setLocalPosition(center + Vec3(0, 0.01f, 0));
    o.transform().setLocalEulerAngles({0, yaw, 0});
    // The plane is scaled flat, so size.y becomes the z scale: {2, 3} gives (2, 1, 3).
    o.transform().setLocalScale({size.x, 1, size.y});
    Material m;
    m.color = color;
    m.castsShadows = false;
    m.decal = true;
    o.addComponent<MeshRenderer>(meshes::plane(), m);
    return o;
}

// While the renderer is off the live list, written() only sets a flag and queues nothing, so the
// draw state is marked stale here to have it read afresh.
void MeshRenderer::onEnable() {
    engine().liveList<MeshRenderer>().join(*this, liveSlot_);
    gameObject().watchPlacement(PlacementReader::Culling);
    drawState_.stale = true;
}

// Undoes onEnable() and also leaves the Written list, which written() may have joined since, so
// neither list keeps an entry for a disabled renderer.
void MeshRenderer::onDisable() {
    engine().liveList<MeshRenderer>().leave(liveSlot_);
    engine().liveList<Written>().leave(written_.slot);
    gameObject().unwatchPlacement(PlacementReader::Culling);
}

void MeshRenderer::written() {
    drawState_.dirty = true;
    // One that is not live is read again when it joins the live list.
    if (listed()) engine().liveList<Written>().join(written_, written_.slot);
}

// ------------------------------------------------------------------ cameras

Camera* Camera::main() {
    Engine* e = Engine::currentOrNull();
    return e ? main(*e) : nullptr;
}

// Greatest depth wins, then a marked camera over an unmarked one, then the lowest object id, so
// the order of the live list does not matter. At equal depth a marked camera with id 9 beats an
// unmarked one with id 3, but an unmarked one of greater depth beats both. Null when no camera is
// live.
Camera* Camera::main(const Engine& engine) {
    Camera* best = nullptr;
    bool bestMarked = false;
    for (Camera* cam : engine.live<Camera>()) {
        const bool marked = cam->isMain || cam->compareTag("MainCamera");
        const bool earlier = best == nullptr || cam->gameObject().id() < best->gameObject().id();
        if (best == nullptr || cam->depth > best->depth ||
            (cam->depth == best->depth && (marked != bestMarked ? marked : earlier))) {
            best = cam;
            bestMarked = marked;
        }
    }
    return best;
}

// Both sides of the result are above zero, which aspect() and the projection need for their
// divisions; without a renderer or with an empty viewport the fallback size is used.
Vec2 Camera::screenSize() const {
    if (auto* r = engine().service<Renderer>()) {
        const Vec2 s = r->viewportSize();
        if (s.x > 0 && s.y > 0) return s;
    }
    return {1280, 720};
}

float Camera::aspect() const {
    const Vec2 s = screenSize();
    return s.x / s.y;
}

// Built from position and rotation alone: a scale on the camera or its parents would otherwise
// stretch the view.
Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    const Mat4 world = glm::translate(Mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    return glm::inverse(world);
}

float Camera::verticalFov(float aspectRatio) const {
    float fov = std::clamp(fieldOfView, 1.0f, 179.0f);
    if (minHorizontalFov > 0) {
        const float across = std::clamp(minHorizontalFov, 1.0f, 179.0f) * 0.5f * math::kDeg2Rad;
        const float needed = 2.0f * std::atan(std::tan(across) / std::max(aspectRatio, 1e-3f));
        fov = std::max(fov, std::min(needed * math::kRad2Deg, 179.0f));
    }
    return fov;
}

Mat4 Camera::projectionMatrix(float aspectRatio) const {
    // Near stays above zero and far stays beyond near, or the depth terms of the matrix would
    // divide by zero. A near of 0.3 with a far of 0.1 gives a far of 0.3003.
    const float nearP = std::max(nearClipPlane, 1e-3f);
    return projectionMatrix(aspectRatio, nearP, std::max(farClipPlane, nearP * 1.001f));
}

// Takes the planes as given; only the overload above corrects them.
Mat4 Camera::projectionMatrix(float aspectRatio, float nearP, float farP) const {
    aspectRatio = std::max(aspectRatio, 1e-3f);
    // Left-handed with clip depth from -1 to 1; screenPointToRay() relies on that range for its
    // near and far points.
    Mat4 proj =
        glm::perspectiveLH_NO(verticalFov(aspectRatio) * math::kDeg2Rad, aspectRatio, nearP, farP);
    // Clip w is the view depth, so this moves every point by the same share of the screen.
    if (aspectRatio < 1.0f) proj[2][1] += portraitShift;
    return proj;
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    return worldToScreenPoint(world, screenSize());
}

// Returns pixels counted from the bottom left, with the depth along the view axis in z. On a 1280
// by 720 screen, ndc (0.5, -0.5) becomes (960, 180).
Vec3 Camera::worldToScreenPoint(const Vec3& world, const Vec2& screen) const {
    const Vec4 view = viewMatrix() * Vec4(world, 1);
    const Vec4 clip = projectionMatrix(screen.x / screen.y) * view;
    // Only a w near zero is replaced. Behind the camera w stays negative and x and y come out
    // mirrored, so a caller must check that z is positive before using them.
    const float w = std::abs(clip.w) < 1e-8f ? 1e-8f : clip.w;
    const Vec2 ndc = Vec2(clip.x, clip.y) / w;
    return {(ndc.x * 0.5f + 0.5f) * screen.x, (ndc.y * 0.5f + 0.5f) * screen.y, view.z};
}

Ray Camera::screenPointToRay(const Vec2& pixel) const {
    return screenPointToRay(pixel, screenSize());
}

// Runs the projection backwards for one point on the near plane and one on the far plane, then
// takes the direction between them. Inverting the full matrix also undoes the portrait shift. The
// ray starts at the camera itself, not on the near plane.
Ray Camera::screenPointToRay(const Vec2& pixel, const Vec2& screen) const {
    const Mat4 inv = glm::inverse(projectionMatrix(screen.x / screen.y) * viewMatrix());
    const Vec2 ndc = pixel / screen * 2.0f - 1.0f;
    Vec4 a = inv * Vec4(ndc, -1, 1);
    Vec4 b = inv * Vec4(ndc, 1, 1);
    const Vec3 pa = Vec3(a) / a.w, pb = Vec3(b) / b.w;
    return {transform().position(), glm::normalize(pb - pa)};
}

// ------------------------------------------------------------------ lighting

void EnvironmentSettings::setSunAngles(float elevation, float azimuth) {
    // Azimuth turns from +z toward +x. Elevation 30 and azimuth 90 put the sun at (0.87, 0.5, 0),
    // so the light travels along (-0.87, -0.5, 0).
    const float el = elevation * math::kDeg2Rad, az = azimuth * math::kDeg2Rad;
    // The direction toward the sun, then turned round: the way the light travels.
    const Vec3 toSun(std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el));
    sunDirection = -glm::normalize(toSun);
}

// Highest priority wins and the lowest object id breaks a tie; null when none is live.
const Environment* Environment::active(const Engine& engine) {
    const Environment* first = nullptr;
    for (const Environment* env : engine.live<Environment>())
        if (first == nullptr || env->priority > first->priority ||
            (env->priority == first->priority && env->gameObject().id() < first->gameObject().id()))
            first = env;
    return first;
}

// Returns min x, min z, max x, max z in world space; size.y spans z, and rotation and scale are
// not applied. A centre at x 10, z 5 with size (4, 6) gives (8, 2, 12, 8).
Vec4 ShadowArea::active(const Engine& engine) {
    const ShadowArea* first = nullptr;
    for (const ShadowArea* a : engine.live<ShadowArea>())
        if (first == nullptr || a->gameObject().id() < first->gameObject().id()) first = a;
    // All zeroes stand for no area. Only the area with the lowest id is considered, so an empty
    // size there is not replaced by another area.
    if (first == nullptr || first->size.x <= 0 || first->size.y <= 0) return Vec4(0);
    const Vec3 c = first->transform().position();
    const Vec2 h = first->size * 0.5f;
    return {c.x - h.x, c.z - h.y, c.x + h.x, c.z + h.y};
}

// ------------------------------------------------------------------ particles

ParticleSettings ParticleSystem::preset(ParticlePreset p) {
    // Fields a preset does not set, duration among them, keep the defaults of ParticleSettings.
    ParticleSettings s;
    const std::vector<Color> party{Color::rgb(0xff4d6d), Color::rgb(0xffd23f), Color::rgb(0x3bceac),
                                   Color::rgb(0x4d96ff), Color::rgb(0xff8fd8), Color::rgb(0xff9f1c),
                                   Color::rgb(0x9b5de5)};
    switch (p) {
        case ParticlePreset::Confetti:
            s.rate = 70;
            // At 70 a second and at most 4.5 seconds of life about 315 pieces are in the air, so
            // the cap does not cut the stream short.
            s.maxParticles = 600;
            s.shapeExtents = {3.0f, 0.3f, 3.0f};
            s.direction = {0, 1, 0};
            s.spread = 50;
            s.speedMin = 1.0f;
            s.speedMax = 3.0f;
            s.lifetimeMin = 3.0f;
            s.lifetimeMax = 4.5f;
            s.sizeMin = 0.14f;
            s.sizeMax = 0.22f;
            s.gravity = {0, -2.2f, 0};
            s.drag = 1.2f;
            s.spinMax = 300;
            s.flutter = 1.6f;
            s.aspect = 0.55f;
            s.colors = party;
            s.blend = BlendMode::Alpha;
            break;
        case ParticlePreset::Fireworks:
            // No steady stream: every particle comes from a burst.
            s.rate = 0;
            s.burstCount = 90;
            s.burstInterval = 0.65f;
            s.maxParticles = 900;
            s.shapeExtents = {7.0f, 2.0f, 4.0f};
            // 180 degrees opens the cone in spawn() to the whole sphere.
            s.spread = 180;
            s.speedMin = 6.0f;
            s.speedMax = 8.0f;
            s.lifetimeMin = 1.1f;
            s.lifetimeMax = 1.8f;
            s.sizeMin = 0.55f;
            s.sizeMax = 0.8f;
            s.sizeEnd = 0.4f;
            s.gravity = {0, -2.5f, 0};
            s.drag = 1.4f;
            s.colors = party;
            s.burstOneColor = true;
            s.soft = true;
            s.blend = BlendMode::Additive;
            break;
        case ParticlePreset::Sparks:
            s.rate = 140;
            s.maxParticles = 400;
            s.shapeExtents = {0.1f, 0.05f, 0.1f};
            s.spread = 28;
            s.speedMin = 3.0f;
            s.speedMax = 6.5f;
            s.lifetimeMin = 0.3f;
            s.lifetimeMax = 0.7f;
            s.sizeMin = 0.07f;
            s.sizeMax = 0.12f;
            s.sizeEnd = 0.2f;
            s.colors = {Color::rgb(0xffe08a), Color::rgb(0xffb347), Color::rgb(0xff7b39)};
            s.soft = true;
            s.blend = BlendMode::Additive;
            break;
    }
    return s;
}

// Every enable starts the effect over, with no particles and all clocks at zero.
void ParticleSystem::onEnable() {
    engine().liveList<ParticleSystem>().join(*this, liveSlot_);
    particles_.clear();
    pending_.clear();
    pendingTime_ = 0;
    emitAccum_ = 0;
    burstTimer_ = 0;  // the first burst goes off at once
    elapsed_ = 0;
}

void ParticleSystem::onDisable() {
    engine().liveList<ParticleSystem>().leave(liveSlot_);
    particles_.clear();
    pending_.clear();
    pendingTime_ = 0;
}

// Only queues the frame's time. catchUp() plays the queue, frame by frame with the original steps,
// once something needs the particles, so a system nobody looks at costs almost nothing.
void ParticleSystem::update() {
    const float dt = engine().deltaTime();
    if (dt <= 0) return;
    // Done: its time has run out and the last particle has died.
    if (pending_.empty() && particles_.empty() && !emitsNow()) return;
    pending_.push_back(dt);
    pendingTime_ += dt;
    // Frames more than a lifetime (and a burst interval) before now can only have made
    // particles that are gone by the time anyone looks: they need not be played.
    const float keep = std::max(settings.lifetimeMax, settings.lifetimeMin) +
                       std::max(settings.burstInterval, 0.0f) + dt;
    // elapsed_ covers the time already played and pendingTime_ the time still queued, so their sum
    // is the emitter's true age.
    if (settings.duration > 0 && elapsed_ + pendingTime_ >= settings.duration + keep) {
        skip(pendingTime_);  // emission ended a lifetime ago: nothing is left to see
        pending_.clear();
        pendingTime_ = 0;
    } else if (pendingTime_ > 2 * keep) {
        // Trimming waits for twice the needed time and then cuts back to about once, so the erase
        // does not run every frame. With a keep of 2 seconds the queue grows past 4 and loses its
        // oldest frames down to just over 2.
        std::size_t drop = 0;
        float dropped = 0;
        while (drop < pending_.size() && pendingTime_ - dropped - pending_[drop] >= keep)
            dropped += pending_[drop++];
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(drop));
        pendingTime_ -= dropped;
        skip(dropped);
    }
}

void ParticleSystem::catchUp() {
    if (pending_.empty()) return;
    // Moved out first: a step that reads the particles must not play the same frames again.
    std::vector<float> frames;
    // step() can reach emit(), which calls catchUp() again; that inner call finds the queue empty
    // and returns.
    frames.swap(pending_);
    pendingTime_ = 0;
    for (float dt : frames) step(dt);
    frames.clear();
    if (pending_.empty()) pending_.swap(frames);  // keep the allocation
}

void ParticleSystem::skip(float seconds) {
    // Everything in flight and everything made during these seconds has died before the end
    // of the frames still to play; only the emitter's clocks move on.
    particles_.clear();
    // Keeps the burst rhythm as if the time had been played. With an interval of 0.65, 0.2 left
    // and 1.0 skipped, the timer falls to -0.8 and is set to 0.5, the wait until the burst due at
    // 1.5.
    if (emitsNow() && settings.burstCount > 0 && settings.burstInterval > 0) {
        burstTimer_ -= seconds;
        if (burstTimer_ <= 0)
            burstTimer_ = settings.burstInterval - std::fmod(-burstTimer_, settings.burstInterval);
    }
    elapsed_ += seconds;
}

// Queued frames are played first, since elapsed_ lags behind until then and could report an
// emitter that has already finished.
bool ParticleSystem::emitting() const {
    const_cast<ParticleSystem*>(this)->catchUp();
    return emitsNow();
}

// Judges by the time played so far and leaves the queue alone, so update() and step() can call it.
// A duration of zero or less never ends.
bool ParticleSystem::emitsNow() const {
    return isActiveAndEnabled() && (settings.duration <= 0 || elapsed_ < settings.duration);
}

// Queued frames come first so that the extra time follows them in order.
void ParticleSystem::simulate(float dt) {
    catchUp();
    step(dt);
}

// Old particles age and move before new ones are made, so a new particle is first moved in the
// next step.
void ParticleSystem::step(float dt) {
    if (dt <= 0) return;
    // The exponential makes the damping independent of the frame rate: two half steps multiply to
    // the same factor as one whole step.
    const float damp = std::exp(-settings.drag * dt);
    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap, so i stays put to test it too; the order of
            // particles is not kept.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity = (p.velocity + settings.gravity * dt) * damp;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
        p.flipPhase += settings.flutter * 2.0f * math::kPi * dt;
        ++i;
    }
    if (emitsNow()) {
        if (settings.rate > 0) {
            // The fraction is carried over, or low rates would emit nothing. At 70 a second and
            // steps of 0.02, each step adds 1.4: one particle is made and 0.4 is kept.
            emitAccum_ += settings.rate * dt;
            const int n = static_cast<int>(emitAccum_);
            emitAccum_ -= static_cast<float>(n);
            spawn(n, nullptr, nullptr);
        }
        if (settings.burstCount > 0) {
            burstTimer_ -= dt;
            // One burst per frame at most: a long hitch should not fire a salvo.
            if (burstTimer_ <= 0) {
                emit(settings.burstCount);
                // Adding the interval keeps the lateness: -0.1 with 0.65 gives 0.55. After a long
                // hitch, -1.0 would give -0.35 and is raised to 0, so the next burst comes in the
                // following step and no backlog builds up.
                burstTimer_ = std::max(burstTimer_ + settings.burstInterval, 0.0f);
            }
        }
    }
    elapsed_ += dt;
}

void ParticleSystem::emit(int count) {
    catchUp();
    // The empty case is split off because size() - 1 would wrap round to a huge index.
    std::uniform_int_distribution<std::size_t> pick(
        0, settings.colors.empty() ? 0 : settings.colors.size() - 1);
    const Color c = settings.colors.empty() ? Color{} : settings.colors[pick(rng_)];
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const Vec3& e = settings.shapeExtents;
    // A burst starts from one point of the shape, as a shell bursts.
    const Vec3 at = transform().position() +
                    transform().rotation() * Vec3(u(rng_) * e.x, u(rng_) * e.y, u(rng_) * e.z);
    spawn(count, settings.burstOneColor ? &c : nullptr, &at);
}

// A null `shared` gives each particle its own colour, and a null `at` its own place in the box.
// Positions and velocities are in world space, so particles in flight do not follow the emitter.
void ParticleSystem::spawn(int count, const Color* shared, const Vec3* at) {
    // Requests beyond maxParticles are dropped, not postponed; the room can be negative if the cap
    // was lowered, and then nothing is made.
    count = std::min(count, settings.maxParticles - static_cast<int>(particles_.size()));
    if (count <= 0) return;
    std::uniform_real_distribution<float> u01(0.0f, 1.0f);
    auto range = [&](float lo, float hi) { return lo + (hi - lo) * u01(rng_); };
    const Transform& t = transform();
    const Vec3 origin = t.position();
    const Quat rot = t.rotation();
    const Vec3 dir = glm::length(settings.direction) > 1e-6f ? glm::normalize(settings.direction)
                                                             : Vec3(0, 1, 0);
    // A basis around the emission direction for the cone.
    const Vec3 side = std::abs(dir.y) < 0.9f ? glm::normalize(glm::cross(dir, Vec3(0, 1, 0)))
                                             : glm::normalize(glm::cross(dir, Vec3(1, 0, 0)));
    const Vec3 up2 = glm::cross(side, dir);
    const float cosMax = std::cos(std::clamp(settings.spread, 0.0f, 180.0f) * math::kDeg2Rad);
    const Vec3 ext = settings.shapeExtents;
    auto inBox = [&] {
        return Vec3(range(-1, 1) * ext.x, range(-1, 1) * ext.y, range(-1, 1) * ext.z);
    };
    for (int i = 0; i < count; ++i) {
        Particle p{};
        p.position = at ? *at : origin + rot * inBox();
        // spread is the angle from the axis to the cone's edge. Drawing the cosine evenly, rather
        // than the angle, spreads directions evenly over the cap instead of crowding them at the
        // axis.
        const float cz = range(cosMax, 1.0f);
        const float sz = std::sqrt(std::max(0.0f, 1.0f - cz * cz));
        const float phi = range(0, 2 * math::kPi);
        const Vec3 local = dir * cz + side * (sz * std::cos(phi)) + up2 * (sz * std::sin(phi));
        p.velocity = rot * local * range(settings.speedMin, settings.speedMax);
        if (shared) {
            p.color = *shared;
        } else if (!settings.colors.empty()) {
            // The factor keeps the index in range even if the draw rounds up to 1: with 7 colours
            // the product stays below 7 and gives 6.
            p.color = settings.colors[static_cast<std::size_t>(
                u01(rng_) * 0.9999f * static_cast<float>(settings.colors.size()))];
        }
        p.size = range(settings.sizeMin, settings.sizeMax);
        p.lifetime = std::max(range(settings.lifetimeMin, settings.lifetimeMax), 1e-3f);
        p.rotation = range(0, 360);
        p.spin = range(-settings.spinMax, settings.spinMax);
        p.flipPhase = range(0, 2 * math::kPi);
        particles_.push_back(p);
    }
}

}  // namespace ts

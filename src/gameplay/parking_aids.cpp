#include "gameplay/parking_aids.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "gameplay/game_manager.h"
#include "gameplay/player.h"
#include "platform/audio/audio.h"
#include "platform/driving/driving.h"
#include "platform/engine/game_settings.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

namespace ts {
namespace {

const Color kGuide = Color::rgb(0xFFD23F, 0.85f);

Vec3 flat(const Vec3& v) {
    const float l = std::hypot(v.x, v.z);
    return l > 1e-6f ? Vec3(v.x / l, 0, v.z / l) : Vec3(0, 0, 1);
}

Color gaugeColor(float d) {
    if (d < 0.5f) return style::kDanger;
    if (d < 1.2f) return style::kWarm;
    return style::kGo;
}

}  // namespace

bool aidOn(const std::string& setting, int levelIndex) {
    if (setting == "on") return true;
    if (setting == "off") return false;
    return levelIndex < 10;
}

float ParkingAids::beepInterval(float gap) {
    if (gap >= 2.0f) return -1;
    if (gap < kSteadyTone) return 0;
    return 0.1f + 0.7f * (gap - kSteadyTone) / (2.0f - kSteadyTone);
}

void ParkingAids::start() {
    if (const GameSettings* gs = engine().service<GameSettings>()) {
        const GameManager* gm = GameManager::instance.get();
        const int level = gm != nullptr ? const_cast<GameManager*>(gm)->levelIndex() : 0;
        sensors = aidOn(gs->choice("parkingSensors"), level);
        guides = aidOn(gs->choice("guideLines"), level);
    }
    if (GameObject* panel = engine().findIncludingInactive("parkingGauges")) {
        gaugePanel = panel;
        const char* names[] = {"gaugeFrontLeft", "gaugeFrontRight", "gaugeRearLeft",
                               "gaugeRearRight"};
        for (int i = 0; i < 4; ++i)
            if (GameObject* g = panel->findChild(names[i]))
                gauges[static_cast<std::size_t>(i)] = g->getComponent<Label>();
    }
    if (const VehicleController* ctl = gameObject().getComponent<VehicleController>()) {
        const VehicleSpecs& s = ctl->specs();
        float front = -1e9f, rear = 1e9f;
        for (const WheelSpec& w : s.wheels) {
            front = std::max(front, w.position.z);
            rear = std::min(rear, w.position.z);
        }
        if (!s.wheels.empty()) {
            rearAxle_ = rear;
            wheelBase_ = std::max(0.5f, front - rear);
        }
        halfLength_ = s.length() * 0.5f;
        halfWidth_ = s.width() * 0.5f;
        ground_ = s.restHeight();
    }
    GameObject& b = engine().create("sensorBeep", &gameObject());
    AudioSource& a = b.addComponent<AudioSource>();
    a.clip = clips::get("click");
    a.volume = 0.5f;
    a.pitch = 1.6f;
    beeper_ = &a;
    // Under the vehicle, so the lines go with it (a demo's course is torn down whole); they
    // are placed in world coordinates.
    GameObject& holder = engine().create("guideLines", &gameObject());
    for (int i = 0; i < 2 * kGuideSegments; ++i) {
        GameObject& m = engine().create(fmt::format("guide{}", i), &holder);
        Material mat;
        mat.color = kGuide;
        mat.emissive = Color::rgb(0x403410);
        m.addComponent<MeshRenderer>(meshes::box(), mat);
        m.setActive(false);
        marks_.emplace_back(&m);
    }
    if (GameObject* p = gaugePanel.get()) p->setActive(sensors);
}

Vec3 ParkingAids::cornerNow(Corner c) const {
    const Vec3 f = flat(transform().forward());
    const Vec3 r{f.z, 0, -f.x};  // right of forward, yaw clockwise from above
    const bool front = c == Corner::FrontLeft || c == Corner::FrontRight;
    const bool left = c == Corner::FrontLeft || c == Corner::RearLeft;
    Vec3 p = transform().position() + f * (front ? halfLength_ : -halfLength_) +
             r * (left ? -halfWidth_ : halfWidth_);
    p.y = transform().position().y - ground_;
    return p;
}

bool ParkingAids::drawn() const {
    const Renderer* r = engine().service<Renderer>();
    return r != nullptr && r->drawsFrames();
}

float ParkingAids::distance(Corner c) const {
    const auto i = static_cast<std::size_t>(c);
    // A reading a few frames old is what the gauges and the beep go by; an older one (an end
    // not read while nothing is drawn) is read again.
    if (!everRead_[i] || readFrame_[i] + 2 < engine().frameCount()) readCorner(c);
    return dist_[i];
}

float ParkingAids::readCorner(Corner c) const {
    const auto i = static_cast<std::size_t>(c);
    float best = kSensorRange;
    if (PhysicsWorld* world = PhysicsWorld::of(engine())) {
        const Vec3 f = flat(transform().forward());
        const Vec3 r{f.z, 0, -f.x};
        RayQuery q;
        q.ignore = &gameObject();
        const bool front = c == Corner::FrontLeft || c == Corner::FrontRight;
        const bool left = c == Corner::FrontLeft || c == Corner::RearLeft;
        const Vec3 dir = front ? f : -f;
        // From just inside the bumper's corner, at bumper height, straight out and splayed.
        const Vec3 o = cornerNow(c) + Vec3(0, 0.5f, 0) - dir * 0.05f + r * (left ? 0.1f : -0.1f);
        for (float splay : {0.0f, 0.35f}) {
            const Vec3 d = flat(dir + r * (left ? -splay : splay));
            RaycastHit hit;
            if (world->raycast(o, d, kSensorRange + 0.05f, &hit, q))
                best = std::min(best, std::max(0.0f, hit.distance - 0.05f));
        }
    }
    dist_[i] = best;
    readFrame_[i] = engine().frameCount();
    everRead_[i] = true;
    return best;
}

void ParkingAids::readSensors() {
    // One bumper a frame, front and rear in turn: each gauge still reads 30 times a second.
    // With nothing drawn only the beep listens: the travelling end alone, every third frame
    // (still finer than the quickest beat, a tenth of a second).
    const unsigned frame = sensorFrame_++;
    const bool show = drawn();
    if (!show && frame % 3 != 0) return;
    const VehicleController* ctl = gameObject().getComponent<VehicleController>();
    const int travelling = ctl != nullptr && ctl->reversing() ? 1 : 0;
    const int bumper = show ? static_cast<int>(frame % 2) : travelling;
    for (std::size_t i = 0; i < 4; ++i) {
        if ((i < 2 ? 0 : 1) != bumper) continue;
        const float gap = readCorner(static_cast<Corner>(i));
        Label* g = show ? gauges[i].get() : nullptr;
        if (g == nullptr) continue;
        // The text only when the reading shown changes: a new text is laid out again.
        const int shown = gap >= kSensorRange ? -1 : static_cast<int>(std::lround(gap * 10));
        if (shown != gaugeShown_[i]) {
            gaugeShown_[i] = shown;
            g->text = shown < 0 ? "\u2013" : fmt::format("{:.1f} m", shown / 10.0);
            g->color = shown < 0 ? style::kInkSoft : gaugeColor(gap);
        }
    }
}

void ParkingAids::beep(float dt) {
    AudioSource* a = beeper_.get();
    const VehicleController* ctl = gameObject().getComponent<VehicleController>();
    if (a == nullptr || ctl == nullptr) return;
    const bool rearward = ctl->reversing();
    const float gap = rearward
                          ? std::min(distance(Corner::RearLeft), distance(Corner::RearRight))
                          : std::min(distance(Corner::FrontLeft), distance(Corner::FrontRight));
    const float every = beepInterval(gap);
    a->loop = every == 0;
    if (every < 0) {
        if (a->isPlaying() && a->loop) a->stop();
        sinceBeep_ = 1e3f;
        return;
    }
    sinceBeep_ += dt;
    if (every == 0) {
        if (!a->isPlaying()) a->play();
        return;
    }
    if (sinceBeep_ >= every) {
        sinceBeep_ = 0;
        a->play();
    }
}

std::vector<Vec3> ParkingAids::guidePath(int side) const {
    const VehicleController* ctl = gameObject().getComponent<VehicleController>();
    const bool rearward = ctl != nullptr && ctl->reversing();
    const float delta = (ctl != nullptr ? ctl->steerAngle() : 0) * math::kDeg2Rad;
    const float kappa = std::tan(delta) / wheelBase_;  // of the rear axle's path, 1/m
    const Vec3 f0 = flat(transform().forward());
    float yaw = std::atan2(f0.x, f0.z);
    Vec3 axle = transform().position() + f0 * rearAxle_;
    axle.y = transform().position().y - ground_;
    // The corner in the body's frame, from the rear axle.
    const float along = (rearward ? -halfLength_ : halfLength_) - rearAxle_;
    const float across = side == 0 ? -halfWidth_ : halfWidth_;
    std::vector<Vec3> out;
    const float step = kGuideLength / kGuideSegments * (rearward ? -1.0f : 1.0f);
    constexpr int kSub = 8;
    for (int i = 0; i <= kGuideSegments; ++i) {
        const Vec3 f{std::sin(yaw), 0, std::cos(yaw)};
        const Vec3 r{f.z, 0, -f.x};
        out.push_back(axle + f * along + r * across);
        for (int k = 0; k < kSub; ++k) {  // the arc, in small chords
            const float ds = step / kSub;
            const float mid = yaw + kappa * ds * 0.5f;
            axle += Vec3(std::sin(mid), 0, std::cos(mid)) * ds;
            yaw += kappa * ds;
        }
    }
    return out;
}

void ParkingAids::drawGuides() {
    const VehicleController* ctl = gameObject().getComponent<VehicleController>();
    const bool show = guides && ctl != nullptr && std::abs(ctl->speedKmh()) < 15.0f;
    // Shown, one side's line is laid again a frame, left and right in turn (the first frame
    // both): a line is never more than a frame behind the wheels. With nothing drawn the lines
    // come and go but are not laid.
    const bool seen = show && drawn();
    const bool both = seen && !shownGuides_;
    shownGuides_ = seen;
    const int turn = static_cast<int>(guideFrame_++ % 2);
    for (int side = 0; side < 2; ++side) {
        const bool lay = seen && (both || side == turn);
        const std::vector<Vec3> p = lay ? guidePath(side) : std::vector<Vec3>{};
        for (int i = 0; i < kGuideSegments; ++i) {
            GameObject* m = marks_[static_cast<std::size_t>(side * kGuideSegments + i)].get();
            if (m == nullptr) continue;
            if (m->activeSelf() != show) m->setActive(show);
            if (!lay) continue;
            const Vec3 a = p[static_cast<std::size_t>(i)], b = p[static_cast<std::size_t>(i + 1)];
            const Vec3 d = b - a;
            const float len = std::hypot(d.x, d.z);
            // Dashes: every segment a little short of its length, on the ground.
            m->transform().setPositionAndRotation(
                (a + b) * 0.5f + Vec3(0, 0.03f, 0),
                math::euler(0, std::atan2(d.x, d.z) * math::kRad2Deg, 0));
            m->transform().setLocalScale({0.1f, 0.02f, len * 0.8f});
        }
    }
}

void ParkingAids::update() {
    // Once the level is over (parked, or out on the last touch) the aids have nothing to say.
    const player* p = gameObject().getComponent<player>();
    const GameManager* gm = GameManager::instance.get();
    const GameObject* parked = gm != nullptr ? gm->parkingImg.get() : nullptr;
    const bool over = (p != nullptr && (p->goalsHandled() > 0 || p->counts >= 3)) ||
                      (parked != nullptr && parked->activeSelf());
    if (over && !over_) {
        over_ = true;
        guides = false;
        if (sensors) {
            sensors = false;
            if (GameObject* g = gaugePanel.get()) g->setActive(false);
        }
    }
    if (sensors) {
        readSensors();
        beep(engine().deltaTime());
    }
    drawGuides();
}

void addParkingGauges(GameObject& hud) {
    using namespace ui;
    GameObject& p =
        card(hud, "parkingGauges", kRight, {-40, -40}, {260, 330}, Color{1, 1, 1, 0.85f});
    image(p, "gaugeCar", kCenter, {0, 0}, {90, 150}, style::kInkSoft, 24);
    const char* names[] = {"gaugeFrontLeft", "gaugeFrontRight", "gaugeRearLeft", "gaugeRearRight"};
    for (int i = 0; i < 4; ++i) {
        const bool front = i < 2, left = i % 2 == 0;
        label(p, names[i], "\u2013", front ? kTop : kBottom,
              {left ? -65.0f : 65.0f, front ? 40.0f : -40.0f}, {120, 56}, style::kBody,
              style::kInkSoft)
            .getComponent<Label>()
            ->bold = true;
    }
    p.setActive(false);
}

}  // namespace ts

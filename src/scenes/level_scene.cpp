#include "scenes/level_scene.h"

#include "platform/ads/ad_free_area.h"

#include "content/course.h"
#include "content/course_geometry.h"
#include "content/course_library.h"
#include "content/vehicle_models.h"
#include "content/vehicles.h"
#include "scenes/level_options.h"
#include "scenes/level_views.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "ads/ads_manager.h"
#include "cameras/showroom_cameras.h"
#include "cameras/smooth_follow.h"
#include "gameplay/car_specs_gameplay.h"
#include "gameplay/game_manager.h"
#include "gameplay/parking_score.h"
#include "gameplay/player.h"
#include "gameplay/props.h"
#include "gameplay/route_hint.h"
#include "gameplay/stored_index.h"
#include "menu/paint_palette.h"
#include "platform/audio/audio.h"
#include "platform/driving/dashboard.h"
#include "platform/driving/driving.h"
#include "platform/engine/animator.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "state/keys.h"

namespace ts {

namespace {

using namespace ui;

// ------------------------------------------------------------------------ look

const Color kWhiteLine = Color::rgb(0xF8F8F2);
const Color kBayFill = Color::rgb(0xFFD23F, 0.30f);
const Color kConcrete = Color::rgb(0xC9C4BA);

Color groundColor(GroundTheme t) {
    switch (t) {
        case GroundTheme::Asphalt:
            return Color::rgb(0x6E7683);
        case GroundTheme::Concrete:
            return Color::rgb(0xA7A9AC);
        case GroundTheme::Grass:
            return Color::rgb(0x6DAA5B);
        case GroundTheme::Harbour:
            return Color::rgb(0x7D8A96);
        case GroundTheme::Rooftop:
            return Color::rgb(0x8C8F99);
        case GroundTheme::Depot:
            return Color::rgb(0x82786E);
    }
    return Color::rgb(0x6E7683);
}

GameObject& node(Engine& e, GameObject* parent, const std::string& name,
                 const Vec3& pos = {0, 0, 0}, float yaw = 0) {
    GameObject& o = e.create(name, parent);
    o.transform().setLocalPosition(pos);
    o.transform().setLocalEulerAngles({0, yaw, 0});
    return o;
}

MeshRenderer& mesh(Engine& e, GameObject& parent, const std::string& name, const MeshHandle& m,
                   const Vec3& pos, const Vec3& scale, const Color& color,
                   const Vec3& euler = {0, 0, 0}) {
    return vehicle_models::meshPart(e, parent, name, m, pos, scale, color, euler);
}

// A box standing on its base at the object's origin.
void solidBox(Engine& e, GameObject& o, const Vec3& size, const Color& color) {
    mesh(e, o, "mesh", meshes::box(), {0, size.y * 0.5f, 0}, size, color);
    o.addComponent<BoxCollider>(size, Vec3(0, size.y * 0.5f, 0));
}

Collider& triggerBox(GameObject& o, const TriggerDef& t) {
    BoxCollider& b = o.addComponent<BoxCollider>(t.size, t.offset + Vec3(0, t.size.y * 0.5f, 0));
    b.setTrigger(true);
    return b;
}

// ------------------------------------------------------------------------ obstacles

void buildObstacle(Engine& e, GameObject& parent, const ObstacleDef& d, int index) {
    GameObject& o =
        node(e, &parent, fmt::format("{}{}", toString(d.type), index), d.position, d.yaw);
    o.setTag("obstacles");
    const Vec3 s = d.size;
    auto tint = [&](Color def) { return d.hasColor ? d.color : def; };
    switch (d.type) {
        case ObstacleType::Cone:
            mesh(e, o, "cone", meshes::cone(14), {0, s.y * 0.5f, 0}, s, tint(Color::rgb(0xFF7F2A)));
            mesh(e, o, "band", meshes::cylinder(14), {0, s.y * 0.55f, 0},
                 {s.x * 0.55f, s.y * 0.12f, s.z * 0.55f}, kWhiteLine);
            o.addComponent<BoxCollider>(Vec3(s.x * 0.7f, s.y, s.z * 0.7f), Vec3(0, s.y * 0.5f, 0));
            return;
        case ObstacleType::Bollard:
        case ObstacleType::Pillar:
            mesh(e, o, "post", meshes::cylinder(14), {0, s.y * 0.5f, 0}, s,
                 tint(d.type == ObstacleType::Bollard ? Color::rgb(0xFFC93C) : kConcrete));
            o.addComponent<BoxCollider>(s, Vec3(0, s.y * 0.5f, 0));
            return;
        case ObstacleType::Planter:
            mesh(e, o, "box", meshes::box(), {0, s.y * 0.35f, 0}, {s.x, s.y * 0.7f, s.z},
                 tint(Color::rgb(0xB5835A)));
            mesh(e, o, "shrub", meshes::sphere(12, 8), {0, s.y * 0.8f, 0},
                 {s.x * 0.9f, s.y * 0.6f, s.z * 0.9f}, Color::rgb(0x4C9A4A));
            o.addComponent<BoxCollider>(s, Vec3(0, s.y * 0.5f, 0));
            return;
        case ObstacleType::ParkedCar:
        case ObstacleType::ParkedBus: {
            // One of the store's own models, the nearest in length, fitted to the box.
            const bool bus = d.type == ObstacleType::ParkedBus;
            int model = -1;
            for (int i = 0; i < kVehicleCount; ++i)
                if (vehicleInfo(i).bus == bus &&
                    (model < 0 || std::abs(vehicleSpecs(i).length() - s.z) <
                                      std::abs(vehicleSpecs(model).length() - s.z)))
                    model = i;
            const VehicleSpecs& vs = vehicleSpecs(model);
            vehicle_models::ShowroomModel car =
                vehicle_models::buildShowroomModel(e, o, "parked", model, 1);
            car.root->transform().setLocalScale(
                {s.x / vs.width(), s.y / (vs.groundClearance + vs.bodySize.y), s.z / vs.length()});
            car.paintable->material().color =
                tint(vehicleInfo(index % kVehicleCount).schemes[0]);
            o.addComponent<BoxCollider>(s, Vec3(0, s.y * 0.5f, 0));
            return;
        }
        case ObstacleType::Barrier:
            solidBox(e, o, s, tint(Color::rgb(0xE63946)));
            mesh(e, o, "stripe", meshes::box(), {0, s.y * 0.7f, 0},
                 {s.x * 1.01f, s.y * 0.2f, s.z * 1.01f}, kWhiteLine);
            return;
        case ObstacleType::Wall:
            solidBox(e, o, s, tint(kConcrete));
            return;
        case ObstacleType::Building:
            solidBox(e, o, s, tint(Color::rgb(0xD8CFC4)));
            return;
        case ObstacleType::Fence:
            solidBox(e, o, s, tint(Color::rgb(0x8D99AE)));
            return;
        case ObstacleType::Container:
            solidBox(e, o, s, tint(Color::rgb(0x2F80ED)));
            return;
    }
}

// ------------------------------------------------------------------------ decoration

float yawOf(Vec2 d) {
    return std::atan2(d.x, d.y) * math::kRad2Deg;
}

void buildDecoration(Engine& e, GameObject& parent, const DecorationDef& d, int index) {
    const std::string name = fmt::format("{}{}", toString(d.type), index);
    switch (d.type) {
        case DecorationType::Line: {
            const Vec2 dir = toXZ(d.to) - toXZ(d.position);
            const Vec3 mid = (d.position + d.to) * 0.5f;
            makeDecal(e, name, mid, {d.size.x, glm::length(dir)}, yawOf(dir), d.color, &parent);
            return;
        }
        case DecorationType::Kerb: {
            const Vec2 dir = toXZ(d.to) - toXZ(d.position);
            GameObject& k = node(e, &parent, name, (d.position + d.to) * 0.5f, yawOf(dir));
            mesh(e, k, "kerb", meshes::box(), {0, 0.06f, 0}, {d.size.x, 0.12f, glm::length(dir)},
                 d.color);
            return;
        }
        case DecorationType::Arrow: {
            GameObject& a = node(e, &parent, name, d.position, d.yaw);
            const float w = d.size.x, len = d.size.y;
            makeDecal(e, "shaft", {0, 0, -len * 0.2f}, {w * 0.3f, len * 0.6f}, 0, d.color, &a);
            // A three-sided cone pressed flat is a triangle whose tip points along its +X.
            MeshRenderer& head = mesh(e, a, "head", meshes::cone(3), {0, 0.012f, len * 0.2f},
                                      {len * 0.6f, 0.01f, w}, d.color, {0, -90, 0});
            head.material().decal = true;
            head.material().castsShadows = false;
            // Pressed flat, its slanted faces would light like walls; paint it as the shaft looks.
            head.material().unlit = true;
            head.material().color =
                math::lerp(d.color, Color{0.55f, 0.55f, 0.55f, d.color.a}, 0.12f);
            return;
        }
        case DecorationType::Zebra: {
            GameObject& z = node(e, &parent, name, d.position, d.yaw);
            const int stripes = std::max(1, static_cast<int>(d.size.x / 1.0f));
            for (int i = 0; i < stripes; ++i)
                makeDecal(e, fmt::format("stripe{}", i),
                          {-d.size.x * 0.5f + (static_cast<float>(i) + 0.5f) * d.size.x /
                                                  static_cast<float>(stripes),
                           0, 0},
                          {d.size.x / static_cast<float>(stripes) * 0.5f, d.size.y}, 0, d.color,
                          &z);
            return;
        }
        case DecorationType::Patch:
        case DecorationType::Text:
            makeDecal(e, name, d.position, d.size, d.yaw, d.color, &parent);
            return;
        case DecorationType::Tree: {
            GameObject& t = node(e, &parent, name, d.position);
            mesh(e, t, "trunk", meshes::cylinder(8), {0, 1.0f, 0}, {0.35f, 2.0f, 0.35f},
                 Color::rgb(0x8B5E3C));
            mesh(e, t, "crown", meshes::sphere(10, 7), {0, 2.9f, 0}, {2.4f, 2.6f, 2.4f},
                 Color::rgb(0x3E8E41));
            t.addComponent<BoxCollider>(Vec3(0.5f, 2.0f, 0.5f), Vec3(0, 1.0f, 0));
            return;
        }
        case DecorationType::Lamp: {
            GameObject& l = node(e, &parent, name, d.position);
            mesh(e, l, "pole", meshes::cylinder(8), {0, 2.5f, 0}, {0.18f, 5.0f, 0.18f},
                 Color::rgb(0x4A4E69));
            auto& head = mesh(e, l, "head", meshes::box(), {0, 5.0f, 0.3f}, {0.4f, 0.15f, 0.8f},
                              Color::rgb(0xFFF3C4));
            head.material().emissive = Color::rgb(0x807050);
            l.addComponent<BoxCollider>(Vec3(0.3f, 5.0f, 0.3f), Vec3(0, 2.5f, 0));
            return;
        }
    }
}

// ------------------------------------------------------------------------ props

AnimTrack track(std::string path, AnimTrack::Property p, std::vector<Keyframe> keys,
                bool smooth = true) {
    AnimTrack t;
    t.path = std::move(path);
    t.property = p;
    t.keys = std::move(keys);
    t.smooth = smooth;
    return t;
}

void buildLift(Engine& e, GameObject& parent, const PropDef& p) {
    GameObject& lift = node(e, &parent, p.name, p.position, p.yaw);
    mesh(e, lift, "platform", meshes::box(), {0, p.size.y * 0.5f, 0}, p.size, Color::rgb(0xFFC93C));
    for (float sx : {-1.0f, 1.0f})
        mesh(e, lift, "rail", meshes::box(), {sx * (p.size.x * 0.5f - 0.1f), p.size.y + 0.45f, 0},
             {0.15f, 0.9f, p.size.z}, Color::rgb(0x4A4E69));
    lift.addComponent<BoxCollider>(p.size, Vec3(0, p.size.y * 0.5f, 0));
    for (float sx : {-1.0f, 1.0f})
        lift.addComponent<BoxCollider>(Vec3(0.15f, 0.9f, p.size.z),
                                       Vec3(sx * (p.size.x * 0.5f - 0.1f), p.size.y + 0.45f, 0));
    auto& rb = lift.addComponent<Rigidbody>(500.0f);
    rb.setKinematic(true);
    Animator& anim = lift.addComponent<Animator>();
    AnimClip up;
    up.name = "Rise";
    up.length = p.delay + p.duration;
    up.tracks.push_back(track("", AnimTrack::Property::Position,
                              {{0, p.position},
                               {p.delay, p.position},
                               {p.delay + p.duration, p.position + Vec3(0, p.rise, 0)}}));
    up.tracks.push_back(track("", AnimTrack::Property::Rotation, {{0, {0, p.yaw, 0}}}));
    anim.addState(up);
    GameObject& pad = node(e, &lift, "liftTrigger");
    if (p.trigger) triggerBox(pad, *p.trigger);
    pad.addComponent<lifter>();
}

void buildGate(Engine& e, GameObject& parent, const PropDef& p) {
    GameObject& gate = node(e, &parent, p.name, p.position, p.yaw);
    const float w = p.size.x, h = p.size.y;
    mesh(e, gate, "postL", meshes::box(), {-w * 0.5f - 0.25f, h * 0.6f, 0}, {0.3f, h * 1.2f, 0.3f},
         Color::rgb(0x4A4E69));
    mesh(e, gate, "postR", meshes::box(), {w * 0.5f + 0.25f, h * 0.6f, 0}, {0.3f, h * 1.2f, 0.3f},
         Color::rgb(0x4A4E69));
    GameObject& pivot = node(e, &gate, "Pivot", {-w * 0.5f, 0, 0});
    GameObject& arm = node(e, &pivot, "Arm", {w * 0.5f, 0, 0});
    const bool barArm = p.gateStyle == GateStyle::Arm;
    const Vec3 armSize = barArm ? Vec3(w, 0.25f, 0.2f) : p.size;
    const float armY = barArm ? h - 0.15f : h * 0.5f;
    mesh(e, arm, "bar", meshes::box(), {0, armY, 0}, armSize, Color::rgb(0xE63946));
    if (barArm)
        for (int i = 0; i < 4; ++i)
            mesh(e, arm, "band", meshes::box(),
                 {-w * 0.375f + static_cast<float>(i) * w * 0.25f, armY, 0},
                 {w * 0.1f, 0.27f, 0.22f}, kWhiteLine);
    arm.addComponent<BoxCollider>(armSize, Vec3(0, armY, 0));
    Animator& anim = gate.addComponent<Animator>();
    AnimClip rest;
    rest.name = "Closed";
    rest.length = 1;
    rest.loop = true;
    anim.addState(rest);
    AnimClip open;
    open.name = ontrigger::kGateState;
    open.length = p.openTime;
    switch (p.gateStyle) {
        case GateStyle::Arm:
            open.tracks.push_back(track("Pivot", AnimTrack::Property::Rotation,
                                        {{0, {0, 0, 0}}, {p.openTime, {0, 0, 82}}}));
            break;
        case GateStyle::Slide:
            open.tracks.push_back(
                track("Pivot", AnimTrack::Property::Position,
                      {{0, {-w * 0.5f, 0, 0}}, {p.openTime, {-w * 1.5f - 0.4f, 0, 0}}}));
            break;
        case GateStyle::Door:
            open.tracks.push_back(
                track("Pivot", AnimTrack::Property::Position,
                      {{0, {-w * 0.5f, 0, 0}}, {p.openTime, {-w * 0.5f, h + 0.3f, 0}}}));
            break;
    }
    anim.addState(open);
    if (p.trigger) triggerBox(gate, *p.trigger);
    gate.addComponent<ontrigger>();
}

// A set piece that carries the vehicle (a turntable): the wheels can't ride a turning floor, so
// the vehicle is held still on the piece from the start of its animation until `UnChild` lets
// it go, and then drives on, unless the level ended in between.
class SetPieceRider : public Component {
  public:
    TS_COMPONENT(SetPieceRider)
    Handle<GameObject> piece;
    std::span<const Operation> operations() const override {
        static const Operation ops[] = {TS_OP(SetPieceRider, CarryPlayer),
                                        TS_OP(SetPieceRider, ReleasePlayer)};
        return ops;
    }
    void CarryPlayer() {
        GameObject* car = engine().findWithTag("Player");
        GameObject* on = piece.get();
        if (car == nullptr || on == nullptr || ended(*car)) return;
        if (auto* rb = car->getComponent<Rigidbody>()) rb->setKinematic(true);
        car->setParent(on, true);
        carried_ = car;
    }
    void ReleasePlayer() {
        GameObject* car = carried_.get();
        carried_.reset();
        if (car == nullptr) return;
        if (car->parent() != nullptr) car->setParent(nullptr, true);
        if (!ended(*car))
            if (auto* rb = car->getComponent<Rigidbody>()) rb->setKinematic(false);
    }

  private:
    static bool ended(const GameObject& car) {
        const player* p = car.getComponent<player>();
        return p != nullptr && (p->counts >= 3 || p->goalsHandled() > 0);
    }
    Handle<GameObject> carried_;
};

void buildSetPiece(Engine& e, GameObject& parent, const PropDef& p) {
    GameObject& piece = node(e, &parent, p.name, p.position, p.yaw);
    mesh(e, piece, "deck", meshes::cylinder(32), {0, p.size.y * 0.5f, 0}, p.size,
         Color::rgb(0x9B51E0));
    mesh(e, piece, "arrow", meshes::box(), {0, p.size.y + 0.01f, p.size.z * 0.25f},
         {0.6f, 0.02f, p.size.z * 0.35f}, kWhiteLine);
    piece.addComponent<BoxCollider>(Vec3(p.size.x * 0.7f, p.size.y, p.size.z * 0.7f),
                                    Vec3(0, p.size.y * 0.5f, 0));
    piece.addComponent<Rigidbody>(2000.0f).setKinematic(true);
    GameObject& zone = node(e, &parent, p.name + "Trigger", p.position, p.yaw);
    if (p.trigger) triggerBox(zone, *p.trigger);
    auto& script = zone.addComponent<animationScript>();
    script.animator = &piece;
    Animator& anim = piece.addComponent<Animator>();
    AnimClip clip;
    clip.name = "SetPiece";
    std::vector<Keyframe> pos, rot;
    for (const auto& k : p.keyframes) {
        pos.push_back({k.t, p.position + k.offset});
        rot.push_back({k.t, {0, p.yaw + k.yaw, 0}});
        clip.length = std::max(clip.length, k.t);
    }
    clip.tracks.push_back(track("", AnimTrack::Property::Position, pos));
    clip.tracks.push_back(track("", AnimTrack::Property::Rotation, rot));
    for (const auto& ev : p.events) {
        clip.events.push_back({ev.t, ev.call, Handle<GameObject>(&zone)});
        if (p.carriesPlayer && ev.call == "UnChild")
            clip.events.push_back({ev.t + 0.02f, "ReleasePlayer", Handle<GameObject>(&zone)});
    }
    if (p.carriesPlayer) {
        clip.events.push_back({0.01f, "CarryPlayer", Handle<GameObject>(&zone)});
        zone.addComponent<SetPieceRider>().piece = &piece;
    }
    anim.addState(clip);
}

void buildPusher(Engine& e, GameObject& parent, const PropDef& p) {
    GameObject& o = node(e, &parent, p.name, p.position, p.yaw);
    if (p.pusherIsObstacle) o.setTag("obstacles");
    mesh(e, o, "crate", meshes::box(), {0, p.size.y * 0.5f, 0}, p.size, Color::rgb(0xFF8C42));
    mesh(e, o, "face", meshes::box(), {0, p.size.y * 0.5f, p.size.z * 0.5f},
         {p.size.x * 0.6f, p.size.y * 0.6f, 0.02f}, kWhiteLine);
    o.addComponent<BoxCollider>(p.size, Vec3(0, p.size.y * 0.5f, 0));
    o.addComponent<Rigidbody>(p.mass);
    if (p.trigger) triggerBox(o, *p.trigger);
    o.addComponent<forcescript>().thrust = p.thrust;
}

void buildPedestrian(Engine& e, GameObject& parent, const PropDef& p, int index) {
    if (p.path.empty()) return;
    GameObject& o = node(e, &parent, p.name, p.path.front());
    static const Color shirts[] = {Color::rgb(0x2F80ED), Color::rgb(0xE63946), Color::rgb(0x27AE60),
                                   Color::rgb(0x9B51E0)};
    mesh(e, o, "legs", meshes::box(), {0, 0.45f, 0}, {0.36f, 0.9f, 0.24f}, Color::rgb(0x2B2D42));
    mesh(e, o, "body", meshes::capsule(10, 3), {0, 1.2f, 0}, {0.48f, 0.33f, 0.3f},
         shirts[index % 4]);
    mesh(e, o, "head", meshes::sphere(10, 7), {0, 1.68f, 0}, {0.26f, 0.28f, 0.26f},
         Color::rgb(0xF1C27D));
    o.addComponent<CapsuleCollider>(0.3f, 1.8f, CapsuleCollider::Axis::Y, Vec3(0, 0.9f, 0));
    std::vector<Vec3> pts = p.path;
    if (p.loop == PedestrianLoop::PingPong)
        for (int i = static_cast<int>(p.path.size()) - 2; i >= 0; --i)
            pts.push_back(p.path[static_cast<std::size_t>(i)]);
    else
        pts.push_back(p.path.front());
    AnimClip walk;
    walk.name = "Walk";
    walk.loop = true;
    std::vector<Keyframe> pos, rot;
    float t = 0;
    const float speed = std::max(0.1f, p.speed);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) t += glm::length(pts[i] - pts[i - 1]) / speed;
        pos.push_back({t, pts[i]});
        const Vec3 next = i + 1 < pts.size() ? pts[i + 1] : pts[i];
        const Vec3 prev = i > 0 ? pts[i - 1] : pts[i];
        const Vec2 dir = toXZ(i + 1 < pts.size() ? next - pts[i] : pts[i] - prev);
        const float yaw = glm::length(dir) > 1e-4f ? yawOf(dir) : 0;
        rot.push_back({t, {0, yaw, 0}});
        if (i + 1 < pts.size()) rot.push_back({t + 0.01f, {0, yaw, 0}});
    }
    walk.length = std::max(0.1f, t);
    walk.tracks.push_back(track("", AnimTrack::Property::Position, pos, false));
    walk.tracks.push_back(track("", AnimTrack::Property::Rotation, rot, false));
    o.addComponent<Animator>().addState(walk);
    o.addComponent<Move>();
}

void buildTrafficLight(Engine& e, GameObject& parent, const PropDef& p) {
    GameObject& o = node(e, &parent, p.name, p.position, p.yaw);
    mesh(e, o, "pole", meshes::cylinder(8), {0, 1.6f, 0}, {0.16f, 3.2f, 0.16f},
         Color::rgb(0x4A4E69));
    mesh(e, o, "housing", meshes::box(), {0, 3.6f, 0}, {0.5f, 1.4f, 0.4f}, Color::rgb(0x2B2D42));
    o.addComponent<BoxCollider>(Vec3(0.3f, 3.2f, 0.3f), Vec3(0, 1.6f, 0));
    auto& light = o.addComponent<TrafficLightsControl1>();
    light.timer1 = p.timer1;
    struct Lamp {
        const char* name;
        float y;
        int rgb;
    };
    for (const Lamp& l : {Lamp{"red", 4.05f, 0xFF3B30}, Lamp{"yellow", 3.6f, 0xFFCC00},
                          Lamp{"green", 3.15f, 0x34C759}}) {
        GameObject& lamp = e.create(l.name, &o);
        lamp.transform().setLocalPosition({0, l.y, 0.21f});
        lamp.transform().setLocalScale({0.32f, 0.32f, 0.1f});
        Material m;
        m.color = Color::rgb(l.rgb);
        m.emissive = Color::rgb(l.rgb);
        lamp.addComponent<MeshRenderer>(meshes::sphere(10, 7), m);
        lamp.setActive(false);
        if (std::string(l.name) == "red") light.red = &lamp;
        if (std::string(l.name) == "yellow") light.yellow = &lamp;
        if (std::string(l.name) == "green") light.green = &lamp;
    }
}

void buildColorCycler(Engine& e, GameObject& parent, const PropDef& p) {
    GameObject& o = node(e, &parent, p.name, p.position, p.yaw);
    mesh(e, o, "post", meshes::box(), {0, 0.6f, 0}, {0.15f, 1.2f, 0.15f}, Color::rgb(0x4A4E69));
    GameObject& sign = node(e, &o, "sign", {0, 1.2f + p.size.y * 0.5f, 0});
    sign.transform().setLocalScale(p.size);
    Material m;
    m.color = p.colors.empty() ? Color{} : p.colors.front();
    m.emissive = Color::rgb(0x202020);
    sign.addComponent<MeshRenderer>(meshes::box(), m);
    auto& lerp = sign.addComponent<ColorLerp>();
    lerp.color = p.colors;
    lerp.lerpTime = p.lerpTime;
    lerp.colorIndex = p.colorIndex;
}

void buildBoxOffset(Engine& e, GameObject& parent, const PropDef& p) {
    GameObject& o = node(e, &parent, p.name, p.position, p.yaw);
    if (p.trigger) triggerBox(o, *p.trigger);
    const Vec3 s = p.trigger ? p.trigger->size : Vec3(4, 1, 1);
    mesh(e, o, "hump", meshes::box(), {0, 0.04f, 0}, {s.x, 0.08f, 0.6f}, Color::rgb(0xFFC93C));
    o.addComponent<BoxColliderOffset>();
}

void buildProp(Engine& e, GameObject& parent, const PropDef& p, int index) {
    switch (p.type) {
        case PropType::Lift:
            buildLift(e, parent, p);
            break;
        case PropType::Gate:
            buildGate(e, parent, p);
            break;
        case PropType::SetPiece:
            buildSetPiece(e, parent, p);
            break;
        case PropType::Pusher:
            buildPusher(e, parent, p);
            break;
        case PropType::Pedestrian:
            buildPedestrian(e, parent, p, index);
            break;
        case PropType::TrafficLight:
            buildTrafficLight(e, parent, p);
            break;
        case PropType::ColorCycler:
            buildColorCycler(e, parent, p);
            break;
        case PropType::BoxOffset:
            buildBoxOffset(e, parent, p);
            break;
    }
}

// ------------------------------------------------------------------------ one course

struct BuiltCourse {
    GameObject* root = nullptr;
    GameObject* start = nullptr;
    GameObject* spawn = nullptr;   // where the dancer appears
    GameObject* effect = nullptr;  // the level's own celebration (levels 1 to 15)
    std::string error;             // why the file was refused
    std::optional<CameraHint> camera;
};

// The "finish" zone the vehicle must reach: a small box near the far end of the bay, so the
// vehicle covers it only once it is well inside the painted lines.
void buildGoal(Engine& e, GameObject& parent, const CourseDef& c, int vehicle, BuiltCourse& out) {
    const Vec2 size = c.goalSizeFor(vehicle);
    GameObject& bay = node(e, &parent, "goalBay", c.goal.position, c.goal.yaw);
    makeDecal(e, "bayLeft", {-size.x * 0.5f, 0, 0}, {0.15f, size.y}, 0, kWhiteLine, &bay);
    makeDecal(e, "bayRight", {size.x * 0.5f, 0, 0}, {0.15f, size.y}, 0, kWhiteLine, &bay);
    makeDecal(e, "bayEnd", {0, 0, size.y * 0.5f}, {size.x + 0.15f, 0.15f}, 0, kWhiteLine, &bay);
    makeDecal(e, "bayFill", {0, 0, 0}, {size.x - 0.3f, size.y - 0.3f}, 0, kBayFill, &bay);
    GameObject& zone = node(e, &bay, "finish", {0, 0, size.y * 0.5f - 1.2f});
    zone.setTag("finish");
    zone.addComponent<BoxCollider>(Vec3(0.4f, 2.0f, 0.4f), Vec3(0, 1.0f, 0)).setTrigger(true);
    out.spawn = &node(e, &bay, "dancerSpawn", {size.x * 0.5f + 1.6f, 0, 0}, 180);
    if (c.finish) {
        const FinishDef& f = *c.finish;
        GameObject& holder = node(e, &parent, "finishHolder", f.position, f.yaw);
        GameObject& trigger = node(e, &holder, "finishTrigger");
        triggerBox(trigger, TriggerDef{{0, 0, 0}, f.size});
        trigger.addComponent<Game_Complete>();
        for (int k = 0; k < 2; ++k) {
            GameObject& fw = e.create(fmt::format("Fireworks{}", k + 1), &holder);
            fw.transform().setPosition(f.fireworks[k] + Vec3(0, 8, 0));
            fw.addComponent<ParticleSystem>(ParticlePreset::Fireworks);
            fw.setActive(false);
        }
    }
}

// The course's content under its root.
void fillCourse(Engine& e, GameObject& root, int level, const CourseResult& r, int vehicle,
                BuiltCourse& out) {
    GameObject& ground = node(e, &root, "ground");
    Vec2 groundSize{40, 80};
    Color groundTint = groundColor(GroundTheme::Asphalt);
    if (r.ok()) {
        groundSize = r.course->groundSize;
        groundTint = groundColor(r.course->theme);
    }
    root.addComponent<ShadowArea>(groundSize);
    mesh(e, ground, "surface", meshes::box(), {0, -0.05f, 0}, {groundSize.x, 0.1f, groundSize.y},
         groundTint);
    ground.addComponent<BoxCollider>(Vec3(groundSize.x, 1, groundSize.y), Vec3(0, -0.5f, 0));
    // A wide grass apron so the ground's edge never shows against the sky.
    mesh(e, ground, "apron", meshes::box(), {0, -0.12f, 0},
         {groundSize.x + 160, 0.1f, groundSize.y + 160}, Color::rgb(0x7FB069));

    if (!r.ok()) {
        out.error = r.error;
        out.start = &node(e, nullptr, fmt::format("start{:02d}", level + 1));
        out.spawn = &node(e, &root, "dancerSpawn", {3, 0, 3});
        return;
    }
    const CourseDef& c = *r.course;
    out.camera = c.camera;
    for (std::size_t i = 0; i < c.decks.size(); ++i) {
        const DeckDef& d = c.decks[i];
        GameObject& deck =
            node(e, &root, fmt::format("deck{}", i), {d.position.x, 0, d.position.z}, d.yaw);
        const Vec3 size{d.size.x, std::max(0.1f, d.position.y), d.size.y};
        mesh(e, deck, "block", meshes::box(), {0, size.y * 0.5f, 0}, size, Color::rgb(0xB8B5AD));
        mesh(e, deck, "floor", meshes::box(), {0, size.y - 0.02f, 0}, {size.x, 0.06f, size.z},
             groundTint);
        deck.addComponent<BoxCollider>(size, Vec3(0, size.y * 0.5f, 0));
    }
    for (std::size_t i = 0; i < c.obstacles.size(); ++i)
        buildObstacle(e, root, c.obstacles[i], static_cast<int>(i));
    for (std::size_t i = 0; i < c.props.size(); ++i)
        buildProp(e, root, c.props[i], static_cast<int>(i));
    for (std::size_t i = 0; i < c.decoration.size(); ++i)
        buildDecoration(e, root, c.decoration[i], static_cast<int>(i));
    buildGoal(e, root, c, vehicle, out);
    // The start point is only a placement; it stays active so the level can read it.
    out.start =
        &node(e, nullptr, fmt::format("start{:02d}", level + 1), c.start.position, c.start.yaw);
}

BuiltCourse buildCourse(Engine& e, int level, const CourseResult& r, int vehicle) {
    BuiltCourse out;
    out.root = &e.create(fmt::format("course{:02d}", level + 1));
    fillCourse(e, *out.root, level, r, vehicle, out);
    return out;
}

// Where a level's celebration effect stands: just above the bay, fireworks high over it.
Vec3 effectSpot(int level, const Vec3& goal) {
    return goal + Vec3(0, level % 3 == 2 ? 9.0f : 0.5f, 0);
}

// A course the level does not start with: its file is read, checked and built the first time
// its root is shown. Until then the level's lists hold its start point and dancer spawn as
// bare placements, which then take the built course's places.
class CourseOnDemand : public Component {
public:
    TS_COMPONENT(CourseOnDemand)
    int level = 0;
    int vehicle = 0;
    Handle<GameObject> start, spawn, effect;

    void awake() override {
        CourseResult r = courseLibrary().load(level);
        if (!r.ok()) log::error("{}", r.error);
        Engine& e = engine();
        BuiltCourse built;
        {
            Engine::BuildScope scope(e);
            fillCourse(e, gameObject(), level, r, vehicle, built);
        }
        auto takePlace = [&](Handle<GameObject>& keep, GameObject* made) {
            if (made == nullptr) return;
            if (GameObject* k = keep.get())
                k->transform().setPositionAndRotation(made->transform().position(),
                                                      made->transform().rotation());
            e.destroy(*made);
        };
        takePlace(start, built.start);
        takePlace(spawn, built.spawn);
        if (GameObject* fx = effect.get(); fx != nullptr && r.ok())
            fx->transform().setPosition(effectSpot(level, r.course->goal.position));
    }
};

BuiltCourse courseOnDemand(Engine& e, int level, int vehicle) {
    BuiltCourse out;
    out.root = &e.create(fmt::format("course{:02d}", level + 1));
    out.start = &node(e, nullptr, fmt::format("start{:02d}", level + 1));
    out.spawn = &node(e, out.root, "dancerSpawn", {3, 0, 3});
    CourseOnDemand& later = out.root->addComponent<CourseOnDemand>();
    later.level = level;
    later.vehicle = vehicle;
    later.start = out.start;
    later.spawn = out.spawn;
    return out;
}

// A celebration effect per level for the first fifteen: confetti, sparks or fireworks in turn.
GameObject& levelEffect(Engine& e, GameObject& parent, int level, const Vec3& at) {
    GameObject& fx = e.create(fmt::format("ParticleEffect{}", level), &parent);
    fx.transform().setPosition(effectSpot(level, at));
    const ParticlePreset presets[] = {ParticlePreset::Confetti, ParticlePreset::Sparks,
                                      ParticlePreset::Fireworks};
    ParticleSettings s = ParticleSystem::preset(presets[level % 3]);
    if (level % 3 == 1) {  // sparks fountain upward from both sides of the bay
        s.direction = {0, 1, 0};
        s.shapeExtents = {2.5f, 0.1f, 0.2f};
        s.duration = 4;
    }
    fx.addComponent<ParticleSystem>(s);
    fx.setActive(false);
    return fx;
}

// ------------------------------------------------------------------------ vehicles

// Store vehicles 0 to 2 are the garage's cars 1 to 3, the ones the garage paints.
constexpr int kGaragePaintedVehicles = 3;

struct BuiltVehicle {
    GameObject* root = nullptr;
    std::vector<Handle<GameObject>> bodies;
    MeshRenderer* paintable = nullptr;
    player* driver = nullptr;
};

BuiltVehicle buildVehicle(Engine& e, int index) {
    BuiltVehicle v;
    const VehicleSpecs& s = vehicleSpecs(index);
    GameObject& car = e.create(fmt::format("vehicle{}", index));
    car.setTag("Player");
    v.root = &car;
    VehicleController* ctl = VehicleController::create(car, s);
    vehicle_models::BodyVersions bodies = vehicle_models::dressDrivenVehicle(e, car, ctl, index);
    for (GameObject* body : bodies.versions) v.bodies.emplace_back(body);
    v.paintable = bodies.paintable;
    GameObject& confetti = e.create("myConfetti", &car);
    confetti.transform().setLocalPosition({0, 4, 0});
    confetti.addComponent<ParticleSystem>(ParticlePreset::Confetti);
    confetti.setActive(false);
    player& p = car.addComponent<player>();
    p.playerObj = "Dancer";
    p.myConfetti = &confetti;
    v.driver = &p;
    car.setActive(false);
    return v;
}

// The dancing figure: six dances, each behind its "DanceN" switch.
GameObject& buildDancer(Engine& e) {
    GameObject& d = e.create("Dancer");
    GameObject& hips = node(e, &d, "Hips", {0, 0.95f, 0});
    mesh(e, hips, "torso", meshes::capsule(12, 3), {0, 0.35f, 0}, {0.5f, 0.4f, 0.32f},
         Color::rgb(0xFFC93C));
    mesh(e, hips, "head", meshes::sphere(12, 8), {0, 0.95f, 0}, {0.34f, 0.36f, 0.34f},
         Color::rgb(0xF1C27D));
    for (float sx : {-1.0f, 1.0f}) {
        GameObject& arm = node(e, &hips, sx < 0 ? "ArmL" : "ArmR", {sx * 0.33f, 0.62f, 0});
        mesh(e, arm, "arm", meshes::capsule(8, 2), {0, -0.28f, 0}, {0.13f, 0.3f, 0.13f},
             Color::rgb(0xFFC93C));
        GameObject& leg = node(e, &d, sx < 0 ? "LegL" : "LegR", {sx * 0.13f, 0.95f, 0});
        mesh(e, leg, "leg", meshes::capsule(8, 2), {0, -0.47f, 0}, {0.16f, 0.47f, 0.16f},
             Color::rgb(0x2B2D42));
    }
    Animator& a = d.addComponent<Animator>();
    AnimClip idle;
    idle.name = "Idle";
    idle.loop = true;
    idle.length = 2;
    idle.tracks.push_back(track("Hips", AnimTrack::Property::Position,
                                {{0, {0, 0.95f, 0}}, {1, {0, 0.9f, 0}}, {2, {0, 0.95f, 0}}}));
    a.addState(idle);
    for (int n = 1; n <= 6; ++n) {
        AnimClip c;
        c.name = fmt::format("Dance{}", n);
        c.loop = true;
        const float beat = 0.25f + 0.05f * static_cast<float>(n);
        c.length = beat * 4;
        const float swing = 40.0f + 15.0f * static_cast<float>(n);
        const float hop = (n % 2 == 0) ? 0.25f : 0.08f;
        const float spin = (n == 3 || n == 6) ? 360.0f : 0.0f;
        c.tracks.push_back(track(
            "ArmL", AnimTrack::Property::Rotation,
            {{0, {0, 0, -swing}}, {beat * 2, {0, 0, swing * 0.2f}}, {beat * 4, {0, 0, -swing}}}));
        c.tracks.push_back(track("ArmR", AnimTrack::Property::Rotation,
                                 {{0, {0, 0, swing * 0.2f}},
                                  {beat * 2, {0, 0, swing}},
                                  {beat * 4, {0, 0, swing * 0.2f}}}));
        c.tracks.push_back(track("Hips", AnimTrack::Property::Position,
                                 {{0, {0, 0.95f, 0}},
                                  {beat, {0, 0.95f + hop, 0}},
                                  {beat * 2, {0, 0.95f, 0}},
                                  {beat * 3, {0, 0.95f + hop, 0}},
                                  {beat * 4, {0, 0.95f, 0}}}));
        if (spin != 0)
            c.tracks.push_back(track("", AnimTrack::Property::Rotation,
                                     {{0, {0, 0, 0}}, {beat * 4, {0, spin, 0}}}, false));
        a.addState(c);
        a.addTransition(c.name, c.name);
    }
    return d;
}

// ------------------------------------------------------------------------ scene parts

// Puts the celebration camera in front of the parked vehicle, looking at it, as it turns on.
class CelebrationCamera : public Component {
  public:
    TS_COMPONENT(CelebrationCamera)
    void onEnable() override {
        GameObject* car = engine().findWithTag("Player");
        if (car == nullptr) return;
        const Vec3 at = car->transform().position();
        Vec3 fwd = car->transform().forward();
        fwd.y = 0;
        fwd = glm::length(fwd) > 1e-3f ? glm::normalize(fwd) : math::kForward;
        const Vec3 right{fwd.z, 0, -fwd.x};
        transform().setPosition(at + fwd * 9.0f + right * 5.0f + Vec3(0, 4.5f, 0));
        transform().lookAt(at + Vec3(0, 1, 0));
        if (auto* rot = gameObject().getComponent<CameraRotator>()) rot->target = car;
    }
};

// Dresses the level once the controller has chosen it: the dancer's spot, the camera's course
// hint, and the notice for a course that could not be loaded.
class LevelDressing : public Component {
  public:
    TS_COMPONENT(LevelDressing)
    std::vector<Handle<GameObject>> spawns;
    std::vector<std::string> errors;
    std::vector<std::optional<CameraHint>> hints;
    std::vector<Handle<player>> drivers;
    Handle<GameObject> errorPanel;
    Handle<Label> errorText;

    void start() override {
        GameManager* gm = GameManager::instance.get();
        if (gm == nullptr) return;
        const auto level = static_cast<std::size_t>(gm->levelIndex());
        if (level < spawns.size())
            for (auto& d : drivers)
                if (player* p = d.get()) p->playerSpawnPoint = spawns[level];
        if (level < hints.size() && hints[level])
            if (SmoothFollow* cam = SmoothFollow::_Instance.get()) {
                if (hints[level]->distance) cam->distance = *hints[level]->distance;
                if (hints[level]->height) cam->height = *hints[level]->height;
            }
        if (level < errors.size() && !errors[level].empty()) {
            log::error("Level {} cannot be played: {}", level + 1, errors[level]);
            if (Label* l = errorText.get()) l->text = errors[level];
            if (GameObject* p = errorPanel.get()) p->setActive(true);
        }
    }
};

template <class F>
GameObject& onClick(GameObject& o, F&& f) {
    o.getComponent<Button>()->onClick.addListener(std::forward<F>(f));
    return o;
}

std::function<void()> command(Handle<GameManager> gm, std::string name) {
    return [gm, name] {
        if (GameManager* g = gm.get()) g->activePanel(name);
    };
}

std::function<void()> call(Handle<GameManager> gm, void (GameManager::*op)()) {
    return [gm, op] {
        if (GameManager* g = gm.get()) (g->*op)();
    };
}

Label& labelOf(GameObject& o) {
    return *o.getComponent<Label>();
}

GameObject& popupCard(GameObject& canvas, const std::string& name, const std::string& heading,
                      Vec2 size, Color headColor = style::kPrimary) {
    GameObject& p = panel(canvas, name);
    GameObject& c = card(p, "card", kCenter, {0, 0}, size);
    GameObject& h =
        label(c, "heading", heading, kTop, {0, 40}, {size.x - 80, 90}, style::kHeading, headColor);
    labelOf(h).bold = true;
    p.setActive(false);
    return p;
}

GameObject& cardOf(GameObject& popup) {
    return *popup.findChild("card");
}

}  // namespace

// ------------------------------------------------------------------------ the scene

void buildLevelScene(Engine& e) {
    PrefStore& store = prefs();
    auto& env = e.create("Environment").addComponent<Environment>();
    env.setSunAngles(48, 215);
    // One shadow map over the whole course (the largest is 100 × 140 m), drawn once.
    env.shadowDistance = 150;
    env.shadowResolution = 2048;

    // The controller first: the paint, the dressing and the vehicles' parts start after it.
    GameObject& gmObj = e.create("GameManager");
    GameManager& gm = gmObj.addComponent<GameManager>();
    Handle<GameManager> gmh(&gm);
    takeLevelRewards(gm);
    ParkingScore& parkingScore = gmObj.addComponent<ParkingScore>();

    // Which vehicle sizes the bays: the one the menu chose (the controller clamps it the same way).
    const int vehicle = std::clamp(store.getInt(keys::kCurrentVehicle), 0, kVehicleCount - 1);

    // --- courses
    GameObject& dressingObj = e.create("LevelDressing");
    LevelDressing& dressing = dressingObj.addComponent<LevelDressing>();
    GameObject& effects = e.create("ParticleEffects");
    // Only the course played is read and built now, the others when first shown. The level
    // controller picks the course by "levelNo", clamped the same way.
    const int played = std::clamp(store.getInt(keys::kLevelNo), 0, kLevelCount - 1);
    for (int level = 0; level < kLevelCount; ++level) {
        CourseResult r;
        if (level == played) {
            r = courseLibrary().load(level);
            if (!r.ok()) log::error("{}", r.error);
        }
        BuiltCourse c = level == played ? buildCourse(e, level, r, vehicle)
                                        : courseOnDemand(e, level, vehicle);
        c.root->setActive(false);
        gm.modernLevels.emplace_back(c.root);
        gm.cityModePos.emplace_back(c.start);
        dressing.spawns.emplace_back(c.spawn);
        dressing.errors.push_back(c.error);
        dressing.hints.push_back(c.camera);
        if (level < 15) {
            const Vec3 at = r.ok() ? r.course->goal.position : Vec3(0, 0, 0);
            GameObject& fx = levelEffect(e, effects, level, at);
            gm.ParticleEffect.emplace_back(&fx);
            if (auto* later = c.root->getComponent<CourseOnDemand>()) later->effect = &fx;
        }
    }
    if (!e.hasPrefab("Dancer"))
        e.registerPrefab("Dancer", [](Engine& en) -> GameObject& { return buildDancer(en); });

    // --- vehicles
    std::vector<BuiltVehicle> vehicles;
    for (int i = 0; i < kVehicleCount; ++i) {
        vehicles.push_back(buildVehicle(e, i));
        gm.cars.emplace_back(vehicles.back().root);
        dressing.drivers.emplace_back(vehicles.back().driver);
    }
    gm.car1_body = vehicles[0].bodies;
    gm.car2_body = vehicles[1].bodies;
    gm.car3_body = vehicles[2].bodies;
    gm.car4_body = vehicles[3].bodies;
    gm.car5_body = vehicles[4].bodies;

    // --- cameras
    GameObject& camObj = e.create("MainCamera");
    camObj.setTag("MainCamera");
    camObj.transform().setPosition({0, 6, -12});
    camObj.addComponent<Camera>().isMain = true;
    camObj.addComponent<LevelOptions>().camera = camObj.getComponent<Camera>();
    SmoothFollow& follow = camObj.addComponent<SmoothFollow>();
    follow.distance = vehicleInfo(vehicle).followDistance;
    follow.height = vehicleInfo(vehicle).followHeight;
    follow.offset = {0, 1.0f, 0};
    GameObject& fxCam = e.create("fxCamera");
    fxCam.addComponent<Camera>().depth = 5;
    fxCam.addComponent<CelebrationCamera>();
    fxCam.addComponent<CameraRotator>();
    GameObject& particleObj = e.create("particleOBJ", &fxCam);
    particleObj.transform().setLocalPosition({0, 3, 7});
    particleObj.addComponent<ParticleSystem>(ParticlePreset::Confetti);
    particleObj.setActive(false);
    fxCam.setActive(false);
    gm.fxCamera = &fxCam;
    gm.particleOBJ = &particleObj;

    // --- sound
    GameObject& sounds = e.create("sounds");
    sounds.setTag("sounds");
    for (const char* clip : {"click", "thud", "chime", "cheer"}) {
        AudioSource& a = e.create(clip, &sounds).addComponent<AudioSource>();
        a.clip = clips::get(clip);
    }
    AudioSource& music = e.create("Music").addComponent<AudioSource>();
    music.clip = clips::get("music");
    music.loop = true;
    music.playOnAwake = true;
    AudioSource& effectsSource = e.create("Sound").addComponent<AudioSource>();
    effectsSource.clip = clips::get("click");
    gm.Music = &music;
    gm.Sound = &effectsSource;

    // --- HUD and panels
    // Everything the player must see or reach lives in the room the ads leave.
    GameObject& canvasObj = ads::adFreeArea(canvas(e, "LevelCanvas", 10));
    GameObject& hud = element(canvasObj, "hud");
    rt(hud).stretch();
    GameObject& counter =
        card(hud, "collisionCard", kTop, {0, 30}, {300, 110}, Color{1, 1, 1, 0.9f});
    GameObject& counterText = label(counter, "collisiontxt", "00/03", kCenter, {30, 0}, {200, 90},
                                    style::kHeading, style::kDanger);
    labelOf(counterText).bold = true;
    image(counter, "counterIcon", kLeft, {40, 0}, {60, 60}, style::kDanger, style::kRound,
          Icon::Car);
    gm.collisiontxt = &labelOf(counterText);
    onClick(iconButton(hud, "pausePanel", Icon::Pause, kTopLeft, {40, 30}),
            command(gmh, "pausePanel"));
    onClick(iconButton(hud, "ChangeCamera", Icon::Camera, kTopRight, {-40, 30}, style::kRoundButton,
                       style::kViolet),
            [] {
                if (SmoothFollow* cam = SmoothFollow::_Instance.get()) cam->ChangeCamera();
            });
    GameObject& dash = buildDashboard(hud);
    addLevelViews(e, hud, dash);
    gm.rccDashboard = &dash;
    GameObject& parked = label(hud, "parkingImg", "PARKED!", kCenter, {0, -120}, {900, 200},
                               style::kTitle * 1.4f, style::kCoin);
    labelOf(parked).bold = true;
    labelOf(parked).shadow = true;
    parked.setActive(false);
    gm.parkingImg = &parked;

    // Pause: resume, the route hint, home, retry, the two volumes and the three control choices.
    GameObject& pause = popupCard(canvasObj, "pausePanel", "PAUSED", {1100, 800});
    GameObject& pc = cardOf(pause);
    if (GameObject* h = pc.findChild("heading")) rt(*h).place(kTop, {0, 28}, {1020, 84});
    onClick(button(pc, "resume", "RESUME", kTop, {-250, 124}, {460, style::kButtonHeight},
                   style::kGo, Icon::Play),
            command(gmh, "resume"));
    GameObject& hintObj = e.create("RouteHint");
    RouteHint& hint = hintObj.addComponent<RouteHint>();
    Handle<RouteHint> hinth(hint);
    onClick(button(pc, "showRoute", "SHOW ME THE WAY", kTop, {250, 124},
                   {460, style::kButtonHeight}, Color::rgb(0x119C95), Icon::ArrowUp),
            [hinth] {
                if (RouteHint* h = hinth.get()) h->showRoute();
            });
    GameObject& hintText = label(pc, "routeHintText", "", kTop, {0, 254}, {1000, 50}, style::kSmall,
                                 Color::rgb(0x0B6E69));
    hintText.setActive(false);
    hint.status = &labelOf(hintText);
    onClick(button(pc, "home", "HOME", kTop, {-250, 312}, {460, style::kButtonHeight},
                   style::kPrimary, Icon::Home),
            command(gmh, "home"));
    onClick(button(pc, "retry", "RETRY", kTop, {250, 312}, {460, style::kButtonHeight},
                   style::kWarm, Icon::Retry),
            command(gmh, "retry"));
    image(pc, "musicIcon", kTopLeft, {90, 456}, {70, 70}, style::kPrimary, style::kRound,
          Icon::Music);
    gm.musicSlider =
        slider(pc, "musicSlider", kTopLeft, {190, 461}, {800, 60}, 1).getComponent<Slider>();
    image(pc, "soundIcon", kTopLeft, {90, 540}, {70, 70}, style::kPrimary, style::kRound,
          Icon::Sound);
    gm.soundSlider =
        slider(pc, "soundSlider", kTopLeft, {190, 545}, {800, 60}, 1).getComponent<Slider>();
    const Icon controlIcons[] = {Icon::SteeringWheel, Icon::Tilt, Icon::ArrowLeft};
    const char* controlNames[] = {"WHEEL", "TILT", "ARROWS"};
    Handle<GameObject>* controlFields[] = {&gm.SteeringBtn, &gm.TiltBtn, &gm.ArrowBtn};
    for (int i = 0; i < 3; ++i) {
        GameObject& b = button(pc, fmt::format("ChangeControls{}", i), controlNames[i], kTop,
                               {-340.0f + 340.0f * static_cast<float>(i), 640},
                               {300, style::kButtonHeight}, style::kViolet, controlIcons[i]);
        b.addComponent<Outline>().setEnabled(false);
        onClick(b, [gmh, i] {
            if (GameManager* g = gmh.get()) g->ChangeControls(i);
        });
        *controlFields[i] = &b;
    }
    // The scheme chosen in the menu outlives the scene; show it.
    const int scheme = static_cast<int>(DrivingSettings::instance().mobileController());
    const int shown = scheme == 2 ? 0 : scheme == 1 ? 1 : 2;
    (*controlFields[shown])->getComponent<Outline>()->setEnabled(true);
    gm.pausePanel = &pause;
    // The five promoted games, under the pause card.
    struct Promo {
        const char* op;
        const char* title;
        void (GameManager::*call)();
        Color color;
    };
    const Promo promos[] = {
        {"AD_Velmora", "Velmora", &GameManager::AD_Velmora, Color::rgb(0x0E5E6F)},
        {"AD_Quintrel", "Quintrel", &GameManager::AD_Quintrel, Color::rgb(0x3A2466)},
        {"AD_Darrowick", "Darrowick", &GameManager::AD_Darrowick, Color::rgb(0x37474F)},
        {"AD_Brisvane", "Brisvane", &GameManager::AD_Brisvane, Color::rgb(0x4FA3E0)},
        {"AD_Tolvaren", "Tolvaren", &GameManager::AD_Tolvaren, Color::rgb(0x2B1B17)}};
    for (int i = 0; i < 5; ++i)
        onClick(button(pause, promos[i].op, promos[i].title, kBottom,
                       {-600.0f + 300.0f * static_cast<float>(i), -20}, {270, 96}, promos[i].color,
                       Icon::Star),
                call(gmh, promos[i].call));

    // Complete: the reward, double it, next, retry, home.
    GameObject& complete =
        popupCard(canvasObj, "completePanel", "LEVEL COMPLETE", {1200, 820}, style::kGo);
    GameObject& cc = cardOf(complete);
    image(cc, "coinIcon", kTop, {-260, 170}, {80, 80}, style::kCoin, style::kRound, Icon::Coin);
    GameObject& score = label(cc, "completeLevelScore", "300", kTop, {-120, 165}, {220, 90},
                              style::kHeading, style::kCoinDark);
    labelOf(score).bold = true;
    gm.completeLevelScore = &labelOf(score);
    label(cc, "totalCaption", "TOTAL", kTop, {120, 170}, {200, 80}, style::kBody, style::kInkSoft);
    GameObject& total = label(cc, "completeTotalText", "", kTop, {330, 165}, {260, 90},
                              style::kHeading, style::kInk);
    labelOf(total).bold = true;
    gm.completeTotalText = &labelOf(total);
    GameObject& dbl = button(cc, "RequestDoubleCoins", "DOUBLE COINS", kTop, {0, 320},
                             {640, style::kButtonHeight}, style::kWarm, Icon::Video);
    onClick(dbl, call(gmh, &GameManager::RequestDoubleCoins));
    gm.doubleCoinsBtn = &dbl;
    GameObject& next = button(cc, "next", "NEXT", kTop, {0, 480}, {640, style::kButtonHeight},
                              style::kGo, Icon::ArrowRight);
    onClick(next, [gmh] {
        if (GameManager* g = gmh.get()) {
            g->activePanel("next");
            g->Load_next_level();
        }
    });
    gm.NextButton = &next;
    onClick(button(cc, "retry_2", "RETRY", kTop, {-170, 640}, {300, style::kButtonHeight},
                   style::kPrimary, Icon::Retry),
            command(gmh, "retry"));
    onClick(button(cc, "home_2", "HOME", kTop, {170, 640}, {300, style::kButtonHeight},
                   style::kPrimary, Icon::Home),
            command(gmh, "home"));
    addParkingResult(cc, parkingScore);
    gm.completePanel = &complete;

    // Fail: the balance, skip by a video, retry, home.
    GameObject& fail =
        popupCard(canvasObj, "failPanel", "LEVEL FAILED", {1100, 760}, style::kDanger);
    GameObject& fc = cardOf(fail);
    label(fc, "failCaption", "Three touches: the car is out.", kTop, {0, 150}, {900, 70},
          style::kBody, style::kInkSoft);
    image(fc, "coinIcon", kTop, {-120, 250}, {80, 80}, style::kCoin, style::kRound, Icon::Coin);
    GameObject& failTotal =
        label(fc, "failTotalText", "", kTop, {60, 245}, {260, 90}, style::kHeading, style::kInk);
    labelOf(failTotal).bold = true;
    gm.failTotalText = &labelOf(failTotal);
    GameObject& skip = button(fc, "RequestSkipLevel", "SKIP LEVEL", kTop, {0, 400},
                              {640, style::kButtonHeight}, style::kWarm, Icon::Video);
    onClick(skip, call(gmh, &GameManager::RequestSkipLevel));
    gm.skipLevelBtn = &skip;
    onClick(button(fc, "retry_3", "RETRY", kTop, {-170, 560}, {300, style::kButtonHeight},
                   style::kGo, Icon::Retry),
            command(gmh, "retry"));
    onClick(button(fc, "home_3", "HOME", kTop, {170, 560}, {300, style::kButtonHeight},
                   style::kPrimary, Icon::Home),
            command(gmh, "home"));
    gm.failPanel = &fail;

    // Loading, shown while the scene is left.
    GameObject& loading = panel(canvasObj, "loadingpanel", Color::rgb(0x1F2A44, 0.96f));
    label(loading, "loadingText", "LOADING…", kCenter, {0, 0}, {900, 160}, style::kTitle,
          style::kPaper);
    loading.setActive(false);
    gm.loadingpanel = &loading;

    // The ad-free-day offer and its confirmation.
    GameObject& offer =
        popupCard(canvasObj, "adsControlPanel", "NO ADS FOR A DAY", {1100, 700}, style::kWarm);
    GameObject& oc = cardOf(offer);
    label(oc, "offerText", "Watch five videos and play a whole day without ads.", kTop, {0, 150},
          {950, 120}, style::kBody, style::kInkSoft)
        .getComponent<Label>()
        ->wrap = true;
    GameObject& count = label(oc, "noOfAdsLeft", "WATCH ADS 0/5", kTop, {0, 290}, {700, 90},
                              style::kHeading, style::kInk);
    labelOf(count).bold = true;
    gm.noOfAdsLeft = &labelOf(count);
    onClick(button(oc, "showRewardedAd", "WATCH", kTop, {-190, 450}, {340, style::kButtonHeight},
                   style::kWarm, Icon::Video),
            call(gmh, &GameManager::showRewardedAd));
    onClick(button(oc, "adsControlExit", "LATER", kTop, {190, 450}, {340, style::kButtonHeight},
                   style::kPrimary, Icon::Close),
            call(gmh, &GameManager::adsControlExit));
    offer.addComponent<AdsControlPanel>();
    gm.adsControlPanel = &offer;
    GameObject& adFree =
        popupCard(canvasObj, "adsFreeForDayPanel", "ADS OFF FOR 24 HOURS", {1000, 520}, style::kGo);
    onClick(button(cardOf(adFree), "adsFreeForDayClose", "GREAT", kTop, {0, 300},
                   {400, style::kButtonHeight}, style::kGo, Icon::Check),
            call(gmh, &GameManager::adsFreeForDayClose));
    gm.adsFreeForDayPanel = &adFree;

    // Notices: no internet, no video ready, a course that could not be loaded.
    GameObject& noNet =
        popupCard(canvasObj, "noInternetPanel", "NO INTERNET", {900, 520}, style::kDanger);
    label(cardOf(noNet), "noNetText", "Connect to the internet to watch a video.", kTop, {0, 160},
          {800, 100}, style::kBody, style::kInkSoft);
    onClick(button(cardOf(noNet), "noInternetExit", "OK", kTop, {0, 320},
                   {360, style::kButtonHeight}, style::kPrimary),
            call(gmh, &GameManager::noInternetExit));
    gm.noInternetPanel = &noNet;
    GameObject& noAds = popupCard(canvasObj, "noads", "NO VIDEO READY", {900, 520}, style::kWarm);
    label(cardOf(noAds), "noAdsText", "Try again in a moment.", kTop, {0, 160}, {800, 100},
          style::kBody, style::kInkSoft);
    Handle<GameObject> noAdsH(&noAds);
    onClick(button(cardOf(noAds), "noadsClose", "OK", kTop, {0, 320}, {360, style::kButtonHeight},
                   style::kPrimary),
            [noAdsH] {
                if (GameObject* o = noAdsH.get()) o->setActive(false);
            });
    gm.noads = &noAds;
    GameObject& courseError = popupCard(canvasObj, "courseErrorPanel",
                                        "THIS LEVEL CANNOT BE LOADED", {1400, 620}, style::kDanger);
    GameObject& errText = label(cardOf(courseError), "courseErrorText", "", kTop, {0, 160},
                                {1250, 220}, style::kSmall, style::kInk);
    labelOf(errText).wrap = true;
    onClick(button(cardOf(courseError), "home_4", "HOME", kTop, {0, 430},
                   {400, style::kButtonHeight}, style::kPrimary, Icon::Home),
            command(gmh, "home"));
    dressing.errorPanel = &courseError;
    dressing.errorText = &labelOf(errText);
    if (auto* es = e.service<EventSystem>()) {
        Handle<GameObject> errorPanel(&courseError);
        es->setBackHandler([gmh, errorPanel] {
            GameManager* g = gmh.get();
            if (g == nullptr) return;
            if (errorPanel && errorPanel->activeInHierarchy()) return g->activePanel("home");
            g->backPressed();
        });
    }

    // --- paint: the garage's cars 1 to 3 are store vehicles 0 to 2, in the menu's swatch order.
    // The garage has no car 4, so nothing the player chose is saved for store vehicle 3: it
    // keeps the colour of its store body version rather than taking swatch 0.
    GameObject& swatches = e.create("swatches");
    GameObject& paintObj = e.create("CarSpecsGamePlay");
    CarSpecsGamePlay& paint = paintObj.addComponent<CarSpecsGamePlay>();
    for (std::size_t i = 0; i < kPaintPalette.size(); ++i) {
        GameObject& sw = e.create(fmt::format("swatch{}", i), &swatches);
        sw.addComponent<Image>().color = kPaintPalette[i];
        paint.car1Color.emplace_back(&sw);
    }
    for (int i = 0; i < kGaragePaintedVehicles; ++i)
        paint.cars.emplace_back(vehicles[static_cast<std::size_t>(i)].root);
    paint.cars1Material = vehicles[0].paintable;
    paint.cars2Material = vehicles[1].paintable;
    paint.cars3Material = vehicles[2].paintable;
}

void takeLevelRewards(GameManager& gm) {
    Handle<GameManager> h(gm);
    AdsManager::takeReward(RewardAdType::DoubleCoins, h, [h] {
        if (GameManager* g = h.get()) g->AddDoubleCoins();
    });
    AdsManager::takeReward(RewardAdType::removeadfor24hrs, h, [h] {
        if (GameManager* g = h.get()) g->RemoveAdsOnWatchAds();
    });
    AdsManager::takeReward(RewardAdType::SkipLevel, h, [h] {
        if (GameManager* g = h.get()) g->SkippedLevel();
    });
}

DemoCourse buildDemoCourse(Engine& e, int level, int vehicle) {
    DemoCourse out;
    vehicle = std::clamp(vehicle, 0, kVehicleCount - 1);
    CourseResult r = courseLibrary().loadBundled(level);
    if (!r.ok()) {
        log::error("{}", r.error);
        return out;
    }
    if (!e.hasPrefab("Dancer"))
        e.registerPrefab("Dancer", [](Engine& en) -> GameObject& { return buildDancer(en); });
    PrefStore& store = prefs();
    Engine::BuildScope scope(e);
    GameObject& light = e.create("DemoEnvironment");
    auto& env = light.addComponent<Environment>();
    env.setSunAngles(48, 215);
    env.shadowDistance = 150;  // as in the level: one map over the course
    env.shadowResolution = 2048;
    BuiltCourse c = buildCourse(e, level, r, vehicle);
    BuiltVehicle v = buildVehicle(e, vehicle);
    v.root->transform().setPosition(c.start->transform().position());
    v.root->transform().setRotation(c.start->transform().rotation());
    v.driver->playerSpawnPoint = c.spawn;
    // The saved body version and paint, as the level's controller and paint apply them.
    if (vehicle < 5) {
        const int version = store.getInt(keys::carBody(vehicle + 1));
        if (version >= 0 && version < static_cast<int>(v.bodies.size()))
            for (std::size_t i = 0; i < v.bodies.size(); ++i)
                if (GameObject* b = v.bodies[i].get()) b->setActive(static_cast<int>(i) == version);
    }
    if (vehicle < kGaragePaintedVehicles && v.paintable != nullptr) {
        const int swatch = store.getInt(keys::carColor(vehicle + 1));
        if (swatch >= 0 && swatch < static_cast<int>(kPaintPalette.size()))
            v.paintable->material().color = kPaintPalette[static_cast<std::size_t>(swatch)];
    }
    v.root->setActive(true);

    GameObject& cam = e.create("DemoCamera");
    cam.transform().setPosition(c.start->transform().position() + Vec3(0, 6, -12));
    Camera& lens = cam.addComponent<Camera>();
    lens.depth = 10;
    lens.isMain = true;
    SmoothFollow& follow = cam.addComponent<SmoothFollow>();
    follow.target = v.root;
    follow.distance = vehicleInfo(vehicle).followDistance;
    follow.height = vehicleInfo(vehicle).followHeight;
    follow.offset = {0, 1.0f, 0};
    if (c.camera) {
        if (c.camera->distance) follow.distance = *c.camera->distance;
        if (c.camera->height) follow.height = *c.camera->height;
    }
    c.root->setActive(true);
    for (GameObject* o : {&light, c.root, c.start, v.root, &cam}) out.objects.emplace_back(o);
    out.vehicle = v.root;
    out.course = std::move(*r.course);
    return out;
}

}  // namespace ts

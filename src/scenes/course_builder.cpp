/*
 * Turns a parsed course into scene objects: meshes, colliders, triggers and animation clips.
 * fillCourse does the work in a fixed order (ground, decks, obstacles, props, decoration, goal,
 * dressing) and reports the start, spawn, camera hint and error through BuiltCourse. buildCourse
 * runs it at once, while courseOnDemand makes a root with placeholder start and spawn objects and
 * leaves the loading and filling to CourseOnDemand::awake, which then moves the placeholders into
 * position. Obstacles and props are dispatched through tables indexed by their enum value, so the
 * tables and the enums must keep the same order. The start object has no parent, so it does not
 * belong to the course root.
 */
#include "scenes/course_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>

#include "content/course_geometry.h"
#include "content/course_library.h"
#include "content/vehicle_models.h"
#include "content/vehicles.h"
#include "gameplay/game_manager.h"
#include "gameplay/light_obstacle.h"
#include "gameplay/player.h"
#include "gameplay/props.h"
#include "platform/audio/audio.h"
#include "platform/engine/animator.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/ambient_bed.h"
#include "scenes/course_look.h"
#include "scenes/level_options.h"

namespace ts {

namespace {

using namespace ui;

// ------------------------------------------------------------------------ look

const Color kWhiteLine = Color::rgb(0xF8F8F2);
const Color kBayFill = Color::rgb(0xFFD23F, 0.30f);
const Color kConcrete = Color::rgb(0xC9C4BA);

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a theme is added. The return after it gives asphalt's grey to a value outside the enum.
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

// The texture each ground theme is laid with.
Surface groundSurface(GroundTheme t) {
    switch (t) {
        case GroundTheme::Grass:
            return Surface::Grass;
        case GroundTheme::Concrete:
        case GroundTheme::Harbour:
        case GroundTheme::Rooftop:
            return Surface::Concrete;
        case GroundTheme::Asphalt:
        case GroundTheme::Depot:
            break;
    }
    return Surface::Asphalt;
}

}  // namespace

// Position and yaw are set in the parent's frame, so a part placed under a turned object turns
// with it. With a null parent they are world values, which is how the start points are made.
GameObject& node(Engine& e, GameObject* parent, const std::string& name, const Vec3& pos,
                 float yaw) {
    GameObject& o = e.create(name, parent);
    o.transform().setLocalPosition(pos);
    o.transform().setLocalEulerAngles({0, yaw, 0});
    return o;
}

// The returned renderer lets the caller adjust the material after the part exists. For boxes the
// scale is the size in metres and the position is the centre, so a part standing on the ground
// needs y at half its height.
MeshRenderer& mesh(Engine& e, GameObject& parent, const std::string& name, const MeshHandle& m,
                   const Vec3& pos, const Vec3& scale, const Color& color, const Vec3& euler) {
    return vehicle_models::meshPart(e, parent, name, m, pos, scale, color, euler);
}

namespace {

// A box standing on its base at the object's origin.
void solidBox(Engine& e, GameObject& o, const Vec3& size, const Color& color,
              Surface surface = Surface::None) {
    mesh(e, o, "mesh", meshes::box(), {0, size.y * 0.5f, 0}, size, color).material().surface =
        surface;
    // The shade is asked for 1 m more than the footprint in both directions, so it reaches half a
    // metre past each side of the box.
    contactShade(e, o, {size.x + 1.0f, size.z + 1.0f}, 0.35f);
    o.addComponent<BoxCollider>(size, Vec3(0, size.y * 0.5f, 0));
}

// A TriggerDef's offset marks the middle of the volume's base, while the collider wants its
// centre, hence the lift by half the height. An offset of y 0 with a height of 3 puts the centre
// at y 1.5 and the volume from 0 to 3.
Collider& triggerBox(GameObject& o, const TriggerDef& t) {
    BoxCollider& b = o.addComponent<BoxCollider>(t.size, t.offset + Vec3(0, t.size.y * 0.5f, 0));
    b.setTrigger(true);
    return b;
}

// ------------------------------------------------------------------------ obstacles

// A kind's builder dresses `o`, the obstacle's own object (placed, named and tagged), and
// gives it its collider.
struct ObstacleBuild {
    Engine& e;
    GameObject& o;
    // Refers into the course being built and must outlive the build call; the builders read it and
    // keep no reference to it.
    const ObstacleDef& d;
    int index;
    // The flag tells a colour given in the file from the field's default white, so an obstacle
    // that asks for white gets white and not its kind's colour.
    Color tint(Color def) const { return d.hasColor ? d.color : def; }
};

void buildCone(const ObstacleBuild& b) {
    const Vec3 s = b.d.size;
    mesh(b.e, b.o, "cone", meshes::cone(14), {0, s.y * 0.5f, 0}, s, b.tint(Color::rgb(0xFF7F2A)));
    // The cone has narrowed to about half its base width where the band starts, at 49% of the
    // height, so a band 55% as wide stands just outside its surface along its whole height.
    mesh(b.e, b.o, "band", meshes::cylinder(14), {0, s.y * 0.55f, 0},
         {s.x * 0.55f, s.y * 0.12f, s.z * 0.55f}, kWhiteLine);
    // The box is 70% of the base width because the cone tapers. A full-width box would register
    // hits in the empty space beside the upper part: a cone 0.5 m wide gets a box of 0.35 m.
    b.o.addComponent<BoxCollider>(Vec3(s.x * 0.7f, s.y, s.z * 0.7f), Vec3(0, s.y * 0.5f, 0));
    makeLightObstacle(b.o, 4.0f);  // knocked aside, counting once
}

// The colour is a template argument so that each colour makes a plain function that fits the
// builder table. The collider is a square box around the round post, so its corners are solid
// slightly beyond what is drawn.
template <int Hex>
void buildPost(const ObstacleBuild& b) {
    const Vec3 s = b.d.size;
    mesh(b.e, b.o, "post", meshes::cylinder(14), {0, s.y * 0.5f, 0}, s, b.tint(Color::rgb(Hex)));
    b.o.addComponent<BoxCollider>(s, Vec3(0, s.y * 0.5f, 0));
}

void buildPlanter(const ObstacleBuild& b) {
    const Vec3 s = b.d.size;
    mesh(b.e, b.o, "box", meshes::box(), {0, s.y * 0.35f, 0}, {s.x, s.y * 0.7f, s.z},
         b.tint(Color::rgb(0xB5835A)));
    // The shrub spans 50% to 110% of the height, so it sinks into the box, which ends at 70%, and
    // its top shows a little above the collider.
    mesh(b.e, b.o, "shrub", meshes::sphere(12, 8), {0, s.y * 0.8f, 0},
         {s.x * 0.9f, s.y * 0.6f, s.z * 0.9f}, Color::rgb(0x4C9A4A));
    b.o.addComponent<BoxCollider>(s, Vec3(0, s.y * 0.5f, 0));
}

// One of the store's own models, the nearest in length, fitted to the box.
template <bool Bus>
void buildParked(const ObstacleBuild& b) {
    const Vec3 s = b.d.size;
    // A scan of the vehicles with the same bus flag, where -1 means none found yet. The strict
    // comparison keeps the first of two equally near lengths. The catalog must hold at least one
    // vehicle of the wanted kind, since the result is used as an index right after.
    int model = -1;
    for (int i = 0; i < kVehicleCount; ++i)
        if (vehicleInfo(i).bus == Bus &&
            (model < 0 || std::abs(vehicleSpecs(i).length() - s.z) <
                              std::abs(vehicleSpecs(model).length() - s.z)))
            model = i;
    const VehicleSpecs& vs = vehicleSpecs(model);
    vehicle_models::ShowroomModel car =
        vehicle_models::buildShowroomModel(b.e, b.o, "parked", model, 1);
    // Each axis is scaled by wanted size over the model's own, so the drawn vehicle fills the
    // collider. A model 4.6 m long in a 5.06 m box is stretched by 1.1 in length, whatever the
    // other two axes need.
    car.root->transform().setLocalScale(
        {s.x / vs.width(), s.y / (vs.groundClearance + vs.bodySize.y), s.z / vs.length()});
    // The colour is picked by the obstacle's index and not by the chosen model, so a row of equal
    // cars varies in colour and looks the same on each load.
    car.paintable->material().color = b.tint(vehicleInfo(b.index % kVehicleCount).schemes[0]);
    b.o.addComponent<BoxCollider>(s, Vec3(0, s.y * 0.5f, 0));
}

void buildBarrier(const ObstacleBuild& b) {
    const Vec3 s = b.d.size;
    solidBox(b.e, b.o, s, b.tint(Color::rgb(0xE63946)));
    // The stripe is 1% larger than the barrier so that its faces don't coincide with the barrier's
    // and flicker. On a width of 1.5 m it stands out 7.5 mm on each side.
    mesh(b.e, b.o, "stripe", meshes::box(), {0, s.y * 0.7f, 0},
         {s.x * 1.01f, s.y * 0.2f, s.z * 1.01f}, kWhiteLine);
}

template <int Hex, Surface S = Surface::Concrete>
void buildBlock(const ObstacleBuild& b) {
    solidBox(b.e, b.o, b.d.size, b.tint(Color::rgb(Hex)), S);
}

// One builder per obstacle kind, in ObstacleType's order.
constexpr struct {
    // Repeats the enum value the row belongs to, so that the lookup can check it has landed on the
    // right row.
    ObstacleType type;
    void (*build)(const ObstacleBuild&);
} kObstacleBuilders[] = {
    {ObstacleType::Cone, buildCone},
    {ObstacleType::Barrier, buildBarrier},
    {ObstacleType::Wall, buildBlock<0xC9C4BA>},  // concrete
    {ObstacleType::Bollard, buildPost<0xFFC93C>},
    {ObstacleType::ParkedCar, buildParked<false>},
    {ObstacleType::ParkedBus, buildParked<true>},
    {ObstacleType::Planter, buildPlanter},
    {ObstacleType::Building, buildBlock<0xD8CFC4, Surface::Facade>},
    {ObstacleType::Fence, buildBlock<0x8D99AE, Surface::Metal>},
    {ObstacleType::Pillar, buildPost<0xC9C4BA>},  // concrete
    {ObstacleType::Container, buildBlock<0x2F80ED, Surface::Metal>},
};
// Catches a kind added without a row, or a row too many. It does not see two swapped rows; the
// type comparison in buildObstacle does.
static_assert(std::size(kObstacleBuilders) == kObstacleKindCount);

void buildObstacle(Engine& e, GameObject& parent, const ObstacleDef& d, int index) {
    GameObject& o =
        node(e, &parent, fmt::format("{}{}", toString(d.type), index), d.position, d.yaw);
    o.setTag("obstacles");
    const auto& row = kObstacleBuilders[static_cast<std::size_t>(d.type)];
    // A row in the wrong place leaves the obstacle as an empty tagged object instead of building
    // the wrong shape.
    if (row.type == d.type) row.build({e, o, d, index});
}

// ------------------------------------------------------------------------ decoration

float yawOf(Vec2 d) {
    // The x component goes first because yaw is measured from +Z towards +X; the Vec2's y holds
    // the world z. So (0, 1) gives 0, (1, 0) gives 90 and (-1, 0) gives -90.
    return std::atan2(d.x, d.y) * math::kRad2Deg;
}

void buildDecoration(Engine& e, GameObject& parent, const DecorationDef& d, int index) {
    const std::string name = fmt::format("{}{}", toString(d.type), index);
    switch (d.type) {
        case DecorationType::Line: {
            // The strip is centred between the two ends and as long as their distance on the
            // ground. From (0, 0, 0) to (3, 0, 4) it is 5 m long, centred on (1.5, 0, 2) and
            // turned by about 37 degrees.
            const Vec2 dir = toXZ(d.to) - toXZ(d.position);
            const Vec3 mid = (d.position + d.to) * 0.5f;
            makeDecal(e, name, mid, {d.size.x, glm::length(dir)}, yawOf(dir), d.color, &parent)
                .getComponent<MeshRenderer>()
                ->material()
                .surface = Surface::Paint;
            return;
        }
        case DecorationType::Kerb: {
            const Vec2 dir = toXZ(d.to) - toXZ(d.position);
            // A raised box 12 cm high with no collider, so wheels pass through it.
            GameObject& k = node(e, &parent, name, (d.position + d.to) * 0.5f, yawOf(dir));
            mesh(e, k, "kerb", meshes::box(), {0, 0.06f, 0}, {d.size.x, 0.12f, glm::length(dir)},
                 d.color)
                .material()
                .surface = Surface::Kerb;
            return;
        }
        case DecorationType::Arrow: {
            GameObject& a = node(e, &parent, name, d.position, d.yaw);
            const float w = d.size.x, len = d.size.y;
            // The shaft covers the stretch from -0.5 to 0.1 of the length and the head's tip
            // reaches 0.5, overlapping the shaft a little so no gap shows. For a length of 3 the
            // shaft runs from z -1.5 to 0.3 and the tip is at 1.5.
            makeDecal(e, "shaft", {0, 0, -len * 0.2f}, {w * 0.3f, len * 0.6f}, 0, d.color, &a);
            // A three-sided cone pressed flat is a triangle whose tip points along its +X.
            MeshRenderer& head = mesh(e, a, "head", meshes::cone(3), {0, 0.012f, len * 0.2f},
                                      {len * 0.6f, 0.01f, w}, d.color, {0, -90, 0});
            head.material().decal = true;
            head.material().castsShadows = false;
            // Pressed flat, its slanted faces would light like walls; paint it as the shaft looks.
            head.material().unlit = true;
            // Moves the colour 12% towards mid grey and keeps its opacity; a white arrow's head
            // comes out at about 0.95.
            head.material().color =
                math::lerp(d.color, Color{0.55f, 0.55f, 0.55f, d.color.a}, 0.12f);
            return;
        }
        case DecorationType::Zebra: {
            GameObject& z = node(e, &parent, name, d.position, d.yaw);
            // One stripe per whole metre of width, and at least one on a narrow crossing. The
            // stripes share the width evenly and fill half their share: a width of 4.5 gives 4
            // stripes at a pitch of 1.125 m, each about 0.56 m wide.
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
            // The collider covers the trunk and not the crown, which spans heights 1.6 to 4.2 and
            // can be driven under or through.
            t.addComponent<BoxCollider>(Vec3(0.5f, 2.0f, 0.5f), Vec3(0, 1.0f, 0));
            t.setTag("obstacles");  // solid, so it counts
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
            l.setTag("obstacles");
            return;
        }
    }
}

// ------------------------------------------------------------------------ props

}  // namespace

AnimTrack track(std::string path, AnimTrack::Property p, std::vector<Keyframe> keys, bool smooth) {
    AnimTrack t;
    // The path names the child to animate, starting from the object that holds the Animator. An
    // empty path means that object itself, as the lift uses it, while the gate names its Pivot.
    t.path = std::move(path);
    t.property = p;
    t.keys = std::move(keys);
    t.smooth = smooth;
    return t;
}

namespace {

void buildLift(Engine& e, GameObject& parent, const PropDef& p) {
    GameObject& lift = node(e, &parent, p.name, p.position, p.yaw);
    mesh(e, lift, "platform", meshes::box(), {0, p.size.y * 0.5f, 0}, p.size, Color::rgb(0xFFC93C));
    for (float sx : {-1.0f, 1.0f})
        mesh(e, lift, "rail", meshes::box(), {sx * (p.size.x * 0.5f - 0.1f), p.size.y + 0.45f, 0},
             {0.15f, 0.9f, p.size.z}, Color::rgb(0x4A4E69));
    lift.addComponent<BoxCollider>(p.size, Vec3(0, p.size.y * 0.5f, 0));
    // The side colliders use the same numbers as the rail meshes above and must change with them.
    // They stand along the two long sides, which leaves the ends open for driving on and off.
    for (float sx : {-1.0f, 1.0f})
        lift.addComponent<BoxCollider>(Vec3(0.15f, 0.9f, p.size.z),
                                       Vec3(sx * (p.size.x * 0.5f - 0.1f), p.size.y + 0.45f, 0));
    auto& rb = lift.addComponent<Rigidbody>(500.0f);
    // Kinematic, so the clip alone decides the height and neither gravity nor the weight of a
    // vehicle moves the platform.
    rb.setKinematic(true);
    Animator& anim = lift.addComponent<Animator>();
    AnimClip up;
    up.name = "Rise";
    up.length = p.delay + p.duration;
    // Two equal keys hold the platform still during the delay. With delay 1, duration 4 and rise 3
    // the keys fall at 0, 1 and 5 seconds, and the platform climbs 3 m between the last two.
    up.tracks.push_back(track("", AnimTrack::Property::Position,
                              {{0, p.position},
                               {p.delay, p.position},
                               {p.delay + p.duration, p.position + Vec3(0, p.rise, 0)}}));
    up.tracks.push_back(track("", AnimTrack::Property::Rotation, {{0, {0, p.yaw, 0}}}));
    anim.addState(up);
    // A child of the lift, so the trigger volume rises with the platform.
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
    // The pivot sits at the left end of the span and the arm is shifted back by half of it, so the
    // bar is centred in the opening yet swings about the left post. With a width of 6 the pivot is
    // at x -3 and the arm at +3 from it. The opening clips move the pivot, and the bar and its
    // collider follow.
    GameObject& pivot = node(e, &gate, "Pivot", {-w * 0.5f, 0, 0});
    GameObject& arm = node(e, &pivot, "Arm", {w * 0.5f, 0, 0});
    const bool barArm = p.gateStyle == GateStyle::Arm;
    // The arm style is a thin bar near the top of the gate's height; the other two styles fill the
    // whole opening with a panel.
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
    // The resting state has no tracks, so the gate stands as it was built until the opening clip
    // plays.
    AnimClip rest;
    rest.name = "Closed";
    rest.length = 1;
    rest.loop = true;
    anim.addState(rest);
    AnimClip open;
    // The name comes from the component that plays the clip, so the two can't drift apart.
    open.name = ontrigger::kGateState;
    open.length = p.openTime;
    switch (p.gateStyle) {
        case GateStyle::Arm:
            open.tracks.push_back(track("Pivot", AnimTrack::Property::Rotation,
                                        {{0, {0, 0, 0}}, {p.openTime, {0, 0, 82}}}));
            break;
        case GateStyle::Slide:
            // The panel slides left by its own width and 0.4 m more, which clears the opening
            // completely. For a width of 6 the pivot goes from -3 to -9.4.
            open.tracks.push_back(
                track("Pivot", AnimTrack::Property::Position,
                      {{0, {-w * 0.5f, 0, 0}}, {p.openTime, {-w * 1.5f - 0.4f, 0, 0}}}));
            break;
        case GateStyle::Door:
            // The panel rises by its height and 0.3 m, so its lower edge ends above the top of the
            // opening.
            open.tracks.push_back(
                track("Pivot", AnimTrack::Property::Position,
                      {{0, {-w * 0.5f, 0, 0}}, {p.openTime, {-w * 0.5f, h + 0.3f, 0}}}));
            break;
    }
    anim.addState(open);
    // The trigger belongs to the gate and not to the moving arm, so it stays in place while the
    // gate opens.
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
    // Animation events reach these methods by name. The strings that buildSetPiece puts in its
    // events must match the method names listed here.
    std::span<const Operation> operations() const override {
        static const Operation ops[] = {TS_OP(SetPieceRider, CarryPlayer),
                                        TS_OP(SetPieceRider, ReleasePlayer)};
        return ops;
    }
    void CarryPlayer() {
        GameObject* car = engine().findWithTag("Player");
        GameObject* on = piece.get();
        // Leaving here keeps carried_ empty, so the later ReleasePlayer does nothing either and a
        // finished level's vehicle stays as it is.
        if (car == nullptr || on == nullptr || ended(*car)) return;
        // The body is made kinematic before it is parented, so from then on it follows the piece's
        // transform and is not driven by forces.
        if (auto* rb = car->getComponent<Rigidbody>()) rb->setKinematic(true);
        car->setParent(on, true);
        carried_ = car;
    }
    void ReleasePlayer() {
        GameObject* car = carried_.get();
        // The handle is cleared before anything else, so a second call finds no vehicle and
        // changes nothing.
        carried_.reset();
        if (car == nullptr) return;
        // UnChild comes shortly before this call and may have detached the vehicle already, hence
        // the check. If the level ended during the ride, the vehicle is detached here but stays
        // kinematic.
        if (car->parent() != nullptr) car->setParent(nullptr, true);
        if (!ended(*car))
            if (auto* rb = car->getComponent<Rigidbody>()) rb->setKinematic(false);
    }

  private:
    // The level counts as over after three counts or once a goal has been handled. A vehicle
    // without a player component is never over.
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
    // A square of 70% of the diameter just fits inside the round deck. On a 10 m disc the box is 7
    // m wide and its corners lie 4.95 m from the centre, inside the radius of 5, so nothing
    // invisible sticks out as the piece turns.
    piece.addComponent<BoxCollider>(Vec3(p.size.x * 0.7f, p.size.y, p.size.z * 0.7f),
                                    Vec3(0, p.size.y * 0.5f, 0));
    piece.addComponent<Rigidbody>(2000.0f).setKinematic(true);
    // The trigger zone is a sibling of the piece and not its child, so it keeps its place while
    // the piece moves.
    GameObject& zone = node(e, &parent, p.name + "Trigger", p.position, p.yaw);
    if (p.trigger) triggerBox(zone, *p.trigger);
    auto& script = zone.addComponent<animationScript>();
    script.animator = &piece;
    Animator& anim = piece.addComponent<Animator>();
    AnimClip clip;
    clip.name = "SetPiece";
    std::vector<Keyframe> pos, rot;
    for (const auto& k : p.keyframes) {
        // The clip writes whole positions and angles, so each key is added to the prop's own
        // placement: a prop at yaw 30 with a key of 90 turns to 120. The clip lasts until the
        // latest key, in whatever order the keys come.
        pos.push_back({k.t, p.position + k.offset});
        rot.push_back({k.t, {0, p.yaw + k.yaw, 0}});
        clip.length = std::max(clip.length, k.t);
    }
    clip.tracks.push_back(track("", AnimTrack::Property::Position, pos));
    clip.tracks.push_back(track("", AnimTrack::Property::Rotation, rot));
    for (const auto& ev : p.events) {
        clip.events.push_back({ev.t, ev.call, Handle<GameObject>(&zone)});
        // The release follows UnChild by 0.02 s, so the vehicle is off the piece before its
        // physics starts again.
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
    // A loose body, unlike the lift and the set piece, so pushes and collisions move it. Its
    // trigger is on the same object and travels along.
    o.addComponent<Rigidbody>(p.mass);
    if (p.trigger) triggerBox(o, *p.trigger);
    o.addComponent<forcescript>().thrust = p.thrust;
}

void buildPedestrian(Engine& e, GameObject& parent, const PropDef& p, int index) {
    if (p.path.empty()) return;
    // The walker stands at the first path point; the prop's own position and yaw are not used.
    GameObject& o = node(e, &parent, p.name, p.path.front());
    static const Color shirts[] = {Color::rgb(0x2F80ED), Color::rgb(0xE63946), Color::rgb(0x27AE60),
                                   Color::rgb(0x9B51E0)};
    mesh(e, o, "legs", meshes::box(), {0, 0.45f, 0}, {0.36f, 0.9f, 0.24f}, Color::rgb(0x2B2D42));
    mesh(e, o, "body", meshes::capsule(10, 3), {0, 1.2f, 0}, {0.48f, 0.33f, 0.3f},
         shirts[index % 4]);
    mesh(e, o, "head", meshes::sphere(10, 7), {0, 1.68f, 0}, {0.26f, 0.28f, 0.26f},
         Color::rgb(0xF1C27D));
    o.addComponent<CapsuleCollider>(0.3f, 1.8f, CapsuleCollider::Axis::Y, Vec3(0, 0.9f, 0));
    // Closes the walk so that the looping clip ends where it began and does not jump. Points A, B,
    // C become A, B, C, B, A for ping-pong and A, B, C, A for a loop. The index is signed because
    // a path of one point starts the backward loop at -1, which must skip it.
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
    // The floor keeps the division below from failing on a speed of zero. Key times are distance
    // over speed, so a 6 m leg at 1.2 m/s takes 5 seconds.
    const float speed = std::max(0.1f, p.speed);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) t += glm::length(pts[i] - pts[i - 1]) / speed;
        pos.push_back({t, pts[i]});
        const Vec3 next = i + 1 < pts.size() ? pts[i + 1] : pts[i];
        const Vec3 prev = i > 0 ? pts[i - 1] : pts[i];
        // A point faces the next one; the last has no next and keeps the direction of the leg that
        // led to it. Where two points coincide there is no direction, and the yaw falls back to 0.
        const Vec2 dir = toXZ(i + 1 < pts.size() ? next - pts[i] : pts[i] - prev);
        const float yaw = glm::length(dir) > 1e-4f ? yawOf(dir) : 0;
        rot.push_back({t, {0, yaw, 0}});
        if (i + 1 < pts.size()) rot.push_back({t + 0.01f, {0, yaw, 0}});
    }
    // A path of one point takes no time, and the minimum keeps the looping clip from having zero
    // length.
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
        // The housing's front face is at z 0.2, so a lens 0.1 m deep centred at 0.21 sits half
        // sunk into it.
        lamp.transform().setLocalPosition({0, l.y, 0.21f});
        lamp.transform().setLocalScale({0.32f, 0.32f, 0.1f});
        Material m;
        m.color = Color::rgb(l.rgb);
        m.emissive = Color::rgb(l.rgb);
        lamp.addComponent<MeshRenderer>(meshes::sphere(10, 7), m);
        // The lamps start dark; the control component gets a reference to each one below, matched
        // by name, so a renamed lamp would stay unconnected.
        lamp.setActive(false);
        if (std::string(l.name) == "red") light.red = &lamp;
        if (std::string(l.name) == "yellow") light.yellow = &lamp;
        if (std::string(l.name) == "green") light.green = &lamp;
    }
}

void buildColorCycler(Engine& e, GameObject& parent, const PropDef& p) {
    GameObject& o = node(e, &parent, p.name, p.position, p.yaw);
    mesh(e, o, "post", meshes::box(), {0, 0.6f, 0}, {0.15f, 1.2f, 0.15f}, Color::rgb(0x4A4E69));
    // The sign's centre is half its height above the post's 1.2 m top, so a sign 1 m high is
    // centred at 1.7 and rests on the post.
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
    // The hump is drawn as wide as its trigger, or 4 m wide when the prop has none. It gets no
    // solid collider.
    const Vec3 s = p.trigger ? p.trigger->size : Vec3(4, 1, 1);
    mesh(e, o, "hump", meshes::box(), {0, 0.04f, 0}, {s.x, 0.08f, 0.6f}, Color::rgb(0xFFC93C));
    o.addComponent<BoxColliderOffset>();
}

// One builder per prop kind, in PropType's order.
using PropBuilder = void (*)(Engine& e, GameObject& parent, const PropDef& p, int index);
// Adapts a builder that has no use for the index to the table's signature. The builder is a
// template argument, so the result is still a plain function pointer and the table can be
// constexpr.
template <void (*Build)(Engine&, GameObject&, const PropDef&)>
void unindexed(Engine& e, GameObject& parent, const PropDef& p, int) {
    Build(e, parent, p);
}
constexpr struct {
    PropType type;
    PropBuilder build;
} kPropBuilders[] = {
    {PropType::Lift, unindexed<buildLift>},
    {PropType::Gate, unindexed<buildGate>},
    {PropType::SetPiece, unindexed<buildSetPiece>},
    {PropType::Pusher, unindexed<buildPusher>},
    {PropType::Pedestrian, buildPedestrian},
    {PropType::TrafficLight, unindexed<buildTrafficLight>},
    {PropType::ColorCycler, unindexed<buildColorCycler>},
    {PropType::BoxOffset, unindexed<buildBoxOffset>},
};
static_assert(std::size(kPropBuilders) == kPropKindCount);

void buildProp(Engine& e, GameObject& parent, const PropDef& p, int index) {
    const auto& row = kPropBuilders[static_cast<std::size_t>(p.type)];
    if (row.type == p.type) row.build(e, parent, p, index);
}

// ------------------------------------------------------------------------ one course

// The "finish" zone the vehicle must reach: a small box near the far end of the bay, so the
// vehicle covers it only once it is well inside the painted lines.
void buildGoal(Engine& e, GameObject& parent, const CourseDef& c, int vehicle, BuiltCourse& out) {
    const Vec2 size = c.goalSizeFor(vehicle);
    GameObject& bay = node(e, &parent, "goalBay", c.goal.position, c.goal.yaw);
    for (GameObject* line :
         {&makeDecal(e, "bayLeft", {-size.x * 0.5f, 0, 0}, {0.15f, size.y}, 0, kWhiteLine, &bay),
          &makeDecal(e, "bayRight", {size.x * 0.5f, 0, 0}, {0.15f, size.y}, 0, kWhiteLine, &bay),
          &makeDecal(e, "bayEnd", {0, 0, size.y * 0.5f}, {size.x + 0.15f, 0.15f}, 0, kWhiteLine,
                     &bay)})
        line->getComponent<MeshRenderer>()->material().surface = Surface::Paint;
    makeDecal(e, "bayFill", {0, 0, 0}, {size.x - 0.3f, size.y - 0.3f}, 0, kBayFill, &bay);
    buildBayPattern(e, bay, size);
    // The zone's centre lies 1.2 m short of the bay's far line, on the centre line. In a bay 7 m
    // deep that is z 2.3, and in one of 14 m it is 5.8.
    GameObject& zone = node(e, &bay, "finish", {0, 0, size.y * 0.5f - 1.2f});
    zone.setTag("finish");
    zone.addComponent<BoxCollider>(Vec3(0.4f, 2.0f, 0.4f), Vec3(0, 1.0f, 0)).setTrigger(true);
    // The spawn stands 1.6 m outside the right-hand line and faces the bay's open side. In a bay 3
    // m wide it is at x 3.1.
    out.spawn = &node(e, &bay, "dancerSpawn", {size.x * 0.5f + 1.6f, 0, 0}, 180);
    if (c.finish) {
        const FinishDef& f = *c.finish;
        GameObject& holder = node(e, &parent, "finishHolder", f.position, f.yaw);
        GameObject& trigger = node(e, &holder, "finishTrigger");
        triggerBox(trigger, TriggerDef{{0, 0, 0}, f.size});
        trigger.addComponent<Game_Complete>();
        // The fireworks must be created after the trigger, which is child 0 of the holder, so that
        // they become children 1 and 2.
        for (int k = 0; k < 2; ++k) {
            GameObject& fw = e.create(fmt::format("Fireworks{}", k + 1), &holder);
            // The file gives world points, so the world position is set even though the holder may
            // be turned. The burst is raised 8 m above the given point.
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
    // These defaults serve a course that failed to load, so the level still has ground to stand
    // on.
    Vec2 groundSize{40, 80};
    Color groundTint = groundColor(GroundTheme::Asphalt);
    Surface groundTexture = Surface::Asphalt;
    if (r.ok()) {
        groundSize = r.course->groundSize;
        groundTint = groundColor(r.course->theme);
        groundTexture = groundSurface(r.course->theme);
    }
    root.addComponent<ShadowArea>(groundSize);
    MeshRenderer& surface = mesh(e, ground, "surface", meshes::box(), {0, -0.05f, 0},
                                 {groundSize.x, 0.1f, groundSize.y}, groundTint);
    surface.material().surface = groundTexture;
    surface.gameObject().addComponent<GroundCover>();
    // Both the drawn slab and this collider have their top at y 0. The collider is 1 m thick,
    // which makes it harder for a fast body to pass through it in one physics step.
    ground.addComponent<BoxCollider>(Vec3(groundSize.x, 1, groundSize.y), Vec3(0, -0.5f, 0));
    // A wide grass apron so the ground's edge never shows against the sky.
    MeshRenderer& apron =
        mesh(e, ground, "apron", meshes::box(), {0, -0.12f, 0},
             {groundSize.x + 160, 0.1f, groundSize.y + 160}, Color::rgb(0x7FB069));
    // The apron's top lies 7 cm below the ground's, so the two don't flicker where they overlap.
    // It reaches 80 m past each side and has no collider.
    apron.material().surface = Surface::Grass;
    apron.gameObject().addComponent<GroundCover>();

    // A failed course still returns a start and a spawn, so callers get valid pointers and learn
    // of the failure from the error text. The camera hint stays empty.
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
        // A deck's y is its floor height, so the object stands on the ground and the block is that
        // tall. The minimum keeps a deck at height 0 from becoming a box with no thickness.
        const Vec3 size{d.size.x, std::max(0.1f, d.position.y), d.size.y};
        mesh(e, deck, "block", meshes::box(), {0, size.y * 0.5f, 0}, size, Color::rgb(0xB8B5AD))
            .material()
            .surface = Surface::Concrete;
        // The plate's top is 1 cm above the block's, so the ground texture shows without flicker.
        // The collider still ends at the deck's exact height.
        mesh(e, deck, "floor", meshes::box(), {0, size.y - 0.02f, 0}, {size.x, 0.06f, size.z},
             groundTint)
            .material()
            .surface = groundTexture;
        deck.addComponent<BoxCollider>(size, Vec3(0, size.y * 0.5f, 0));
    }
    for (std::size_t i = 0; i < c.obstacles.size(); ++i)
        buildObstacle(e, root, c.obstacles[i], static_cast<int>(i));
    for (std::size_t i = 0; i < c.props.size(); ++i)
        buildProp(e, root, c.props[i], static_cast<int>(i));
    for (std::size_t i = 0; i < c.decoration.size(); ++i)
        buildDecoration(e, root, c.decoration[i], static_cast<int>(i));
    buildGoal(e, root, c, vehicle, out);
    addAmbientBed(e, root, c.theme);
    dressCourse(e, root, c, level);
    // The start point is only a placement; it stays active so the level can read it.
    out.start =
        &node(e, nullptr, fmt::format("start{:02d}", level + 1), c.start.position, c.start.yaw);
}

}  // namespace

BuiltCourse buildCourse(Engine& e, int level, const CourseResult& r, int vehicle) {
    BuiltCourse out;
    out.root = &e.create(fmt::format("course{:02d}", level + 1));
    fillCourse(e, *out.root, level, r, vehicle, out);
    return out;
}

namespace {

// Where a level's celebration effect stands: just above the bay, fireworks high over it.
Vec3 effectSpot(int level, const Vec3& goal) {
    // A remainder of 2 is the fireworks entry in levelEffect's list, so level 2 gets 9 m and level
    // 3 gets 0.5 m. The two must change together.
    return goal + Vec3(0, level % 3 == 2 ? 9.0f : 0.5f, 0);
}

}  // namespace

void CourseOnDemand::awake() {
    CourseResult r = courseLibrary().load(level);
    // A failure is logged and not fatal; filling goes on with bare default ground.
    if (!r.ok()) log::error("{}", r.error);
    Engine& e = engine();
    BuiltCourse built;
    {
        // The scope covers the filling alone and ends before the temporary start and spawn are
        // read and destroyed.
        Engine::BuildScope scope(e);
        fillCourse(e, gameObject(), level, r, vehicle, built);
    }
    // The objects handed out earlier stay alive and take over the pose of the newly made ones, so
    // handles held elsewhere remain valid. The world pose is copied because the two can have
    // different parents: the new spawn hangs under the bay, the old one under the root.
    auto takePlace = [&](Handle<GameObject>& keep, GameObject* made) {
        if (made == nullptr) return;
        if (GameObject* k = keep.get())
            k->transform().setPositionAndRotation(made->transform().position(),
                                                  made->transform().rotation());
        e.destroy(*made);
    };
    takePlace(start, built.start);
    takePlace(spawn, built.spawn);
    // The effect could be created before the goal's position was known, so it is moved here. It
    // keeps its old place when the course failed to load.
    if (GameObject* fx = effect.get(); fx != nullptr && r.ok())
        fx->transform().setPosition(effectSpot(level, r.course->goal.position));
}

BuiltCourse courseOnDemand(Engine& e, int level, int vehicle) {
    BuiltCourse out;
    out.root = &e.create(fmt::format("course{:02d}", level + 1));
    out.start = &node(e, nullptr, fmt::format("start{:02d}", level + 1));
    out.spawn = &node(e, out.root, "dancerSpawn", {3, 0, 3});
    CourseOnDemand& later = out.root->addComponent<CourseOnDemand>();
    // These fields must be set before awake runs, since it reads them to choose the course and to
    // find the placeholders. The effect handle is not set here, and awake skips the move while it
    // is empty.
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
    // The order decides which effect a level gets: level 0 confetti, level 1 sparks, level 2
    // fireworks, then again from the start.
    const ParticlePreset presets[] = {ParticlePreset::Confetti, ParticlePreset::Sparks,
                                      ParticlePreset::Fireworks};
    ParticleSettings s = ParticleSystem::preset(presets[level % 3]);
    if (level % 3 == 1) {  // sparks fountain upward from both sides of the bay
        s.direction = {0, 1, 0};
        s.shapeExtents = {2.5f, 0.1f, 0.2f};
        s.duration = 4;
    }
    fx.addComponent<ParticleSystem>(s);
    // Made inactive, so nothing plays until the effect is switched on.
    fx.setActive(false);
    return fx;
}

}  // namespace ts

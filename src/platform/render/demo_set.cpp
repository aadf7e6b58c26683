/*
 * Builds a lit parking-lot scene from simple meshes and works out two ground points that tools can
 * check in its pictures. Small builders put each car, tree, cone or building together as coloured
 * parts, most of them under an empty root placed in the world, and buildDemoSet calls them with
 * the layout's numbers. The sun's settings and the booth's place and size are shared with
 * demoSetLandmarks, which needs no engine: it repeats the sums, so both must keep reading the same
 * values. North is +Z, and the camera looks in from the −X, −Z corner.
 */
#include "platform/render/demo_set.h"

#include <cmath>

#include "platform/render/render.h"

namespace ts {
namespace {

// One palette for the whole set: warm asphalt, fresh greens, candy-coloured cars.
namespace pal {
const Color grass = Color::rgb(0x8ccf6a);
const Color grassDark = Color::rgb(0x79bd5c);
const Color asphalt = Color::rgb(0x7b8491);
const Color curb = Color::rgb(0xe9e4da);
const Color paint = Color::rgb(0xf8f8f2);
const Color paintYellow = Color::rgb(0xffd23f);
const Color goalFill = Color::rgb(0x3bceac, 0.35f);
const Color tyre = Color::rgb(0x2b2d42);
const Color hub = Color::rgb(0xd9dde3);
const Color glass = Color::rgb(0x34495e);
const Color headlight = Color::rgb(0xfff6d5);
const Color taillight = Color::rgb(0xff4d4d);
const Color cone = Color::rgb(0xff8c42);
const Color white = Color::rgb(0xffffff);
const Color bollard = Color::rgb(0xffc93c);
const Color darkMetal = Color::rgb(0x4a4e69);
const Color trunk = Color::rgb(0x9c6b4e);
const Color leaf = Color::rgb(0x5cb85c);
const Color leafLight = Color::rgb(0x7ed37a);
const Color pine = Color::rgb(0x3f9e6a);
const Color cream = Color::rgb(0xf6ead7);
const Color terracotta = Color::rgb(0xe07a5f);
const Color skyBlueWall = Color::rgb(0xcfe6f2);
const Color window = Color::rgb(0x8ecae6);
const Color booth = Color::rgb(0xf28482);
// The parked-car loops index this with a literal modulo 6, so adding or removing a colour means
// changing that number too.
const Color cars[] = {Color::rgb(0xff6b6b), Color::rgb(0x3bceac), Color::rgb(0xffc93c),
                      Color::rgb(0x4d96ff), Color::rgb(0x9b5de5), Color::rgb(0xf8f9fa)};
}  // namespace pal

// Height of the asphalt's top above the lawn at y 0. Whatever stands or is painted on the lot
// takes this as its y.
constexpr float kLotTop = 0.05f;
constexpr float kBayWidth = 3.0f;
constexpr float kBayDepth = 5.5f;
// The foot of the booth, at the middle of its floor. The landmarks are worked out from it, so they
// follow when the booth moves.
const Vec3 kBoothPos{15.0f, kLotTop, -1.5f};
const Vec3 kBoothSize{2.6f, 3.2f, 2.6f};

// Returns the same values on each call; demoSetLandmarks relies on that to trace the very sun the
// scene is lit with.
EnvironmentSettings demoEnvironment() {
    EnvironmentSettings e;
    e.setSunAngles(38.0f, 258.0f);
    e.sunColor = Color::rgb(0xfff0d6);
    e.sunIntensity = 1.25f;
    e.ambientSky = Color::rgb(0xbcd8f2);
    e.ambientGround = Color::rgb(0xa89f86);
    e.ambientIntensity = 0.45f;
    e.skyTop = Color::rgb(0x5aa9e6);
    e.skyHorizon = Color::rgb(0xdcefff);
    e.skyGround = Color::rgb(0xcfe0e8);
    e.fog = FogMode::Linear;
    // Distant things then fade into the sky's own horizon colour. This must come after skyHorizon
    // is set, or it would copy the default.
    e.fogColor = e.skyHorizon;
    e.fogStart = 45.0f;
    e.fogEnd = 190.0f;
    // With no shadow area in the scene and no override in the renderer's options, the GL renderer
    // centres its shadow map near where the view meets the ground: here about (3, 1.5), which its
    // 20 m grid rounds to the origin. The map then covers −50 to 50 on both axes, the whole lot
    // included.
    e.shadowDistance = 80.0f;
    e.shadowStrength = 0.75f;
    // Above zero picks the GL renderer's two-tap soft shadows; zero would give the hard one-tap
    // shader.
    e.shadowSoftness = 1.6f;
    return e;
}

// Makes one coloured mesh object. Position and angles are relative to the parent; the scale is the
// part's size in metres for the unit meshes, while rounded boxes are built at full size and passed
// scale 1 so their corner radius is not stretched. The object is returned so that callers can
// still change its material.
GameObject& part(Engine& e, GameObject* parent, const std::string& name, const MeshHandle& mesh,
                 const Vec3& pos, const Vec3& scale, const Color& color,
                 const Vec3& euler = {0, 0, 0}) {
    GameObject& o = e.create(name, parent);
    o.transform().setLocalPosition(pos);
    o.transform().setLocalEulerAngles(euler);
    o.transform().setLocalScale(scale);
    Material m;
    m.color = color;
    o.addComponent<MeshRenderer>(mesh, m);
    return o;
}

// A root without a mesh. Its scale is left alone, because scaling it would stretch every part and
// offset below it.
GameObject& empty(Engine& e, GameObject* parent, const std::string& name, const Vec3& pos,
                  float yaw) {
    GameObject& o = e.create(name, parent);
    o.transform().setLocalPosition(pos);
    o.transform().setLocalEulerAngles({0, yaw, 0});
    return o;
}

// The origin lies on the ground under the car's middle, and at yaw 0 the nose points to +Z, where
// the headlights are.
void car(Engine& e, const std::string& name, const Vec3& pos, float yaw, const Color& body) {
    GameObject& root = empty(e, nullptr, name, pos, yaw);
    const float L = 4.0f, W = 1.8f;
    part(e, &root, "Body", meshes::roundedBox({W, 0.62f, L}, 0.18f), {0, 0.62f, 0}, {1, 1, 1},
         body);
    // Stacked parts overlap by 3 cm so no gap shows: the body ends at y 0.93 and the cabin starts
    // at 0.90, the cabin ends at 1.40 and the roof starts at 1.37.
    part(e, &root, "Cabin", meshes::roundedBox({W - 0.22f, 0.5f, 2.0f}, 0.12f), {0, 1.15f, -0.25f},
         {1, 1, 1}, pal::glass);
    part(e, &root, "Roof", meshes::roundedBox({W - 0.16f, 0.1f, 1.7f}, 0.05f), {0, 1.42f, -0.3f},
         {1, 1, 1}, body);
    for (float sx : {-1.0f, 1.0f}) {
        for (float sz : {-1.0f, 1.0f}) {
            // The height equals the wheel's radius (0.72 / 2), so the tyre just touches the
            // ground. With x at 0.85 and a width of 0.28 it reaches 0.99, standing 9 cm out of the
            // body's side at 0.90.
            const Vec3 at(sx * (W * 0.5f - 0.05f), 0.36f, sz * 1.3f);
            part(e, &root, "Wheel", meshes::cylinder(12), at, {0.72f, 0.28f, 0.72f}, pal::tyre,
                 {0, 0, 90});
            // The quarter turn about Z lays the cylinder's axis along X. Moved 0.12 outward, the
            // hub ends at x 1.00, 1 cm proud of the tyre, so the two faces never coincide.
            part(e, &root, "Hub", meshes::cylinder(8), at + Vec3(sx * 0.12f, 0, 0),
                 {0.36f, 0.06f, 0.36f}, pal::hub, {0, 0, 90});
        }
        auto& head = part(e, &root, "Headlight", meshes::box(), {sx * 0.6f, 0.7f, L * 0.5f},
                          {0.36f, 0.14f, 0.06f}, pal::headlight);
        head.getComponent<MeshRenderer>()->material().emissive = Color::rgb(0x806a3a);
        auto& tail = part(e, &root, "Taillight", meshes::box(), {sx * 0.62f, 0.72f, -L * 0.5f},
                          {0.32f, 0.12f, 0.06f}, pal::taillight);
        tail.getComponent<MeshRenderer>()->material().emissive = Color::rgb(0x601010);
    }
}

void trafficCone(Engine& e, const Vec3& pos) {
    GameObject& root = empty(e, nullptr, "Cone", pos, 0);
    root.setTag("obstacles");
    part(e, &root, "Base", meshes::box(), {0, 0.03f, 0}, {0.55f, 0.06f, 0.55f}, pal::cone);
    part(e, &root, "Body", meshes::cone(10), {0, 0.41f, 0}, {0.46f, 0.72f, 0.46f}, pal::cone);
    // At this height the cone is about 0.22 wide, so a 0.25 band shows as a ring around it.
    part(e, &root, "Band", meshes::cylinder(10), {0, 0.42f, 0}, {0.25f, 0.1f, 0.25f}, pal::white);
}

void bollard(Engine& e, const Vec3& pos) {
    GameObject& root = empty(e, nullptr, "Bollard", pos, 0);
    part(e, &root, "Post", meshes::cylinder(10), {0, 0.45f, 0}, {0.26f, 0.9f, 0.26f}, pal::bollard);
    part(e, &root, "Band", meshes::cylinder(10), {0, 0.72f, 0}, {0.28f, 0.1f, 0.28f},
         pal::darkMetal);
    // A flattened sphere centred on the post's top: its lower half hides in the post and the upper
    // half makes the dome.
    part(e, &root, "Cap", meshes::sphere(10, 5), {0, 0.9f, 0}, {0.26f, 0.14f, 0.26f},
         pal::darkMetal);
}

void roundTree(Engine& e, const Vec3& pos, float s) {
    // The yaw comes from the position, so trees differ from one another yet come out the same in
    // every run.
    GameObject& root = empty(e, nullptr, "Tree", pos, pos.x * 37.0f);
    part(e, &root, "Trunk", meshes::cylinder(7), {0, 0.9f * s, 0}, Vec3(0.35f, 1.8f, 0.35f) * s,
         pal::trunk);
    // Offsets and sizes both carry s, which keeps the foot on the ground at any scale. The crown
    // starts at 1.45 s, below the trunk's top at 1.8 s, so they stay joined.
    part(e, &root, "Crown", meshes::sphere(8, 6), {0, 2.6f * s, 0}, Vec3(2.6f, 2.3f, 2.6f) * s,
         pal::leaf);
    part(e, &root, "Crown2", meshes::sphere(7, 5), {0.6f * s, 3.3f * s, 0.3f * s}, Vec3(1.5f) * s,
         pal::leafLight);
}

void pineTree(Engine& e, const Vec3& pos, float s) {
    GameObject& root = empty(e, nullptr, "Pine", pos, pos.z * 23.0f);
    part(e, &root, "Trunk", meshes::cylinder(6), {0, 0.5f * s, 0}, Vec3(0.3f, 1.0f, 0.3f) * s,
         pal::trunk);
    part(e, &root, "Low", meshes::cone(8), {0, 1.9f * s, 0}, Vec3(2.4f, 2.4f, 2.4f) * s, pal::pine);
    part(e, &root, "High", meshes::cone(8), {0, 3.3f * s, 0}, Vec3(1.7f, 2.0f, 1.7f) * s,
         pal::pine);
}

// The position is the middle of the building's foot. Pass at least one floor: the height is
// divided by it, and the door is added in the floors' loop.
void building(Engine& e, const std::string& name, const Vec3& pos, const Vec3& size,
              const Color& wall, const Color& roof, int floors) {
    GameObject& root = empty(e, nullptr, name, pos, 0);
    part(e, &root, "Walls", meshes::box(), {0, size.y * 0.5f, 0}, size, wall);
    part(e, &root, "Roof", meshes::box(), {0, size.y + 0.2f, 0},
         {size.x + 0.5f, 0.4f, size.z + 0.5f}, roof);
    // Window bands on the face toward the lot (−Z) and the side toward the camera (−X).
    const float floorH = size.y / static_cast<float>(floors);
    for (int f = 0; f < floors; ++f) {
        // Windows sit a little above the middle of their floor. A 7 m shop with two floors has
        // floorH 3.5, so their centres are at 1.925 and 5.425.
        const float y = floorH * (static_cast<float>(f) + 0.55f);
        if (f == 0) {
            part(e, &root, "Door", meshes::box(), {0, 1.1f, -size.z * 0.5f - 0.02f},
                 {1.6f, 2.2f, 0.1f}, pal::darkMetal);
        }
        // As many columns as fit at 2.2 m or more apart, then spread evenly: 16 m gives 7 columns,
        // 2.29 m apart. A wall narrower than 2.2 m gives 0, and the loop with its division by cols
        // is never entered.
        const int cols = static_cast<int>(size.x / 2.2f);
        for (int c = 0; c < cols; ++c) {
            const float x =
                -size.x * 0.5f + (static_cast<float>(c) + 0.5f) * size.x / static_cast<float>(cols);
            // Leaves room for the door on the ground floor. In the 16 m shop this drops the middle
            // column, whose centre is at x 0.
            if (f == 0 && std::abs(x) < 1.2f) continue;
            // The pane's centre is 3 cm outside the wall, so its front stands 8 cm proud and does
            // not flicker against the wall's surface.
            auto& w = part(e, &root, "Window", meshes::box(), {x, y, -size.z * 0.5f - 0.03f},
                           {1.3f, floorH * 0.5f, 0.1f}, pal::window);
            w.getComponent<MeshRenderer>()->material().emissive = Color::rgb(0x203848);
        }
        const int sideCols = static_cast<int>(size.z / 2.2f);
        for (int c = 0; c < sideCols; ++c) {
            const float z = -size.z * 0.5f +
                            (static_cast<float>(c) + 0.5f) * size.z / static_cast<float>(sideCols);
            // On this wall the thin side of the pane is x and its width runs along z, so the
            // scale's first and last numbers trade places. These panes get no glow.
            part(e, &root, "Window", meshes::box(), {-size.x * 0.5f - 0.03f, y, z},
                 {0.1f, floorH * 0.5f, 1.3f}, pal::window);
        }
    }
}

// The arm reaches toward local +Z, so the yaw chooses which way the lamp hangs over.
void lamp(Engine& e, const Vec3& pos, float yaw) {
    GameObject& root = empty(e, nullptr, "Lamp", pos, yaw);
    part(e, &root, "Pole", meshes::cylinder(8), {0, 2.5f, 0}, {0.18f, 5.0f, 0.18f}, pal::darkMetal);
    part(e, &root, "Arm", meshes::box(), {0, 4.95f, 0.55f}, {0.14f, 0.14f, 1.2f}, pal::darkMetal);
    auto& head = part(e, &root, "Head", meshes::roundedBox({0.5f, 0.18f, 0.8f}, 0.06f),
                      {0, 4.85f, 1.1f}, {1, 1, 1}, pal::white);
    // The head only looks lit: no PointLight is attached, so it casts no light on the ground.
    head.getComponent<MeshRenderer>()->material().emissive = Color::rgb(0x5a5040);
}

// A row of bays whose open side faces `facing` (+1: cars drive in toward +Z).
void bayRow(Engine& e, GameObject* lines, float zFront, float facing, int bays, float x0) {
    // The dividers run from the open side at zFront to the back line, and this is their middle.
    // The sign of facing decides which way the row extends.
    const float zMid = zFront + facing * kBayDepth * 0.5f;
    // One more line than bays, since neighbours share one: 12 bays need 13.
    for (int i = 0; i <= bays; ++i) {
        const float x = x0 + static_cast<float>(i) * kBayWidth;
        makeDecal(e, "Line", {x, kLotTop, zMid}, {0.14f, kBayDepth}, 0, pal::paint, lines);
    }
    // The back line closes the row.
    makeDecal(e, "Line", {x0 + bays * kBayWidth * 0.5f, kLotTop, zFront + facing * kBayDepth},
              {bays * kBayWidth + 0.14f, 0.14f}, 0, pal::paint, lines);
}

}  // namespace

DemoSetLandmarks demoSetLandmarks() {
    const EnvironmentSettings env = demoEnvironment();
    // The middle of the top of the walls, at y 3.25. The roof slab's thickness and overhang are
    // left out; they only make the real shadow larger.
    const Vec3 top = kBoothPos + Vec3(0, kBoothSize.y, 0);
    // Follow the light from the roof's centre down to the asphalt.
    const float t = (top.y - kLotTop) / -env.sunDirection.y;
    // Lands at y 0.05, since t was chosen to use up the 3.2 m drop; the sun must therefore point
    // downward. The step after this also normalises the sun's ground direction, so it must not be
    // straight overhead either. That step moves the midpoint a further 0.91 m (0.35 × 2.6) away
    // from the booth.
    Vec3 shadow = top + env.sunDirection * t;
    // Halfway between the booth's foot and its roof's shadow: deep inside the shade.
    shadow =
        (shadow + Vec3(kBoothPos.x, kLotTop, kBoothPos.z)) * 0.5f +
        glm::normalize(Vec3(env.sunDirection.x, 0, env.sunDirection.z)) * (kBoothSize.x * 0.35f);
    // The sums already end at this height but for rounding; this makes it exact.
    shadow.y = kLotTop;
    // A fixed step west, 3.2 m clear of the booth's wall, not derived from the sun. New sun angles
    // that throw the shadow toward −X would need another offset.
    const Vec3 lit = kBoothPos + Vec3(-4.5f, 0, 0);
    return {shadow, {lit.x, kLotTop, lit.z}};
}

void buildDemoSet(Engine& e) {
    // Named so that it lasts until the function returns; an unnamed temporary would end at this
    // line.
    Engine::BuildScope scope(e);

    GameObject& env = e.create("Environment");
    env.addComponent<Environment>(demoEnvironment());

    GameObject& camObj = e.create("Main Camera");
    camObj.setTag("MainCamera");
    Camera& cam = camObj.addComponent<Camera>();
    cam.fieldOfView = 50.0f;
    cam.isMain = true;
    camObj.transform().setPosition({-9.0f, 13.0f, -27.0f});
    // Aims from where the camera already stands, so the position has to be set first.
    camObj.transform().lookAt(Vec3(3.0f, 0.0f, 1.5f));

    // Ground: a big lawn, the lot, curbs.
    Material grassM;
    grassM.color = pal::grass;
    // Nothing lies below the lawn to be shaded, so it only receives shadows and stays out of the
    // shadow maps.
    grassM.castsShadows = false;
    GameObject& ground = e.create("Ground");
    ground.transform().setLocalScale({400, 1, 400});
    ground.addComponent<MeshRenderer>(meshes::plane(), grassM);

    const float lotW = 44.0f, lotD = 30.0f;
    // Centred at half its height, the slab runs from y 0 to kLotTop, so its top is clear of the
    // lawn instead of level with it.
    auto& lot = part(e, nullptr, "Lot", meshes::box(), {0, kLotTop * 0.5f, 0},
                     {lotW, kLotTop, lotD}, pal::asphalt);
    lot.getComponent<MeshRenderer>()->material().castsShadows = false;
    for (float s : {-1.0f, 1.0f}) {
        // These two are 1.2 m longer than the lot and fill the corners; the side curbs below are
        // exactly as long as the lot is deep and fit between them.
        part(e, nullptr, "Curb", meshes::box(), {0, 0.12f, s * (lotD * 0.5f + 0.3f)},
             {lotW + 1.2f, 0.24f, 0.6f}, pal::curb);
        part(e, nullptr, "Curb", meshes::box(), {s * (lotW * 0.5f + 0.3f), 0.12f, 0},
             {0.6f, 0.24f, lotD}, pal::curb);
    }
    // A strip of pavement in front of the buildings.
    part(e, nullptr, "Pavement", meshes::box(), {0, 0.08f, lotD * 0.5f + 3.0f},
         {lotW + 1.2f, 0.16f, 4.8f}, pal::curb);

    // Painted bays: a row along each long side, the lane between them.
    GameObject& lines = e.create("Lines");
    const int bays = 12;
    // Centres the row on x 0: 12 bays of 3 m run from −18 to 18.
    const float x0 = -bays * kBayWidth * 0.5f;
    // The open side is at z 9 here and at −9 for the south row, which leaves 18 m between them.
    bayRow(e, &lines, 14.5f - kBayDepth, 1.0f, bays, x0);    // north row, back line at z 14.5
    bayRow(e, &lines, -14.5f + kBayDepth, -1.0f, bays, x0);  // south row
    // Lane centre dashes and the goal bay, outlined in yellow with a tinted floor.
    for (int i = 0; i < 9; ++i)
        makeDecal(e, "Dash", {-18.0f + i * 4.5f, kLotTop, 0}, {2.0f, 0.16f}, 0, pal::paintYellow,
                  &lines);
    // The centre of bay 7, at x 4.5. The list of north cars below has to leave that bay out.
    const float goalX = x0 + 7.5f * kBayWidth;
    const float goalZ = 14.5f - kBayDepth * 0.5f;
    // The fill lies 4 mm and its edges 6 mm above the asphalt, so bay lines, tint and outline
    // stack in a fixed order.
    makeDecal(e, "GoalFill", {goalX, kLotTop + 0.004f, goalZ}, {kBayWidth - 0.3f, kBayDepth - 0.3f},
              0, pal::goalFill, &lines);
    for (float s : {-1.0f, 1.0f}) {
        // Centred 1.25 m from the middle and 0.2 wide, the edge ends at 1.35, flush with the rim
        // of the 2.7 m wide fill.
        makeDecal(e, "GoalEdge", {goalX + s * (kBayWidth * 0.5f - 0.25f), kLotTop + 0.006f, goalZ},
                  {0.2f, kBayDepth - 0.4f}, 0, pal::paintYellow, &lines);
        makeDecal(e, "GoalEdge", {goalX, kLotTop + 0.006f, goalZ + s * (kBayDepth * 0.5f - 0.25f)},
                  {kBayWidth - 0.3f, 0.2f}, 0, pal::paintYellow, &lines);
    }

    // Parked cars, nose in, with a few gaps.
    const int north[] = {0, 1, 3, 4, 5, 6, 8, 10, 11};
    // One counter serves both rows: after the nine north cars the south row goes on with colour 3
    // instead of starting over.
    int colour = 0;
    for (int b : north) {
        const float x = x0 + (static_cast<float>(b) + 0.5f) * kBayWidth;
        // Yaw 0 puts the nose toward the back line at +Z; bays 0, 3 and 6 are turned to face the
        // lane for variety.
        car(e, "ParkedCar", {x, kLotTop, 14.5f - kBayDepth * 0.5f - 0.1f},
            (b % 3 == 0) ? 180.0f : 0.0f, pal::cars[colour++ % 6]);
    }
    const int south[] = {1, 2, 4, 7, 8, 10};
    for (int b : south) {
        const float x = x0 + (static_cast<float>(b) + 0.5f) * kBayWidth;
        // The south row's back line is at −Z, so the angles work the other way round: 180 is nose
        // to the back, and even bays face the lane.
        car(e, "ParkedCar", {x, kLotTop, -14.5f + kBayDepth * 0.5f + 0.1f},
            (b % 2 == 0) ? 0.0f : 180.0f, pal::cars[colour++ % 6]);
    }
    // The player's car in the lane, heading for the goal bay.
    car(e, "PlayerCar", {goalX - 4.0f, kLotTop, 1.8f}, 35.0f, Color::rgb(0xff6b6b));

    // Cones marking the approach, bollards along the west edge.
    for (int i = 0; i < 5; ++i) trafficCone(e, {goalX - 7.0f + i * 1.6f, kLotTop, 4.2f});
    trafficCone(e, {-6.0f, kLotTop, -3.0f});
    trafficCone(e, {-4.6f, kLotTop, -3.4f});
    // They stand on the lawn beyond the curb's outer side at x −22.6, hence y 0 and not kLotTop.
    for (int i = 0; i < 7; ++i) bollard(e, {-lotW * 0.5f - 1.4f, 0, -12.0f + i * 4.0f});

    // The attendant's booth in the east lane: a little box with a roof and a window.
    GameObject& boothRoot = empty(e, nullptr, "Booth", kBoothPos, 0);
    part(e, &boothRoot, "Walls", meshes::box(), {0, kBoothSize.y * 0.5f, 0}, kBoothSize,
         pal::booth);
    part(e, &boothRoot, "Roof", meshes::box(), {0, kBoothSize.y + 0.12f, 0},
         {kBoothSize.x + 0.5f, 0.24f, kBoothSize.z + 0.5f}, pal::white);
    part(e, &boothRoot, "Window", meshes::box(), {-kBoothSize.x * 0.5f - 0.03f, 1.9f, 0},
         {0.1f, 1.0f, 1.6f}, pal::window);
    // The bar starts at the booth's west wall and reaches 4.8 m further west. The 1.3 is half the
    // booth's width written out, so it does not follow kBoothSize.
    part(e, &boothRoot, "Barrier", meshes::box(), {-1.3f - 2.4f, 1.0f, -2.2f}, {4.8f, 0.16f, 0.16f},
         pal::paintYellow);

    // Buildings behind the lot, trees around it, lamps along the lane.
    building(e, "Shop", {-12.0f, 0.16f, 25.0f}, {16.0f, 7.0f, 9.0f}, pal::cream, pal::terracotta,
             2);
    // Shop and offices stand at y 0.16, level with the pavement's top; the garage to the east
    // stands at lawn level.
    building(e, "Offices", {10.0f, 0.16f, 27.0f}, {12.0f, 15.0f, 10.0f}, pal::skyBlueWall,
             pal::white, 5);
    building(e, "Garage", {34.0f, 0, 12.0f}, {10.0f, 5.0f, 14.0f}, pal::cream, pal::terracotta, 1);
    const Vec3 rounds[] = {{-27.0f, 0, -10.0f}, {-28.5f, 0, 4.0f},  {-26.0f, 0, 16.0f},
                           {-2.0f, 0, 21.0f},   {27.0f, 0, -12.0f}, {26.0f, 0, -2.0f},
                           {-18.0f, 0, -21.0f}, {14.0f, 0, -22.0f}};
    // The count is written out, here and for the pines and bushes, and must match the array. Sizes
    // cycle through 0.85, 0.95 and 1.05.
    for (int i = 0; i < 8; ++i) roundTree(e, rounds[i], 0.85f + 0.1f * static_cast<float>(i % 3));
    const Vec3 pines[] = {{-33.0f, 0, -3.0f}, {-34.0f, 0, 11.0f}, {22.0f, 0, 20.0f},
                          {-24.0f, 0, 26.0f}, {31.0f, 0, -20.0f}, {0.0f, 0, -24.0f},
                          {-35.0f, 0, -18.0f}};
    for (int i = 0; i < 7; ++i) pineTree(e, pines[i], 0.9f + 0.15f * static_cast<float>(i % 2));
    for (int i = 0; i < 3; ++i) lamp(e, {-15.0f + i * 10.0f, kLotTop, -0.9f}, 180.0f);
    // Bushes and flower beds soften the lot's edges.
    const Vec3 bushes[] = {{24.5f, 0, -15.0f},  {25.8f, 0, -13.2f}, {24.2f, 0, -9.5f},
                           {25.5f, 0, -6.0f},   {24.4f, 0, 3.5f},   {25.6f, 0, 6.5f},
                           {-24.5f, 0, -13.0f}, {-25.0f, 0, 9.0f},  {-6.0f, 0, 18.6f},
                           {4.0f, 0, 18.4f},    {18.0f, 0, 18.5f}};
    for (int i = 0; i < 11; ++i) {
        const float s = 0.9f + 0.25f * static_cast<float>(i % 3);
        // A bush is 1.1 s high but centred at 0.45 s, so its lowest 0.1 s sinks into the ground
        // and no gap shows beneath it.
        part(e, nullptr, "Bush", meshes::sphere(7, 5), bushes[i] + Vec3(0, 0.45f * s, 0),
             Vec3(1.6f, 1.1f, 1.6f) * s, i % 2 ? pal::leaf : pal::leafLight);
    }
    const Color flowers[] = {Color::rgb(0xff8fab), Color::rgb(0xffd23f), Color::rgb(0xffffff)};
    for (int bed = 0; bed < 2; ++bed) {
        const Vec3 c = bed == 0 ? Vec3(19.5f, 0, -4.5f) : Vec3(-21.0f, 0, 1.0f);
        part(e, nullptr, "Bed", meshes::box(), c + Vec3(0, 0.15f, 0), {1.6f, 0.3f, 3.2f},
             pal::curb);
        part(e, nullptr, "Soil", meshes::box(), c + Vec3(0, 0.31f, 0), {1.3f, 0.04f, 2.9f},
             Color::rgb(0x8d6346));
        for (int k = 0; k < 8; ++k) {
            // Two columns 0.7 m apart, filled in turn as z grows from −1.2 to 1.18, which gives a
            // zigzag that stays inside the 2.9 m of soil.
            const Vec3 at = c + Vec3(-0.35f + 0.7f * static_cast<float>(k % 2), 0.42f,
                                     -1.2f + 0.34f * static_cast<float>(k));
            part(e, nullptr, "Flower", meshes::sphere(6, 4), at, Vec3(0.32f), flowers[k % 3]);
        }
    }
    // A soft patch of darker lawn so the grass is not one flat sheet.
    Material patch;
    patch.color = pal::grassDark;
    patch.castsShadows = false;
    // The patches lie only 5 mm above the lawn. As decals the GL renderer draws them after the
    // solid things, pulled toward the camera and without writing depth, so they do not flicker
    // from afar.
    patch.decal = true;
    for (int i = 0; i < 6; ++i) {
        GameObject& p = e.create("Lawn");
        // Alternates between z −30 and 34, so the patches fall on both sides of the lot and never
        // under it.
        p.transform().setLocalPosition({-40.0f + i * 16.0f, 0.005f, -30.0f + (i % 2) * 64.0f});
        p.transform().setLocalScale({12, 1, 9});
        p.transform().setLocalEulerAngles({0, i * 17.0f, 0});
        p.addComponent<MeshRenderer>(meshes::plane(), patch);
    }
}

}  // namespace ts

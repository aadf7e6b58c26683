/*
 * Dresses a built course with surroundings and light, and gives a vehicle its contact shade and
 * headlamps. dressCourse takes the sky from the level, hangs an Environment and a "look" object
 * under the course root, then lets one of six theme functions fill that object with scenery. Those
 * functions share a Dress and place most things by distance beyond the ground's edge, through ring
 * and aroundEdge. Random choices come from the one generator in Dress, so adding, dropping or
 * reordering a draw changes everything placed after it. The ground must already be built, because
 * dressCourse looks up its parts by name. The headlamps follow whichever Environment is active,
 * through its sun intensity.
 */
#include "scenes/course_look.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "platform/engine/math.h"
#include "scenes/course_builder.h"

namespace ts {
namespace {

// The course's own generator: the dressing is the same every time a course is built, and it
// never touches the game's random numbers.
struct Rng {
    // The whole state of the generator; dressCourse seeds it from the level.
    std::uint32_t s;
    // A linear congruential step that wraps modulo 2^32, which is well defined for unsigned
    // numbers. The low bits of such a generator repeat soonest, so they are shifted out. The 24
    // bits left fit a float exactly, and dividing by 2^24 gives a value from 0 up to, but not
    // including, 1.
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) * (1.0f / 16777216.0f);
    }
    // Takes one draw: range(6, 46) with next() at 0.25 gives 16.
    float range(float a, float b) { return a + (b - a) * next(); }
    // An index from 0 to n - 1, from one draw: pick(3) with next() at 0.7 truncates 2.1 to 2. The
    // min keeps the index inside a table of n entries even if the product rounds up to n. n must
    // be at least 1, as 0 would give -1.
    int pick(int n) { return std::min(n - 1, static_cast<int>(next() * static_cast<float>(n))); }
};

// Six of the ten are by day, the rest early or late; course 22 is at night.
constexpr std::array<CourseSky, 30> kSkies{
    CourseSky::Noon,     CourseSky::Morning,  CourseSky::Noon,     CourseSky::Morning,
    CourseSky::Dusk,     CourseSky::Overcast, CourseSky::Noon,     CourseSky::Morning,
    CourseSky::Dusk,     CourseSky::Overcast, CourseSky::Noon,     CourseSky::Morning,
    CourseSky::Dusk,     CourseSky::Overcast, CourseSky::Dusk,     CourseSky::Noon,
    CourseSky::Morning,  CourseSky::Overcast, CourseSky::Noon,     CourseSky::Morning,
    CourseSky::Overcast, CourseSky::Night,    CourseSky::Dusk,     CourseSky::Noon,
    CourseSky::Morning,  CourseSky::Dusk,     CourseSky::Overcast, CourseSky::Noon,
    CourseSky::Morning,  CourseSky::Dusk};

// Adds the surface kind to what mesh() makes. The renderer is returned so that callers can go on
// to set glow or shadow flags on the same material.
MeshRenderer& part(Engine& e, GameObject& parent, const std::string& name, const MeshHandle& m,
                   const Vec3& pos, const Vec3& scale, const Color& color,
                   Surface surface = Surface::None, const Vec3& euler = {0, 0, 0}) {
    MeshRenderer& r = mesh(e, parent, name, m, pos, scale, color, euler);
    r.material().surface = surface;
    return r;
}

// A box standing on the ground at `pos` (its base there), turned by `yaw`.
MeshRenderer& block(Engine& e, GameObject& parent, const std::string& name, const Vec3& pos,
                    const Vec3& size, float yaw, const Color& color, Surface surface) {
    // The yaw goes on the outer object and the lift on the mesh inside it, so `pos` stays the
    // middle of the base: a pillar 3.6 m high has its box centred 1.8 m up.
    GameObject& o = node(e, &parent, name, pos, yaw);
    return part(e, o, "mesh", meshes::box(), {0, size.y * 0.5f, 0}, size, color, surface);
}

// The rectangle `out` metres beyond the ground's edge, walked side by side: each call gets a
// point along it and the yaw that faces the course from there. Points come every `step`
// metres (at least one per side).
void aroundEdge(const Vec2& half, float out, float step,
                const std::function<void(const Vec3&, float, int)>& at) {
    // Corners in walking order, with Vec2's y holding z. Side 0 is the -z edge, 1 the +x edge, 2
    // the +z edge and 3 the -x edge; harbour and park rely on these numbers.
    const std::array<Vec2, 4> corner{
        Vec2(-half.x - out, -half.y - out), Vec2(half.x + out, -half.y - out),
        Vec2(half.x + out, half.y + out), Vec2(-half.x - out, half.y + out)};
    // Indexed by side like the corners. Yaw 0 looks along +z, which from the -z edge is towards
    // the course.
    const std::array<float, 4> inward{0, -90, 180, 90};
    for (int side = 0; side < 4; ++side) {
        const Vec2 a = corner[static_cast<std::size_t>(side)];
        const Vec2 b = corner[static_cast<std::size_t>((side + 1) % 4)];
        const float len = glm::length(b - a);
        // Truncating makes the real spacing `step` or a little more whenever the side is at least
        // that long: 50 m with a step of 8 gives 6 points 8.33 m apart. `step` must be above zero.
        const int n = std::max(1, static_cast<int>(len / step));
        for (int i = 0; i < n; ++i) {
            // The half centres each point in its own stretch, so none lands on a corner, where two
            // sides would both place something. On that 50 m side the first point is 4.17 m along
            // and the last 45.83 m.
            const Vec2 p = a + (b - a) * ((static_cast<float>(i) + 0.5f) / static_cast<float>(n));
            at({p.x, 0, p.y}, inward[static_cast<std::size_t>(side)], side);
        }
    }
}

// A flat ring `width` metres wide round the ground, its top at `top`.
void ring(Engine& e, GameObject& parent, const std::string& name, const Vec2& half, float from,
          float width, float top, float thick, const Color& color, Surface surface) {
    // block() wants the base, so the thickness comes off the top: the city pavement, top 0.14 and
    // 0.3 thick, starts at -0.16 and is sunk into the ground.
    const float y = top - thick;
    // The centre lines of the strips. With half.x 20, from 4 and width 9, ox is 28.5 and the strip
    // covers 24 to 33 m from the middle.
    const float ox = half.x + from + width * 0.5f, oz = half.y + from + width * 0.5f;
    // The strips along x run the full outer width and so fill the corners; with the numbers above
    // that is 66 m.
    const float spanX = (half.x + from + width) * 2.0f;
    for (float s : {-1.0f, 1.0f}) {
        block(e, parent, name, {0, y, s * oz}, {spanX, thick, width}, 0, color, surface);
        // These two stop at the ring's inner edge in z, where the long strips begin. Longer ones
        // would overlap at the corners with tops at the same height, which flickers.
        block(e, parent, name, {s * ox, y, 0}, {width, thick, (half.y + from) * 2.0f}, 0, color,
              surface);
    }
}

// What the theme functions pass along. It is handed on by reference so that the generator moves
// forward; a copy would repeat the same draws. `half` is half the ground size, its y meaning z,
// and the engine and root must outlive it.
struct Dress {
    Engine& e;
    GameObject& root;
    Vec2 half;
    CourseSky sky;
    Rng rng;
    bool night() const { return sky == CourseSky::Night; }
};

// A street lamp facing `yaw`; at night it lights the ground round its foot.
void streetLamp(Dress& d, const Vec3& at, float yaw, int i) {
    GameObject& l = node(d.e, &d.root, fmt::format("streetLamp{}", i), at, yaw);
    part(d.e, l, "pole", meshes::cylinder(8), {0, 3.0f, 0}, {0.2f, 6.0f, 0.2f},
         Color::rgb(0x4A4E69), Surface::Metal);
    // Local +z is the way the lamp faces, so arm and head reach out over whatever `yaw` points at.
    part(d.e, l, "arm", meshes::box(), {0, 5.9f, 0.6f}, {0.12f, 0.12f, 1.3f}, Color::rgb(0x4A4E69));
    auto& head = part(d.e, l, "head", meshes::box(), {0, 5.8f, 1.2f}, {0.45f, 0.16f, 0.8f},
                      Color::rgb(0xFFF3C4));
    // By day the head keeps a faint glow of its own, and no light object is made.
    head.material().emissive = d.night() ? Color::rgb(0xFFE2A0) : Color::rgb(0x403828);
    if (d.night()) {
        // Hung below the head, whose underside is at 5.72 m.
        GameObject& glow = node(d.e, &l, "light", {0, 5.4f, 1.2f});
        PointLight& p = glow.addComponent<PointLight>();
        p.color = Color::rgb(0xFFD79A);
        p.intensity = 2.4f;
        p.range = 15.0f;
    }
}

// Takes four draws whichever crown it gets: turn, size, leaf colour and crown shape. `i` only goes
// into the name.
void tree(Dress& d, const Vec3& at, int i, float scale = 1.0f) {
    GameObject& t = node(d.e, &d.root, fmt::format("tree{}", i), at, d.rng.range(0, 360));
    // Every measure of the tree is a multiple of s, so trunk and crown keep their proportions and
    // the trunk always stands on the ground.
    const float s = scale * d.rng.range(0.8f, 1.25f);
    part(d.e, t, "trunk", meshes::cylinder(7), {0, 1.1f * s, 0}, {0.35f * s, 2.2f * s, 0.35f * s},
         Color::rgb(0x7A5234));
    static const std::array<Color, 3> leaves{Color::rgb(0x3E8E41), Color::rgb(0x4F9A3C),
                                             Color::rgb(0x2F7A4A)};
    const Color leaf = leaves[static_cast<std::size_t>(d.rng.pick(3))];
    // About one tree in three gets a conical crown, the rest a round one.
    if (d.rng.next() < 0.35f)
        part(d.e, t, "crown", meshes::cone(9), {0, 3.6f * s, 0}, {2.6f * s, 4.4f * s, 2.6f * s},
             leaf, Surface::Grass);
    else
        part(d.e, t, "crown", meshes::sphere(9, 6), {0, 3.2f * s, 0},
             {2.8f * s, 2.9f * s, 2.8f * s}, leaf, Surface::Grass);
}

// A building whose base stands at `at` (y can be below the ground), facing the course.
void building(Dress& d, const Vec3& at, float yaw, const Vec3& size, int i) {
    static const std::array<Color, 6> walls{Color::rgb(0xD8CFC4), Color::rgb(0xB86F52),
                                            Color::rgb(0x9AA5B1), Color::rgb(0xE3D5B8),
                                            Color::rgb(0x7F8C99), Color::rgb(0xC4A484)};
    GameObject& b = node(d.e, &d.root, fmt::format("building{}", i), at, yaw);
    auto& body = part(d.e, b, "body", meshes::box(), {0, size.y * 0.5f, 0}, size,
                      walls[static_cast<std::size_t>(d.rng.pick(6))], Surface::Facade);
    // At night the facade is given a warm emissive colour, by day black, which adds nothing.
    body.material().emissive = d.night() ? Color::rgb(0xE0B060) : Color::rgb(0x000000);
    part(d.e, b, "roof", meshes::box(), {0, size.y + 0.2f, 0}, {size.x + 0.4f, 0.4f, size.z + 0.4f},
         Color::rgb(0x5C5F66), Surface::Concrete);
    // About half the roofs carry a plant box, which costs two more draws for its place. Its base
    // is 0.3 m above the walls, sunk 0.1 m into the 0.4 m roof slab. The 2 m shift keeps it on the
    // roof: it reaches at most 3.5 m from the middle, and the narrowest building skyline() makes
    // is 10 m wide.
    if (d.rng.next() < 0.5f)
        part(d.e, b, "plant", meshes::box(),
             {d.rng.range(-2, 2), size.y + 1.2f, d.rng.range(-2, 2)}, {3.0f, 1.8f, 2.2f},
             Color::rgb(0x9A9DA3), Surface::Metal);
}

// How high the rows of a skyline reach: the tops of the near row, the middle and the far one,
// in metres above the course, and where the buildings stand.
struct Rows {
    // Added to each row's own offset: the city's 13 puts its rows 20, 61 and 118 m beyond the
    // ground. The Vec2 fields hold the lowest and highest top of a row.
    float out;
    Vec2 nearTop, midTop, farTop;
    float baseY = 0;
};

// Buildings in rows round the course, low near and tall far off, so that the sky still shows
// over them from the driver's camera.
void skyline(Dress& d, const Rows& r) {
    // Shared by the three rows, so that building names go on counting from one row to the next.
    int i = 0;
    auto row = [&](float out, float step, Vec2 top, Vec2 width) {
        aroundEdge(d.half, r.out + out, step, [&](const Vec3& p, float yaw, int) {
            // Tops are given relative to the course, so the base is taken off to get the
            // building's own height: a top of -2 over a base of -42 makes a building 40 m high.
            // The 3 m minimum below keeps a top near or under the base from giving a flat or
            // inverted box.
            const float h = d.rng.range(top.x, top.y) - r.baseY;
            // A braced list is evaluated from left to right, so the width is drawn before the
            // depth on every compiler; plain function arguments would not promise that.
            const Vec3 size{d.rng.range(width.x, width.y), std::max(h, 3.0f),
                            d.rng.range(width.x, width.y)};
            building(d, p + Vec3(0, r.baseY, 0), yaw, size, i++);
        });
    };
    // Spacing grows faster than width from row to row. Near buildings stand almost wall to wall,
    // while the far ones leave gaps of 12 m or more for the sky.
    row(7.0f, 13.0f, r.nearTop, {10, 13.5f});
    row(48.0f, 19.0f, r.midTop, {13, 17});
    row(105.0f, 34.0f, r.farTop, {16, 22});  // towers in the haze
}

// From the ground outwards: a raised pavement to 4 m, a street to 13 m, then the buildings.
void city(Dress& d) {
    ring(d.e, d.root, "pavement", d.half, 0.0f, 4.0f, 0.14f, 0.3f, Color::rgb(0xB9B5AC),
         Surface::Concrete);
    ring(d.e, d.root, "street", d.half, 4.0f, 9.0f, 0.01f, 0.1f, Color::rgb(0x555B64),
         Surface::Asphalt);
    int i = 0;
    // 8.5 m is the middle of the street. A decal's length lies along its yaw, so the extra 90
    // degrees lays the dashes along the side instead of across it.
    aroundEdge(d.half, 8.5f, 6.0f, [&](const Vec3& p, float yaw, int) {
        GameObject& dash = makeDecal(d.e, fmt::format("dash{}", i++), p + Vec3(0, 0.01f, 0),
                                     {0.15f, 2.5f}, yaw + 90.0f, Color::rgb(0xF2F2E8), &d.root);
        // The result is used unchecked: makeDecal must put the MeshRenderer on the very object it
        // returns.
        dash.getComponent<MeshRenderer>()->material().surface = Surface::Paint;
    });
    // Trees and lamps take turns along the pavement. i goes on from the dashes, so their number
    // decides which of the two comes first.
    aroundEdge(d.half, 2.6f, 14.0f, [&](const Vec3& p, float yaw, int) {
        if (i++ % 2 == 0)
            tree(d, p, i);
        else
            streetLamp(d, p, yaw, i);
    });
    // The near row's centres lie 20 m out and its buildings are at most 13.5 m deep, so their
    // fronts stay at least 13.25 m out, just clear of the street.
    skyline(d, {13.0f, {5, 10}, {9, 17}, {16, 30}});
}

void carPark(Dress& d) {
    // The deck goes on round the course: bays, pillars, the deck above and a ramp up to it.
    ring(d.e, d.root, "deck", d.half, 0.0f, 26.0f, 0.0f, 0.3f, Color::rgb(0xA7A9AC),
         Surface::Concrete);
    int i = 0;
    aroundEdge(d.half, 4.0f, 2.7f, [&](const Vec3& p, float yaw, int) {
        GameObject& line = makeDecal(d.e, fmt::format("bayLine{}", i++), p, {0.12f, 5.0f}, yaw,
                                     Color::rgb(0xF0F0E6), &d.root);
        line.getComponent<MeshRenderer>()->material().surface = Surface::Paint;
    });
    // The pillars are 3.6 m high and the deck above has its underside at 3.55 m, so their tops end
    // inside it and no gap shows.
    aroundEdge(d.half, 9.0f, 8.0f, [&](const Vec3& p, float yaw, int) {
        block(d.e, d.root, fmt::format("pillar{}", i++), p, {0.7f, 3.6f, 0.7f}, yaw,
              Color::rgb(0xC9C4BA), Surface::Concrete);
        // The painted foot is 2 cm wider than the pillar, so its faces stand 1 cm proud and don't
        // share a plane with the concrete.
        block(d.e, d.root, fmt::format("pillar{}", i++), p + Vec3(0, 0, 0), {0.72f, 0.9f, 0.72f},
              yaw, Color::rgb(0xF2C94C), Surface::Paint);
    });
    aroundEdge(d.half, 17.0f, 8.0f, [&](const Vec3& p, float yaw, int) {
        block(d.e, d.root, fmt::format("pillar{}", i++), p, {0.7f, 3.6f, 0.7f}, yaw,
              Color::rgb(0xC9C4BA), Surface::Concrete);
    });
    // The deck above, from just beyond the first row of pillars; its edge a parapet.
    ring(d.e, d.root, "upperDeck", d.half, 8.0f, 18.0f, 3.9f, 0.35f, Color::rgb(0xB8B5AD),
         Surface::Concrete);
    // Base at 3.9 m, the top of the upper deck, along its inner edge. Height and thickness here
    // have to follow the deck's.
    ring(d.e, d.root, "parapet", d.half, 8.0f, 0.3f, 4.9f, 1.0f, Color::rgb(0xD0CCC4),
         Surface::Concrete);
    // A ramp climbing along the far side, a yellow-striped kerb at its foot.
    GameObject& ramp = node(d.e, &d.root, "ramp", {d.half.x * 0.35f, 0, d.half.y + 4.5f}, 90);
    // The slope climbs 3.9 m, the height of the upper deck's top. The object is turned by 90
    // degrees, so its 18 m run along x, and its 6 m width covers 1.5 to 7.5 m beyond the ground,
    // short of the upper deck that starts at 8 m.
    part(d.e, ramp, "slope", meshes::ramp(), {0, 1.95f, 0}, {6.0f, 3.9f, 18.0f},
         Color::rgb(0xA9A6A0), Surface::Concrete);
    part(d.e, ramp, "kerb", meshes::box(), {3.1f, 0.1f, 0}, {0.3f, 0.2f, 18.0f},
         Color::rgb(0xF2C94C), Surface::Kerb);
    // Striplights under the deck above.
    aroundEdge(d.half, 12.5f, 9.0f, [&](const Vec3& p, float yaw, int) {
        auto& lamp = block(d.e, d.root, fmt::format("strip{}", i++), p + Vec3(0, 3.6f, 0),
                           {1.6f, 0.08f, 0.2f}, yaw, Color::rgb(0xF4F8FF), Surface::None);
        lamp.material().emissive = Color::rgb(0xC8D4E0);
        lamp.material().castsShadows = false;
    });
    skyline(d, {32.0f, {8, 14}, {12, 20}, {18, 32}});
}

void park(Dress& d) {
    ring(d.e, d.root, "path", d.half, 1.0f, 2.5f, 0.02f, 0.1f, Color::rgb(0xCDB892),
         Surface::Concrete);
    int i = 0;
    // Hedges 2.9 m long at 3 m or more leave narrow gaps: a 50 m side gets 16 of them, 3.125 m
    // apart, with about 0.22 m between.
    aroundEdge(d.half, 0.3f, 3.0f, [&](const Vec3& p, float yaw, int) {
        block(d.e, d.root, fmt::format("hedge{}", i++), p, {2.9f, 1.0f, 0.9f}, yaw,
              Color::rgb(0x3D7A3A), Surface::Grass);
    });
    aroundEdge(d.half, 2.25f, 16.0f, [&](const Vec3& p, float yaw, int) {
        // 2.25 m out is the middle of the path, which runs from 1 to 3.5 m. The half turn puts the
        // back rest on the course side, so the bench looks outwards.
        GameObject& bench = node(d.e, &d.root, fmt::format("bench{}", i++), p, yaw + 180.0f);
        part(d.e, bench, "seat", meshes::box(), {0, 0.45f, 0}, {1.8f, 0.08f, 0.5f},
             Color::rgb(0x8B5E3C));
        part(d.e, bench, "back", meshes::box(), {0, 0.75f, -0.22f}, {1.8f, 0.5f, 0.06f},
             Color::rgb(0x8B5E3C));
        for (float s : {-0.8f, 0.8f})
            part(d.e, bench, "leg", meshes::box(), {s, 0.22f, 0}, {0.08f, 0.45f, 0.45f},
                 Color::rgb(0x3A3D4A), Surface::Metal);
    });
    aroundEdge(d.half, 2.25f, 16.0f,
               [&](const Vec3& p, float yaw, int) { streetLamp(d, p + Vec3(0, 0, 0), yaw, i++); });
    for (int k = 0; k < 70; ++k) {
        const float out = d.rng.range(6, 46);
        aroundEdge(d.half, out, 1e9f, [](const Vec3&, float, int) {});
        // Sides are numbered as in aroundEdge. Each is equally likely whatever its length, so
        // trees stand closer together on a short side.
        const int side = d.rng.pick(4);
        const float t = d.rng.range(-1, 1);
        // t is scaled by the half side plus `out`, so trees also reach the corners: half.x 20, out
        // 10 and t 0.5 give x = 15.
        Vec3 p = side == 0   ? Vec3(t * (d.half.x + out), 0, -d.half.y - out)
                 : side == 1 ? Vec3(d.half.x + out, 0, t * (d.half.y + out))
                 : side == 2 ? Vec3(t * (d.half.x + out), 0, d.half.y + out)
                             : Vec3(-d.half.x - out, 0, t * (d.half.y + out));
        // This factor multiplies the tree's own 0.8 to 1.25, for sizes from 0.72 to 1.875.
        tree(d, p, i++, d.rng.range(0.9f, 1.5f));
    }
    // A pond off one side, and low hills round the edge of the view.
    GameObject& pond = node(d.e, &d.root, "pond", {-d.half.x - 20.0f, 0, d.half.y * 0.3f});
    part(d.e, pond, "water", meshes::cylinder(28), {0, 0.0f, 0}, {22.0f, 0.1f, 14.0f},
         Color::rgb(0x4F8FAF), Surface::Water);
    // The bank is wider than the water and lies 2 cm lower, so it shows as a rim round the pond
    // and does not cover it.
    part(d.e, pond, "bank", meshes::cylinder(28), {0, -0.02f, 0}, {24.5f, 0.1f, 16.0f},
         Color::rgb(0xB7A37A), Surface::Concrete);
    // The centres are sunk 5 m, so that just the upper caps of the spheres show as low hills.
    aroundEdge(d.half, 70.0f, 38.0f, [&](const Vec3& p, float, int) {
        part(d.e, d.root, fmt::format("hill{}", i++), meshes::sphere(14, 8), p - Vec3(0, 5, 0),
             {d.rng.range(50, 80), d.rng.range(14, 20), d.rng.range(40, 60)}, Color::rgb(0x6E9F57),
             Surface::Grass)
            .material()
            .castsShadows = false;
    });
}

// `i` is the caller's counter, taken by reference so that container names go on from stack to
// stack. Each container draws its own colour, so a stack uses `high` draws.
void containerStack(Dress& d, const Vec3& at, float yaw, int high, int& i) {
    static const std::array<Color, 6> paint{Color::rgb(0x2F80ED), Color::rgb(0xC0392B),
                                            Color::rgb(0x27AE60), Color::rgb(0xE67E22),
                                            Color::rgb(0x7F8C8D), Color::rgb(0x8E44AD)};
    // Steps of 2.6 m for boxes 2.59 m high leave 1 cm between them, so top and bottom faces never
    // coincide.
    for (int h = 0; h < high; ++h)
        block(d.e, d.root, fmt::format("container{}", i++),
              at + Vec3(0, 2.6f * static_cast<float>(h), 0), {2.44f, 2.59f, 6.06f}, yaw,
              paint[static_cast<std::size_t>(d.rng.pick(6))], Surface::Metal);
}

void crane(Dress& d, const Vec3& at, float yaw, int i) {
    GameObject& c = node(d.e, &d.root, fmt::format("crane{}", i), at, yaw);
    // Odd cranes are yellow, even ones red; the number goes into the name as well.
    const Color steel = Color::rgb(i % 2 ? 0xE0B33A : 0xC0392B);
    for (float sx : {-6.0f, 6.0f})
        for (float sz : {-4.0f, 4.0f})
            part(d.e, c, "leg", meshes::box(), {sx, 12.0f, sz}, {0.9f, 24.0f, 0.9f}, steel,
                 Surface::Metal);
    // The beams start at 23.9 m, 10 cm below the tops of the 24 m legs, so the joints are closed.
    for (float sz : {-4.0f, 4.0f})
        part(d.e, c, "beam", meshes::box(), {0, 24.5f, sz}, {13.0f, 1.2f, 1.0f}, steel,
             Surface::Metal);
    // The boom reaching out over the water, the cab under it.
    part(d.e, c, "boom", meshes::box(), {0, 26.0f, 14.0f}, {2.2f, 1.6f, 46.0f}, steel,
         Surface::Metal);
    part(d.e, c, "cab", meshes::box(), {0, 23.5f, 10.0f}, {2.2f, 2.0f, 2.6f}, Color::rgb(0xECEFF1),
         Surface::Glass);
    part(d.e, c, "house", meshes::box(), {0, 28.0f, -2.0f}, {5.0f, 3.0f, 7.0f},
         Color::rgb(0xECEFF1), Surface::Metal);
}

void harbour(Dress& d) {
    // The quay round the course, its wall dropping to the water on two sides.
    ring(d.e, d.root, "quay", d.half, 0.0f, 9.0f, 0.0f, 2.0f, Color::rgb(0x9EA3A8),
         Surface::Concrete);
    GameObject& sea = node(d.e, &d.root, "sea");
    // The water's top is at -1.6 m while the quay's wall goes down to -2 m, so the wall meets the
    // water with no gap below. The sheet reaches 210 m beyond the ground on each side.
    part(d.e, sea, "water", meshes::box(), {0, -1.7f, 0},
         {d.half.x * 2 + 420, 0.2f, d.half.y * 2 + 420}, Color::rgb(0x3F7F9F), Surface::Water)
        .material()
        .receivesShadows = true;
    // Land beyond the quay on the near side and the left, water on the others.
    block(d.e, d.root, "yard", {-d.half.x - 9.0f - 60.0f, -2.0f, 0},
          {120.0f, 2.0f, d.half.y * 2 + 138}, 0, Color::rgb(0x8E9399), Surface::Concrete);
    // Both yards go from -2 m up to 0, level with the quay, and begin at its outer edge, 9 m out.
    // This one is just as wide as the quay (the extra 18 is 9 on each side), so it meets the other
    // yard edge to edge without overlapping it.
    block(d.e, d.root, "yard", {0, -2.0f, -d.half.y - 9.0f - 60.0f},
          {d.half.x * 2 + 18, 2.0f, 120.0f}, 0, Color::rgb(0x8E9399), Surface::Concrete);
    int i = 0;
    // Sides 1 and 2 are the +x and +z edges, where the quay ends at the water; 8.4 m is just
    // inside its 9 m width.
    aroundEdge(d.half, 8.4f, 7.0f, [&](const Vec3& p, float yaw, int side) {
        if (side == 1 || side == 2)
            part(d.e, d.root, fmt::format("bollard{}", i++), meshes::cylinder(8),
                 p + Vec3(0, 0.35f, 0), {0.45f, 0.7f, 0.45f}, Color::rgb(0x2B2D42), Surface::Metal);
        (void)yaw;
    });
    aroundEdge(d.half, 3.0f, 16.0f,
               [&](const Vec3& p, float yaw, int) { streetLamp(d, p, yaw, i++); });
    // Cranes on the water side, a ship at the quay, containers stacked on the yard.
    crane(d, {d.half.x + 5.0f, 0, -d.half.y * 0.3f}, -90, 0);
    // At 5 m out, with legs 4 m to either side across the quay, the leg centres stand 1 and 9 m
    // from the ground's edge. Moving a crane outwards or narrowing the quay takes the outer legs
    // off it.
    crane(d, {d.half.x + 5.0f, 0, d.half.y * 0.5f}, -90, 1);
    crane(d, {-d.half.x * 0.2f, 0, d.half.y + 5.0f}, 180, 2);
    GameObject& ship = node(d.e, &d.root, "ship", {d.half.x + 26.0f, -1.7f, 0});
    part(d.e, ship, "hull", meshes::box(), {0, 3.0f, 0}, {16.0f, 7.0f, 110.0f},
         Color::rgb(0x1F3A5F), Surface::Metal);
    part(d.e, ship, "deck", meshes::box(), {0, 6.6f, 0}, {15.4f, 0.2f, 108.0f},
         Color::rgb(0x8E2F2F));
    part(d.e, ship, "bridge", meshes::box(), {0, 11.0f, -44.0f}, {14.0f, 9.0f, 10.0f},
         Color::rgb(0xF4F4F0), Surface::Facade)
        .material()
        .emissive = d.night() ? Color::rgb(0xE0B060) : Color::rgb(0);
    // The containers become children of the look object, not of the ship, so the ship's place has
    // to be added by hand. This works while the ship is not turned, and moving the ship later
    // would leave them behind. 6.7 is the top of its deck.
    const Vec3 hold = ship.transform().localPosition() + Vec3(0, 6.7f, 0);
    // Ten stacks, alternately 3 m to each side, with z from -34 to 38. The first one ends at about
    // -37, short of the bridge, whose front is at -39.
    for (int k = 0; k < 10; ++k)
        containerStack(d,
                       hold + Vec3(k % 2 ? 3.0f : -3.0f, 0, -34.0f + 8.0f * static_cast<float>(k)),
                       0, 1 + d.rng.pick(3), i);
    // Three rows of nine spread over the ground's length, 4 m in from either end. With half.y at
    // 30 the centres are 6.5 m apart, for containers 6.06 m long.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 9; ++k)
            containerStack(
                d,
                {-d.half.x - 18.0f - 7.0f * static_cast<float>(row), -0.0f,
                 -d.half.y + 4.0f + static_cast<float>(k) * (d.half.y * 2.0f - 8.0f) / 8.0f},
                0, 1 + d.rng.pick(4), i);
    for (int k = 0; k < 8; ++k)
        containerStack(d, {-d.half.x + 6.0f + static_cast<float>(k) * 8.0f, 0, -d.half.y - 20.0f},
                       90, 1 + d.rng.pick(3), i);
    skyline(d, {90.0f, {8, 16}, {12, 22}, {18, 34}});
}

void depot(Dress& d) {
    ring(d.e, d.root, "yard", d.half, 0.0f, 14.0f, 0.01f, 0.1f, Color::rgb(0x6E6A66),
         Surface::Asphalt);
    int i = 0;
    // A mesh fence round the yard: posts and two rails.
    aroundEdge(d.half, 1.2f, 3.0f, [&](const Vec3& p, float yaw, int) {
        block(d.e, d.root, fmt::format("post{}", i++), p, {0.1f, 2.2f, 0.1f}, yaw,
              Color::rgb(0x8D99AE), Surface::Metal);
        // Local x runs along the side, so each post carries the middle of its own 3 m rails, and
        // these nearly meet the next post's. The upper rail ends at 2.16 m, just under the post's
        // top.
        for (float y : {0.9f, 2.1f})
            block(d.e, d.root, fmt::format("rail{}", i++), p + Vec3(0, y, 0), {3.0f, 0.06f, 0.06f},
                  yaw, Color::rgb(0x8D99AE), Surface::Metal);
    });
    aroundEdge(d.half, 4.0f, 18.0f,
               [&](const Vec3& p, float yaw, int) { streetLamp(d, p, yaw, i++); });
    // Sheds with ridged roofs, fuel tanks and containers.
    aroundEdge(d.half, 26.0f, 34.0f, [&](const Vec3& p, float yaw, int) {
        GameObject& shed = node(d.e, &d.root, fmt::format("shed{}", i++), p, yaw);
        const Vec3 size{30.0f, d.rng.range(8, 12), 18.0f};
        // i has already gone up by one for the name. Nothing else counts it in this loop, so the
        // two wall colours alternate from shed to shed.
        part(d.e, shed, "walls", meshes::box(), {0, size.y * 0.5f, 0}, size,
             i % 2 ? Color::rgb(0x9DA7B0) : Color::rgb(0xB8A98C), Surface::Metal);
        part(d.e, shed, "roof", meshes::box(), {0, size.y + 0.6f, 0},
             {size.x + 1.0f, 1.2f, size.z + 1.0f}, Color::rgb(0x5A6270), Surface::Metal);
        // Local +z faces the course, so the door does too. It is sunk 3 cm into the wall and
        // stands 7 cm out of it; 5.6 m fits under the lowest wall of 8 m.
        part(d.e, shed, "door", meshes::box(), {0, 2.8f, size.z * 0.5f + 0.02f}, {8.0f, 5.6f, 0.1f},
             Color::rgb(0x4A5562), Surface::Metal);
    });
    for (int k = 0; k < 3; ++k) {
        GameObject& tank =
            node(d.e, &d.root, fmt::format("tank{}", k),
                 {d.half.x + 18.0f, 0, -d.half.y * 0.5f + 11.0f * static_cast<float>(k)});
        part(d.e, tank, "body", meshes::cylinder(18), {0, 4.5f, 0}, {8.0f, 9.0f, 8.0f},
             Color::rgb(0xE8E8E4), Surface::Metal);
        part(d.e, tank, "top", meshes::cylinder(18), {0, 9.1f, 0}, {7.0f, 0.3f, 7.0f},
             Color::rgb(0xB0B4B8), Surface::Metal);
    }
    for (int k = 0; k < 7; ++k)
        containerStack(d, {-d.half.x - 9.0f, 0, -d.half.y + 6.0f + 7.0f * static_cast<float>(k)}, 0,
                       1 + d.rng.pick(3), i);
    skyline(d, {70.0f, {8, 14}, {12, 20}, {18, 30}});
}

void rooftop(Dress& d) {
    // The roof round the course ends in a parapet; the streets are far below, the other towers
    // round about.
    ring(d.e, d.root, "roof", d.half, 0.0f, 8.0f, 0.0f, 0.3f, Color::rgb(0x8C8F99),
         Surface::Concrete);
    ring(d.e, d.root, "parapet", d.half, 8.0f, 0.4f, 1.1f, 1.1f, Color::rgb(0xC9C4BA),
         Surface::Concrete);
    block(d.e, d.root, "streets", {0, -42.0f, 0}, {d.half.x * 2 + 500, 0.2f, d.half.y * 2 + 500}, 0,
          Color::rgb(0x5A6068), Surface::Asphalt);
    // The building's own outer wall, from the roof's level down 42 m to the streets. The street
    // level, this thickness and the base passed to skyline() belong together.
    ring(d.e, d.root, "facade", d.half, 8.0f, 0.4f, 0.0f, 42.0f, Color::rgb(0xB8B0A4),
         Surface::Facade);
    int i = 0;
    aroundEdge(d.half, 4.0f, 11.0f, [&](const Vec3& p, float yaw, int) {
        // A draw is taken at every point, whether or not a plant is placed; about six in ten
        // points get one, and the names count just those.
        if (d.rng.next() < 0.6f)
            block(d.e, d.root, fmt::format("plant{}", i++), p, {2.4f, 1.6f, 1.8f}, yaw,
                  Color::rgb(0xA5A9AF), Surface::Metal);
    });
    GameObject& tank = node(d.e, &d.root, "waterTank", {-d.half.x - 4.0f, 0, d.half.y * 0.4f});
    // The legs end at 3 m, where the barrel starts; the barrel ends at 6.2 m, where the lid
    // starts. Changing one height means shifting the parts above it.
    for (float sx : {-1.2f, 1.2f})
        for (float sz : {-1.2f, 1.2f})
            part(d.e, tank, "leg", meshes::box(), {sx, 1.5f, sz}, {0.2f, 3.0f, 0.2f},
                 Color::rgb(0x5A4636));
    part(d.e, tank, "barrel", meshes::cylinder(14), {0, 4.6f, 0}, {3.4f, 3.2f, 3.4f},
         Color::rgb(0x8B6A4E));
    part(d.e, tank, "lid", meshes::cone(14), {0, 6.8f, 0}, {3.6f, 1.2f, 3.6f},
         Color::rgb(0x5A4636));
    block(d.e, d.root, "stairHouse", {d.half.x + 4.0f, 0, -d.half.y * 0.5f}, {4.0f, 3.2f, 5.0f}, 0,
          Color::rgb(0xC9C4BA), Surface::Concrete);
    // The mast runs from 3 to 11 m, so its foot is hidden in the top 20 cm of the stair house, at
    // the same x and z.
    part(d.e, d.root, "mast", meshes::cylinder(6), {d.half.x + 4.0f, 7.0f, -d.half.y * 0.5f},
         {0.15f, 8.0f, 0.15f}, Color::rgb(0xB0B4B8), Surface::Metal);
    // The near tops are all below the roof and just the far row rises wholly above it, which keeps
    // the view open. With the base at -42 the near buildings come out 26 to 40 m high.
    skyline(d, {14.0f, {-16, -2}, {-8, 4}, {2, 16}, -42.0f});
}

Color mixColor(const Color& a, const Color& b, float t) {
    return math::lerp(a, b, t);
}

// Switches the headlamps on while the active sky is dark.
class Headlamps : public Component {
  public:
    TS_COMPONENT(Headlamps)
    std::vector<Handle<GameObject>> lamps;
    // Checks the sky on every update and so follows a change of course by itself. setActive is
    // called just where the state differs, and lamps whose handle gives null are passed over.
    void update() override {
        const Environment* env = Environment::active(engine());
        // With no active environment it counts as light, and the lamps go off.
        const bool dark = env != nullptr && env->sunIntensity < kHeadlampsBelow;
        for (auto& h : lamps)
            if (GameObject* l = h.get(); l != nullptr && l->activeSelf() != dark)
                l->setActive(dark);
        // The lamps' glow on the shown body.
        for (GameObject* v : gameObject().children()) {
            // rfind from position 0 is a test for the prefix. Hidden bodies are skipped, so their
            // halos may be out of date until the first update after they are shown.
            if (!v->activeSelf() || v->name().rfind("bodyVersion", 0) != 0) continue;
            for (const char* name : {"HeadHaloL", "HeadHaloR"})
                if (GameObject* g = v->findChild(name); g != nullptr && g->activeSelf() != dark)
                    g->setActive(dark);
        }
    }
};

}  // namespace

// Meant to be called once for each car, since every call adds another shade, component and pair of
// lamps. The car's front is at +z.
void dressVehicleLook(Engine& e, GameObject& car, const Vec3& size) {
    contactShade(e, car, {size.x + 0.9f, size.z + 1.0f}, 0.5f);
    Headlamps& h = car.addComponent<Headlamps>();
    for (float side : {-1.0f, 1.0f}) {
        // For a size of 1.8 by 1.4 by 4.2 m the lamps sit at x ±0.576, y 0.63 and z 2.15, just
        // ahead of the body. The cap of 0.8 m keeps them low on tall vehicles.
        GameObject& lamp =
            node(e, &car, side < 0 ? "headlampL" : "headlampR",
                 {side * size.x * 0.32f, std::min(0.8f, size.y * 0.45f), size.z * 0.5f + 0.05f});
        lamp.transform().setLocalEulerAngles({9, side * 4.0f, 0});  // dipped, a little apart
        PointLight& p = lamp.addComponent<PointLight>();
        p.color = Color::rgb(0xFFF1D6);
        p.intensity = 3.2f;
        p.range = 30.0f;
        p.coneDegrees = 56;
        p.softDegrees = 16;
        // Off to begin with; the first update of Headlamps switches them on if the sky is dark.
        lamp.setActive(false);
        h.lamps.emplace_back(&lamp);
    }
}

CourseSky courseSky(int level) {
    // Levels count from 0, so course 22 is entry 21. A level outside the table takes the nearest
    // end; the 29 has to follow the table's size.
    return kSkies[static_cast<std::size_t>(std::clamp(level, 0, 29))];
}

const char* toString(CourseSky s) {
    switch (s) {
        case CourseSky::Morning:
            return "morning";
        case CourseSky::Noon:
            return "noon";
        case CourseSky::Dusk:
            return "dusk";
        case CourseSky::Overcast:
            return "overcast";
        case CourseSky::Night:
            return "night";
    }
    // Reached by a value that matches no case, and gives the name of the plain daylight sky.
    return "noon";
}

// Works in two passes: the sky sets the light, then the theme tints the result. The theme has to
// come second, because it mixes into the grade and scales the saturation the sky has chosen.
// Whatever a sky does not set keeps its default from EnvironmentSettings.
EnvironmentSettings courseLight(CourseSky sky, GroundTheme theme) {
    EnvironmentSettings env;
    env.setSunAngles(48, 215);
    env.shadowDistance = 150;  // one map over the whole course, drawn once
    env.shadowResolution = 2048;
    switch (sky) {
        case CourseSky::Morning:
            env.setSunAngles(24, 120);
            env.sunColor = Color::rgb(0xFFE0BC);
            env.sunIntensity = 1.0f;
            env.ambientSky = Color::rgb(0xB9CDE8);
            env.ambientGround = Color::rgb(0x9C8E7C);
            env.skyTop = Color::rgb(0x6AA6DC);
            env.skyHorizon = Color::rgb(0xF2DCC6);
            env.skyGround = Color::rgb(0xD9CFC4);
            env.fogColor = Color::rgb(0xEBDCCD);
            env.grade = Color::rgb(0xFFF6EA);
            break;
        // Noon is the base look: the defaults with the sun angles and shadow settings from above.
        case CourseSky::Noon:
            break;
        case CourseSky::Dusk:
            env.setSunAngles(11, 255);
            env.sunColor = Color::rgb(0xFFA868);
            env.sunIntensity = 1.0f;
            env.ambientSky = Color::rgb(0x8E8FC0);
            env.ambientGround = Color::rgb(0x8A6E5E);
            env.ambientIntensity = 0.6f;
            env.skyTop = Color::rgb(0x34487F);
            env.skyHorizon = Color::rgb(0xF5A66E);
            env.skyGround = Color::rgb(0xB98A78);
            env.fogColor = Color::rgb(0xC99484);
            env.grade = Color::rgb(0xFFEEE0);
            env.saturation = 1.1f;
            env.shadowStrength = 0.55f;
            break;
        case CourseSky::Overcast:
            env.setSunAngles(60, 200);
            env.sunColor = Color::rgb(0xE8ECF2);
            env.sunIntensity = 0.45f;
            env.ambientSky = Color::rgb(0xC9D0DA);
            env.ambientGround = Color::rgb(0xA09C96);
            env.ambientIntensity = 0.8f;
            env.skyTop = Color::rgb(0x95A1B0);
            env.skyHorizon = Color::rgb(0xCDD3DA);
            env.skyGround = Color::rgb(0xB8BCC0);
            env.fogColor = Color::rgb(0xC6CCD3);
            // Overcast and night bring their own fog distances; the other skies change at most its
            // colour.
            env.fogStart = 30;
            env.fogEnd = 150;
            env.shadowStrength = 0.35f;
            // Shadows this faint show no soft edge: one filtered tap reads them (the same
            // picture but for a few pixels, a software rasteriser's frame 5% cheaper).
            env.shadowSoftness = 0;
            env.saturation = 0.85f;
            break;
        case CourseSky::Night:
            env.setSunAngles(38, 140);  // the moon
            env.sunColor = Color::rgb(0xA8BCFF);
            // Headlamps compares this number with its threshold, so changing it can also change
            // whether the headlamps come on.
            env.sunIntensity = 0.22f;
            env.ambientSky = Color::rgb(0x33466E);
            env.ambientGround = Color::rgb(0x2A2A34);
            env.ambientIntensity = 0.45f;
            env.skyTop = Color::rgb(0x060A1C);
            env.skyHorizon = Color::rgb(0x24305A);
            env.skyGround = Color::rgb(0x161A2A);
            env.fogColor = Color::rgb(0x1A2140);
            env.fogStart = 30;
            env.fogEnd = 130;
            env.shadowStrength = 0.5f;
            env.shadowSoftness = 0;  // under the moon as faint as under cloud
            env.exposure = 1.15f;
            break;
    }
    // Each theme its own cast: the city a touch warm, the harbour and rooftop cool, the
    // park greener, the car park and depot a little flat.
    switch (theme) {
        case GroundTheme::Asphalt:
            env.grade = mixColor(env.grade, Color::rgb(0xFFF4E8), 0.5f);
            break;
        case GroundTheme::Harbour:
        case GroundTheme::Rooftop:
            env.grade = mixColor(env.grade, Color::rgb(0xEEF4FF), 0.6f);
            break;
        case GroundTheme::Grass:
            env.grade = mixColor(env.grade, Color::rgb(0xF4FFF0), 0.5f);
            // Scaled, not set, so the sky's own value still counts: under overcast 0.85 becomes
            // about 0.90 here and about 0.80 for the car park and depot.
            env.saturation *= 1.06f;
            break;
        case GroundTheme::Concrete:
        case GroundTheme::Depot:
            env.saturation *= 0.94f;
            break;
    }
    return env;
}

// A black decal whose alpha is `darkness`, at the parent's origin. As a child it moves with the
// parent; the caller may still adjust the object returned.
GameObject& contactShade(Engine& e, GameObject& parent, const Vec2& size, float darkness) {
    GameObject& s =
        makeDecal(e, "contactShade", {0, 0, 0}, size, 0, Color{0, 0, 0, darkness}, &parent);
    s.getComponent<MeshRenderer>()->material().surface = Surface::Shade;
    return s;
}

void dressCourse(Engine& e, GameObject& root, const CourseDef& c, int level) {
    const CourseSky sky = courseSky(level);
    // The environment and all the theme's scenery hang under this one object, apart from the
    // course's own geometry.
    GameObject& look = node(e, &root, "look");
    Environment& env = look.addComponent<Environment>(courseLight(sky, c.theme));
    env.priority = 1;
    // The roof and the quay stand above a drop: no lawn round them.
    if (c.theme == GroundTheme::Harbour || c.theme == GroundTheme::Rooftop)
        if (GameObject* ground = root.findChild("ground"))
            if (GameObject* apron = ground->findChild("apron")) apron->setActive(false);
    // The generator starts from the level alone, so a level gets the same scenery on every build.
    // The level is not clamped here: levels past the last share a sky but not their scenery.
    Dress d{e, look, c.groundSize * 0.5f, sky,
            Rng{0x9e3779b9u ^ static_cast<std::uint32_t>(level * 7919)}};
    switch (c.theme) {
        case GroundTheme::Asphalt:
            city(d);
            break;
        case GroundTheme::Concrete:
            carPark(d);
            break;
        case GroundTheme::Grass:
            park(d);
            break;
        case GroundTheme::Harbour:
            harbour(d);
            break;
        case GroundTheme::Depot:
            depot(d);
            break;
        case GroundTheme::Rooftop:
            rooftop(d);
            break;
    }
    // Looks at the root's direct children only. The theme's street lamps sit deeper, under "look",
    // and have their lights already, so none is lit twice. The new light goes under the lamp,
    // which leaves the list being walked unchanged.
    if (sky == CourseSky::Night)
        // The course's own lamps light at night too.
        for (GameObject* child : root.children())
            if (child->name().rfind("Lamp", 0) == 0 || child->name().rfind("lamp", 0) == 0) {
                GameObject& glow = node(e, child, "light", {0, 4.8f, 0.3f});
                // The same colour, intensity and range as in streetLamp, so that both kinds of
                // lamp match; change them together.
                PointLight& p = glow.addComponent<PointLight>();
                p.color = Color::rgb(0xFFD79A);
                p.intensity = 2.4f;
                p.range = 15.0f;
            }
}

}  // namespace ts

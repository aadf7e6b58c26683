#include "content/vehicle_models.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>

namespace ts::vehicle_models {

namespace {

const Color kGlass = Color::rgb(0x2E3B4E);
const Color kTint = Color::rgb(0x1E2633);  // the coach's darker windows
const Color kTrim = Color::rgb(0x2B2D33);
const Color kTyre = Color::rgb(0x23252F);
const Color kHub = Color::rgb(0xD9DDE3);
const Color kWhite = Color::rgb(0xF5F6FA);
const Color kHeadlight = Color::rgb(0xFFF3C4);
const Color kTaillight = Color::rgb(0xD62828);
const Color kReverseLens = Color::rgb(0xD8D8D0);
const Color kSheen = Color::rgb(0x7C8FA6);  // the sky in the glass
const Color kHeadlightGlow = Color::rgb(0xB09A5C);

// ------------------------------------------------------------------ mesh building

// Flat-shaded triangles: every triangle has its own three vertices and face normal. Each face
// is given with a direction that points out of the solid; the winding is fixed to match it.
class MeshBuilder {
  public:
    void tri(Vec3 a, Vec3 b, Vec3 c, const Vec3& outward) {
        Vec3 n = glm::cross(b - a, c - a);
        const float len = glm::length(n);
        if (len < 1e-9f) return;
        n /= len;
        if (glm::dot(n, outward) < 0) {
            std::swap(b, c);
            n = -n;
        }
        for (const Vec3& p : {a, b, c}) {
            indices_.push_back(static_cast<std::uint32_t>(vertices_.size()));
            vertices_.push_back({p, n});
        }
    }
    void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& outward) {
        tri(a, b, c, outward);
        tri(a, c, d, outward);
    }
    void convex(const std::vector<Vec3>& p, const Vec3& outward) {
        for (std::size_t i = 1; i + 1 < p.size(); ++i) tri(p[0], p[i], p[i + 1], outward);
    }
    void box(const Vec3& center, const Vec3& size, const Quat& q = Quat(1, 0, 0, 0)) {
        const Vec3 h = size * 0.5f;
        auto at = [&](float x, float y, float z) {
            return center + q * Vec3(x * h.x, y * h.y, z * h.z);
        };
        for (int axis = 0; axis < 3; ++axis)
            for (float s : {-1.0f, 1.0f}) {
                Vec3 n(0);
                n[axis] = s;
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                Vec3 c[4];
                const float du[4] = {-1, 1, 1, -1}, dv[4] = {-1, -1, 1, 1};
                for (int k = 0; k < 4; ++k) {
                    Vec3 p(0);
                    p[axis] = s;
                    p[u] = du[k];
                    p[v] = dv[k];
                    c[k] = at(p.x, p.y, p.z);
                }
                quad(c[0], c[1], c[2], c[3], q * n);
            }
    }
    bool empty() const { return indices_.empty(); }
    MeshHandle build(const std::string& name) const {
        return std::make_shared<const Mesh>(name, vertices_, indices_);
    }

  private:
    std::vector<MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

// Side profiles are polygons in the (z, height) plane: Vec2.x is z (forward), Vec2.y the height.
using Profile = std::vector<Vec2>;

float signedArea(const Profile& p) {
    float a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2& u = p[i];
        const Vec2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}

float cross2(const Vec2& a, const Vec2& b, const Vec2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Ear clipping of a simple counter-clockwise polygon (the wheel arches make profiles concave).
std::vector<std::array<std::size_t, 3>> triangulate(const Profile& p) {
    std::vector<std::array<std::size_t, 3>> out;
    std::vector<std::size_t> left(p.size());
    std::iota(left.begin(), left.end(), std::size_t{0});
    while (left.size() > 3) {
        const std::size_t m = left.size();
        bool cut = false;
        for (std::size_t i = 0; i < m && !cut; ++i) {
            const std::size_t a = left[(i + m - 1) % m], b = left[i], c = left[(i + 1) % m];
            const float turn = cross2(p[a], p[b], p[c]);
            if (std::abs(turn) < 1e-7f) {  // a point on a straight edge adds nothing
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
                cut = true;
                break;
            }
            if (turn < 0) continue;
            bool inside = false;
            for (std::size_t j : left) {
                if (j == a || j == b || j == c) continue;
                if (cross2(p[a], p[b], p[j]) >= 0 && cross2(p[b], p[c], p[j]) >= 0 &&
                    cross2(p[c], p[a], p[j]) >= 0) {
                    inside = true;
                    break;
                }
            }
            if (inside) continue;
            out.push_back({a, b, c});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            cut = true;
        }
        if (!cut) break;  // not simple: keep what was cut
    }
    if (left.size() == 3) out.push_back({left[0], left[1], left[2]});
    return out;
}

// The profile extruded across the vehicle; the half width may narrow with height (a cabin's
// sides lean in), halfWidth(h) = half + lean * (h - leanFrom).
struct Extrusion {
    float half = 1;
    float lean = 0;
    float leanFrom = 0;
    float at(float h) const { return half + lean * (h - leanFrom); }
};

// The profile extruded across the vehicle, its side edges bevelled by `bevel`: the sides are the
// profile moved in by the bevel, the sweep round the profile stops the bevel short of them, and
// a slanted strip joins the two.
void extrude(MeshBuilder& mb, Profile p, const Extrusion& w, float ground, float bevel = 0) {
    if (signedArea(p) < 0) std::reverse(p.begin(), p.end());
    const std::size_t n = p.size();
    // Each corner moved in along its bisector, so both edges move in by the bevel.
    Profile in(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
        auto inward = [](Vec2 d) {
            const float l = glm::length(d);
            return l > 1e-6f ? Vec2(-d.y, d.x) / l : Vec2(0);
        };
        const Vec2 n0 = inward(b - a), n1 = inward(c - b);
        Vec2 m = n0 + n1;
        const float ml = glm::length(m);
        m = ml > 1e-6f ? m / ml : n1;
        const float cosHalf = std::max(glm::dot(m, n1), 0.35f);
        in[i] = b + m * (bevel / cosHalf);
    }
    auto P = [&](const Vec2& q, float side, float less) {
        return Vec3(side * (w.at(q.y) - less), ground + q.y, q.x);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const Vec2& a = p[i];
        const Vec2& b = p[j];
        const Vec2 d = b - a;
        const Vec3 out(0, -d.x, d.y);
        mb.quad(P(a, -1, bevel), P(b, -1, bevel), P(b, 1, bevel), P(a, 1, bevel), out);
        if (bevel <= 0) continue;
        const float len = std::max(glm::length(out), 1e-6f);
        for (float side : {-1.0f, 1.0f})
            mb.quad(P(a, side, bevel), P(b, side, bevel), P(in[j], side, 0), P(in[i], side, 0),
                    out / len + Vec3(side, 0, 0));
    }
    const Profile& cap = bevel > 0 ? in : p;
    for (const auto& t : triangulate(p))
        for (float side : {-1.0f, 1.0f})
            mb.tri(P(cap[t[0]], side, 0), P(cap[t[1]], side, 0), P(cap[t[2]], side, 0),
                   Vec3(side, 0, 0));
}

// The part of a convex polygon on the side of the line n·q = d that n points to.
Profile clipLine(const Profile& poly, const Vec2& n, float d) {
    Profile out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec2& a = poly[i];
        const Vec2& b = poly[(i + 1) % poly.size()];
        const float da = glm::dot(n, a) - d, db = glm::dot(n, b) - d;
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
    }
    return out;
}

// Where a line through a and b meets one through c and d.
Vec2 meet(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    const Vec2 r = b - a, s = d - c;
    const float den = r.x * s.y - r.y * s.x;
    if (std::abs(den) < 1e-9f) return b;
    const float t = ((c.x - a.x) * s.y - (c.y - a.y) * s.x) / den;
    return a + r * t;
}

// A convex counter-clockwise polygon with each edge moved in by its own margin.
Profile inset(const Profile& p, const std::vector<float>& margin) {
    const std::size_t n = p.size();
    std::vector<std::pair<Vec2, Vec2>> lines;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = p[i], b = p[(i + 1) % n];
        const Vec2 d = glm::normalize(b - a);
        const Vec2 in{-d.y, d.x};
        lines.emplace_back(a + in * margin[i], b + in * margin[i]);
    }
    Profile out;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& prev = lines[(i + n - 1) % n];
        const auto& cur = lines[i];
        out.push_back(meet(prev.first, prev.second, cur.first, cur.second));
    }
    return out;
}

// The part of a convex polygon with z on one side of `z`.
Profile clipZ(const Profile& p, float z, bool keepAbove) {
    Profile out;
    auto in = [&](const Vec2& q) { return keepAbove ? q.x >= z : q.x <= z; };
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2& a = p[i];
        const Vec2& b = p[(i + 1) % p.size()];
        if (in(a)) out.push_back(a);
        if (in(a) != in(b)) out.push_back(a + (b - a) * ((z - a.x) / (b.x - a.x)));
    }
    return out;
}

// The profile's front (or rear) face at height h: the furthest z of its edges there.
float faceZ(const Profile& p, float h, bool front) {
    float best = front ? -1e9f : 1e9f;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2& a = p[i];
        const Vec2& b = p[(i + 1) % p.size()];
        if ((h - a.y) * (h - b.y) > 0 || a.y == b.y) continue;
        const float z = a.x + (b.x - a.x) * (h - a.y) / (b.y - a.y);
        best = front ? std::max(best, z) : std::min(best, z);
    }
    return best;
}

// A flat panel lying on the plane side * x = w.at(h), out from it by a hair.
void sidePanel(MeshBuilder& mb, const Profile& poly, const Extrusion& w, float side, float ground,
               float lift) {
    if (poly.size() < 3) return;
    std::vector<Vec3> pts;
    for (const Vec2& q : poly) pts.push_back({side * (w.at(q.y) + lift), ground + q.y, q.x});
    mb.convex(pts, Vec3(side, 0, 0));
}

// A panel on the strip an edge a→b sweeps across the vehicle (a windscreen), inset by `ends`
// along the edge and by `sides` from the strip's edges.
void stripPanel(MeshBuilder& mb, Vec2 a, Vec2 b, const Extrusion& w, float ground, float ends,
                float sides, float lift) {
    const float len = glm::length(b - a);
    if (len <= 2 * ends) return;
    const Vec2 d = (b - a) / len;
    // Out of a counter-clockwise profile is to the right of its edges.
    const Vec2 out{d.y, -d.x};
    const Vec2 a2 = a + d * ends + out * lift, b2 = b - d * ends + out * lift;
    auto P = [&](const Vec2& q, float side) {
        return Vec3(side * (w.at(q.y) - sides), ground + q.y, q.x);
    };
    mb.quad(P(a2, -1), P(b2, -1), P(b2, 1), P(a2, 1), Vec3(0, out.y, out.x));
}

// A thin box laid along a profile segment (a stripe on a bonnet), `up` above it.
void alongSegment(MeshBuilder& mb, Vec2 a, Vec2 b, float x, float width, float thick, float up,
                  float ground) {
    const Vec2 d = b - a;
    const float len = glm::length(d);
    if (len < 1e-4f) return;
    const Vec2 mid = (a + b) * 0.5f;
    // Turns the box's +Z onto the segment.
    const Quat q = glm::angleAxis(-std::atan2(d.y, d.x), Vec3(1, 0, 0));
    mb.box({x, ground + mid.y + up, mid.x}, {width, thick, len}, q);
}

// ------------------------------------------------------------------ the vehicles' plans

enum class Kind { Car, Pickup, Van, Bus, Coach };

struct Plan {
    Kind kind = Kind::Car;
    // Front bottom corner round the top to the rear bottom corner; the bottom and its wheel
    // arches are added from the wheels.
    Profile upper;
    float bottom = 0.2f;  // the lower body's underside above the ground
    // The cabin, counter-clockwise from its rear base: rear base, front base, front top (the
    // windscreen's top), rear top.
    Profile cabin;
    float cabinHalf = 0.85f, roofHalf = 0.7f;
    // Window margins from the cabin's edges (belt, windscreen pillar, roof, rear pillar) and
    // the pillars between side windows (z, width).
    std::array<float, 4> windowMargin{0.06f, 0.1f, 0.06f, 0.14f};
    std::vector<std::pair<float, float>> pillars;
    float screenEnds = 0.05f, screenSides = 0.08f;
    bool rearWindow = true;
    // Lamps: height, distance out from the middle, size (width, height).
    float headH = 0.65f, headX = 0.55f;
    Vec2 headSize{0.36f, 0.12f};
    float tailH = 0.8f, tailX = 0.65f;
    Vec2 tailSize{0.24f, 0.14f};
    // Segments of the upper profile the version-3 stripe follows (bonnet, roof) for cars; a
    // band along the sides at this height for the long vehicles.
    std::vector<std::pair<Vec2, Vec2>> stripes;
    float bandH = 0;
};

Plan planFor(int vehicle, const VehicleSpecs& s) {
    const float L = s.bodySize.z, W = s.bodySize.x;
    const float top = s.groundClearance + s.bodySize.y;
    const float f = L * 0.5f;
    Plan p;
    p.bottom = s.groundClearance + 0.04f;
    const float b = p.bottom;
    p.cabinHalf = W * 0.47f;
    p.roofHalf = W * 0.4f;
    p.headX = W * 0.31f;
    p.tailX = W * 0.37f;
    switch (vehicleInfo(vehicle).shape) {
        case BodyShape::Hatchback:  // short bonnet, the roof running almost to a steep tailgate
            p.upper = {{f - 0.1f, b},     {f, 0.4f},     {f, 0.62f},
                       {f - 0.2f, 0.78f}, {0.8f, 0.93f}, {-f + 0.12f, 0.95f},
                       {-f, 0.9f},        {-f, 0.42f},   {-f + 0.1f, b}};
            p.cabin = {{-f + 0.12f, 0.95f}, {0.8f, 0.93f}, {-0.05f, top}, {-f + 0.38f, top}};
            p.pillars = {{-0.55f, 0.12f}};
            p.headH = 0.67f;
            p.tailH = 0.82f;
            p.stripes = {{{f - 0.2f, 0.78f}, {0.8f, 0.93f}}, {{-0.05f, top}, {-f + 0.38f, top}}};
            break;
        case BodyShape::Sedan:  // long bonnet, the cabin in the middle, a boot behind it
            p.upper = {{f - 0.1f, b},  {f, 0.4f},      {f, 0.62f},          {f - 0.22f, 0.75f},
                       {1.05f, 0.89f}, {-1.4f, 0.93f}, {-f + 0.06f, 0.95f}, {-f, 0.86f},
                       {-f, 0.42f},    {-f + 0.1f, b}};
            p.cabin = {{-1.4f, 0.93f}, {1.05f, 0.89f}, {0.25f, top}, {-0.8f, top}};
            p.pillars = {{-0.22f, 0.12f}};
            p.headH = 0.66f;
            p.tailH = 0.82f;
            p.stripes = {{{f - 0.22f, 0.75f}, {1.05f, 0.89f}},
                         {{0.25f, top}, {-0.8f, top}},
                         {{-1.4f, 0.93f}, {-f + 0.06f, 0.95f}}};
            break;
        case BodyShape::Suv:  // tall and square, three side windows
            p.upper = {{f - 0.1f, b},     {f, 0.5f},      {f, 0.82f},
                       {f - 0.2f, 0.96f}, {1.15f, 1.08f}, {-f + 0.1f, 1.1f},
                       {-f, 1.04f},       {-f, 0.5f},     {-f + 0.1f, b}};
            p.cabin = {{-f + 0.1f, 1.1f}, {1.15f, 1.08f}, {0.45f, top}, {-f + 0.25f, top}};
            p.pillars = {{-0.1f, 0.14f}, {-1.35f, 0.16f}};
            p.headH = 0.86f;
            p.tailH = 1.0f;
            p.tailSize = {0.2f, 0.22f};
            p.stripes = {{{f - 0.2f, 0.96f}, {1.15f, 1.08f}}, {{0.45f, top}, {-f + 0.25f, top}}};
            break;
        case BodyShape::Pickup:  // a cab up front and an open bed behind it
            p.kind = Kind::Pickup;
            p.upper = {{f - 0.1f, b}, {f, 0.52f},     {f, 0.85f},     {f - 0.22f, 1.0f},
                       {1.3f, 1.1f},  {-0.5f, 1.12f}, {-0.5f, 0.92f}, {-f, 0.92f},
                       {-f, 0.5f},    {-f + 0.1f, b}};
            p.cabin = {{-0.5f, 1.12f}, {1.3f, 1.1f}, {0.62f, top}, {-0.42f, top}};
            p.pillars = {{0.3f, 0.12f}};
            p.windowMargin = {0.06f, 0.1f, 0.06f, 0.1f};
            p.headH = 0.9f;
            p.tailH = 1.0f;
            p.tailSize = {0.16f, 0.24f};
            p.stripes = {{{f - 0.22f, 1.0f}, {1.3f, 1.1f}}, {{0.62f, top}, {-0.42f, top}}};
            break;
        case BodyShape::Van:  // a short nose, a steep windscreen and a long box
            p.kind = Kind::Van;
            p.upper = {{f - 0.1f, b},  {f, 0.45f},  {f, 0.82f},  {f - 0.28f, 1.02f},
                       {1.75f, 1.12f}, {-f, 1.12f}, {-f, 0.45f}, {-f + 0.1f, b}};
            p.cabin = {{-f, 1.12f}, {1.75f, 1.12f}, {1.0f, top}, {-f, top}};
            p.cabinHalf = W * 0.5f;
            p.roofHalf = W * 0.47f;
            p.windowMargin = {0.1f, 0.1f, 0.24f, 0.5f};
            p.pillars = {{0.55f, 0.22f}, {-0.75f, 0.9f}};
            p.screenSides = 0.1f;
            p.headH = 0.88f;
            p.tailH = 0.95f;
            p.tailX = W * 0.44f;
            p.tailSize = {0.14f, 0.42f};
            p.bandH = 0.9f;
            break;
        case BodyShape::CityBus:  // upright, windows along both sides, two doors on the right
            p.kind = Kind::Bus;
            p.upper = {{f - 0.1f, b}, {f, 0.55f},  {f, 1.15f},
                       {-f, 1.15f},   {-f, 0.55f}, {-f + 0.1f, b}};
            p.cabin = {{-f, 1.15f}, {f, 1.15f}, {f - 0.08f, top}, {-f, top}};
            p.cabinHalf = W * 0.5f;
            p.roofHalf = W * 0.49f;
            p.windowMargin = {0.2f, 0.12f, 0.42f, 0.3f};
            for (float z = -3.6f; z < 3.4f; z += 1.35f) p.pillars.push_back({z, 0.12f});
            p.screenEnds = 0.12f;
            p.screenSides = 0.12f;
            p.headH = 0.62f;
            p.headX = W * 0.36f;
            p.headSize = {0.34f, 0.16f};
            p.tailH = 0.75f;
            p.tailX = W * 0.43f;
            p.tailSize = {0.16f, 0.44f};
            p.bandH = 1.2f;
            break;
        case BodyShape::Coach:  // taller, a raked windscreen, one long band of dark windows
            p.kind = Kind::Coach;
            p.upper = {{f - 0.1f, b}, {f, 0.6f},  {f, 1.32f},
                       {-f, 1.32f},   {-f, 0.6f}, {-f + 0.1f, b}};
            p.cabin = {{-f, 1.32f}, {f, 1.32f}, {f - 0.5f, top}, {-f + 0.05f, top}};
            p.cabinHalf = W * 0.5f;
            p.roofHalf = W * 0.47f;
            p.windowMargin = {0.42f, 0.1f, 0.26f, 0.45f};
            for (float z = -4.2f; z < 4.8f; z += 1.6f) p.pillars.push_back({z, 0.07f});
            p.screenEnds = 0.06f;
            p.screenSides = 0.08f;
            p.headH = 0.7f;
            p.headX = W * 0.36f;
            p.headSize = {0.4f, 0.14f};
            p.tailH = 1.0f;
            p.tailX = W * 0.43f;
            p.tailSize = {0.16f, 0.5f};
            p.bandH = 1.4f;
            break;
    }
    return p;
}

// The whole side profile of the lower body: the plan's upper line and, along the bottom from
// the rear to the front, an arch over each axle.
Profile lowerProfile(const Plan& p, const VehicleSpecs& s) {
    std::vector<float> axles;
    for (const WheelSpec& w : s.wheels)
        if (std::find(axles.begin(), axles.end(), w.position.z) == axles.end())
            axles.push_back(w.position.z);
    std::sort(axles.begin(), axles.end());
    Profile out;
    const float centre = s.wheelRadius;  // wheel centres above the ground
    const float r = s.wheelRadius + 0.07f;
    for (float z : axles) {
        const float dy = p.bottom - centre;
        if (std::abs(dy) >= r) continue;
        const float start = std::asin(dy / r);  // where the circle meets the underside
        constexpr int kSteps = 7;
        for (int i = 0; i <= kSteps; ++i) {
            const float a =
                (math::kPi - start) - (math::kPi - 2 * start) * static_cast<float>(i) / kSteps;
            out.push_back({z + r * std::cos(a), centre + r * std::sin(a)});
        }
    }
    out.insert(out.end(), p.upper.begin(), p.upper.end());
    return out;
}

struct Parts {
    MeshHandle body, cabin, sheen, trim, head, tail, reverse, roof, stripe;
    Vec3 headlamp[2];                  // the lamps' centres, left then right, on the front face
    Vec3 taillamp[2], reverselamp[2];  // and on the rear face
};

Parts makeParts(int vehicle) {
    const VehicleSpecs& s = vehicleSpecs(vehicle);
    const Plan p = planFor(vehicle, s);
    const float g = -s.restHeight();
    const float W = s.bodySize.x, L = s.bodySize.z;
    const Profile lower = lowerProfile(p, s);
    const Extrusion full{W * 0.5f, 0, 0};
    const float belt = p.cabin[0].y, top = p.cabin[2].y;
    const Extrusion cab{p.cabinHalf, (p.roofHalf - p.cabinHalf) / std::max(top - belt, 0.1f), belt};
    const std::string base = fmt::format("{}", s.name);
    Parts out;

    MeshBuilder body;
    const float bevel = p.kind == Kind::Bus || p.kind == Kind::Coach ? 0.07f : 0.05f;
    extrude(body, lower, full, g, bevel);
    extrude(body, p.cabin, cab, g, bevel * 0.7f);
    if (p.kind == Kind::Pickup) {
        // The bed's sides and tailgate stand on its floor.
        const float floor = 0.92f, rim = p.cabin[0].y, front = -0.5f, back = -L * 0.5f;
        for (float side : {-1.0f, 1.0f})
            body.box({side * (W * 0.5f - 0.05f), g + (floor + rim) * 0.5f, (front + back) * 0.5f},
                     {0.1f, rim - floor, front - back});
        body.box({0, g + (floor + rim) * 0.5f, back + 0.05f}, {W, rim - floor, 0.1f});
    }
    if (p.kind == Kind::Bus) {
        // The roof's air-conditioning unit.
        body.box({0, g + top + 0.12f, -L * 0.1f}, {W * 0.6f, 0.24f, L * 0.3f});
    }
    // Mirrors, their glass facing back (with the windows, below).
    MeshBuilder glass;
    for (float side : {-1.0f, 1.0f}) {
        if (p.kind != Kind::Bus && p.kind != Kind::Coach) {
            // Wing mirrors at the windscreen's foot.
            const Vec2 foot = p.cabin[1];
            const Vec3 head{side * (p.cabinHalf + 0.07f), g + foot.y + 0.12f, foot.x - 0.12f};
            body.box(head, {0.16f, 0.12f, 0.08f});
            glass.box(head - Vec3(0, 0, 0.042f), {0.13f, 0.09f, 0.01f});
        } else {
            // A bus's mirrors hang from arms at the windscreen's top corners, out past the
            // sides where the driver sees down the flanks.
            const float front = p.cabin[1].x - 0.12f, armY = g + top - 0.3f;
            const float reach = W * 0.5f + 0.12f;
            body.box({side * (W * 0.5f + 0.05f), armY, front}, {0.16f, 0.05f, 0.05f});
            const Vec3 head{side * reach, armY - 0.24f, front};
            body.box(head, {0.1f, 0.42f, 0.07f});
            glass.box(head - Vec3(0, 0, 0.037f), {0.07f, 0.36f, 0.01f});
        }
    }
    out.body = body.build(base + " body");

    // Windows: the cabin's sides inset and split at the pillars, the windscreen, the rear.
    const std::vector<float> m(p.windowMargin.begin(), p.windowMargin.end());
    const Profile band = inset(p.cabin, m);
    std::vector<std::pair<float, float>> cuts = p.pillars;
    std::sort(cuts.begin(), cuts.end());
    MeshBuilder sheen;
    const Vec2 across = glm::normalize(Vec2(1.0f, 0.9f));
    for (float side : {-1.0f, 1.0f}) {
        float from = -1e9f;
        for (std::size_t i = 0; i <= cuts.size(); ++i) {
            const float to = i < cuts.size() ? cuts[i].first - cuts[i].second * 0.5f : 1e9f;
            Profile pane = clipZ(clipZ(band, from, true), to, false);
            sidePanel(glass, pane, cab, side, g, 0.006f);
            // The sky caught in the pane: a slanted band across it, a second thin one behind.
            if (pane.size() >= 3) {
                Vec2 mid(0);
                for (const Vec2& q : pane) mid += q;
                mid /= static_cast<float>(pane.size());
                const float c = glm::dot(across, mid);
                sidePanel(sheen, clipLine(clipLine(pane, across, c - 0.02f), -across, -c - 0.13f),
                          cab, side, g, 0.009f);
                sidePanel(sheen, clipLine(clipLine(pane, across, c + 0.2f), -across, -c - 0.24f),
                          cab, side, g, 0.009f);
            }
            if (i < cuts.size()) from = cuts[i].first + cuts[i].second * 0.5f;
        }
    }
    stripPanel(glass, p.cabin[1], p.cabin[2], cab, g, p.screenEnds, p.screenSides, 0.006f);
    if (p.rearWindow)
        stripPanel(glass, p.cabin[3], p.cabin[0], cab, g, p.screenEnds + 0.04f,
                   p.screenSides + 0.04f, 0.006f);
    if (p.kind == Kind::Bus)
        // Two doors on the kerb side, glazed to the step.
        for (float z : {L * 0.5f - 1.05f, -0.1f}) {
            const Profile door = {{z - 0.55f, p.bottom + 0.18f},
                                  {z + 0.55f, p.bottom + 0.18f},
                                  {z + 0.55f, top - 0.42f},
                                  {z - 0.55f, top - 0.42f}};
            sidePanel(glass, door, full, 1, g, 0.012f);
        }
    out.cabin = glass.build(base + " windows");
    out.sheen = sheen.build(base + " window reflections");

    // Trim: dark underbody (seen through the arches), bumpers, grille.
    MeshBuilder trim;
    const float under = s.track - s.wheelWidth - 0.08f;
    trim.box({0, g + p.bottom + 0.17f, 0}, {under, 0.4f, L - 0.3f});
    const float bumperH = p.bottom + 0.14f;
    for (bool front : {true, false}) {
        const float z = faceZ(lower, bumperH, front);
        trim.box({0, g + bumperH, z + (front ? 0.02f : -0.02f)}, {W * 0.96f, 0.2f, 0.14f});
    }
    if (p.kind != Kind::Bus && p.kind != Kind::Coach) {
        const float gh = p.headH - 0.02f;
        trim.box({0, g + gh, faceZ(lower, gh, true) + 0.01f}, {W * 0.34f, 0.16f, 0.06f});
    } else {
        // The destination board over the windscreen.
        const float h = top - 0.22f;
        trim.box({0, g + h, faceZ(p.cabin, h, true) + 0.01f}, {W * 0.62f, 0.24f, 0.06f});
    }
    if (vehicleInfo(vehicle).shape == BodyShape::Suv)  // roof rails
        for (float side : {-1.0f, 1.0f})
            alongSegment(trim, p.cabin[2], p.cabin[3], side * (p.roofHalf - 0.1f), 0.06f, 0.06f,
                         0.05f, g);
    if (p.kind == Kind::Pickup)
        trim.box({0, g + 0.94f, (-0.5f - L * 0.5f) * 0.5f}, {W - 0.22f, 0.04f, L * 0.5f - 0.62f});
    if (p.kind == Kind::Coach)
        // The luggage bays' doors between the axles.
        for (float side : {-1.0f, 1.0f})
            for (float z = -2.0f; z <= 2.01f; z += 1.0f)
                trim.box({side * (W * 0.5f + 0.004f), g + (p.bottom + 1.2f) * 0.5f, z},
                         {0.01f, 0.85f, 0.03f});
    out.trim = trim.build(base + " trim");

    MeshBuilder head, tail, reverse;
    for (float side : {-1.0f, 1.0f}) {
        const Vec3 lamp{side * p.headX, g + p.headH, faceZ(lower, p.headH, true) + 0.01f};
        out.headlamp[side < 0 ? 0 : 1] = lamp + Vec3(0, 0, 0.04f);
        head.box(lamp, {p.headSize.x, p.headSize.y, 0.06f});
        const Vec3 tl{side * p.tailX, g + p.tailH, faceZ(lower, p.tailH, false) - 0.01f};
        tail.box(tl, {p.tailSize.x, p.tailSize.y, 0.06f});
        // The reversing lamps sit just inside the tail lamps.
        const float rw = std::min(0.12f, p.tailSize.x * 0.7f);
        const Vec3 rl{side * (p.tailX - p.tailSize.x * 0.5f - rw * 0.5f - 0.03f), g + p.tailH,
                      tl.z};
        reverse.box(rl, {rw, std::min(p.tailSize.y, 0.14f), 0.06f});
        out.taillamp[side < 0 ? 0 : 1] = tl - Vec3(0, 0, 0.04f);
        out.reverselamp[side < 0 ? 0 : 1] = rl - Vec3(0, 0, 0.04f);
    }
    out.head = head.build(base + " headlights");
    out.tail = tail.build(base + " taillights");
    out.reverse = reverse.build(base + " reversing lights");

    MeshBuilder roof;
    alongSegment(roof, p.cabin[2], p.cabin[3], 0, p.roofHalf * 2 - 0.06f, 0.05f, 0.02f, g);
    out.roof = roof.build(base + " roof");

    MeshBuilder stripe;
    for (const auto& [a, b2] : p.stripes) alongSegment(stripe, a, b2, 0, W * 0.2f, 0.02f, 0.01f, g);
    if (p.bandH > 0)
        for (float side : {-1.0f, 1.0f})
            stripe.box({side * (W * 0.5f + 0.006f), g + p.bandH, 0}, {0.012f, 0.2f, L * 0.86f});
    out.stripe = stripe.build(base + " stripe");
    return out;
}

// Built once per vehicle and shared by every copy in every scene.
const Parts& parts(int vehicle) {
    static std::map<int, Parts> cache;
    auto it = cache.find(vehicle);
    if (it == cache.end()) it = cache.emplace(vehicle, makeParts(vehicle)).first;
    return it->second;
}

const Color kHeadHalo{1.0f, 0.93f, 0.78f, 0.55f};
const Color kBrakeHalo{1.0f, 0.16f, 0.1f, 0.8f};
const Color kReverseHalo{1.0f, 1.0f, 0.95f, 0.5f};

void halo(Engine& e, GameObject& parent, const std::string& name, const Vec3& at, bool rear,
          const Color& color, float size) {
    GameObject& o = e.create(name, &parent);
    o.transform().setLocalPosition(at);
    if (rear) o.transform().setLocalEulerAngles({0, 180, 0});
    Halo& h = o.addComponent<Halo>();
    h.color = color;
    h.size = size;
    o.setActive(false);
}

int clampVehicle(int vehicle) {
    return vehicle < 0 || vehicle >= kVehicleCount ? 0 : vehicle;
}

}  // namespace

MeshRenderer& meshPart(Engine& e, GameObject& parent, const std::string& name,
                       const MeshHandle& mesh, const Vec3& pos, const Vec3& scale,
                       const Color& color, const Vec3& euler) {
    GameObject& o = e.create(name, &parent);
    o.transform().setLocalPosition(pos);
    o.transform().setLocalEulerAngles(euler);
    o.transform().setLocalScale(scale);
    Material m;
    m.color = color;
    return o.addComponent<MeshRenderer>(mesh, m);
}

BodyVersions buildBodies(Engine& e, GameObject& chassis, int vehicle, int count) {
    vehicle = clampVehicle(vehicle);
    const Parts& p = parts(vehicle);
    const Vec3 one{1, 1, 1}, at{0, 0, 0};
    BodyVersions out;
    for (int v = 0; v < std::clamp(count, 1, kBodyVersions); ++v) {
        const Color paint = vehicleInfo(vehicle).schemes[static_cast<std::size_t>(v)];
        GameObject& root = e.create(fmt::format("bodyVersion{}", v + 1), &chassis);
        MeshRenderer& body = meshPart(e, root, "Body", p.body, at, one, paint);
        // The windows reflect the sky where the preset has textures; with plain colours a
        // pale band across each pane stands for it.
        meshPart(e, root, "Cabin", p.cabin, at, one,
                 vehicleInfo(vehicle).shape == BodyShape::Coach ? kTint : kGlass)
            .material()
            .surface = Surface::Glass;
        MeshRenderer& sheen = meshPart(e, root, "WindowSheen", p.sheen, at, one, kSheen);
        sheen.material().emissive = Color::rgb(0x28323C);
        sheen.material().castsShadows = false;
        sheen.material().plainOnly = true;
        meshPart(e, root, "Trim", p.trim, at, one, kTrim);
        meshPart(e, root, "Headlight", p.head, at, one, kHeadlight).material().emissive =
            kHeadlightGlow;
        meshPart(e, root, "Taillight", p.tail, at, one, kTaillight).material().emissive =
            kTaillightGlow;
        meshPart(e, root, "ReverseLight", p.reverse, at, one, kReverseLens);
        if (v == 1) meshPart(e, root, "Roof", p.roof, at, one, kWhite);
        if (v == 2) {
            // White on a light body would vanish: a pale body gets a dark stripe.
            const bool pale = paint.r + paint.g + paint.b > 2.4f;
            meshPart(e, root, "Stripe", p.stripe, at, one, pale ? kTrim : kWhite);
        }
        // Their glow, lit by whoever switches the lamps (off until then).
        for (int k = 0; k < 2; ++k) {
            const char* side = k == 0 ? "L" : "R";
            halo(e, root, std::string("HeadHalo") + side, p.headlamp[k], false, kHeadHalo, 0.9f);
            halo(e, root, std::string("BrakeHalo") + side, p.taillamp[k], true, kBrakeHalo, 0.75f);
            halo(e, root, std::string("ReverseHalo") + side, p.reverselamp[k], true, kReverseHalo,
                 0.5f);
        }
        root.setActive(v == 0);
        out.versions.push_back(&root);
        if (v == 0) out.paintable = &body;
    }
    // Where the headlamps shine from, for whatever lights the road ahead.
    for (int k = 0; k < 2; ++k) {
        const char* name = k == 0 ? "HeadlampLeft" : "HeadlampRight";
        GameObject* a = chassis.findChild(name);
        if (a == nullptr) a = &e.create(name, &chassis);
        a->transform().setLocalPosition(p.headlamp[k]);
    }
    return out;
}

void dressWheel(Engine& e, GameObject& wheel, const VehicleSpecs& s, const WheelSpec& w) {
    const float r = w.radius;
    const float out = w.position.x > 0 ? 1.0f : -1.0f;
    meshPart(e, wheel, "Tyre", meshes::cylinder(16), {0, 0, 0}, {2 * r, s.wheelWidth, 2 * r}, kTyre,
             {0, 0, 90});
    meshPart(e, wheel, "Hub", meshes::cylinder(10), {out * s.wheelWidth * 0.06f, 0, 0},
             {r * 1.1f, s.wheelWidth * 0.96f, r * 1.1f}, kHub, {0, 0, 90});
}

ShowroomModel buildShowroomModel(Engine& e, GameObject& parent, const std::string& name,
                                 int vehicle, int versions) {
    vehicle = clampVehicle(vehicle);
    const VehicleSpecs& s = vehicleSpecs(vehicle);
    ShowroomModel m;
    m.root = &e.create(name, &parent);
    GameObject& chassis = e.create("Chassis", m.root);
    chassis.transform().setLocalPosition({0, s.restHeight(), 0});
    BodyVersions b = buildBodies(e, chassis, vehicle, versions);
    m.versions = std::move(b.versions);
    m.paintable = b.paintable;
    for (const WheelSpec& w : s.wheels) {
        GameObject& wheel = e.create("Wheel", &chassis);
        // Standing, the tyres rest on the ground.
        wheel.transform().setLocalPosition({w.position.x, w.radius - s.restHeight(), w.position.z});
        dressWheel(e, wheel, s, w);
    }
    return m;
}

BodyVersions dressDrivenVehicle(Engine& e, GameObject& car, const VehicleController* controller,
                                int vehicle) {
    vehicle = clampVehicle(vehicle);
    const VehicleSpecs& s = vehicleSpecs(vehicle);
    BodyVersions b = buildBodies(e, car, vehicle, kBodyVersions);
    if (controller != nullptr)
        for (int i = 0; i < controller->wheelCount(); ++i)
            if (GameObject* w = controller->wheelObject(i);
                w != nullptr && static_cast<std::size_t>(i) < s.wheels.size())
                dressWheel(e, *w, s, s.wheels[static_cast<std::size_t>(i)]);
    return b;
}

}  // namespace ts::vehicle_models

// Procedural meshes. Curved surfaces carry smooth normals; the faceted look comes from the
// material's flat shading, so the same sphere serves a smooth lamp and a low-poly bush.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/render/render.h"

namespace ts {

namespace {
// Atomic, so meshes built on different threads still get distinct ids. Counting starts at 1.
std::atomic<std::uint64_t> g_nextMeshId{1};
}

// The bounds are worked out here once, from the moved-in vertices. The indices are stored as
// given, so winding and range are up to the caller.
Mesh::Mesh(std::string name, std::vector<MeshVertex> vertices, std::vector<std::uint32_t> indices)
    : name_(std::move(name)),
      vertices_(std::move(vertices)),
      indices_(std::move(indices)),
      id_(g_nextMeshId++) {
    // A mesh without vertices keeps zero bounds and a zero radius, but it has already taken an id.
    if (vertices_.empty()) return;
    // Seeded from a real vertex: starting from the zero defaults would stretch the box of an
    // off-centre mesh to the origin.
    min_ = max_ = vertices_.front().position;
    for (const auto& v : vertices_) {
        min_ = glm::min(min_, v.position);
        max_ = glm::max(max_, v.position);
    }
    // The centre needs the finished min and max, hence a second pass. For the unit box the
    // farthest corner gives sqrt(0.75), about 0.866.
    const Vec3 c = boundsCenter();
    for (const auto& v : vertices_) radius_ = std::max(radius_, glm::length(v.position - c));
}

namespace meshes {
namespace {

constexpr float kTau = 2.0f * math::kPi;

// Collects vertices and absolute indices, so several shapes can be appended to one mesh. make()
// moves both arrays out and therefore comes last.
struct Builder {
    std::vector<MeshVertex> v;
    std::vector<std::uint32_t> idx;

    // Never merges equal points: sharing a vertex means reusing the returned index. The normal
    // must not be zero, as normalising it would give NaNs.
    std::uint32_t add(const Vec3& p, const Vec3& n) {
        v.push_back({p, glm::normalize(n)});
        return static_cast<std::uint32_t>(v.size() - 1);
    }
    // Drops slivers (pole caps of a lathe) and turns the triangle so it faces the way its
    // normals say: the generators then only have to get the positions right.
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const Vec3 cr = glm::cross(v[b].position - v[a].position, v[c].position - v[a].position);
        // The squared length of the cross product is four times the squared area, so this drops
        // triangles under about 5e-8 in area, whatever the mesh's size.
        if (glm::dot(cr, cr) < 1e-14f) return;
        if (glm::dot(cr, v[a].normal + v[b].normal + v[c].normal) < 0) std::swap(b, c);
        idx.insert(idx.end(), {a, b, c});
    }
    // The corners must run round the outline, as the split is along a–c. Each half is tested by
    // itself, so a quad with one edge collapsed at a pole still yields its other triangle.
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    // A flat four-cornered face with its own vertices.
    void face(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& n) {
        // The language leaves open which add() runs first, so the storage order of the four
        // vertices may vary; each index still reaches its own corner.
        quad(add(a, n), add(b, n), add(c, n), add(d, n));
    }
    MeshHandle make(std::string name) {
        return std::make_shared<Mesh>(std::move(name), std::move(v), std::move(idx));
    }
};

struct ProfilePoint {
    float r, y;    // radius and height
    float nr, ny;  // outward normal in the (r, y) plane
};

// Revolves a profile (bottom to top) around Y. Rows share vertices, so the surface is closed
// around; points on the axis collapse their slivers away.
void lathe(Builder& b, const std::vector<ProfilePoint>& prof, int segments) {
    // Row and column indices count from here, so a lathe can follow other shapes in the same
    // builder.
    const auto base = static_cast<std::uint32_t>(b.v.size());
    const auto cols = static_cast<std::uint32_t>(segments);
    for (const auto& p : prof) {
        for (int s = 0; s < segments; ++s) {
            const float a = kTau * static_cast<float>(s) / static_cast<float>(segments);
            const float c = std::cos(a), sn = std::sin(a);
            Vec3 n(p.nr * c, p.ny, p.nr * sn);
            // On the axis the ring collapses to one point; keep each copy exact so that the
            // surface welds shut.
            const float r = p.r < 1e-6f ? 0.0f : p.r;
            b.add({r * c, p.y, r * sn}, n);
        }
    }
    // Written as row + 1 < size so that an empty profile gives no bands instead of wrapping below
    // zero.
    for (std::uint32_t row = 0; row + 1 < prof.size(); ++row) {
        for (std::uint32_t s = 0; s < cols; ++s) {
            // The last column joins the first: with 12 columns, s = 11 gives s1 = 0. In row 1 that
            // quad is base + 23, 12, 24, 35.
            const std::uint32_t s1 = (s + 1) % cols;
            b.quad(base + row * cols + s, base + row * cols + s1, base + (row + 1) * cols + s1,
                   base + (row + 1) * cols + s);
        }
    }
}

// A flat disc cap at height y facing up (+1) or down (−1).
void disc(Builder& b, float radius, float y, float facing, int segments) {
    const Vec3 n(0, facing, 0);
    const std::uint32_t c = b.add({0, y, 0}, n);
    const auto first = static_cast<std::uint32_t>(b.v.size());
    for (int s = 0; s < segments; ++s) {
        const float a = kTau * static_cast<float>(s) / static_cast<float>(segments);
        b.add({radius * std::cos(a), y, radius * std::sin(a)}, n);
    }
    const auto cols = static_cast<std::uint32_t>(segments);
    for (std::uint32_t s = 0; s < cols; ++s) b.tri(c, first + s, first + (s + 1) % cols);
}

// Guards the map behind cache(); hold it for as long as the returned reference is used.
std::mutex g_cacheMutex;
std::map<std::string, MeshHandle, std::less<>>& cache() {
    static std::map<std::string, MeshHandle, std::less<>> c;
    return c;
}

// Builds under the lock, so two threads asking for the same key get one mesh. The make function
// must not call cached() or cachedCount(), since the mutex is not recursive. Nothing is ever
// erased: the map's handle keeps each mesh alive after its users let go. The key must name
// everything that make's result depends on.
template <class Make>
MeshHandle cached(const std::string& key, Make make) {
    std::lock_guard lock(g_cacheMutex);
    auto& c = cache();
    if (auto it = c.find(key); it != c.end()) return it->second;
    MeshHandle m = make();
    c.emplace(key, m);
    return m;
}

// Gives keys such as "cyl:12". Values that agree to five significant digits make the same key and
// so share the mesh built first.
std::string fmtKey(const char* kind, std::initializer_list<float> params) {
    std::string k = kind;
    for (float p : params) {
        char buf[32];
        std::snprintf(buf, sizeof buf, ":%.5g", static_cast<double>(p));
        k += buf;
    }
    return k;
}

}  // namespace

MeshHandle box() {
    return cached("box", [] {
        Builder b;
        const float h = 0.5f;
        for (int axis = 0; axis < 3; ++axis) {
            for (float s : {-1.0f, 1.0f}) {
                Vec3 n(0), u(0), w(0);
                // For axis 0 the normal lies along x, u along y and w along z; the modulo rotates
                // the same roles for the other axes. Six faces of four vertices give 24 vertices
                // and 12 triangles.
                n[axis] = s;
                u[(axis + 1) % 3] = h;
                w[(axis + 2) % 3] = h;
                const Vec3 c = n * h;
                b.face(c - u - w, c + u - w, c + u + w, c - u + w, n);
            }
        }
        return b.make("box");
    });
}

MeshHandle roundedBox(const Vec3& size, float radius, int segments) {
    const Vec3 half = glm::max(size * 0.5f, Vec3(1e-4f));
    // Staying just under the smallest half-extent keeps every component of inner positive, which
    // the clamp in project() needs. A 2 × 1 × 4 box asked for radius 1 gets 0.4995.
    radius = std::clamp(radius, 0.0f, std::min({half.x, half.y, half.z}) * 0.999f);
    segments = std::clamp(segments, 1, 8);
    return cached(fmtKey("rbox", {size.x, size.y, size.z, radius, float(segments)}), [=] {
        Builder b;
        const Vec3 inner = half - Vec3(radius);
        // Grid coordinates along one axis of a face: the rounded band is spaced by equal
        // angles (tan), the flat middle is one cell.
        auto coords = [&](float h, float in) {
            // With h 0.5, in 0.4 and two segments this gives −0.5, −0.441, −0.4, 0.4, 0.441, 0.5.
            std::vector<float> c;
            for (int k = segments; k >= 0; --k)
                c.push_back(
                    -(in + (h - in) * std::tan(math::kPi / 4 * float(k) / float(segments))));
            for (int k = 0; k <= segments; ++k)
                c.push_back(in + (h - in) * std::tan(math::kPi / 4 * float(k) / float(segments)));
            // Without a radius h equals in and the band's points coincide, so just the two corners
            // are kept.
            if (radius <= 0) c = {-h, h};
            return c;
        };
        auto project = [&](const Vec3& p, const Vec3& faceN) {
            // The nearest point of the inner box is the centre of the rounding, and the surface
            // lies radius away from it. An edge point at (0.5, 0.5) with inner 0.4 moves to about
            // 0.471 on both axes. With radius 0 there is no offset to normalise, hence faceN.
            const Vec3 q = glm::clamp(p, -inner, inner);
            Vec3 d = p - q;
            Vec3 n = glm::length(d) > 1e-7f ? glm::normalize(d) : faceN;
            return MeshVertex{q + n * radius, n};
        };
        for (int axis = 0; axis < 3; ++axis) {
            const int ua = (axis + 1) % 3, wa = (axis + 2) % 3;
            const auto cu = coords(half[ua], inner[ua]);
            const auto cw = coords(half[wa], inner[wa]);
            for (float s : {-1.0f, 1.0f}) {
                Vec3 faceN(0);
                faceN[axis] = s;
                const auto base = static_cast<std::uint32_t>(b.v.size());
                for (float w : cw) {
                    for (float u : cu) {
                        Vec3 p(0);
                        p[axis] = s * half[axis];
                        p[ua] = u;
                        p[wa] = w;
                        const MeshVertex mv = project(p, faceN);
                        b.add(mv.position, mv.normal);
                    }
                }
                const auto nu = static_cast<std::uint32_t>(cu.size());
                for (std::uint32_t j = 0; j + 1 < cw.size(); ++j)
                    for (std::uint32_t i = 0; i + 1 < nu; ++i)
                        b.quad(base + j * nu + i, base + j * nu + i + 1,
                               base + (j + 1) * nu + i + 1, base + (j + 1) * nu + i);
            }
        }
        return b.make("roundedBox");
    });
}

MeshHandle cylinder(int segments) {
    // Clamped before the key is made, so cylinder(1) and cylinder(3) share one mesh.
    segments = std::clamp(segments, 3, 128);
    return cached(fmtKey("cyl", {float(segments)}), [=] {
        Builder b;
        lathe(b, {{0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 0}}, segments);
        disc(b, 0.5f, 0.5f, 1, segments);
        disc(b, 0.5f, -0.5f, -1, segments);
        return b.make("cylinder");
    });
}

MeshHandle cone(int segments) {
    segments = std::clamp(segments, 3, 128);
    return cached(fmtKey("cone", {float(segments)}), [=] {
        Builder b;
        // Slant normal of a cone of radius 0.5 and height 1.
        const Vec2 n = glm::normalize(Vec2(1.0f, 0.5f));
        lathe(b, {{0.5f, -0.5f, n.x, n.y}, {0.0f, 0.5f, n.x, n.y}}, segments);
        disc(b, 0.5f, -0.5f, -1, segments);
        return b.make("cone");
    });
}

MeshHandle sphere(int segments, int rings) {
    segments = std::clamp(segments, 3, 128);
    rings = std::clamp(rings, 2, 128);
    return cached(fmtKey("sphere", {float(segments), float(rings)}), [=] {
        Builder b;
        std::vector<ProfilePoint> prof;
        // One row more than rings, both poles included. In the pole bands half of each quad
        // collapses, so 12 segments by 8 rings give 168 triangles.
        for (int i = 0; i <= rings; ++i) {
            const float a = -math::kPi / 2 + math::kPi * float(i) / float(rings);
            prof.push_back({0.5f * std::cos(a), 0.5f * std::sin(a), std::cos(a), std::sin(a)});
        }
        lathe(b, prof, segments);
        return b.make("sphere");
    });
}

MeshHandle capsule(int segments, int rings) {
    segments = std::clamp(segments, 3, 128);
    rings = std::clamp(rings, 1, 64);
    return cached(fmtKey("capsule", {float(segments), float(rings)}), [=] {
        Builder b;
        std::vector<ProfilePoint> prof;
        for (int i = 0; i <= rings; ++i) {  // bottom cap, pole to equator
            const float a = -math::kPi / 2 + math::kPi / 2 * float(i) / float(rings);
            prof.push_back(
                {0.5f * std::cos(a), -0.5f + 0.5f * std::sin(a), std::cos(a), std::sin(a)});
        }
        for (int i = 0; i <= rings; ++i) {  // top cap, equator to pole
            const float a = math::kPi / 2 * float(i) / float(rings);
            prof.push_back(
                {0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a), std::cos(a), std::sin(a)});
        }
        // No profile points are needed for the straight side: it is the band between the two
        // equator rows, at y −0.5 and 0.5.
        lathe(b, prof, segments);
        return b.make("capsule");
    });
}

MeshHandle plane() {
    return cached("plane", [] {
        Builder b;
        const Vec3 n(0, 1, 0);
        b.face({-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, n);
        return b.make("plane");
    });
}

MeshHandle ramp() {
    return cached("ramp", [] {
        Builder b;
        const float h = 0.5f;
        b.face({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});  // bottom
        b.face({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});       // back wall
        // The slope climbs along (0, 1, 1), so its normal is (0, 1, −1). It meets the bottom at z
        // −0.5, where no front face is needed.
        b.face({-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h},
               glm::normalize(Vec3(0, 1, -1)));  // slope
        for (float s : {-1.0f, 1.0f}) {
            const Vec3 n(s, 0, 0);
            b.tri(b.add({s * h, -h, -h}, n), b.add({s * h, -h, h}, n), b.add({s * h, h, h}, n));
        }
        return b.make("ramp");
    });
}

MeshHandle torus(float ringRadius, float tubeRadius, int segments, int sides) {
    segments = std::clamp(segments, 3, 256);
    sides = std::clamp(sides, 3, 128);
    // A tube thinner than the ring keeps the hole open and the profile off the axis: ring 0.5 with
    // tube 0.6 gets 0.4995.
    tubeRadius = std::clamp(tubeRadius, 1e-3f, std::max(1e-3f, ringRadius * 0.999f));
    return cached(fmtKey("torus", {ringRadius, tubeRadius, float(segments), float(sides)}), [=] {
        Builder b;
        std::vector<ProfilePoint> prof;
        // The tube's circle, revolved; the last point repeats the first so it closes.
        for (int i = 0; i < sides; ++i) {
            const float a = kTau * float(i) / float(sides);
            prof.push_back({ringRadius + tubeRadius * std::cos(a), tubeRadius * std::sin(a),
                            std::cos(a), std::sin(a)});
        }
        prof.push_back(prof.front());
        lathe(b, prof, segments);
        // The duplicated row must weld exactly: point its indices at the first row instead.
        const auto cols = static_cast<std::uint32_t>(segments);
        // Relies on the builder having been empty before lathe(), so that rows start at index 0.
        // With 24 segments and 10 sides this is 240: index 245 becomes 5, and the 264 vertices are
        // cut to 240.
        const auto lastRow = static_cast<std::uint32_t>(sides) * cols;
        for (auto& i : b.idx)
            if (i >= lastRow) i -= lastRow;
        b.v.resize(lastRow);
        return b.make("torus");
    });
}

// Counts distinct keys built so far, so each new set of parameters adds one.
std::size_t cachedCount() {
    std::lock_guard lock(g_cacheMutex);
    return cache().size();
}

}  // namespace meshes
}  // namespace ts

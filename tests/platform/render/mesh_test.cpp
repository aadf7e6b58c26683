/*
 * Checks generated meshes in two ways: one parameterised test runs the same geometric checks over
 * the builders in a table, and two plain tests compare handles and measured sizes. The
 * parameterised test goes from index sanity to triangle facing, then bounds, then closure, and the
 * early assertions protect the array reads that follow. Closure is judged by position rather than
 * by vertex index, because neighbouring faces may keep separate vertices with different normals. A
 * new mesh gets the whole set of checks by gaining a row in the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "platform/render/render.h"

namespace ts {
namespace {

struct MeshCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas convert to, so a mesh is built when
    // its test runs and not while the table is initialised.
    MeshHandle (*make)();
    // False for an open sheet such as the plane, whose border edges have no partner; it skips the
    // edge pairing in Hold.
    bool closed;
};

const MeshCase kMeshes[] = {
    {"box", [] { return meshes::box(); }, true},
    {"roundedBox",
     [] {
         return meshes::roundedBox({1.8f, 0.6f, 4.0f}, 0.18f, 2);
     },
     true},
    {"roundedBoxSharp",
     [] {
         // With radius zero the rounding has no width, the case where corner triangles could
         // collapse to zero area and fail in Hold.
         return meshes::roundedBox({1, 2, 3}, 0.0f);
     },
     true},
    {"cylinder", [] { return meshes::cylinder(12); }, true},
    {"cylinderTriangle", [] { return meshes::cylinder(3); }, true},
    {"cone", [] { return meshes::cone(10); }, true},
    {"sphere", [] { return meshes::sphere(8, 6); }, true},
    {"capsule", [] { return meshes::capsule(12, 3); }, true},
    {"plane", [] { return meshes::plane(); }, false},
    {"ramp", [] { return meshes::ramp(); }, true},
    {"torus", [] { return meshes::torus(0.5f, 0.15f, 16, 8); }, true},
};

// Positions welded on a fine grid, so split vertices of a hard edge count as one.
using Key = std::tuple<long, long, long>;
// Rounds to steps of 0.0001: 0.5 and 0.50003 both become 5000 and count as one point.
Key weld(const Vec3& p) {
    return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

class MeshInvariants : public ::testing::TestWithParam<MeshCase> {};

TEST_P(MeshInvariants, Hold) {
    const MeshCase& c = GetParam();
    MeshHandle m = c.make();
    ASSERT_TRUE(m);
    const auto& v = m->vertices();
    const auto& idx = m->indices();
    ASSERT_FALSE(idx.empty());
    // The loops below read three indices at a time, so a leftover one or two would run past the
    // end.
    ASSERT_EQ(idx.size() % 3, 0u);
    for (const auto& vert : v) {
        EXPECT_NEAR(glm::length(vert.normal), 1.0f, 1e-4f) << c.name;
        EXPECT_TRUE(std::isfinite(vert.position.x) && std::isfinite(vert.position.y) &&
                    std::isfinite(vert.position.z));
    }
    for (auto i : idx) ASSERT_LT(i, v.size()) << c.name;

    // Every triangle is non-degenerate and faces the way its normals point.
    for (std::size_t t = 0; t < idx.size(); t += 3) {
        const Vec3 a = v[idx[t]].position, b = v[idx[t + 1]].position, cc = v[idx[t + 2]].position;
        const Vec3 cr = glm::cross(b - a, cc - a);
        // The cross product's length is twice the triangle's area, so a repeated or collinear
        // corner gives about zero.
        ASSERT_GT(glm::length(cr), 1e-7f) << c.name << " triangle " << t / 3;
        const Vec3 n = v[idx[t]].normal + v[idx[t + 1]].normal + v[idx[t + 2]].normal;
        // Only the sign matters, so the three normals are summed without normalising. Swapping two
        // corners flips the cross product and fails here.
        EXPECT_GT(glm::dot(cr, n), 0.0f) << c.name << " triangle " << t / 3;
    }

    // Unit meshes fit the unit box (the rounded box its own size, the capsule its height).
    const Vec3 ext = m->boundsMax() - m->boundsMin();
    // Height is left out because the plane has none.
    EXPECT_GT(ext.x, 0.1f);
    EXPECT_GT(ext.z, 0.1f);
    // Half the box's diagonal is the upper limit, about 0.866 for a unit cube; the loop below
    // gives the lower one, since the sphere must still reach each vertex.
    EXPECT_LE(m->boundsRadius(), glm::length(ext) * 0.5f + 1e-4f);
    for (const auto& vert : v)
        EXPECT_LE(glm::length(vert.position - m->boundsCenter()), m->boundsRadius() + 1e-4f);

    if (!c.closed) return;
    // A closed solid: each directed edge meets its reverse exactly once.
    std::map<std::pair<Key, Key>, int> edges;
    for (std::size_t t = 0; t < idx.size(); t += 3) {
        for (int e = 0; e < 3; ++e) {
            // The modulo closes the triangle: for e = 2 the edge runs from the third corner back
            // to the first.
            const Key a = weld(v[idx[t + e]].position), b = weld(v[idx[t + (e + 1) % 3]].position);
            ++edges[{a, b}];
        }
    }
    for (const auto& [edge, count] : edges) {
        // Two neighbours wound alike cross their shared edge in opposite directions, so a count of
        // 2 means a flipped or doubled triangle.
        EXPECT_EQ(count, 1) << c.name << ": an edge is used twice the same way";
        auto rev = edges.find({edge.second, edge.first});
        ASSERT_NE(rev, edges.end()) << c.name << ": open edge";
        EXPECT_EQ(rev->second, 1) << c.name;
    }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Procedural, MeshInvariants, ::testing::ValuesIn(kMeshes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MeshCache, SameParametersShareOneMeshOthersDoNot) {
    EXPECT_EQ(meshes::box(), meshes::box());
    EXPECT_EQ(meshes::cylinder(12), meshes::cylinder(12));
    EXPECT_NE(meshes::cylinder(12), meshes::cylinder(13));
    EXPECT_EQ(meshes::roundedBox({1, 2, 3}, 0.2f), meshes::roundedBox({1, 2, 3}, 0.2f));
    EXPECT_NE(meshes::roundedBox({1, 2, 3}, 0.2f), meshes::roundedBox({1, 2, 3}, 0.3f));
    EXPECT_NE(meshes::box()->id(), meshes::plane()->id());
}

TEST(MeshShapes, SizesMatchTheirDescription) {
    auto extent = [](const MeshHandle& m) { return m->boundsMax() - m->boundsMin(); };
    const Vec3 rb = extent(meshes::roundedBox({1.8f, 0.6f, 4.0f}, 0.18f));
    EXPECT_NEAR(rb.x, 1.8f, 1e-4f);
    EXPECT_NEAR(rb.y, 0.6f, 1e-4f);
    EXPECT_NEAR(rb.z, 4.0f, 1e-4f);
    EXPECT_NEAR(extent(meshes::capsule()).y, 2.0f, 1e-4f);
    EXPECT_NEAR(meshes::cone()->boundsMax().y, 0.5f, 1e-5f);
    EXPECT_NEAR(meshes::plane()->boundsMax().y, 0.0f, 1e-6f);
    // The ramp's slope rises toward +Z.
    for (const auto& v : meshes::ramp()->vertices())
        if (v.position.y > 0.4f) {
            EXPECT_GT(v.position.z, 0.4f);
        }
    // A too-large rounding radius is held inside the box instead of turning it inside out.
    const Vec3 clamped = extent(meshes::roundedBox({1, 1, 1}, 5.0f));
    // Radius 5 far exceeds the cube's half size of 0.5, yet the width must stay 1.
    EXPECT_NEAR(clamped.x, 1.0f, 1e-3f);
}

}  // namespace
}  // namespace ts

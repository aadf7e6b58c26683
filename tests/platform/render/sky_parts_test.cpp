// Where the sky is drawn: every pixel the ground leaves open must get it (a pixel left out shows
// the clear colour), and what the ground hides well inside its outline need not.

#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "platform/render/sky_parts.h"

namespace ts {
namespace {

// Has the 16:9 shape of the projections below, and is also the picture size handed to openParts.
constexpr int kGridW = 320, kGridH = 180;

// Tells whether a point lies in one of the listed triangles, three points each. Points on an edge
// count as inside, so two triangles sharing an edge leave no gap between them. An empty list
// covers nothing.
bool inOpenPart(const std::vector<Vec2>& tris, Vec2 ndc) {
    auto side = [](Vec2 a, Vec2 b, Vec2 p) {
        // Twice the signed area of a, b, p: its sign tells which side of the line p is on.
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        const float d0 = side(tris[i], tris[i + 1], ndc), d1 = side(tris[i + 1], tris[i + 2], ndc),
                    d2 = side(tris[i + 2], tris[i], ndc);
        // Accepts all signs alike either way, so the winding of the triangles does not matter.
        if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return true;
    }
    return false;
}

// Whether the pixel's ray meets the ground rectangle (y = 0, |x| <= 20, |z| <= 40) short of the
// far plane.
bool groundAt(const Mat4& viewProj, Vec2 ndc) {
    // Takes the pixel back to world space at depths -1 and 1, giving the ends of its ray on the
    // near and far planes.
    const Mat4 inv = glm::inverse(viewProj);
    Vec4 a = inv * Vec4(ndc, -1, 1), b = inv * Vec4(ndc, 1, 1);
    const Vec3 n = Vec3(a) / a.w, f = Vec3(b) / b.w;
    // Both ends on one side of y = 0 means no crossing; this also keeps the divisor below from
    // being zero.
    if ((n.y > 0) == (f.y > 0)) return false;
    // With n.y = 3 and f.y = -1 the crossing lies 3/4 of the way from n to f.
    const Vec3 p = n + (f - n) * (n.y / (n.y - f.y));
    return std::abs(p.x) <= 20 && std::abs(p.z) <= 40;
}

TEST(SkyParts, OpenWhereverTheGroundDoesNotHide) {
    // The unit box scaled by 40 and 80 has its top at y = 0 and spans 20 and 40 either side, the
    // same rectangle groundAt tests; change both together.
    const sky::Cover ground =
        sky::coverOf(glm::scale(Mat4(1), Vec3(40, 1, 80)), Vec3(-0.5f), Vec3(0.5f, 0.0f, 0.5f));
    struct Case {
        const char* what;
        // The two must not line up exactly with the up vector (0, 1, 0), or lookAt has no sideways
        // direction; hence the 0.01 in the downward case.
        Vec3 eye, at;
        float farPlane;
    } cases[] = {
        {"along the course", {0, 4, -30}, {0, 0, 0}, 300},
        {"far plane short of its end", {0, 4, -30}, {0, 1, 10}, 40},
        {"across a corner", {-30, 6, -50}, {0, 0, 0}, 300},
        {"straight down", {0, 30, 0}, {0, 0, 0.01f}, 300},
        {"beside it, looking away", {30, 3, 0}, {60, 1, 0}, 300},
    };
    for (const Case& c : cases) {
        const Mat4 vp = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, c.farPlane) *
                        glm::lookAt(c.eye, c.at, Vec3(0, 1, 0));
        std::vector<Vec2> tris;
        sky::openParts(vp, c.eye, {ground}, kGridW, kGridH, tris);
        bool someHidden = false;
        for (int y = 0; y < kGridH; ++y)
            for (int x = 0; x < kGridW; ++x) {
                // Samples pixel centres: x = 0 maps to -0.996875 and x = 319 to 0.996875.
                const Vec2 ndc((x + 0.5f) / kGridW * 2 - 1, (y + 0.5f) / kGridH * 2 - 1);
                const bool open = inOpenPart(tris, ndc);
                // The check is one-sided: sky drawn over hidden ground is allowed, a missing open
                // pixel is not.
                if (!groundAt(vp, ndc)) {
                    EXPECT_TRUE(open) << c.what << ": pixel " << x << ", " << y;
                    // Ends the test at the first gap, which would otherwise be reported for pixel
                    // after pixel.
                    if (!open) return;
                }
                someHidden = someHidden || !open;
            }
        // Without this, returning the whole picture every time would pass. Looking away, the
        // ground is behind the eye and nothing need be hidden.
        if (std::string(c.what) != "beside it, looking away") {
            EXPECT_TRUE(someHidden) << c.what;
        }
    }
}

TEST(SkyParts, WholePictureWithoutACoverOrFromBelow) {
    const sky::Cover ground =
        sky::coverOf(glm::scale(Mat4(1), Vec3(40, 1, 80)), Vec3(-0.5f), Vec3(0.5f, 0.0f, 0.5f));
    // Two units under the ground's top face, so the cover is seen from below.
    const Vec3 eye(0, -2, -30);
    const Mat4 vp = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 300.0f) *
                    glm::lookAt(eye, Vec3(0, 0, 0), Vec3(0, 1, 0));
    for (const auto& covers : {std::vector<sky::Cover>{}, std::vector<sky::Cover>{ground}}) {
        std::vector<Vec2> tris;
        sky::openParts(vp, eye, covers, kGridW, kGridH, tris);
        // Pulled in slightly so that rounding at the picture's border cannot put a corner outside
        // the triangles.
        for (Vec2 corner : {Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1), Vec2(0, 0)})
            EXPECT_TRUE(inOpenPart(tris, corner * 0.999f));
    }
}

}  // namespace
}  // namespace ts

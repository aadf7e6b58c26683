#include "platform/render/sky_parts.h"

#include <algorithm>
#include <array>

namespace ts::sky {
namespace {

// Rows of pixels per band, and how far in from a cover's edges its pixels count as hidden
// (the rasteriser's edges and the far plane's clipping land within a pixel of these lines).
constexpr float kBand = 16.0f;
constexpr float kMargin = 2.0f;

// The part of a convex polygon (clip space) in front of the plane dot(plane, p) >= 0.
std::vector<Vec4> clipped(const std::vector<Vec4>& poly, const Vec4& plane) {
    std::vector<Vec4> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec4& a = poly[i];
        const Vec4& b = poly[(i + 1) % poly.size()];
        const float da = glm::dot(plane, a), db = glm::dot(plane, b);
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
    }
    return out;
}

// A cover's outline in pixels, between the near and far planes; empty when none of it is.
std::vector<Vec2> outline(const Mat4& viewProj, const Cover& c, int width, int height) {
    std::vector<Vec4> poly;
    for (const Vec3& p : c.corners) poly.push_back(viewProj * Vec4(p, 1));
    poly = clipped(poly, {0, 0, 1, 1});   // near: z >= -w
    poly = clipped(poly, {0, 0, -1, 1});  // far: z <= w
    std::vector<Vec2> px;
    for (const Vec4& p : poly) {
        if (p.w <= 1e-6f) return {};
        px.emplace_back((p.x / p.w + 1.0f) * 0.5f * static_cast<float>(width),
                        (p.y / p.w + 1.0f) * 0.5f * static_cast<float>(height));
    }
    if (px.size() < 3) px.clear();
    return px;
}

// The x range a convex outline spans at height y; false when y is outside it.
bool span(const std::vector<Vec2>& poly, float y, float& lo, float& hi) {
    lo = 1e30f;
    hi = -1e30f;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec2& a = poly[i];
        const Vec2& b = poly[(i + 1) % poly.size()];
        if ((a.y < y && b.y < y) || (a.y > y && b.y > y)) continue;
        if (a.y == b.y) {
            lo = std::min({lo, a.x, b.x});
            hi = std::max({hi, a.x, b.x});
        } else {
            const float x = a.x + (b.x - a.x) * ((y - a.y) / (b.y - a.y));
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    return lo <= hi;
}

void quad(float x0, float y0, float x1, float y1, int width, int height, std::vector<Vec2>& out) {
    const float sx = 2.0f / static_cast<float>(width), sy = 2.0f / static_cast<float>(height);
    const Vec2 a(x0 * sx - 1, y0 * sy - 1), b(x1 * sx - 1, y0 * sy - 1),
        c(x1 * sx - 1, y1 * sy - 1), d(x0 * sx - 1, y1 * sy - 1);
    out.insert(out.end(), {a, b, c, a, c, d});
}

}  // namespace

Cover coverOf(const Mat4& world, const Vec3& lo, const Vec3& hi) {
    auto at = [&](float x, float z) { return Vec3(world * Vec4(x, hi.y, z, 1)); };
    return {{at(lo.x, lo.z), at(hi.x, lo.z), at(hi.x, hi.z), at(lo.x, hi.z)}};
}

void openParts(const Mat4& viewProj, const Vec3& camPos, const std::vector<Cover>& covers,
               int width, int height, std::vector<Vec2>& out) {
    out.clear();
    std::vector<std::vector<Vec2>> outlines;
    for (const Cover& c : covers) {
        // Seen from behind (a ground from below), a cover hides nothing.
        const Vec3 n = glm::cross(c.corners[3] - c.corners[0], c.corners[1] - c.corners[0]);
        if (glm::dot(n, camPos - c.corners[0]) <= 0) continue;
        std::vector<Vec2> o = outline(viewProj, c, width, height);
        if (!o.empty()) outlines.push_back(std::move(o));
    }
    if (outlines.empty() || width <= 0 || height <= 0) {
        out.insert(out.end(), {Vec2(-1, -1), Vec2(3, -1), Vec2(-1, 3)});
        return;
    }
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    std::vector<std::array<float, 2>> hidden, gaps;  // kept from band to band
    float openFrom = -1;                             // the bottom of a run of wholly open bands
    for (float y0 = 0; y0 < h; y0 += kBand) {
        const float y1 = std::min(y0 + kBand, h);
        // A convex outline hides over the whole band what it spans at both of the band's
        // edges (its left side is convex in y, its right side concave).
        hidden.clear();
        for (const auto& o : outlines) {
            float lo0, hi0, lo1, hi1;
            if (!span(o, y0 - kMargin, lo0, hi0) || !span(o, y1 + kMargin, lo1, hi1)) continue;
            const float lo = std::max(lo0, lo1) + kMargin, hi = std::min(hi0, hi1) - kMargin;
            if (lo < hi) hidden.push_back({lo, hi});
        }
        std::sort(hidden.begin(), hidden.end());
        // The open gaps between the hidden ranges, merged where they overlap.
        gaps.clear();
        float x = 0;
        for (const auto& r : hidden) {
            if (r[0] > x) gaps.push_back({x, std::min(r[0], w)});
            x = std::max(x, r[1]);
        }
        if (x < w) gaps.push_back({x, w});
        const bool whole = gaps.size() == 1 && gaps[0][0] <= 0 && gaps[0][1] >= w;
        if (whole) {
            if (openFrom < 0) openFrom = y0;
            continue;
        }
        if (openFrom >= 0) quad(0, openFrom, w, y0, width, height, out);
        openFrom = -1;
        for (const auto& g : gaps)
            if (g[1] > g[0]) quad(std::max(g[0], 0.0f), y0, g[1], y1, width, height, out);
    }
    if (openFrom >= 0) quad(0, openFrom, w, h, width, height, out);
}

}  // namespace ts::sky

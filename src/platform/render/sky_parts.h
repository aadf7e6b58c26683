#pragma once
// Internal to the GL renderer: where the sky can show. The sky is drawn after the opaque pass
// over whatever nothing covered, and a full-screen pass costs a software rasteriser a depth
// test for every sample of the picture even where the ground hides it all. The scene's ground
// covers (GroundCover) are level rectangles known to hide what lies behind them: the sky is
// drawn over the rest of the picture only.

#include <array>
#include <vector>

#include "platform/render/render.h"

namespace ts::sky {

// A flat convex quad, its corners in turn (a box's top face: min x min z, max x min z, max x
// max z, min x max z); it hides what lies behind it from the side it faces.
struct Cover {
    std::array<Vec3, 4> corners;
};
// The top face of a box mesh's bounds placed by `world`.
Cover coverOf(const Mat4& world, const Vec3& boundsMin, const Vec3& boundsMax);

// Triangles in normalised device coordinates (x, y) holding every pixel of a `width` ×
// `height` picture that none of `covers` hides a few pixels in from its edges, as seen through
// `viewProj` (the opaque pass's) from `camPos`. With no cover (or one seen from below) it is
// one triangle over the whole picture.
void openParts(const Mat4& viewProj, const Vec3& camPos, const std::vector<Cover>& covers,
               int width, int height, std::vector<Vec2>& out);

}  // namespace ts::sky

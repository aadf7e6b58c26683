// Which lit program a draw takes: the variants leave out only the lookups a draw cannot show
// (shadow taps outside the sun's maps, a relief that is flat, a colour layer it does not have),
// so a wrong pick changes the picture.

#include <gtest/gtest.h>

#include "platform/render/still_batches.h"

namespace ts {
namespace {

TEST(LitVariant, SurfaceKindByMaterial) {
    struct Case {
        Surface surface;
        bool unlit;
        std::uint8_t kind;
    } cases[] = {
        {Surface::Asphalt, false, still::kRelief},  {Surface::Facade, false, still::kRelief},
        {Surface::Concrete, false, still::kRelief}, {Surface::Paint, false, still::kFlat},
        {Surface::Glass, false, still::kFlat},      {Surface::Shade, false, still::kFlat},
        {Surface::Asphalt, true, still::kFlat},     {Surface::None, false, still::kPlain},
        {Surface::None, true, still::kPlain},
    };
    for (const Case& c : cases) {
        Material m;
        m.surface = c.surface;
        m.unlit = c.unlit;
        EXPECT_EQ(still::surfaceOf(m), c.kind)
            << "surface " << static_cast<int>(c.surface) << " unlit " << c.unlit;
    }
    // Each (open, surface) pair has a program of its own.
    EXPECT_EQ(still::variantOf(false, still::kRelief), 0);
    EXPECT_EQ(still::variantOf(true, still::kPlain), still::kLitVariants - 1);
    EXPECT_NE(still::variantOf(true, still::kRelief), still::variantOf(false, still::kFlat));
}

TEST(LitVariant, OpenOnlyWhollyOutsideBothSunMaps) {
    still::SunMaps maps;
    maps.on = true;
    maps.still = {-50, -50, 50, 50};
    maps.moving = {100, -5, 110, 5};
    struct Case {
        Vec3 centre;
        float radius;
        bool open;
    } cases[] = {
        {{0, 0, 0}, 1, false},      // the middle of the course
        {{70, 0, 0}, 5, true},      // beyond the still square, short of the moving one
        {{55, 0, 0}, 5, false},     // reaching into the square
        {{55.5f, 0, 0}, 5, false},  // within the lookups' margin
        {{105, 0, 0}, 1, false},    // over the moving casters' layer
        {{105, 30, 0}, 1, true},    // beside it
        {{0, -80, 20}, 10, true},   // far along y; depth does not matter
        {{-51, 51, 0}, 0.5f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(still::outsideSunMaps(c.centre, c.radius, maps), c.open)
            << c.centre.x << ", " << c.centre.y << " r " << c.radius;
    // No moving layer: only the still square counts; no shadows at all: nothing is open.
    maps.moving = {1, 1, -1, -1};
    EXPECT_TRUE(still::outsideSunMaps({105, 0, 0}, 1, maps));
    maps.on = false;
    EXPECT_FALSE(still::outsideSunMaps({500, 500, 0}, 1, maps));
}

}  // namespace
}  // namespace ts

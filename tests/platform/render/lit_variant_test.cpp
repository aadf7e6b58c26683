// Which lit program a draw takes: the open variant leaves out the shadow taps, so a draw that
// one of the sun's layers reaches must never get it (its shadows would be lost).

#include <gtest/gtest.h>

#include "platform/render/still_batches.h"

namespace ts {
namespace {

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

#pragma once
// A finished-looking lit set for tools and tests: a parking lot with painted bays, parked
// low-poly cars, cones, bollards, buildings, trees, a camera, sun shadows, fog and a sky.

#include "platform/engine/engine.h"

namespace ts {

void buildDemoSet(Engine& engine);

// Ground points the set guarantees, for checks on its pictures: one inside the shadow of the
// attendant's booth and one on open, sunlit asphalt nearby.
struct DemoSetLandmarks {
    Vec3 shadowedGround;
    Vec3 litGround;
};
DemoSetLandmarks demoSetLandmarks();

}  // namespace ts

#include "app/platform_setup.h"

namespace ts {

void setupPhysics(PlatformContext& /*ctx*/) {}

}  // namespace ts

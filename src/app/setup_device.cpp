#include "app/platform_setup.h"

namespace ts {

void setupDevice(PlatformContext& /*ctx*/) {}

}  // namespace ts

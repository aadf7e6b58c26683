#include "app/platform_setup.h"

namespace ts {

void setupInput(PlatformContext& /*ctx*/) {}

}  // namespace ts

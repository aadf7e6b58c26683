#include "app/platform_setup.h"

namespace ts {

void setupRender(PlatformContext& /*ctx*/) {}

}  // namespace ts

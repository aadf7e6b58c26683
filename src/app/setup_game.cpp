#include "app/platform_setup.h"

namespace ts {

void setupGame(PlatformContext& /*ctx*/) {}

}  // namespace ts

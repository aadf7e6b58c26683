#include "app/platform_setup.h"

namespace ts {

void setupRemote(PlatformContext& /*ctx*/) {}

}  // namespace ts

#include "app/platform_setup.h"

namespace ts {

void setupAds(PlatformContext& /*ctx*/) {}

}  // namespace ts

#include "app/platform_setup.h"

namespace ts {

void setupAudio(PlatformContext& /*ctx*/) {}

}  // namespace ts

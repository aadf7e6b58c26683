#pragma once
#include "app/platform_setup.h"

namespace ts {
// F3 shows frame times in the top-left corner, over every scene.
void installFrameStats(PlatformContext& ctx);
}  // namespace ts

#pragma once
#include "app/platform_setup.h"

namespace ts {
// While the saved game cannot be written (a read-only data folder or store, a full disk), a
// notice at the bottom of every scene says that progress is not being saved.
void installUnsavedNotice(PlatformContext& ctx);
}  // namespace ts

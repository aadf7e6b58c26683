#include "app/platform_setup.h"

namespace ts {

void setupUi(PlatformContext& /*ctx*/) {}

}  // namespace ts

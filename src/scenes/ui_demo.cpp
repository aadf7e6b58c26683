#include "scenes/scenes.h"

namespace ts {

void registerUiDemoScene(Engine& /*engine*/) {}

}  // namespace ts

#include "scenes/scenes.h"

namespace ts {

void registerDriveTestScene(Engine& /*engine*/) {}

}  // namespace ts

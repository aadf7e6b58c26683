#include "app/platform_setup.h"
#include "platform/physics/physics.h"

namespace ts {

// The world runs headless too: contacts and triggers are game rules, not pictures.
void setupPhysics(PlatformContext& ctx) {
    ctx.own(std::make_shared<PhysicsWorld>(ctx.engine, SystemOrder::Physics));
}

}  // namespace ts

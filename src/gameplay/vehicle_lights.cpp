#include "gameplay/vehicle_lights.h"

#include "content/vehicle_models.h"
#include "platform/driving/driving.h"
#include "platform/render/render.h"

namespace ts {
namespace {

const Color kBrakeGlow = Color::rgb(0xFF2A2A);
const Color kReverseGlow = Color::rgb(0xFFFFF0);

void glow(GameObject* part, const Color& emissive) {
    if (part == nullptr) return;
    if (MeshRenderer* r = part->getComponent<MeshRenderer>()) r->material().emissive = emissive;
}

void show(GameObject& version, const char* left, const char* right, bool on) {
    for (const char* name : {left, right})
        if (GameObject* h = version.findChild(name); h != nullptr && h->activeSelf() != on)
            h->setActive(on);
}

}  // namespace

void VehicleLights::update() {
    const VehicleController* ctl = gameObject().getComponent<VehicleController>();
    if (ctl == nullptr) return;
    const VehicleInput& in = ctl->lastInput();
    reversing_ = ctl->reversing();
    const float stopPedal = reversing_ ? in.throttle : in.brake;
    // At a standstill in drive, the brake pedal is asking for reverse: still a brake light.
    braking_ = stopPedal > 0.05f || in.handbrake;
    for (GameObject* v : gameObject().children()) {
        if (!v->activeSelf() || v->name().rfind("bodyVersion", 0) != 0) continue;
        glow(v->findChild("Taillight"), braking_ ? kBrakeGlow : vehicle_models::kTaillightGlow);
        glow(v->findChild("ReverseLight"), reversing_ ? kReverseGlow : Color{0, 0, 0, 1});
        // A glow round them too, so a lit brake lamp reads on a red body as well.
        show(*v, "BrakeHaloL", "BrakeHaloR", braking_);
        show(*v, "ReverseHaloL", "ReverseHaloR", reversing_);
    }
}

}  // namespace ts

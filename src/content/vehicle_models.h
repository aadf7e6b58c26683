#pragma once
// The seven store vehicles' 3D models, one builder for the showroom and the level: the same
// body versions, paint and parts in both, so a car painted in the garage is the car driven.
//
// A model is built in the vehicle frame (origin restHeight() above the ground, +Z forward).
// Each body version is one object "bodyVersionN" holding:
//   "Body"       the painted shell (lower body, pillars and roof in one mesh): repainting its
//                renderer repaints the whole car
//   "Cabin"      the windows; "WindowSheen" the sky caught in them
//   "Trim"       bumpers, grille, underbody and the like
//   "Headlight", "Taillight"   both lamps of a pair in one mesh, lit
//   "ReverseLight"  the two reversing lamps, dark until lit (VehicleLights)
//   "Roof"       version 2's contrasting roof; "Stripe" (and "RoofStripe") version 3's stripes
// A wheel is an object at the wheel's centre holding "Tyre" and "Hub". Beside the versions,
// "HeadlampLeft" and "HeadlampRight" mark where the headlamps shine from (+Z ahead).

#include <array>
#include <string>
#include <vector>

#include "content/vehicles.h"
#include "platform/driving/driving.h"
#include "platform/render/render.h"

namespace ts {

namespace vehicle_models {

// Body version v of a vehicle wears vehicleInfo(vehicle).schemes[v]; the store's swatches show
// the same colours.

// A child object with one mesh renderer of its own material: the scenes dress their sets
// with it as the models do.
MeshRenderer& meshPart(Engine& e, GameObject& parent, const std::string& name,
                       const MeshHandle& mesh, const Vec3& pos, const Vec3& scale,
                       const Color& color, const Vec3& euler = {0, 0, 0});

// The tail lamps' glow when the brakes are off (VehicleLights brightens it while braking).
inline const Color kTaillightGlow = Color::rgb(0x601010);

struct BodyVersions {
    std::vector<GameObject*> versions;  // "bodyVersion1", …; only the first is active
    MeshRenderer* paintable = nullptr;  // the first version's "Body"
};

// `count` body versions (1 to 3) of store vehicle `vehicle` under `chassis`, which is the
// vehicle frame.
BodyVersions buildBodies(Engine& e, GameObject& chassis, int vehicle, int count);

// Tyre and hub under `wheel`, an object at the wheel's centre whose +X points out of the
// vehicle's right side.
void dressWheel(Engine& e, GameObject& wheel, const VehicleSpecs& s, const WheelSpec& w);

struct ShowroomModel {
    GameObject* root = nullptr;
    std::vector<GameObject*> versions;
    MeshRenderer* paintable = nullptr;
};

// A model that stands still on the ground at its root: root → "Chassis" (the vehicle frame)
// → the body versions and one "Wheel" per wheel, each resting on the ground.
ShowroomModel buildShowroomModel(Engine& e, GameObject& parent, const std::string& name,
                                 int vehicle, int versions);

// The three body versions of a driven vehicle under `car` (which carries the controller), and
// a tyre and hub under each of the controller's wheel objects, so they spin and steer.
BodyVersions dressDrivenVehicle(Engine& e, GameObject& car, const VehicleController* controller,
                                int vehicle);

}  // namespace vehicle_models
}  // namespace ts

#pragma once
// The seven vehicles of the game, by store index: 0 hatchback, 1 sedan, 2 SUV, 3 pickup,
// 4 van, 5 city bus, 6 coach. Each has its own size, weight, power, brakes and steering lock;
// the body meshes are built to these sizes (bodySize, bodyCenter, wheels).

#include "platform/driving/driving.h"

namespace ts {

inline constexpr int kVehicleCount = 7;

// Index out of range gives the hatchback.
const VehicleSpecs& vehicleSpecs(int index);

// The mean front-wheel lock that gives the outer front wheel a path of `radius` metres.
float steerAngleForRadius(float radius, float wheelBase, float track);

}  // namespace ts

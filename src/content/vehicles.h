#pragma once
// The seven vehicles of the game, by store index: 0 hatchback, 1 sedan, 2 SUV, 3 pickup,
// 4 van, 5 city bus, 6 coach. One row each in vehicles.cpp holds everything the game knows of
// a vehicle: its driving specs (size, weight, power, brakes and steering lock; the body meshes
// are built to these sizes), its body shape, store price, body colours, whether it parks in
// the bus bay, and where the level's follow camera stands.
//
//   index  vehicle    length  width  height  turning radius  origin above ground
//   0      hatchback  3.9     1.75   1.48    5.0             0.73
//   1      sedan      4.6     1.80   1.46    5.5             0.72
//   2      suv        4.7     1.90   1.77    5.7             0.905
//   3      pickup     5.3     1.95   1.79    5.9             0.925
//   4      van        5.2     2.00   2.23    5.7             1.115
//   5      city bus   10.5    2.55   3.13    9.5             1.615
//   6      coach      12.0    2.55   3.50    10.5            1.81
// Metres. The turning radius is the outer front wheel's circle at full lock, as measured in
// the simulation (ratedTurningRadius); the tests hold every vehicle to it within 5%.

#include <array>

#include "platform/driving/driving.h"
#include "platform/engine/math.h"

namespace ts {

inline constexpr int kVehicleCount = 7;
// Body versions per vehicle (the store sells versions 2 and 3).
inline constexpr int kBodyVersions = 3;

// The shape vehicle_models builds; a new vehicle may reuse one.
enum class BodyShape { Hatchback, Sedan, Suv, Pickup, Van, CityBus, Coach };

struct VehicleInfo {
    const char* name;
    BodyShape shape;
    int price;  // in the store, in coins; 0 for the vehicle every player owns
    bool bus;   // parks in the goal's bus-sized bay
    // The level's follow camera: distance behind and height above the vehicle.
    float followDistance, followHeight;
    std::array<Color, kBodyVersions> schemes;  // body version v wears schemes[v]
};

// Index out of range gives the hatchback, for both.
const VehicleInfo& vehicleInfo(int index);
const VehicleSpecs& vehicleSpecs(int index);

// The mean front-wheel lock that gives the outer front wheel a path of `radius` metres.
float steerAngleForRadius(float radius, float wheelBase, float track);

}  // namespace ts

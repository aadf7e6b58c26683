#include "content/vehicles.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ts {

float steerAngleForRadius(float radius, float wheelBase, float track) {
    float inner =
        std::sqrt(std::max(radius * radius - wheelBase * wheelBase, 0.01f)) - track * 0.5f;
    return std::atan(wheelBase / std::max(inner, 0.1f)) * math::kRad2Deg;
}

namespace {

struct Row {
    const char* name;
    BodyShape shape;
    int price;
    bool bus;
    float followDistance, followHeight;
    int schemes[kBodyVersions];  // 0xRRGGBB
    float length, width, height, clearance;
    float wheelBase, track, wheelRadius, wheelWidth;
    float mass, engine, brake, top, reverse;
    float radius, understeer, steerAtTop, steerRate;
    float comHeight, stiffness, damping, grip;
    bool frontDrive;
};

// Parking speeds, not race speeds: power for a brisk start, brakes that stop a car inside a
// metre from 15 km/h, and a centre of mass low enough that no corner can roll a vehicle over.
// Name, body shape, store price, bus bay, follow camera (distance, height), body colours; then
// length, width, height, ground clearance, wheel base, track, wheel radius and width, mass,
// engine and brake force, top speed forward and in reverse (km/h), turning radius, understeer,
// lock at top speed, steering rate, centre of mass height, suspension stiffness and damping,
// grip, front-wheel drive.
// A bus or a coach has the camera further back to show its own length and the bay.
constexpr Row kRows[kVehicleCount] = {
    {"hatchback",
     BodyShape::Hatchback,
     0,
     false,
     9.0f,
     4.5f,
     {0xE63946, 0x2F80ED, 0xFFC93C},
     3.9f,
     1.75f,
     1.32f,
     0.16f,
     2.45f,
     1.50f,
     0.30f,
     0.20f,
     1100,
     4500,
     11000,
     40,
     15,
     5.0f,
     1.06f,
     12,
     2.6f,
     0.35f,
     45,
     4.5f,
     1.2f,
     true},
    {"sedan",
     BodyShape::Sedan,
     800,
     false,
     9.0f,
     4.5f,
     {0x3A86FF, 0x2B2D42, 0xF5F6FA},
     4.6f,
     1.80f,
     1.30f,
     0.16f,
     2.75f,
     1.56f,
     0.32f,
     0.22f,
     1400,
     5600,
     14000,
     45,
     15,
     5.5f,
     1.05f,
     12,
     2.5f,
     0.36f,
     45,
     4.5f,
     1.2f,
     true},
    {"suv",
     BodyShape::Suv,
     1500,
     false,
     9.0f,
     4.5f,
     {0x27AE60, 0xF2994A, 0x6C757D},
     4.7f,
     1.90f,
     1.55f,
     0.22f,
     2.80f,
     1.62f,
     0.36f,
     0.25f,
     1900,
     7600,
     19000,
     42,
     15,
     5.7f,
     1.10f,
     11,
     2.4f,
     0.45f,
     42,
     4.5f,
     1.15f,
     false},
    {"pickup",
     BodyShape::Pickup,
     2500,
     false,
     9.0f,
     4.5f,
     {0xF2994A, 0xE63946, 0x1D3557},
     5.3f,
     1.95f,
     1.55f,
     0.24f,
     3.30f,
     1.65f,
     0.38f,
     0.26f,
     2200,
     8800,
     22000,
     40,
     14,
     5.9f,
     1.105f,
     11,
     2.3f,
     0.46f,
     42,
     4.5f,
     1.15f,
     false},
    {"van",
     BodyShape::Van,
     3500,
     false,
     9.0f,
     4.5f,
     {0xF5F6FA, 0xFFC93C, 0x3BCEAC},
     5.2f,
     2.00f,
     2.05f,
     0.18f,
     3.25f,
     1.70f,
     0.34f,
     0.24f,
     2600,
     9400,
     26000,
     38,
     14,
     5.7f,
     1.11f,
     10,
     2.2f,
     0.50f,
     48,
     5.0f,
     1.1f,
     false},
    {"city bus",
     BodyShape::CityBus,
     6000,
     true,
     17.0f,
     7.5f,
     {0xFFC93C, 0x2F80ED, 0xE63946},
     10.5f,
     2.55f,
     2.85f,
     0.28f,
     5.40f,
     2.10f,
     0.50f,
     0.32f,
     11000,
     33000,
     100000,
     30,
     12,
     9.5f,
     1.14f,
     9,
     1.8f,
     0.62f,
     60,
     6.0f,
     1.0f,
     false},
    {"coach",
     BodyShape::Coach,
     9000,
     true,
     17.0f,
     7.5f,
     {0x9B51E0, 0xF5F6FA, 0x27AE60},
     12.0f,
     2.55f,
     3.20f,
     0.30f,
     6.20f,
     2.10f,
     0.52f,
     0.32f,
     13500,
     38000,
     125000,
     32,
     12,
     10.5f,
     1.13f,
     9,
     1.7f,
     0.66f,
     60,
     6.0f,
     1.0f,
     false},
};

VehicleSpecs build(const Row& r) {
    VehicleSpecs s;
    s.name = r.name;
    s.mass = r.mass;
    s.bodySize = {r.width, r.height, r.length};
    s.bodyCenter = {0, 0.09f, 0};
    s.groundClearance = r.clearance;
    s.wheelBase = r.wheelBase;
    s.track = r.track;
    s.wheelRadius = r.wheelRadius;
    s.wheelWidth = r.wheelWidth;
    s.engineForce = r.engine;
    s.brakeForce = r.brake;
    s.topSpeedForward = r.top;
    s.topSpeedReverse = r.reverse;
    // Bullet's tyres slip a little sideways even at walking pace, so the lock is set for a
    // slightly tighter circle than the one the vehicle is measured to turn in.
    s.maxSteerAngle = steerAngleForRadius(r.radius / r.understeer, r.wheelBase, r.track);
    s.ratedTurningRadius = r.radius;
    s.steerAngleAtTopSpeed = r.steerAtTop;
    s.steerRate = r.steerRate;
    s.centerOfMassHeight = r.comHeight;
    s.suspensionStiffness = r.stiffness;
    s.suspensionDamping = r.damping;
    s.grip = r.grip;
    s.suspensionRest = r.length > 8 ? 0.3f : 0.25f;
    s.layoutWheels(r.frontDrive);
    return s;
}

}  // namespace

const VehicleInfo& vehicleInfo(int index) {
    static const std::array<VehicleInfo, kVehicleCount> all = [] {
        std::array<VehicleInfo, kVehicleCount> a;
        for (int i = 0; i < kVehicleCount; ++i) {
            const Row& r = kRows[i];
            VehicleInfo& v = a[static_cast<std::size_t>(i)];
            v = {r.name, r.shape, r.price, r.bus, r.followDistance, r.followHeight, {}};
            for (int k = 0; k < kBodyVersions; ++k)
                v.schemes[static_cast<std::size_t>(k)] = Color::rgb(r.schemes[k]);
        }
        return a;
    }();
    if (index < 0 || index >= kVehicleCount) index = 0;
    return all[static_cast<std::size_t>(index)];
}

const VehicleSpecs& vehicleSpecs(int index) {
    static const std::array<VehicleSpecs, kVehicleCount> all = [] {
        std::array<VehicleSpecs, kVehicleCount> a;
        for (int i = 0; i < kVehicleCount; ++i) a[static_cast<std::size_t>(i)] = build(kRows[i]);
        return a;
    }();
    if (index < 0 || index >= kVehicleCount) index = 0;
    return all[static_cast<std::size_t>(index)];
}

}  // namespace ts

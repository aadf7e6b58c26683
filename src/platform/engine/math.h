#pragma once
// Vector, angle and rotation helpers in the game's conventions: +Z forward, +Y up, +X right,
// angles in degrees, Euler angles applied Z then X then Y (yaw outermost), as the cameras and
// course files expect. glm does the arithmetic underneath.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ts {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
    static Color rgb(int hex, float alpha = 1.0f) {
        return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f,
                alpha};
    }
};

namespace math {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kRight{1, 0, 0};

float clamp(float v, float lo, float hi);
float clamp01(float v);
float lerp(float a, float b, float t);  // t clamped to 0..1
// t - floor(t / length) * length, clamped to 0..length.
float repeat(float t, float length);
// Shortest signed difference from current to target, in -180..180.
float deltaAngle(float current, float target);
// The angle clamp the orbit cameras use: one wrap by 360, then clamp.
float clampAngle(float angle, float lo, float hi);

Quat euler(float xDeg, float yDeg, float zDeg);
Quat euler(const Vec3& deg);
// Euler angles of a rotation, each in 0..360.
Vec3 eulerAngles(const Quat& q);
Quat angleAxis(float deg, const Vec3& axis);
// Rotation whose forward is `forward` and whose up is as close to `up` as it can be.
Quat lookRotation(const Vec3& forward, const Vec3& up = kUp);
// Interpolates direction on the sphere and length linearly.
Vec3 slerp(const Vec3& a, const Vec3& b, float t);
Color lerp(const Color& a, const Color& b, float t);

}  // namespace math
}  // namespace ts

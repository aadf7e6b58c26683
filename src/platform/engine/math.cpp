/*
 * Blends, clamps and wraps plain values and converts between quaternions and Euler angles, holding
 * no state. Rotations built from degrees go through angleAxis, which also normalizes the axis.
 * euler and eulerAngles depend on the same rotation order, so a change to one needs the matching
 * change in the other.
 */
#include "platform/engine/math.h"

#include <algorithm>
#include <cmath>

namespace ts::math {

float clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
float clamp01(float v) {
    return clamp(v, 0.0f, 1.0f);
}
float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}

float repeat(float t, float length) {
    // floor rounds toward minus infinity, so negative input wraps upward: repeat(-90, 360) gives
    // -90 + 360 = 270. The clamp catches rounding that lands just outside the range.
    return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float deltaAngle(float current, float target) {
    float d = repeat(target - current, 360.0f);
    // From 10 to 350 the wrapped difference is 340, which becomes -20, the short way round.
    // Exactly 180 stays positive.
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float clampAngle(float angle, float lo, float hi) {
    // Wraps once only: 800 becomes 440, not 80, before the clamp.
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return clamp(angle, lo, hi);
}

Quat angleAxis(float deg, const Vec3& axis) {
    return glm::angleAxis(deg * kDeg2Rad, glm::normalize(axis));
}

Quat euler(float xDeg, float yDeg, float zDeg) {
    return angleAxis(yDeg, kUp) * angleAxis(xDeg, kRight) * angleAxis(zDeg, kForward);
}

Quat euler(const Vec3& deg) {
    return euler(deg.x, deg.y, deg.z);
}

static float wrap360(float deg) {
    float w = std::fmod(deg, 360.0f);
    if (w < 0) w += 360.0f;
    // fmod of a value a hair below 0 can round up to exactly 360.
    if (w >= 360.0f) w -= 360.0f;
    return w;
}

Vec3 eulerAngles(const Quat& q) {
    // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // With that order, row 1 of column 2 holds -sin(x), so pitch comes out first and decides
    // whether yaw and roll can be told apart.
    float sx = -m[2][1];
    float x, y, z;
    if (std::abs(sx) < 0.99999f) {
        x = std::asin(std::clamp(sx, -1.0f, 1.0f));
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: roll and yaw share an axis, put it all in yaw.
        x = sx > 0 ? kPi / 2 : -kPi / 2;
        // With z at 0, column 0 is (cos y, 0, -sin y), which gives yaw back.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

Quat lookRotation(const Vec3& forward, const Vec3& up) {
    float len = glm::length(forward);
    if (len < 1e-6f) return Quat(1, 0, 0, 0);
    Vec3 f = forward / len;
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Forward parallel to up: any right axis will do, pick one that is stable.
        r = glm::cross(std::abs(f.z) < 0.9f ? kForward : kRight, f);
    }
    r = glm::normalize(r);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

Vec3 slerp(const Vec3& a, const Vec3& b, float t) {
    t = clamp01(t);
    float la = glm::length(a), lb = glm::length(b);
    // A vector this short has no usable direction, so blend in a straight line rather than divide
    // by its length.
    if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
    Vec3 na = a / la, nb = b / lb;
    float dot = std::clamp(glm::dot(na, nb), -1.0f, 1.0f);
    float theta = std::acos(dot) * t;
    Vec3 dir;
    if (dot > 0.9995f) {
        dir = glm::normalize(na + (nb - na) * t);
    } else {
        Vec3 rel = nb - na * dot;
        if (glm::length(rel) < 1e-6f) {
            // Opposite directions: turn about any perpendicular axis.
            Vec3 axis = glm::cross(na, std::abs(na.y) < 0.9f ? kUp : kRight);
            rel = glm::normalize(glm::cross(axis, na));
        } else {
            rel = glm::normalize(rel);
        }
        dir = na * std::cos(theta) + rel * std::sin(theta);
    }
    return dir * (la + (lb - la) * t);
}

Color lerp(const Color& a, const Color& b, float t) {
    t = clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

}  // namespace ts::math

#pragma once
// Private to the physics and driving modules: Bullet conversions and the world's innards.

#include <btBulletDynamicsCommon.h>

#include "platform/physics/physics.h"

namespace ts::phys {

inline btVector3 toBt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
inline Vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat toGlm(const btQuaternion& q) {
    Quat r;
    r.x = q.x();
    r.y = q.y();
    r.z = q.z();
    r.w = q.w();
    return r;
}
inline btTransform toBt(const Vec3& p, const Quat& q) {
    return btTransform(toBt(q), toBt(p));
}

// Broadphase groups. Static colliders meet moving things only; kinematic bodies meet dynamic
// bodies and triggers but not statics or each other; triggers never meet triggers.
enum Group : int {
    kStatic = 1 << 0,
    kDynamic = 1 << 1,
    kKinematic = 1 << 2,
    kTriggerStatic = 1 << 3,
    kTriggerMoving = 1 << 4,
};
inline int maskOf(int group) {
    switch (group) {
        case kStatic:
            return kDynamic | kTriggerMoving;
        case kDynamic:
            return kStatic | kDynamic | kKinematic | kTriggerStatic | kTriggerMoving;
        case kKinematic:
            return kDynamic | kTriggerStatic | kTriggerMoving;
        case kTriggerStatic:
            return kDynamic | kKinematic;
        case kTriggerMoving:
            return kStatic | kDynamic | kKinematic;
        default:
            return 0;
    }
}

// What a Bullet collision object stands for (its user index).
enum ObjectKind : int { kNone = 0, kColliderObject = 1, kBodyObject = 2 };

// The collider of a collision object; `childIndex` picks the part of a compound body.
Collider* colliderOf(const btCollisionObject* o, int childIndex);

}  // namespace ts::phys

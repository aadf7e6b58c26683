/*
 * Keeps a camera behind a vehicle. Each update takes the target's yaw and position, lets trailStep
 * ease heading and height at separate rates, then aims at the pivot. The target is first looked up
 * at the end of the starting frame, and again by update whenever the handle is empty. The
 * view-changing methods only store new numbers for the next update, where height is eased but
 * distance applies at once.
 */
#include "cameras/smooth_follow.h"

#include <cmath>

#include "menu/menu_manager.h"
#include "platform/driving/driving.h"

namespace ts {

Handle<SmoothFollow> SmoothFollow::_Instance;

GameObject* findVehicleObject(Engine& engine) {
    if (auto* v = VehicleController::first(engine)) return &v->gameObject();
    return nullptr;
}

float easeHeading(float from, float to, float t) {
    // Subtracting the floored turns wraps the difference into 0..360, and the upper half then
    // becomes a negative turn. From 350 to 10: -340 + 360 = 20, so t = 0.5 gives 360; the result
    // itself is not wrapped.
    float d = (to - from) - std::floor((to - from) / 360.0f) * 360.0f;
    d = math::clamp(d, 0.0f, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return from + d * t;
}

Vec3 trailStep(const Transform& camera, const Vec3& pivot, float targetYaw, float distance,
               float height, float rotationDamping, float heightDamping, float dt) {
    // The camera's own transform is the only memory between steps: the caller's lookAt leaves it
    // facing along the eased heading, where the next step resumes.
    const float C = camera.eulerAngles().y;
    const float H = camera.position().y;
    const float tr = math::clamp01(rotationDamping * dt);
    const float th = math::clamp01(heightDamping * dt);
    const float N = easeHeading(C, targetYaw, tr);
    Vec3 pos = pivot - (math::angleAxis(N, math::kUp) * math::kForward) * distance;
    // Replaces the height from the line above. From H = 2 toward 5 with a share of 0.04, the
    // camera rises to 2.12.
    pos.y = H + (pivot.y + height - H) * th;
    return pos;
}

void SmoothFollow::start() {
    startRoutine(setUp());
}

Routine SmoothFollow::setUp() {
    _Instance = this;
    co_await endOfFrame();
    lookUpTarget();
}

void SmoothFollow::lookUpTarget() {
    // A failed search keeps the old handle.
    if (GameObject* v = findVehicleObject(engine())) target = v;
}

void SmoothFollow::update() {
    GameObject* t = target.get();
    if (t == nullptr) {
        lookUpTarget();
        // Following begins on the frame after the target is found.
        return;
    }
    const float W = t->transform().eulerAngles().y;
    // Only yaw turns the offset, so the vehicle's pitch and roll don't swing the pivot.
    const Vec3 pivot = t->transform().position() + math::angleAxis(W, math::kUp) * offset;
    transform().setPosition(trailStep(transform(), pivot, W, distance, height, rotationDamping,
                                      heightDamping, Time::deltaTime()));
    transform().lookAt(pivot, math::kUp);
}

void SmoothFollow::ChangeCamera() {
    ++playerViewCalls_;
    toggleView();
}

void SmoothFollow::ChangeCameraPositionFalse() {
    setPieceMove_ = false;
    toggleView();
}

void SmoothFollow::toggleView() {
    // The flag is true while the far view is chosen. It starts false, so the first toggle goes to
    // the far view.
    if (ChangeCameraa) {
        distance = 6;
        height = 2.5f;
        ChangeCameraa = false;
        return;
    }
    const int level = MenuManager::currentlevel;
    if (level == 8 || level == 9 || level == 10) {
        distance = 7;
        height = 8;
    } else {
        distance = 10;
        height = 4;
    }
    ChangeCameraa = true;
}

void SmoothFollow::ChangeCameraPositionTrue() {
    // ChangeCameraa is left alone, so the toggle that ends the raised view goes by the flag from
    // before it.
    setPieceMove_ = true;
    distance = 10;
    height = 10.5f;
}

void SmoothFollow::ChangeCameraHeights() {
    ++playerViewCalls_;
    // Counts as the far view, so the next toggle brings the camera near.
    ChangeCameraa = true;
    distance = 7;
    height = 8;
}

}  // namespace ts

/*
 * Turns drags into yaw and pitch, clamps the pitch and builds the camera's rotation from both.
 * CameraMove splits the work: update() circles the target while the button is held, and
 * lateUpdate() then sets the rotation if dragging is allowed. cameraLerp either orbits by drag or
 * trails the target, as ChangeCam() chooses. MouseOrbitImproved derives its position afresh from
 * angles and distance each frame. Without a target none of them moves its camera.
 */
#include "cameras/orbit_cameras.h"

#include <glm/geometric.hpp>

#include "cameras/smooth_follow.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

#include "platform/driving/dashboard.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

float axis(const char* name) {
    Input* in = Input::current();
    return in ? in->getAxis(name) : 0.0f;
}

// Touch movement in the phone convention the drag arithmetic was made for: y grows upward.
Vec2 dragDelta(const Touch& t) {
    return {t.deltaPosition.x, -t.deltaPosition.y};
}

}  // namespace

Quat orbitRotation(float pitch, float yaw) {
    return math::euler(pitch, yaw, 0);
}

bool pointerOverUi(Engine& engine) {
    if (auto* es = engine.service<EventSystem>()) return es->isPointerOverUi();
    return false;
}

float steeringWheelInput(GameObject* wheel) {
    if (wheel == nullptr) return 0;
    if (auto* s = wheel->getComponent<SteeringWheel>()) return s->input();
    return 0;
}

// ---------------------------------------------------------------- CameraMove

void CameraMove::start() {
    startRoutine(setUp());
}

// The pitch comes from the camera's placed rotation, but the yaw read here lasts only through the
// wait: newXValue then replaces it, along with any drag made meanwhile.
Routine CameraMove::setUp() {
    Vec3 e = transform().eulerAngles();
    x = e.y;
    y = e.x;
    co_await seconds(0.3);
    if (!isGarage) {
        // A failed search keeps the target that was already set.
        if (GameObject* p = engine().findWithTag("Player")) target = p;
    }
    x = newXValue;
}

bool CameraMove::IsPointerOverUIObject() {
    return pointerOverUi(engine());
}

void CameraMove::update() {
    GameObject* t = target.get();
    if (t == nullptr) return;
    transform().lookAt(t->transform());
    Input* in = Input::current();
    if (in != nullptr && in->getMouseButton(0)) {
        transform().lookAt(t->transform());
        // Turning about the world's up axis through the target keeps the camera's height and its
        // distance from the target.
        transform().rotateAround(t->transform().position(), math::kUp,
                                 in->getAxis("Mouse X") * speed);
    }
}

void CameraMove::lateUpdate() {
    GameObject* t = target.get();
    // Leaving here keeps the rotation that lookAt gave in update(); past this point the orbit
    // angles replace it.
    if (!canDrag || t == nullptr || gameObject().getComponent<Camera>() == nullptr) return;
    Input* in = Input::current();
    const int touches = in ? in->touchCount() : 0;
    if (touches == 1 && in->getTouch(0).phase == TouchPhase::Moved && !IsPointerOverUIObject()) {
        Vec2 d = dragDelta(in->getTouch(0));
        // At the default xSpeed a movement of 10 turns the yaw by 10 * 175 * 0.02 = 35 degrees.
        x += d.x * xSpeed * kDragScale;
        y -= d.y * ySpeed * kDragScale;
    } else if (touches == 2) {
        x += axis("Mouse X") * xSpeed * kDragScale;
        y -= axis("Mouse Y") * ySpeed * kDragScale;
    }
    y = math::clampAngle(y, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
    transform().setRotation(orbitRotation(y, x));

    // Zoom by wheel and pinch. The camera stays where the turn of update() put it; the
    // distance is kept for a garage that wants to place it on the orbit point.
    distance =
        math::clamp(distance + axis("Mouse ScrollWheel") * distance, minDistance, maxDistance);
    if (touches >= 2) {
        Touch a = in->getTouch(0), b = in->getTouch(1);
        if (a.phase == TouchPhase::Moved ||
            (b.phase == TouchPhase::Moved && !IsPointerOverUIObject())) {
            curDist = glm::length(a.position - b.position);
            // Fingers moving 5 each in opposite directions differ by 10, so m equals pinchSpeed;
            // fingers moving in parallel give 0. The length has no sign, so the change in finger
            // spacing supplies it below.
            float m = glm::length(dragDelta(a) - dragDelta(b)) * pinchSpeed / 10.0f;
            distance += curDist > lastDist ? m : -m;
            lastDist = curDist;
        }
    }
}

// ---------------------------------------------------------------- cameraLerp

void cameraLerp::start() {
    // These assignments override values set on the component before start().
    touchedArea = {90, 0, 800, 800};
    minDistance = 2;
    maxDistance = 5;
    canDrag = false;
    camCounter = 1;
    if (GameObject* p = engine().findWithTag("Player")) target = p;
}

void cameraLerp::ChangeCam() {
    // Reads the counter before it flips: after start() the first call turns dragging on, the
    // second turns it off.
    canDrag = camCounter == 1;
    camCounter = camCounter == 1 ? 0 : 1;
}

void cameraLerp::lateUpdate() {
    GameObject* tg = target.get();
    if (canDrag && tg != nullptr && gameObject().getComponent<Camera>() != nullptr) {
        Input* in = Input::current();
        if (in && in->touchCount() == 1 && in->getTouch(0).phase == TouchPhase::Moved &&
            steeringWheelInput(mySteer.get()) == 0.0f) {
            Vec2 d = dragDelta(in->getTouch(0));
            x += d.x * xSpeed * kDragScale;
            y -= d.y * ySpeed * kDragScale;
        }
        y = math::clampAngle(y, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
        Quat q = orbitRotation(y, x);
        // The rotated offset puts the camera behind its own view direction: with both angles 0 and
        // distance 10 it stands 10 along negative z from the raised target point.
        Vec3 o = tg->transform().position() + Vec3(0, yOffset, 0) + q * Vec3(0, 0, -distance);
        Vec3 p = transform().position();
        // The share is per frame and capped at 1, so the default cameraSpeed of 5 reaches the
        // orbit point at once; only values below 1 ease.
        transform().setPosition(p + (o - p) * math::clamp01(cameraSpeed));
        transform().setRotation(q);
    }
    if (tg != nullptr && !canDrag) {
        // Trailing leaves the orbit angles alone, so the next drag mode resumes from the last
        // ones.
        transform().setPosition(trailStep(transform(), tg->transform().position(),
                                          tg->transform().eulerAngles().y, distance, height,
                                          rotationDamping, heightDamping, Time::deltaTime()));
    }
    // Runs last in both modes, so the final rotation faces the target itself, whatever yOffset
    // added to the orbit point.
    if (tg != nullptr) transform().lookAt(tg->transform());
}

// ---------------------------------------------------------------- MouseOrbitImproved

void MouseOrbitImproved::start() {
    Vec3 e = transform().eulerAngles();
    x = e.y;
    y = e.x;
    if (auto* rb = gameObject().getComponent<Rigidbody>()) {
        therigidbody = rb;
        // Keeps physics from turning the body, since the rotation is set from the angles each
        // frame.
        rb->setFreezeRotation(true);
    }
}

void MouseOrbitImproved::lateUpdate() {
    GameObject* tg = target.get();
    if (tg == nullptr) return;
    // Yaw also scales with distance: at the defaults an axis value of 1 turns 120 * 5 * 0.02 = 12
    // degrees, while pitch moves 2.4.
    x += axis("Mouse X") * xSpeed * distance * kDragScale;
    y -= axis("Mouse Y") * ySpeed * kDragScale;
    y = math::clampAngle(y, yMinLimit, yMaxLimit);
    Quat q = orbitRotation(y, x);
    distance = math::clamp(distance - axis("Mouse ScrollWheel") * 5, distanceMin, distanceMax);
    const Vec3 from = tg->transform().position();
    if (auto* world = engine().service<PhysicsWorld>()) {
        RaycastHit hit;
        if (world->linecast(from, transform().position(), &hit))
            distance -= glm::length(hit.point - from);
    }
    transform().setRotation(q);
    transform().setPosition(from + q * Vec3(0, 0, -distance));
}

}  // namespace ts

/*
 * Per-frame movement for five independent components, each working on its own transform. Axis and
 * button readings go through two helpers that report zero or "not held" when no input system
 * exists, so the components fall back to idling instead of failing. Handles to other objects are
 * resolved again on each update, and the part that needs a missing object is skipped. Where a
 * component both moves and aims, it moves first, so that the aim is taken from the new position.
 */
#include "cameras/showroom_cameras.h"

#include <glm/geometric.hpp>

#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

namespace ts {

Handle<MainMenu> MainMenu::_Instance;

namespace {
float axis(const char* name, bool raw = false) {
    Input* in = Input::current();
    if (in == nullptr) return 0;
    return raw ? in->getAxisRaw(name) : in->getAxis(name);
}
bool pointerHeld() {
    Input* in = Input::current();
    return in != nullptr && in->getMouseButton(0);
}
}  // namespace

// ---------------------------------------------------------------- MainMenu

void MainMenu::start() {
    // With several of these in a scene, the one started last is the one reached through _Instance.
    _Instance = this;
}

void MainMenu::update() {
    const float dt = Time::deltaTime();
    Camera* cam = Camera::main(engine());
    if (pointerHeld()) {
        // Eases the turn step toward the drag. Mouse X is held to -2..2, so at the default speed
        // of 5 the step stays within 10 degrees a frame. At dt = 0.02 a tenth of the gap closes;
        // clamp01 stops a long frame from overshooting.
        x += (cameraRotateSpeed * math::clamp(axis("Mouse X"), -2, 2) - x) * math::clamp01(5 * dt);
        if (cam) {
            // The clamp comes first, so a field of view outside 50..60 jumps to the nearer limit
            // when a drag begins, then eases toward 50.
            cam->fieldOfView = math::clamp(cam->fieldOfView, 50, 60);
            cam->fieldOfView += (50 - cam->fieldOfView) * math::clamp01(dt);
        }
    } else {
        // Idle target: 5 * 0.02 = 0.1 degrees a frame. The rate of 10 sheds a drag's spin twice as
        // fast as the drag builds it.
        x += (cameraRotateSpeed * 0.02f - x) * math::clamp01(10 * dt);
        if (cam) cam->fieldOfView += (60 - cam->fieldOfView) * math::clamp01(dt);
    }
    // A step per frame, not per second, as the showroom was tuned.
    if (GameObject* root = vehicleRoot.get()) {
        transform().rotateAround(root->transform().position(), math::kUp, x);
        transform().lookAt(root->transform());
    }
}

// ---------------------------------------------------------------- turntables

void carRotatio::update() {
    transform().rotate(math::kUp, Time::deltaTime() * speed);
}

void CameraRotator::update() {
    if (GameObject* t = target.get())
        transform().rotateAround(t->transform().position(), math::kUp, 20 * Time::deltaTime());
}

// ---------------------------------------------------------------- MyCameraScript

void MyCameraScript::start() {
    // The camera's placement in the scene, relative to the player, becomes the offset to keep.
    if (GameObject* p = PlayerTransform.get())
        _Cameraoffset = transform().position() - p->transform().position();
}

void MyCameraScript::update() {
    GameObject* p = PlayerTransform.get();
    if (p == nullptr) return;
    // The turned offset is stored back, so mouse movement adds up over frames while the distance
    // to the player stays the same.
    if (RotateAroundPlayer)
        _Cameraoffset = math::angleAxis(axis("Mouse X") * RotationSpeed, math::kUp) * _Cameraoffset;
    Vec3 wanted = p->transform().position() + _Cameraoffset;
    // SmoothFactor is a share per frame; no delta time enters it.
    transform().setPosition(math::slerp(transform().position(), wanted, SmoothFactor));
    if (LookAtPlayer || RotateAroundPlayer) transform().lookAt(p->transform());
}

// ---------------------------------------------------------------- CameraScript

void CameraScript::start() {
    if (auto* rb = gameObject().getComponent<Rigidbody>()) m_Rigid = rb;
}

void CameraScript::update() {
    m_MovX = axis("Horizontal");
    m_MovY = axis("Vertical");
    m_moveHorizontal = transform().right() * m_MovX;
    m_movVertical = transform().forward() * m_MovY;
    Vec3 sum = m_moveHorizontal + m_movVertical;
    float len = glm::length(sum);
    // Normalising keeps diagonals from being faster: (1, 1) has length 1.41 and is cut to 1. A
    // half-pressed axis also gives full speed. The length test avoids dividing by zero without
    // input.
    Vec3 dir = len > 0.00001f ? sum / len : Vec3(0, 0, 0);
    m_velocity = dir * speed;

    m_yRot = axis("Mouse X", true);
    m_rotation = Vec3(0, m_yRot, 0) * m_lookSensitivity;
    m_xRot = axis("Mouse Y", true);
    m_cameraRotation = Vec3(m_xRot, 0, 0) * m_lookSensitivity;

    if (Rigidbody* rb = m_Rigid.get()) {
        // Compares the squared length, so anything shorter than 0.00001 leaves the body untouched.
        auto isZero = [](const Vec3& v) { return glm::dot(v, v) < 1e-10f; };
        // The fixed step although this runs every frame: faster frames cover more ground.
        if (!isZero(m_velocity))
            rb->movePosition(rb->position() + m_velocity * Time::fixedDeltaTime());
        if (!isZero(m_rotation)) rb->moveRotation(rb->rotation() * math::euler(m_rotation));
    }
    if (Camera* cam = m_Camera.get()) cam->transform().rotate(-m_cameraRotation);
    updateCursorLock();
}

void CameraScript::updateCursorLock() {
    Input* in = Input::current();
    if (in == nullptr) return;
    // Escape wins when both releases fall in the same frame. With neither, the last state is
    // applied again.
    if (in->getKeyUp("escape")) {
        m_cursorIsLocked = false;
    } else if (in->getMouseButtonUp(0)) {
        m_cursorIsLocked = true;
    }
    in->setCursorLocked(m_cursorIsLocked);
    in->setCursorVisible(!m_cursorIsLocked);
}

}  // namespace ts

#pragma once
// Cameras and turntables that move without the player driving: the menu's showroom camera,
// a turntable, a rotator, an offset follower and a free-look photo camera.

#include "platform/engine/engine.h"

namespace ts {

class Camera;
class Rigidbody;

class MainMenu : public Component {
  public:
    TS_COMPONENT(MainMenu)
    static Handle<MainMenu> _Instance;
    Handle<GameObject> vehicleRoot;
    float cameraRotateSpeed = 5;

    void start() override;
    void update() override;
    float step() const { return x; }

  private:
    float x = 0;
};

class carRotatio : public Component {
  public:
    TS_COMPONENT(carRotatio)
    float speed = 5;
    void update() override;
};

class CameraRotator : public Component {
  public:
    TS_COMPONENT(CameraRotator)
    float speed = 0;  // read by nothing: the rotator always turns at 20 degrees a second
    Handle<GameObject> target;
    void update() override;
};

class MyCameraScript : public Component {
  public:
    TS_COMPONENT(MyCameraScript)
    Handle<GameObject> PlayerTransform;
    float SmoothFactor = 0.5f;
    bool LookAtPlayer = false;
    bool RotateAroundPlayer = true;
    float RotationSpeed = 5;

    void start() override;
    void update() override;

  private:
    Vec3 _Cameraoffset{0, 0, 0};
};

class CameraScript : public Component {
  public:
    TS_COMPONENT(CameraScript)
    Handle<Camera> m_Camera;

    void start() override;
    void update() override;
    bool cursorIsLocked() const { return m_cursorIsLocked; }

  private:
    void updateCursorLock();
    float speed = 5;
    float m_MovX = 0;
    float m_MovY = 0;
    Vec3 m_moveHorizontal{0, 0, 0};
    Vec3 m_movVertical{0, 0, 0};
    Vec3 m_velocity{0, 0, 0};
    Handle<Rigidbody> m_Rigid;
    float m_yRot = 0;
    float m_xRot = 0;
    Vec3 m_rotation{0, 0, 0};
    Vec3 m_cameraRotation{0, 0, 0};
    float m_lookSensitivity = 3;
    bool m_cursorIsLocked = true;
};

}  // namespace ts

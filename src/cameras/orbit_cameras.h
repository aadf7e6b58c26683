#pragma once
// Cameras that look around a car by dragging: the garage's CameraMove, the level's free-orbit
// cameraLerp and the store's MouseOrbitImproved. Orbit angles are a yaw x and a pitch y in
// degrees; the orbit rotation is the Euler rotation (pitch y, yaw x, no roll).

#include "platform/engine/engine.h"

namespace ts {

// Drag speeds are always multiplied by this.
inline constexpr float kDragScale = 0.02f;

Quat orbitRotation(float pitch, float yaw);
// True when the pointer lies over any UI element (the event system's pointer cast).
bool pointerOverUi(Engine& engine);
// The on-screen steering wheel's input on `wheel` (-1..1), 0 when it has none.
float steeringWheelInput(GameObject* wheel);

class CameraMove : public Component {
  public:
    TS_COMPONENT(CameraMove)
    Handle<GameObject> target;
    float distance = 0;
    int cameraSpeed = 5;
    float xSpeed = 175;
    float ySpeed = 75;
    float pinchSpeed = 0;
    int yMinLimit = 10;
    int yMaxLimit = 80;
    int xLimMin = -90;
    int xLimMax = 140;
    float minDistance = 0;
    float maxDistance = 0;
    bool canDrag = false;
    bool isGarage = false;
    float newXValue = -15;
    float speed = 0;
    float yOffset = 0;

    void start() override;
    void update() override;
    void lateUpdate() override;

    float yaw() const { return x; }
    float pitch() const { return y; }

  private:
    Routine setUp();
    bool IsPointerOverUIObject();
    float lastDist = 0;
    float curDist = 0;
    float x = 0;
    float y = 0;
};

class cameraLerp : public Component {
  public:
    TS_COMPONENT(cameraLerp)
    float TimeStartLerping = 0;
    float LerpTime = 0;
    Vec3 EndPoint{0, 0, 0};
    Vec3 StartPosition{0, 0, 0};
    Handle<GameObject> target;
    float distance = 10;
    float height = 5;
    float heightDamping = 2;
    float rotationDamping = 3;
    float Speed = 0;
    float x = 0;
    float cameraSpeed = 5;
    int camCounter = 0;
    bool canDrag = false;
    bool isGarage = false;
    float xSpeed = 175;
    float ySpeed = 75;
    int yMinLimit = 10;
    int yMaxLimit = 80;
    int xLimMin = -90;
    int xLimMax = 140;
    float minDistance = 0;
    float maxDistance = 0;
    float pinchSpeed = 0;
    float yOffset = 0;
    Handle<GameObject> mySteer;

    void start() override;
    void lateUpdate() override;
    void ChangeCam();

    float pitch() const { return y; }
    std::span<const Operation> operations() const override {
        static const Operation ops[] = {TS_OP(cameraLerp, ChangeCam)};
        return ops;
    }

  private:
    float lerpTime = 0;
    int PosIndex = 0;
    int Length = 0;
    float t = 0;
    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
    } touchedArea;
    float y = 0;
    bool Pause = true;
};

class Rigidbody;

class MouseOrbitImproved : public Component {
  public:
    TS_COMPONENT(MouseOrbitImproved)
    Handle<GameObject> target;
    float distance = 5;
    float xSpeed = 120;
    float ySpeed = 120;
    float yMinLimit = -20;
    float yMaxLimit = 80;
    float distanceMin = 0.5f;
    float distanceMax = 15;
    Handle<Rigidbody> therigidbody;

    void start() override;
    void lateUpdate() override;

    float yaw() const { return x; }
    float pitch() const { return y; }

  private:
    float x = 0;
    float y = 0;
};

}  // namespace ts

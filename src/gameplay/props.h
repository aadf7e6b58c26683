#pragma once
// The courses' scripted props: lifts, gates, set pieces, the box raise on ramps, pushers,
// pedestrians, the traffic light and colour-cycling signs. Each stands alone; none of them
// reports to the level controller. All timing is scaled game time.

#include <vector>

#include "platform/engine/engine.h"

namespace ts {

class Animator;
class BoxCollider;
class MeshRenderer;
class Rigidbody;

// A lift that stands still until the vehicle (or a "ForLift" object) drives onto it.
class lifter : public Component {
  public:
    TS_COMPONENT(lifter)
    Handle<Animator> liftAnimator;
    void start() override;
    void onTriggerEnter(Collider& other) override;
};

// A gate that opens for the vehicle.
class ontrigger : public Component {
  public:
    TS_COMPONENT(ontrigger)
    static constexpr const char* kGateState = "GATE_Vehicle_Moving";
    Handle<Animator> animator;
    void start() override;
    void onTriggerEnter(Collider& other) override;
};

// A set piece whose animation starts when the vehicle enters; on level 21 the camera pulls back
// to show it for 5 seconds.
class animationScript : public Component {
  public:
    TS_COMPONENT(animationScript)
    Handle<GameObject> animator;  // the object whose animator plays the set piece
    void start() override;
    void onTriggerEnter(Collider& other) override;
    void animationRun();
    std::span<const Operation> operations() const override;

  private:
    // Called by the set piece's animation: frees the vehicle from whatever carried it.
    void UnChild();
    void CameraOff();
};

// Raises the vehicle's collision box while it crosses a ramp; 4 s after each entry it drops.
class BoxColliderOffset : public Component {
  public:
    TS_COMPONENT(BoxColliderOffset)
    static constexpr Vec3 kRaised{-0.02659837f, 0.6f, 0.002824572f};
    static constexpr Vec3 kNormal{-0.02659837f, 0.08990479f, 0.002824572f};
    Handle<BoxCollider> boxColliderOffset;
    void start() override;
    void onTriggerEnter(Collider& other) override;
    void ResetPositions();
    std::span<const Operation> operations() const override;
};

// A pusher: when the vehicle enters, it shoves itself forward.
class forcescript : public Component {
  public:
    TS_COMPONENT(forcescript)
    float thrust = 100;
    Handle<Rigidbody> rb;
    void start() override;
    void onTriggerEnter(Collider& other) override;
};

// A pedestrian that steps out of the way for good when any part of the vehicle touches it.
class Move : public Component {
  public:
    TS_COMPONENT(Move)
    static int peopleindex;
    static Handle<Move> instance;
    Handle<Animator> Anim;
    void start() override;
    void onCollisionEnter(const Collision& collision) override;

  private:
    bool destroyme = false;
};

// Red 5 s, yellow 3.5 s, green 6.5 s, over and over.
class TrafficLightsControl1 : public Component {
  public:
    TS_COMPONENT(TrafficLightsControl1)
    static Handle<TrafficLightsControl1> instance;
    Handle<GameObject> red, green, yellow;
    float timer1 = 15;
    bool redLight = false;
    void start() override;
    void update() override;
};

// Eases its renderer's colour through a list of colours, wrapping round.
class ColorLerp : public Component {
  public:
    TS_COMPONENT(ColorLerp)
    float lerpTime = 1;  // easing rate per second
    std::vector<Color> color;
    int colorIndex = 0;
    void start() override;
    void update() override;
    float progress() const { return time; }

  private:
    Handle<MeshRenderer> meshRenderer;
    float time = 0;
    bool warned_ = false;
};

// Logs a value eased from 0 to 10 over 3 seconds (a tuning aid).
class Lerping : public Component {
  public:
    TS_COMPONENT(Lerping)
    void update() override;
    float value() const { return valueToLerp; }

  private:
    float timeElapsed = 0;
    float lerpDuration = 3;
    float startValue = 0;
    float endValue = 10;
    float valueToLerp = 0;
};

}  // namespace ts

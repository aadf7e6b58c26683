#pragma once
// The level's driving camera: trails the vehicle, easing its heading and its height apart.

#include "platform/engine/engine.h"

namespace ts {

enum class CameraMode : std::int32_t { NonTrailer = 0, WithTrailer = 1 };

// The first active object that carries the driving package's vehicle controller, or null.
GameObject* findVehicleObject(Engine& engine);

// The new heading after easing heading `from` toward `to` by the share `t`, the shorter way
// round; a difference of exactly 180 degrees turns the positive way.
float easeHeading(float from, float to, float t);

// One easing step of a trailing camera, shared with cameraLerp's follow mode.
// Returns the camera's new position; the caller turns it to look at `pivot`.
Vec3 trailStep(const Transform& camera, const Vec3& pivot, float targetYaw, float distance,
               float height, float rotationDamping, float heightDamping, float dt);

class SmoothFollow : public Component {
  public:
    TS_COMPONENT(SmoothFollow)
    static Handle<SmoothFollow> _Instance;

    CameraMode cameraMode = CameraMode::NonTrailer;
    Handle<GameObject> target;  // its placement is what the camera follows
    float distance = 10;
    float height = 5;
    float heightDamping = 2;
    float rotationDamping = 3;
    Vec3 offset{0, 0, 0};

    void start() override;
    void update() override;

    void ChangeCamera();
    void ChangeCameraPositionFalse();
    void ChangeCameraPositionTrue();
    void ChangeCameraHeights();
    bool changeCameraFlag() const { return ChangeCameraa; }
    // For the driving views: how many times the level's controls asked for the near, far or
    // high view, and whether a set piece's raised view holds the camera now (from
    // ChangeCameraPositionTrue until ChangeCameraPositionFalse).
    std::uint64_t playerViewCalls() const { return playerViewCalls_; }
    bool setPieceMove() const { return setPieceMove_; }

    std::span<const Operation> operations() const override {
        static const Operation ops[] = {TS_OP(SmoothFollow, ChangeCamera),
                                        TS_OP(SmoothFollow, ChangeCameraPositionFalse),
                                        TS_OP(SmoothFollow, ChangeCameraPositionTrue),
                                        TS_OP(SmoothFollow, ChangeCameraHeights)};
        return ops;
    }

  private:
    Routine setUp();
    void lookUpTarget();
    void toggleView();
    bool ChangeCameraa = false;
    std::uint64_t playerViewCalls_ = 0;
    bool setPieceMove_ = false;
};

}  // namespace ts

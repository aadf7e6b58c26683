#pragma once
// The on-screen driving controls ("rccDashboard"): gas and brake pedals, a steering wheel
// ("mySteer") that the player drags and that springs back, left and right arrow buttons, tilt
// steering (on desktop: the pointer's horizontal offset from the screen centre), a virtual
// joystick, the gear (D/R) and the speed. It shows the controls of the chosen mobile scheme and
// writes what they ask for into DrivingSettings::dashboardInput every frame; hiding it lets
// go of every pedal. While it is shown the arrow keys drive instead of moving the UI's focus.
// With hold-free pedals on (Input::holdFree) a tap on a pedal keeps it pressed until the next
// tap, and a tap on the other pedal lets go of it; a kept pedal wears a ring.

#include "platform/driving/driving.h"
#include "platform/ui/ui.h"

namespace ts {

class SteeringWheel : public PointerTarget {
  public:
    TS_COMPONENT(SteeringWheel)
    float maxAngle = 270;     // wheel turn, degrees, that gives full lock
    float returnSpeed = 600;  // degrees per second back to the centre once let go

    // −1 (full left) .. 1 (full right); exactly 0 once back in the centre.
    float input() const { return angle_ / maxAngle; }
    float angle() const { return angle_; }  // degrees, clockwise on screen
    bool held() const { return held_; }

    bool wantsPress() const override { return true; }
    bool wantsDrag() const override { return true; }
    bool dragsAtOnce() const override { return true; }
    void pointerDown(Vec2 canvasPos) override;
    void beginDrag(Vec2 canvasPos) override;
    void drag(Vec2 canvasPos, Vec2 delta) override;
    void endDrag() override { held_ = false; }
    void pointerUp() override { held_ = false; }
    void pressCancelled() override { held_ = false; }
    void update() override;
    void onDisable() override;

  private:
    float pointerAngle(Vec2 canvasPos) const;
    float angle_ = 0;
    float grab_ = 0;  // pointer angle when the wheel was last moved
    bool held_ = false;
};

// Draws the wheel of the SteeringWheel on the same object, turned as far as it is.
class SteeringWheelGraphic : public Graphic {
  public:
    TS_COMPONENT(SteeringWheelGraphic)
    Color rimColor = style::kInk;
    void draw(UiPainter& p, const Rect& r, const Color& tint) const override;
};

// A thumb stick: x steers, pushing up is gas, pulling down is brake. Springs back on release.
class Joystick : public PointerTarget {
  public:
    TS_COMPONENT(Joystick)
    Vec2 value() const { return value_; }  // x right, y up, each −1..1

    bool wantsPress() const override { return true; }
    bool wantsDrag() const override { return true; }
    bool dragsAtOnce() const override { return true; }
    void pointerDown(Vec2 canvasPos) override { moveTo(canvasPos); }
    void beginDrag(Vec2 canvasPos) override { moveTo(canvasPos); }
    void drag(Vec2 canvasPos, Vec2) override { moveTo(canvasPos); }
    void endDrag() override { value_ = {0, 0}; }
    void pointerUp() override { value_ = {0, 0}; }
    void pressCancelled() override { value_ = {0, 0}; }
    void onDisable() override { value_ = {0, 0}; }

  private:
    void moveTo(Vec2 canvasPos);
    Vec2 value_{0, 0};
};

class JoystickGraphic : public Graphic {
  public:
    TS_COMPONENT(JoystickGraphic)
    void draw(UiPainter& p, const Rect& r, const Color& tint) const override;
};

class Dashboard : public Component {
  public:
    TS_COMPONENT(Dashboard)
    Handle<Button> gasPedal, brakePedal, leftArrow, rightArrow;
    Handle<SteeringWheel> mySteer;
    Handle<Joystick> joystick;
    Handle<Label> gearText, speedText;
    Handle<GameObject> steeringGroup, arrowGroup, pedalGroup, joystickGroup;
    // Share of half the screen's width from the centre that gives full lock with tilt.
    float tiltRange = 0.6f;

    // What the controls of the current scheme ask for now.
    VehicleInput input() const;
    bool gasLatched() const { return gasLatched_; }
    bool brakeLatched() const { return brakeLatched_; }
    void onEnable() override;
    void update() override;
    void onDisable() override;

  private:
    void showScheme(MobileController scheme);
    void latchPedals();
    bool navigationWas_ = true;
    bool gasWas_ = false, brakeWas_ = false;          // held last frame
    bool gasLatched_ = false, brakeLatched_ = false;  // kept by a tap (hold-free)
    Handle<VehicleController> vehicle_;               // the one whose gear and speed it shows
};

// Builds the dashboard under a canvas (or any UI element): an object named "rccDashboard"
// holding "gasPedal", "brakePedal", "mySteer", "leftArrow", "rightArrow", "joystick",
// "gearText" and "speedText".
GameObject& buildDashboard(GameObject& parent);

}  // namespace ts

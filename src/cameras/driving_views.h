#pragma once
// The level's driving views, cycled by the "camera" key (C), the pad's right shoulder and the
// HUD's view button, and remembered in the settings ("cameraView"):
// - chase: the follow camera's own picture (SmoothFollow, with its near and far views);
// - top: straight down over the vehicle and its bay, the bay's far end at the top;
// - bonnet: from just above the bonnet, looking ahead;
// - rear: the chase view, turning into a reversing camera over the tail while in reverse.
// The views have their own camera drawn above the follow camera; it copies the follow camera
// in the chase view, so the follow camera's easing is never disturbed, and it adds the touch's
// camera shake to whichever view is shown. A set piece's camera move, and the near/far button,
// bring the chase view back while they have the camera.

#include <optional>
#include <string_view>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

class Camera;
struct VehicleSpecs;

enum class DrivingView { Chase, Top, Bonnet, Rear };
inline constexpr int kDrivingViewCount = 4;

// The settings value of a view ("chase", "top", "bonnet", "rear") and back.
std::string_view viewName(DrivingView v);
std::optional<DrivingView> viewFromName(std::string_view name);
// What the HUD says as the view comes on ("CHASE VIEW", ...).
std::string_view viewCaption(DrivingView v);
DrivingView nextView(DrivingView v);

// Where a view's camera stands and what it looks at.
struct ViewPose {
    Vec3 eye{0, 0, 0};
    Vec3 at{0, 0, 1};
    Vec3 up{0, 1, 0};
};

// From over the bonnet's back edge, looking ahead and a little down so the bonnet shows.
ViewPose bonnetPose(const Transform& vehicle, const VehicleSpecs& specs);
// From over the tail, looking back and down at the ground behind the rear bumper.
ViewPose rearPose(const Transform& vehicle, const VehicleSpecs& specs);
// Straight down with the vehicle in the middle of `room` (the part of the picture the HUD
// leaves free, in fractions of the picture, y down), high enough that the bay fits in the room
// too when it can; a far bay moves the vehicle a little away from it, still in the room's
// middle band. `bayForward` points up the picture.
ViewPose topPose(const Vec3& vehicle, const Vec3& bay, const Vec3& bayForward, float fovDegrees,
                 float aspect, const Rect& room = {0, 0, 1, 1});
// The part of a `screen`-sized picture, in fractions of it (y down), between the HUD's top row
// and its bottom controls: the shown buttons and cards of `hud` that sit wholly in the top or
// bottom third push the room's edges in; what covers the middle (a title card) passes.
Rect hudRoom(const GameObject& hud, Vec2 screen);

class DrivingViews : public Component {
  public:
    TS_COMPONENT(DrivingViews)
    Handle<Camera> follow;      // the follow camera (its SmoothFollow beside it)
    Handle<Label> caption;      // the view's name, shown for a moment as it changes
    Handle<RectTransform> hud;  // the top view keeps the vehicle clear of its controls
    static constexpr float kCaptionSeconds = 1.5f;

    void start() override;
    void update() override;
    void lateUpdate() override;

    // The chosen view (saved), and the one on screen now.
    DrivingView view() const { return view_; }
    DrivingView shown() const { return shown_; }
    // Chooses the next view and saves it.
    void cycle();
    void choose(DrivingView v);

  private:
    void place(float dt);
    DrivingView view_ = DrivingView::Chase;
    DrivingView shown_ = DrivingView::Chase;
    std::uint64_t followCalls_ = 0;
    float captionLeft_ = 0;
    Vec3 topEye_{0, 0, 0};
    bool topPlaced_ = false;
};

// The view button on `hud` (beside the follow camera's near/far button), the photo-mode
// button and its hint, and the views' camera; `follow` is the follow camera.
void addDrivingViews(Engine& e, GameObject& hud, Camera& follow);

}  // namespace ts

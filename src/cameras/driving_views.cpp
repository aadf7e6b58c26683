#include "cameras/driving_views.h"

#include <array>
#include <cmath>
#include <string>

#include "cameras/smooth_follow.h"
#include "platform/device/device.h"
#include "platform/driving/driving.h"
#include "platform/engine/game_settings.h"
#include "platform/input/input.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

struct ViewRow {
    DrivingView view;
    const char* name;
    const char* caption;
};
constexpr std::array<ViewRow, kDrivingViewCount> kViews{{
    {DrivingView::Chase, "chase", "CHASE VIEW"},
    {DrivingView::Top, "top", "TOP VIEW"},
    {DrivingView::Bonnet, "bonnet", "BONNET VIEW"},
    {DrivingView::Rear, "rear", "CHASE + REAR IN REVERSE"},
}};

const ViewRow& rowOf(DrivingView v) {
    return kViews[static_cast<std::size_t>(v)];
}

Vec3 flat(Vec3 v) {
    v.y = 0;
    const float l = glm::length(v);
    return l > 1e-4f ? v / l : math::kForward;
}

// The top of the collision box above the vehicle's origin.
float roofOf(const VehicleSpecs& s) {
    return s.bodyCenter.y + s.bodySize.y * 0.5f;
}

}  // namespace

std::string_view viewName(DrivingView v) {
    return rowOf(v).name;
}

std::optional<DrivingView> viewFromName(std::string_view name) {
    for (const ViewRow& r : kViews)
        if (name == r.name) return r.view;
    return std::nullopt;
}

std::string_view viewCaption(DrivingView v) {
    return rowOf(v).caption;
}

DrivingView nextView(DrivingView v) {
    return static_cast<DrivingView>((static_cast<int>(v) + 1) % kDrivingViewCount);
}

ViewPose bonnetPose(const Transform& vehicle, const VehicleSpecs& specs) {
    // The eye stands a little behind the middle of the car, just over the roof line, so the
    // bonnet's length fills the bottom of the picture as it would from a tall driver's seat.
    const float half = specs.length() * 0.5f;
    const Vec3 local{0, roofOf(specs) + 0.25f, -half * 0.05f};
    ViewPose p;
    p.eye = vehicle.transformPoint(local);
    p.at = vehicle.transformPoint(local + Vec3(0, -1.1f, 10.0f));
    p.up = vehicle.up();
    return p;
}

ViewPose rearPose(const Transform& vehicle, const VehicleSpecs& specs) {
    // A reversing camera over the back of the roof: the tail at the bottom of the picture, the
    // ground behind it above.
    const float half = specs.length() * 0.5f;
    const Vec3 local{0, roofOf(specs) + 0.9f, -half * 0.2f};
    ViewPose p;
    p.eye = vehicle.transformPoint(local);
    p.at = vehicle.transformPoint(Vec3(0, 0, -half - 3.5f));
    p.up = vehicle.up();
    return p;
}

ViewPose topPose(const Vec3& vehicle, const Vec3& bay, const Vec3& bayForward, float fovDegrees,
                 float aspect, const Rect& room) {
    constexpr float kMargin = 5.0f;        // m of ground around the vehicle
    constexpr float kBayMargin = 3.0f;     // m of ground past the bay's middle
    constexpr float kComfortable = 24.0f;  // m: the vehicle still reads well from here
    constexpr float kLowest = 14.0f;       // m above the ground at the least
    constexpr float kHighest = 40.0f;      // m above the ground at the most
    const float tanHalf = std::tan(fovDegrees * 0.5f * math::kDeg2Rad);
    aspect = std::max(aspect, 1e-3f);
    const Vec3 up = flat(bayForward);
    const Vec3 right = glm::cross(Vec3(0, -1, 0), up);
    Vec2 mid = room.center();
    // Ground covered per unit of picture at a height h: 2·h·tan up it, 2·h·tan·aspect across.
    auto need = [&](float along, float margin, float towardFar, float towardNear, float scale) {
        const float free = along >= 0 ? towardFar : towardNear;
        return (std::abs(along) + margin) / std::max(2.0f * free * tanHalf * scale, 1e-3f);
    };
    Vec3 gap = bay - vehicle;
    gap.y = 0;
    const float ahead = glm::dot(gap, up), across = glm::dot(gap, right);
    // The vehicle stands in the middle of the room when the bay fits from a comfortable
    // height; farther off, it moves away from the bay (up to three tenths of the
    // room) before the view climbs higher.
    const float slide = room.h * 0.3f;
    const float wanted = (std::abs(ahead) + kBayMargin) / (2 * kComfortable * tanHalf);
    const float shift = std::clamp(wanted - room.h * 0.5f, 0.0f, slide);
    mid.y += ahead >= 0 ? shift : -shift;
    const float roomUp = mid.y - room.y, roomDown = room.yMax() - mid.y;
    const float roomLeft = mid.x - room.x, roomRight = room.xMax() - mid.x;
    float height = std::max({need(0, kMargin, roomUp, roomDown, 1),
                             need(0, kMargin, roomLeft, roomRight, aspect),
                             need(ahead, kBayMargin, roomUp, roomDown, 1),
                             need(across, kBayMargin, roomRight, roomLeft, aspect)});
    // The floor is a span of ground, not a height: a wider lens (a portrait window's) comes
    // lower to show the vehicle as large as the usual one does from kLowest.
    const float usualTan = std::tan(30.0f * math::kDeg2Rad);
    const float lowest = tanHalf > usualTan * 1.001f ? kLowest * usualTan / tanHalf : kLowest;
    height = std::clamp(height, lowest, kHighest);
    // The picture's centre, so the vehicle lands where it was put in the room.
    const Vec3 centre = vehicle - up * ((0.5f - mid.y) * 2 * height * tanHalf) -
                        right * ((mid.x - 0.5f) * 2 * height * tanHalf * aspect);
    ViewPose p;
    const float ground = std::min(vehicle.y, bay.y);
    p.at = {centre.x, ground, centre.z};
    p.eye = {centre.x, ground + height, centre.z};
    p.up = up;
    return p;
}

Rect hudRoom(const GameObject& hud, Vec2 screen) {
    float top = 0, bottom = 1;
    if (screen.x <= 0 || screen.y <= 0) return {0, 0, 1, 1};
    std::vector<RectTransform*> parts;
    hud.getComponentsInChildren<RectTransform>(parts);
    for (const RectTransform* t : parts) {
        const GameObject& o = t->gameObject();
        if (o.getComponent<Button>() == nullptr && o.getComponent<Image>() == nullptr) continue;
        const Rect r = t->screenRect();
        const float y0 = r.y / screen.y, y1 = r.yMax() / screen.y;
        if (r.w <= 0 || r.h <= 0 || r.w > screen.x * 0.7f) continue;
        if (y1 <= 1.0f / 3.0f) top = std::max(top, y1);
        if (y0 >= 2.0f / 3.0f) bottom = std::min(bottom, y0);
    }
    return {0, top, 1, bottom - top};
}

void DrivingViews::start() {
    if (const GameSettings* gs = engine().service<GameSettings>())
        if (auto v = viewFromName(gs->choice("cameraView"))) view_ = *v;
    if (SmoothFollow* f = SmoothFollow::_Instance.get()) followCalls_ = f->playerViewCalls();
    shown_ = view_;
}

void DrivingViews::choose(DrivingView v) {
    view_ = v;
    captionLeft_ = kCaptionSeconds;
    topPlaced_ = false;
    if (Label* l = caption.get()) l->text = std::string(viewCaption(v));
    if (GameSettings* gs = engine().service<GameSettings>())
        gs->set("cameraView", std::string(viewName(v)));
}

void DrivingViews::cycle() {
    choose(nextView(view_));
}

void DrivingViews::update() {
    Input* in = Input::current();
    if (in != nullptr && in->actionDown("camera")) cycle();
    // The follow camera's near/far button asks for the chase view's picture.
    if (SmoothFollow* f = SmoothFollow::_Instance.get()) {
        if (f->playerViewCalls() != followCalls_ && view_ != DrivingView::Chase &&
            view_ != DrivingView::Rear)
            choose(DrivingView::Chase);
        followCalls_ = f->playerViewCalls();
    }
    captionLeft_ = std::max(0.0f, captionLeft_ - Time::unscaledDeltaTime());
    if (Label* l = caption.get()) l->gameObject().setActive(captionLeft_ > 0);
}

void DrivingViews::lateUpdate() {
    place(Time::unscaledDeltaTime());
}

void DrivingViews::place(float dt) {
    Camera* self = gameObject().getComponent<Camera>();
    Camera* chase = follow.get();
    if (self == nullptr || chase == nullptr) return;
    self->fieldOfView = chase->fieldOfView;
    self->minHorizontalFov = chase->minHorizontalFov;
    GameObject* car = findVehicleObject(engine());
    const VehicleController* ctl =
        car != nullptr ? car->getComponent<VehicleController>() : nullptr;
    const SmoothFollow* sf = SmoothFollow::_Instance.get();
    shown_ = view_;
    if (view_ == DrivingView::Rear)
        shown_ = ctl != nullptr && ctl->reversing() ? DrivingView::Rear : DrivingView::Chase;
    // A set piece's camera move has the follow camera until it lets go.
    if (sf != nullptr && sf->setPieceMove()) shown_ = DrivingView::Chase;
    if (ctl == nullptr) shown_ = DrivingView::Chase;

    ViewPose p;
    switch (shown_) {
        case DrivingView::Chase:
            p.eye = chase->transform().position();
            p.at = p.eye + chase->transform().forward();
            p.up = chase->transform().up();
            break;
        case DrivingView::Bonnet:
            p = bonnetPose(car->transform(), ctl->specs());
            break;
        case DrivingView::Rear:
            p = rearPose(car->transform(), ctl->specs());
            break;
        case DrivingView::Top: {
            const GameObject* bay = engine().find("goalBay");
            const Vec3 at = car->transform().position();
            const Rect room = hud.get() != nullptr ? hudRoom(hud->gameObject(), self->screenSize())
                                                   : Rect{0, 0, 1, 1};
            const float fov = self->verticalFov(self->aspect());
            p = bay != nullptr
                    ? topPose(at, bay->transform().position(), bay->transform().forward(), fov,
                              self->aspect(), room)
                    : topPose(at, at, car->transform().forward(), fov, self->aspect(), room);
            // The picture glides after the vehicle rather than jumping with every bump.
            const float t = topPlaced_ ? math::clamp01(4.0f * dt) : 1.0f;
            topEye_ = topPlaced_ ? topEye_ + (p.eye - topEye_) * t : p.eye;
            topPlaced_ = true;
            p.at += topEye_ - p.eye;
            p.eye = topEye_;
            break;
        }
    }
    if (shown_ != DrivingView::Top) topPlaced_ = false;

    // The touch's shake, across and up the picture.
    if (const auto* shake = engine().service<device::CameraShake>()) {
        const float a = shake->amplitude(engine().realTime());
        if (a > 0) {
            const double t = engine().realTime();
            const Vec3 fwd = glm::normalize(p.at - p.eye);
            const Vec3 right = glm::normalize(glm::cross(fwd, p.up));
            const Vec3 up = glm::cross(right, fwd);
            const Vec3 d = right * (a * static_cast<float>(std::sin(t * 61.0))) +
                           up * (a * 0.6f * static_cast<float>(std::sin(t * 83.0 + 1.3)));
            p.eye += d;
            p.at += d;
        }
    }
    transform().setPosition(p.eye);
    transform().lookAt(p.at, p.up);
}

void addDrivingViews(Engine& e, GameObject& hud, Camera& follow) {
    GameObject& obj = e.create("DrivingViews");
    Camera& cam = obj.addComponent<Camera>();
    cam.depth = 1;  // over the follow camera, under the free orbit and photo cameras
    cam.fieldOfView = follow.fieldOfView;
    cam.minHorizontalFov = follow.minHorizontalFov;
    obj.transform().setPosition(follow.transform().position());
    obj.transform().setRotation(follow.transform().rotation());
    DrivingViews& views = obj.addComponent<DrivingViews>();
    views.follow = &follow;
    views.hud = hud.getComponent<RectTransform>();
    Handle<DrivingViews> h(views);
    using namespace ui;
    iconButton(hud, "cameraView", Icon::Eye, kTopRight, {-340, 30}, style::kRoundButton,
               style::kViolet)
        .getComponent<Button>()
        ->onClick.addListener([h] {
            if (DrivingViews* v = h.get()) v->cycle();
        });
    GameObject& caption = label(hud, "cameraViewCaption", "", kTopRight, {-40, 180}, {640, 70},
                                style::kBody, style::kPaper, TextAlign::Right);
    caption.getComponent<Label>()->bold = true;
    caption.getComponent<Label>()->shadow = true;
    caption.setActive(false);
    views.caption = caption.getComponent<Label>();
}

}  // namespace ts

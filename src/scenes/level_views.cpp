#include "scenes/level_views.h"

#include "cameras/driving_views.h"
#include "cameras/orbit_cameras.h"
#include "cameras/showroom_cameras.h"
#include "cameras/smooth_follow.h"
#include "cameras/view_width.h"
#include "platform/driving/dashboard.h"
#include "platform/driving/driving.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

using namespace ui;

// Switches the photo mode on P or its HUD button: the free-look body starts where the active
// camera stands. The driving keys move the photo camera then, so the vehicle lets go of its
// pedals and wheel until photo mode ends (unless something else, the autopilot, already
// drives it). A hint says how to move and how to get back while it is on.
class PhotoMode : public Component {
  public:
    TS_COMPONENT(PhotoMode)
    Handle<GameObject> photo;
    Handle<GameObject> hint;

    void update() override {
        Input* in = Input::current();
        if (in != nullptr && in->getKeyDown("p")) toggle();
    }

    void toggle() {
        GameObject* p = photo.get();
        if (p == nullptr) return;
        Input* in = Input::current();
        if (p->activeSelf()) {
            p->setActive(false);
            if (GameObject* h = hint.get()) h->setActive(false);
            if (in != nullptr) {
                in->setCursorLocked(false);
                in->setCursorVisible(true);
            }
            if (VehicleController* ctl = held_.get()) ctl->clearInput();
            held_.reset();
            return;
        }
        if (Camera* cam = Camera::main(engine())) {
            const Vec3 e = cam->transform().eulerAngles();
            p->transform().setPositionAndRotation(cam->transform().position(),
                                                  math::euler(0, e.y, 0));
        }
        if (GameObject* car = findVehicleObject(engine()))
            if (auto* ctl = car->getComponent<VehicleController>();
                ctl != nullptr && !ctl->hasExternalInput()) {
                ctl->setInput(VehicleInput{});
                held_ = ctl;
            }
        p->setActive(true);
        if (GameObject* h = hint.get()) h->setActive(true);
    }

  private:
    Handle<VehicleController> held_;
};

}  // namespace

void addLevelViews(Engine& e, GameObject& hud, GameObject& dashboard) {
    // Free orbit: its own camera, drawn above the follow camera while free orbit is on. The
    // controller runs all along (trailing the car in its follow mode), so switching is smooth.
    GameObject& orbitObj = e.create("OrbitCamera");
    Camera& orbitCam = orbitObj.addComponent<Camera>();
    orbitCam.depth = 2;
    orbitCam.minHorizontalFov = kGameMinHorizontalFov;
    orbitCam.setEnabled(false);
    cameraLerp& orbit = orbitObj.addComponent<cameraLerp>();
    orbit.distance = 10;
    orbit.yOffset = 1.0f;
    if (auto* dash = dashboard.getComponent<Dashboard>())
        if (SteeringWheel* wheel = dash->mySteer.get()) orbit.mySteer = &wheel->gameObject();
    Handle<cameraLerp> orbitHandle(orbit);
    Handle<Camera> orbitCamHandle(orbitCam);
    GameObject& button = ui::iconButton(hud, "ChangeCam", Icon::Hand, {1, 0}, {-190, 30},
                                        style::kRoundButton, style::kPrimary);
    button.getComponent<Button>()->onClick.addListener([orbitHandle, orbitCamHandle] {
        cameraLerp* c = orbitHandle.get();
        Camera* cam = orbitCamHandle.get();
        if (c == nullptr || cam == nullptr) return;
        c->ChangeCam();
        cam->setEnabled(c->canDrag);
    });

    // Photo mode: a kinematic body that CameraScript moves, its camera tilting on its own.
    GameObject& photo = e.create("PhotoCamera");
    photo.addComponent<Rigidbody>(1.0f).setKinematic(true);
    GameObject& lens = e.create("PhotoLens", &photo);
    Camera& lensCam = lens.addComponent<Camera>();
    lensCam.depth = 3;
    lensCam.minHorizontalFov = kGameMinHorizontalFov;
    photo.addComponent<CameraScript>().m_Camera = &lensCam;
    photo.setActive(false);
    PhotoMode& mode = e.create("PhotoMode").addComponent<PhotoMode>();
    mode.photo = &photo;
    GameObject& hint =
        label(hud, "photoHint",
              "PHOTO MODE: move with the driving keys, look with the mouse; P or the button "
              "to drive again",
              kBottom, {0, -330}, {1500, 70}, style::kBody, style::kPaper);
    hint.getComponent<Label>()->shadow = true;
    hint.setActive(false);
    mode.hint = &hint;
    Handle<PhotoMode> modeHandle(mode);
    iconButton(hud, "photoMode", Icon::Camera, kTopRight, {-490, 30}, style::kRoundButton,
               style::kPrimary)
        .getComponent<Button>()
        ->onClick.addListener([modeHandle] {
            if (PhotoMode* m = modeHandle.get()) m->toggle();
        });

    // The driving views over the follow camera, their button beside the near/far one.
    if (auto* follow = e.findObjectOfType<SmoothFollow>())
        if (auto* cam = follow->gameObject().getComponent<Camera>()) addDrivingViews(e, hud, *cam);
}

}  // namespace ts

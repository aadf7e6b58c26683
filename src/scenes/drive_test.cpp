// "drive-test": a small flat course to tune the driving on. One vehicle (keyboard, game
// controller or the on-screen dashboard), a few fixed and loose crates tagged "obstacles", a
// painted bay with a "finish" trigger, a chase camera and a line of help text. C cycles the
// dashboard's control scheme, V the vehicle, R puts the vehicle back at the start.

#include <fmt/format.h>

#include <string>

#include "content/vehicle_models.h"
#include "content/vehicles.h"
#include "platform/driving/dashboard.h"
#include "platform/driving/driving.h"
#include "platform/engine/log.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/scenes.h"

namespace ts {
namespace {

using vehicle_models::meshPart;

// At y 0, the top of the ground; buildVehicle() adds the vehicle's rest height to it.
const Vec3 kStart{0, 0, -12};

// Counts what the vehicle touches and shows it; colours the bay when the vehicle is in it.
class DriveTestHud : public Component {
  public:
    TS_COMPONENT(DriveTestHud)
    Handle<Label> status;
    Handle<MeshRenderer> bay;
    // Set again by buildVehicle() on each switch; the camera also finds the vehicle through it.
    Handle<VehicleController> car;
    // Both counts run on through resets and vehicle switches.
    int contacts = 0;
    int bayEntries = 0;
    int vehicle = 1;

    void update() override {
        Input* in = engine().service<Input>();
        if (in != nullptr && in->getKeyDown("c")) {
            auto& ds = DrivingSettings::instance();
            // The remainder 4 matches the four names in schemes below, which are indexed by the
            // same value: 3 wraps to 0, "arrows".
            ds.setMobileController((static_cast<int>(ds.mobileController()) + 1) % 4);
        }
        if (in != nullptr && in->getKeyDown("v")) switchVehicle((vehicle + 1) % kVehicleCount);
        if (in != nullptr && in->getKeyDown("r")) reset();
        if (Label* l = status.get()) {
            static const char* schemes[] = {"arrows", "tilt", "steering wheel", "joystick"};
            VehicleController* v = car.get();
            l->text = fmt::format(
                "<b>{}</b>  contacts {}  bay {}  controls: {}   "
                "arrows/WASD drive, Space handbrake, C controls, V vehicle, R reset",
                v ? v->specs().name : "-", contacts, bayEntries,
                schemes[static_cast<int>(DrivingSettings::instance().mobileController())]);
        }
    }
    void reset() {
        // The quaternion is the identity (w first), so the vehicle returns unrotated, as it was
        // built.
        if (VehicleController* v = car.get()) v->placeAt(kStart, Quat(1, 0, 0, 0));
    }
    void switchVehicle(int index);
};

// On the vehicle: reports its contacts to the HUD.
class DriveTestProbe : public Component {
  public:
    TS_COMPONENT(DriveTestProbe)
    Handle<DriveTestHud> hud;
    // The ground carries no "obstacles" tag, so driving on it adds nothing. The count goes up when
    // a contact begins, not for as long as it lasts.
    void onCollisionEnter(const Collision& c) override {
        if (DriveTestHud* h = hud.get();
            h != nullptr && c.bodyOrColliderObject().compareTag("obstacles")) {
            ++h->contacts;
            log::info("drive-test: touched {}", c.gameObject->name());
        }
    }
    // Fires as soon as the vehicle overlaps the trigger, so an entry does not mean it is fully
    // inside the bay.
    void onTriggerEnter(Collider& other) override {
        DriveTestHud* h = hud.get();
        if (h == nullptr || !other.gameObject().compareTag("finish")) return;
        ++h->bayEntries;
        if (MeshRenderer* bay = h->bay.get()) bay->material().color = Color::rgb(0x3bceac, 0.8f);
        log::info("drive-test: in the bay");
    }
};

// Builds a vehicle at the start from plain shapes, puts the probe on it and points the HUD at it.
// Both the first build and each switch come through here, so anything a vehicle needs in this
// scene belongs here.
GameObject& buildVehicle(Engine& e, int index, DriveTestHud& hud) {
    const VehicleSpecs& s = vehicleSpecs(index);
    GameObject& car = e.create("car");
    car.setTag("Player");
    car.transform().setPosition(kStart + Vec3(0, s.restHeight(), 0));
    VehicleController* v = VehicleController::create(car, s);
    if (v == nullptr) return car;
    static const Color paints[] = {Color::rgb(0xff6b6b), Color::rgb(0x4d96ff), Color::rgb(0x3bceac),
                                   Color::rgb(0xffc93c), Color::rgb(0xf8f9fa), Color::rgb(0xf28482),
                                   Color::rgb(0x9b5de5)};
    // Seven paints, so index 7 would take the first one again.
    const Color paint = paints[index % 7];
    const Vec3 b = s.bodySize;
    // The body takes the lower 55% of the height and the cabin the upper 45%, with offsets that
    // make them meet. For a height of 2 the body is 1.1 tall and spans -1.0 to 0.1 about the
    // centre, and the cabin 0.1 to 1.0.
    const float lower = b.y * 0.55f;
    meshPart(e, car, "body", meshes::roundedBox({b.x, lower, b.z}, 0.12f),
             s.bodyCenter - Vec3(0, b.y * 0.225f, 0), {1, 1, 1}, paint);
    // Beyond 8 m the cabin runs nearly the full length and is centred; a shorter vehicle gets one
    // of 55%, set back by 5%. At 4 m long that is a cabin of 2.2 m, 0.2 m behind the centre.
    const bool bus = b.z > 8;
    const float cabinLen = bus ? b.z * 0.96f : b.z * 0.55f;
    meshPart(e, car, "cabin", meshes::roundedBox({b.x * 0.9f, b.y * 0.45f, cabinLen}, 0.1f),
             s.bodyCenter + Vec3(0, b.y * 0.275f, bus ? 0 : -b.z * 0.05f), {1, 1, 1},
             Color::rgb(0x34495e));
    for (int i = 0; i < v->wheelCount(); ++i) {
        GameObject* w = v->wheelObject(i);
        const float r = s.wheels[static_cast<std::size_t>(i)].radius;
        // The cylinder's height is along y, so it takes the wheel's width there and is turned 90
        // degrees about z to lie along the axle.
        meshPart(e, *w, "tyre", meshes::cylinder(18), {0, 0, 0}, {2 * r, s.wheelWidth, 2 * r},
                 Color::rgb(0x2b2d42), {0, 0, 90});
        // Slightly wider than the tyre, so its ends show on both sides; being a bar and not a
        // disc, it also makes the wheel's turning visible.
        meshPart(e, *w, "hub", meshes::box(), {0, 0, 0}, {s.wheelWidth * 1.05f, r * 0.9f, r * 0.3f},
                 Color::rgb(0xd9dde3));
    }
    car.addComponent<DriveTestProbe>().hud = hud;
    // Steps at 50 Hz, frames at the display's rate: keep the vehicle's motion even.
    car.getComponent<Rigidbody>()->setSmoothing(true);
    hud.car = v;
    hud.vehicle = index;
    return car;
}

// The new vehicle starts from kStart, not from where the old one stood. buildVehicle() replaces
// the handle in this HUD, so the camera, the reset key and the help text follow without more
// wiring.
void DriveTestHud::switchVehicle(int index) {
    if (VehicleController* v = car.get()) engine().destroy(v->gameObject());
    buildVehicle(engine(), index, *this);
}

// A chase camera: behind and above the vehicle, easing after its heading.
class DriveTestCamera : public Component {
  public:
    TS_COMPONENT(DriveTestCamera)
    Handle<DriveTestHud> hud;
    void lateUpdate() override {
        DriveTestHud* h = hud.get();
        VehicleController* v = h ? h->car.get() : nullptr;
        if (v == nullptr) return;
        const float len = v->specs().length();
        Vec3 target = v->transform().position();
        Vec3 fwd = v->transform().forward();
        // Flattened so that pitching over a kerb does not swing the camera up or down.
        fwd.y = 0;
        // A vehicle standing on its nose or tail has almost no level heading, and normalising a
        // zero vector would give NaN.
        if (glm::length(fwd) < 1e-3f) fwd = math::kForward;
        fwd = glm::normalize(fwd);
        // Distance and height grow with the vehicle: a 4 m one is followed from 9.2 m behind and
        // 4.1 m up, a 12 m one from 19.6 m and 7.3 m.
        Vec3 want = target - fwd * (len * 1.3f + 4) + Vec3(0, len * 0.4f + 2.5f, 0);
        // Closes a share of the remaining gap each frame, about 7% at 60 frames a second. The
        // clamp keeps a frame longer than a quarter of a second from overshooting.
        float k = math::clamp01(4 * engine().deltaTime());
        Vec3 at = transform().position();
        transform().setPosition(at + (want - at) * k);
        transform().lookAt(target + Vec3(0, 1, 0));
    }
};

void buildDriveTest(Engine& e) {
    auto& env = e.create("Environment").addComponent<Environment>();
    env.setSunAngles(42, 230);

    GameObject& ground = e.create("ground");
    // One metre thick and centred half a metre down, so its top is at y 0, level with the top of
    // the thinner drawn slab.
    ground.addComponent<BoxCollider>(Vec3(120, 1, 120), Vec3(0, -0.5f, 0));
    meshPart(e, ground, "asphalt", meshes::box(), {0, -0.05f, 0}, {120, 0.1f, 120},
             Color::rgb(0x7b8491));

    // Fixed crates and a kerb line, loose crates to push.
    struct Crate {
        // The centre, so y must be half the height for a crate to rest on the ground: 0.4 for one
        // 0.8 tall.
        Vec3 at;
        Vec3 size;
        bool loose;
    } crates[] = {
        {{-6, 0.5f, 4}, {1, 1, 1}, false},          {{6, 0.5f, 4}, {1, 1, 1}, false},
        {{-3, 0.5f, 14}, {2, 1, 0.6f}, false},      {{9, 0.4f, -4}, {0.8f, 0.8f, 0.8f}, true},
        {{-9, 0.4f, -4}, {0.8f, 0.8f, 0.8f}, true}, {{0, 0.4f, 8}, {0.8f, 0.8f, 0.8f}, true},
        {{14, 0.15f, 10}, {0.3f, 0.3f, 12}, false}};
    int n = 0;
    for (const Crate& c : crates) {
        GameObject& o = e.create(fmt::format("crate{}", n++));
        o.setTag("obstacles");
        o.transform().setPosition(c.at);
        o.addComponent<BoxCollider>(c.size);
        // Without a body the other crates are colliders alone and stay put when hit.
        if (c.loose) o.addComponent<Rigidbody>(40.0f);
        meshPart(e, o, "mesh", meshes::box(), {0, 0, 0}, c.size,
                 c.loose ? Color::rgb(0xff8c42) : Color::rgb(0xe9e4da));
    }

    // The bay: painted lines, a fill that turns green, and the "finish" trigger.
    const Vec3 bayAt{8, 0, 18};
    const Vec2 baySize{3.2f, 6.0f};
    // The side lines fall at x 6.4 and 9.6 and the end line at z 21; the side at z 15, towards the
    // start, is left open to drive in.
    makeDecal(e, "bayLeft", bayAt + Vec3(-baySize.x * 0.5f, 0, 0), {0.12f, baySize.y}, 0,
              Color::rgb(0xf8f8f2));
    makeDecal(e, "bayRight", bayAt + Vec3(baySize.x * 0.5f, 0, 0), {0.12f, baySize.y}, 0,
              Color::rgb(0xf8f8f2));
    makeDecal(e, "bayEnd", bayAt + Vec3(0, 0, baySize.y * 0.5f), {baySize.x, 0.12f}, 0,
              Color::rgb(0xf8f8f2));
    GameObject& fill = makeDecal(e, "bayFill", bayAt, {baySize.x - 0.2f, baySize.y - 0.2f}, 0,
                                 Color::rgb(0xffd23f, 0.35f));
    GameObject& finish = e.create("finish");
    finish.setTag("finish");
    finish.transform().setPosition(bayAt + Vec3(0, 1, 0));
    // Reaches from the ground to 2 m up and stays 0.2 m inside the painted outline on each side,
    // so brushing a line does not count as an entry.
    finish.addComponent<BoxCollider>(Vec3(baySize.x - 0.4f, 2, baySize.y - 0.4f)).setTrigger(true);

    GameObject& hudObj = e.create("DriveTestHud");
    auto& hud = hudObj.addComponent<DriveTestHud>();
    hud.bay = *fill.getComponent<MeshRenderer>();
    // The HUD has to exist first, since buildVehicle() stores the vehicle and its index in it.
    buildVehicle(e, 1, hud);

    GameObject& cam = e.create("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition(kStart + Vec3(0, 5, -10));
    cam.addComponent<Camera>().fieldOfView = 55;
    cam.addComponent<DriveTestCamera>().hud = hud;

    // The dashboard drives too; keys and controllers always do.
    DrivingSettings::instance().setInputType(static_cast<int>(InputType::Mobile));
    GameObject& canvas = ui::canvas(e, "Canvas");
    buildDashboard(canvas);
    GameObject& help = ui::label(canvas, "driveTestHelp", "", ui::kTopLeft, {36, 24}, {1850, 60},
                                 style::kSmall, style::kPaper, TextAlign::Left);
    help.getComponent<Label>()->shadow = true;
    // The label starts empty; the HUD's update() writes its text every frame.
    hud.status = *help.getComponent<Label>();
}

}  // namespace

void registerDriveTestScene(Engine& engine) {
    engine.registerScene(kDriveTestScene, -1, buildDriveTest);
}

}  // namespace ts

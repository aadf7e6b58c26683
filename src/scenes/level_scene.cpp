/*
 * Builds a whole playable level in code and hands the pieces to GameManager through its fields.
 * buildLevelScene() makes the controller first, then passes it to one build function after
 * another; the order matters both for the start order and because later steps use what earlier
 * ones return. LevelDressing gathers spawns, camera hints and errors by level index and applies
 * those of the chosen level when it starts. Buttons reach the controller through handles that are
 * tested at each click. buildDemoCourse() reuses the course and vehicle builders for one course
 * without a controller or panels, and so does the controller's set-up by hand.
 */
#include "scenes/level_scene.h"

#include "platform/ads/ad_free_area.h"

#include "content/course.h"
#include "content/course_geometry.h"
#include "content/course_library.h"
#include "content/vehicle_models.h"
#include "content/vehicles.h"
#include "scenes/course_builder.h"
#include "scenes/course_look.h"
#include "scenes/hud_fit.h"
#include "scenes/level_options.h"
#include "scenes/level_views.h"
#include "scenes/pause_options.h"
#include "scenes/splash_screen.h"
#include "scenes/tilt_offer.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "ads/ads_manager.h"
#include "cameras/showroom_cameras.h"
#include "cameras/smooth_follow.h"
#include "cameras/view_width.h"
#include "gameplay/car_specs_gameplay.h"
#include "gameplay/contact_feedback.h"
#include "gameplay/game_manager.h"
#include "gameplay/level_intro.h"
#include "gameplay/parking_aids.h"
#include "gameplay/parking_score.h"
#include "gameplay/player.h"
#include "gameplay/props.h"
#include "gameplay/route_hint.h"
#include "gameplay/stored_index.h"
#include "gameplay/tyre_marks.h"
#include "gameplay/vehicle_lights.h"
#include "menu/paint_palette.h"
#include "platform/audio/audio.h"
#include "platform/driving/dashboard.h"
#include "platform/driving/driving.h"
#include "platform/engine/animator.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "state/keys.h"

namespace ts {

namespace {

using namespace ui;

// ------------------------------------------------------------------------ vehicles

// Store vehicles 0 to 2 are the garage's cars 1 to 3, the ones the garage paints.
constexpr int kGaragePaintedVehicles = 3;

// What later steps need from a vehicle: the bodies go to the controller's lists, the paintable
// renderer to the garage paint, and the driver receives its spawn point from LevelDressing or the
// demo. The demo allows for a null paintable.
struct BuiltVehicle {
    GameObject* root = nullptr;
    std::vector<Handle<GameObject>> bodies;
    MeshRenderer* paintable = nullptr;
    player* driver = nullptr;
};

// Returns the vehicle switched off and at no particular place. The level passes the root on to the
// controller's cars; the demo positions it and turns it on itself.
BuiltVehicle buildVehicle(Engine& e, int index) {
    BuiltVehicle v;
    const VehicleSpecs& s = vehicleSpecs(index);
    GameObject& car = e.create(fmt::format("vehicle{}", index));
    car.setTag("Player");
    v.root = &car;
    VehicleController* ctl = VehicleController::create(car, s);
    vehicle_models::BodyVersions bodies = vehicle_models::dressDrivenVehicle(e, car, ctl, index);
    for (GameObject* body : bodies.versions) v.bodies.emplace_back(body);
    v.paintable = bodies.paintable;
    car.addComponent<VehicleLights>();
    car.addComponent<TyreMarks>();
    // The height is measured from the ground, so the clearance is added to the body: 0.2 under a
    // body 1.3 high gives 1.5.
    dressVehicleLook(e, car, {s.bodySize.x, s.groundClearance + s.bodySize.y, s.bodySize.z});
    car.addComponent<ContactFeedback>();  // before player: it pitches the thud player plays
    car.addComponent<ParkingAids>();
    GameObject& confetti = e.create("myConfetti", &car);
    confetti.transform().setLocalPosition({0, 4, 0});
    confetti.addComponent<ParticleSystem>(ParticlePreset::Confetti);
    confetti.setActive(false);
    player& p = car.addComponent<player>();
    // The same name under which buildCourses() and buildDemoCourse() register the dancer's prefab;
    // change them together.
    p.playerObj = "Dancer";
    p.myConfetti = &confetti;
    v.driver = &p;
    car.setActive(false);
    return v;
}

// The dancing figure: six dances, each behind its "DanceN" switch.
GameObject& buildDancer(Engine& e) {
    // The arms hang from the hips and so rise with each hop, while the legs hang from the root and
    // stay on the ground.
    GameObject& d = e.create("Dancer");
    GameObject& hips = node(e, &d, "Hips", {0, 0.95f, 0});
    mesh(e, hips, "torso", meshes::capsule(12, 3), {0, 0.35f, 0}, {0.5f, 0.4f, 0.32f},
         Color::rgb(0xFFC93C));
    mesh(e, hips, "head", meshes::sphere(12, 8), {0, 0.95f, 0}, {0.34f, 0.36f, 0.34f},
         Color::rgb(0xF1C27D));
    for (float sx : {-1.0f, 1.0f}) {
        // The node is the shoulder and the mesh hangs 0.28 below it, so turning the node swings
        // the arm about its top end.
        GameObject& arm = node(e, &hips, sx < 0 ? "ArmL" : "ArmR", {sx * 0.33f, 0.62f, 0});
        mesh(e, arm, "arm", meshes::capsule(8, 2), {0, -0.28f, 0}, {0.13f, 0.3f, 0.13f},
             Color::rgb(0xFFC93C));
        GameObject& leg = node(e, &d, sx < 0 ? "LegL" : "LegR", {sx * 0.13f, 0.95f, 0});
        mesh(e, leg, "leg", meshes::capsule(8, 2), {0, -0.47f, 0}, {0.16f, 0.47f, 0.16f},
             Color::rgb(0x2B2D42));
    }
    Animator& a = d.addComponent<Animator>();
    AnimClip idle;
    idle.name = "Idle";
    idle.loop = true;
    idle.length = 2;
    // The hips sink by 5 cm and come back over two seconds; the first and last keys are equal, so
    // the loop has no jump.
    idle.tracks.push_back(track("Hips", AnimTrack::Property::Position,
                                {{0, {0, 0.95f, 0}}, {1, {0, 0.9f, 0}}, {2, {0, 0.95f, 0}}}));
    a.addState(idle);
    for (int n = 1; n <= 6; ++n) {
        AnimClip c;
        c.name = fmt::format("Dance{}", n);
        c.loop = true;
        // The tempo slows with the number while the swing grows: dance 1 has beats of 0.3 s and
        // swings 55 degrees, dance 6 has beats of 0.55 s and swings 130. Each clip lasts four
        // beats.
        const float beat = 0.25f + 0.05f * static_cast<float>(n);
        c.length = beat * 4;
        const float swing = 40.0f + 15.0f * static_cast<float>(n);
        // Even dances hop by 0.25 and odd ones by 0.08; together with the spin of dances 3 and 6
        // this tells the six apart.
        const float hop = (n % 2 == 0) ? 0.25f : 0.08f;
        const float spin = (n == 3 || n == 6) ? 360.0f : 0.0f;
        // The arms run half a cycle apart: ArmL has its full swing at beats 0 and 4, ArmR at beat
        // 2. Each track ends on the key it began with, so the clip can loop.
        c.tracks.push_back(track(
            "ArmL", AnimTrack::Property::Rotation,
            {{0, {0, 0, -swing}}, {beat * 2, {0, 0, swing * 0.2f}}, {beat * 4, {0, 0, -swing}}}));
        c.tracks.push_back(track("ArmR", AnimTrack::Property::Rotation,
                                 {{0, {0, 0, swing * 0.2f}},
                                  {beat * 2, {0, 0, swing}},
                                  {beat * 4, {0, 0, swing * 0.2f}}}));
        // Two hops in each cycle, at beats 1 and 3, with the hips back at their rest height of
        // 0.95 between them.
        c.tracks.push_back(track("Hips", AnimTrack::Property::Position,
                                 {{0, {0, 0.95f, 0}},
                                  {beat, {0, 0.95f + hop, 0}},
                                  {beat * 2, {0, 0.95f, 0}},
                                  {beat * 3, {0, 0.95f + hop, 0}},
                                  {beat * 4, {0, 0.95f, 0}}}));
        // A full 360 degrees ends facing the way it began, so the loop closes without a snap; a
        // turn of 300 would jump back at each repeat.
        if (spin != 0)
            c.tracks.push_back(track("", AnimTrack::Property::Rotation,
                                     {{0, {0, 0, 0}}, {beat * 4, {0, spin, 0}}}, false));
        a.addState(c);
        // Switch and state share one name, so whoever starts a dance needs only its number.
        a.addTransition(c.name, c.name);
    }
    return d;
}

// ------------------------------------------------------------------------ scene parts

// Puts the celebration camera in front of the parked vehicle, looking at it, as it turns on.
class CelebrationCamera : public Component {
  public:
    TS_COMPONENT(CelebrationCamera)
    void onEnable() override {
        // The car is looked up at each enabling, so the shot is taken from where it stands at that
        // moment. With no car the camera keeps its place.
        GameObject* car = engine().findWithTag("Player");
        if (car == nullptr) return;
        const Vec3 at = car->transform().position();
        Vec3 fwd = car->transform().forward();
        // Only the heading counts: on a ramp the camera must not be pushed up or into the ground
        // by the car's pitch.
        fwd.y = 0;
        // A car standing on its nose or tail leaves almost no horizontal part, and normalising
        // that would give meaningless numbers, so a fixed direction stands in.
        fwd = glm::length(fwd) > 1e-3f ? glm::normalize(fwd) : math::kForward;
        const Vec3 right{fwd.z, 0, -fwd.x};
        // With the car at the origin facing (0, 0, 1), right is (1, 0, 0) and the camera goes to
        // (5, 4.5, 9), looking back at a point 1 above the car's origin.
        transform().setPosition(at + fwd * 9.0f + right * 5.0f + Vec3(0, 4.5f, 0));
        transform().lookAt(at + Vec3(0, 1, 0));
        if (auto* rot = gameObject().getComponent<CameraRotator>()) rot->target = car;
    }
};

// Dresses the level once the controller has chosen it: the dancer's spot, the camera's course
// hint, and the notice for a course that could not be loaded.
class LevelDressing : public Component {
  public:
    TS_COMPONENT(LevelDressing)
    std::vector<Handle<GameObject>> spawns;
    // The spawns, errors and hints are indexed by level: buildCourses() pushes one entry for each
    // course, also where there is no hint or no error, so that the indexes stay in step.
    std::vector<std::string> errors;
    std::vector<std::optional<CameraHint>> hints;
    std::vector<Handle<player>> drivers;
    Handle<GameObject> errorPanel;
    Handle<Label> errorText;

    void start() override {
        GameManager* gm = GameManager::instance.get();
        if (gm == nullptr) return;
        // A negative index becomes a huge unsigned number here and so fails each of the size tests
        // below.
        const auto level = static_cast<std::size_t>(gm->levelIndex());
        // All drivers get the spawn point, so this need not know which vehicle is the one being
        // driven.
        if (level < spawns.size())
            for (auto& d : drivers)
                if (player* p = d.get()) p->playerSpawnPoint = spawns[level];
        if (level < hints.size() && hints[level])
            if (SmoothFollow* cam = SmoothFollow::_Instance.get()) {
                // Distance and height are taken separately: a hint that gives only one leaves the
                // other at the vehicle's value set in buildCameras().
                if (hints[level]->distance) cam->distance = *hints[level]->distance;
                if (hints[level]->height) cam->height = *hints[level]->height;
            }
        // The message counts levels from 1, so index 0 is reported as level 1. While the panel is
        // open, the back handler in buildNotices() leads home.
        if (level < errors.size() && !errors[level].empty()) {
            log::error("Level {} cannot be played: {}", level + 1, errors[level]);
            if (Label* l = errorText.get()) l->text = errors[level];
            if (GameObject* p = errorPanel.get()) p->setActive(true);
        }
    }
};

// The object must carry a Button, as the component is used without a test. The object is returned,
// so the call can wrap the expression that makes the button.
template <class F>
GameObject& onClick(GameObject& o, F&& f) {
    o.getComponent<Button>()->onClick.addListener(std::forward<F>(f));
    return o;
}

// Makes a click handler that sends one named command. The name is copied and the controller held
// by handle, so a click after the controller is gone does nothing.
std::function<void()> command(Handle<GameManager> gm, std::string name) {
    return [gm, name] {
        if (GameManager* g = gm.get()) g->activePanel(name);
    };
}

// The counterpart of command() for a controller method without arguments, with the same test at
// the moment of the click.
std::function<void()> call(Handle<GameManager> gm, void (GameManager::*op)()) {
    return [gm, op] {
        if (GameManager* g = gm.get()) (g->*op)();
    };
}

// For objects made by label() only: the component is dereferenced without a test.
Label& labelOf(GameObject& o) {
    return *o.getComponent<Label>();
}

// The common frame of the pop-ups: a panel under the canvas holding one centred card, returned
// switched off. The child's name "card" is what cardOf() looks for. The heading keeps 40 free on
// either side, so a card 1100 wide has a heading of 1020.
GameObject& popupCard(GameObject& canvas, const std::string& name, const std::string& heading,
                      Vec2 size, Color headColor = style::kPrimary) {
    GameObject& p = panel(canvas, name);
    GameObject& c = card(p, "card", kCenter, {0, 0}, size);
    GameObject& h =
        label(c, "heading", heading, kTop, {0, 40}, {size.x - 80, 90}, style::kHeading, headColor);
    labelOf(h).bold = true;
    fitCard(c);
    p.setActive(false);
    return p;
}

// Expects a pop-up made by popupCard(), as a missing card is not tested for. buildPausePanel()
// fetches its card before moving it under another parent.
GameObject& cardOf(GameObject& popup) {
    return *popup.findChild("card");
}

// ------------------------------------------------------------------------ sections

// Every course (only the one played built now) and the dressing that picks the played one's
// spawn and camera.
LevelDressing& buildCourses(Engine& e, GameManager& gm, int vehicle) {
    GameObject& dressingObj = e.create("LevelDressing");
    LevelDressing& dressing = dressingObj.addComponent<LevelDressing>();
    GameObject& effects = e.create("ParticleEffects");
    // Only the course played is read and built now, the others when first shown. The level
    // controller picks the course by "levelNo", clamped the same way.
    const int played = std::clamp(prefs().getInt(keys::kLevelNo), 0, kLevelCount - 1);
    for (int level = 0; level < kLevelCount; ++level) {
        CourseResult r;
        // Reading is limited to the level about to be played; a failure is logged here and travels
        // on through the built course's error to LevelDressing, which shows it.
        if (level == played) {
            r = courseLibrary().load(level);
            if (!r.ok()) log::error("{}", r.error);
        }
        BuiltCourse c =
            level == played ? buildCourse(e, level, r, vehicle) : courseOnDemand(e, level, vehicle);
        // Each course starts hidden and is pushed in level order, so one index serves the
        // controller's course list, its start positions and the dressing's lists.
        c.root->setActive(false);
        gm.modernLevels.emplace_back(c.root);
        gm.cityModePos.emplace_back(c.start);
        dressing.spawns.emplace_back(c.spawn);
        dressing.errors.push_back(c.error);
        dressing.hints.push_back(c.camera);
        // Only levels 0 to 14 get an effect, so with more levels than that the effect list is
        // shorter than the course list and an index must be checked against its own list.
        if (level < 15) {
            // A course not read yet has no goal to take a position from. Its effect waits at the
            // origin and is handed to the course's CourseOnDemand component.
            const Vec3 at = r.ok() ? r.course->goal.position : Vec3(0, 0, 0);
            GameObject& fx = levelEffect(e, effects, level, at);
            gm.ParticleEffect.emplace_back(&fx);
            if (auto* later = c.root->getComponent<CourseOnDemand>()) later->effect = &fx;
        }
    }
    // The registration is kept on the engine and buildDemoCourse() makes the same one, so it is
    // skipped where the name is already there.
    if (!e.hasPrefab("Dancer"))
        e.registerPrefab("Dancer", [](Engine& en) -> GameObject& { return buildDancer(en); });
    return dressing;
}

// Builds all vehicles, not just the chosen one, in index order, so that the controller's cars and
// the dressing's drivers share their index with the specs.
std::vector<BuiltVehicle> buildVehicles(Engine& e, GameManager& gm, LevelDressing& dressing) {
    std::vector<BuiltVehicle> vehicles;
    for (int i = 0; i < kVehicleCount; ++i) {
        vehicles.push_back(buildVehicle(e, i));
        gm.cars.emplace_back(vehicles.back().root);
        dressing.drivers.emplace_back(vehicles.back().driver);
    }
    // The fields count from 1 and the vehicles from 0, so vehicles[3] fills car4_body. These lines
    // need at least five vehicles; another body list needs another line.
    gm.car1_body = vehicles[0].bodies;
    gm.car2_body = vehicles[1].bodies;
    gm.car3_body = vehicles[2].bodies;
    gm.car4_body = vehicles[3].bodies;
    gm.car5_body = vehicles[4].bodies;
    return vehicles;
}

void buildCameras(Engine& e, GameManager& gm, int vehicle) {
    GameObject& camObj = e.create("MainCamera");
    camObj.setTag("MainCamera");
    camObj.transform().setPosition({0, 6, -12});
    Camera& mainCam = camObj.addComponent<Camera>();
    mainCam.isMain = true;
    mainCam.minHorizontalFov = kGameMinHorizontalFov;
    // LevelOptions writes this camera's field of view on each update, so a value set here by hand
    // would not last.
    camObj.addComponent<LevelOptions>().camera = camObj.getComponent<Camera>();
    SmoothFollow& follow = camObj.addComponent<SmoothFollow>();
    // The vehicle's own distances are the starting values; LevelDressing::start() may replace
    // either with the course's hint.
    follow.distance = vehicleInfo(vehicle).followDistance;
    follow.height = vehicleInfo(vehicle).followHeight;
    follow.offset = {0, 1.0f, 0};
    GameObject& fxCam = e.create("fxCamera");
    Camera& celebration = fxCam.addComponent<Camera>();
    celebration.depth = 5;
    celebration.minHorizontalFov = kGameMinHorizontalFov;
    fxCam.addComponent<CelebrationCamera>();
    fxCam.addComponent<CameraRotator>();
    // A child of the camera, so the confetti keeps its place in the picture while the camera
    // moves.
    GameObject& particleObj = e.create("particleOBJ", &fxCam);
    particleObj.transform().setLocalPosition({0, 3, 7});
    particleObj.addComponent<ParticleSystem>(ParticlePreset::Confetti);
    particleObj.setActive(false);
    // Switched off only when complete. CelebrationCamera aims itself on being enabled, so turning
    // the object on later takes the view from the car's final place.
    fxCam.setActive(false);
    gm.fxCamera = &fxCam;
    gm.particleOBJ = &particleObj;
}

void buildSounds(Engine& e, GameManager& gm) {
    GameObject& sounds = e.create("sounds");
    sounds.setTag("sounds");
    // Each source is named after its clip and sits under the tagged object, so a sound can be
    // found there by its clip's name.
    for (const char* clip : {"click", "thud", "chime", "cheer"}) {
        AudioSource& a = e.create(clip, &sounds).addComponent<AudioSource>();
        a.clip = clips::get(clip);
    }
    // The music is a separate object from the tagged sounds, loops, and needs no call to begin.
    // The controller gets it and the effects source as two fields.
    AudioSource& music = e.create("Music").addComponent<AudioSource>();
    music.clip = clips::get("music_level");
    music.loop = true;
    music.playOnAwake = true;
    AudioSource& effectsSource = e.create("Sound").addComponent<AudioSource>();
    effectsSource.clip = clips::get("click");
    gm.Music = &music;
    gm.Sound = &effectsSource;
}

// The canvas and its HUD: the touch counter, pause, the camera switch, the dashboard.
GameObject& buildHud(Engine& e, GameManager& gm) {
    Handle<GameManager> gmh(&gm);
    // Everything the player must see or reach lives in the room the ads leave.
    GameObject& canvasObj = ads::adFreeArea(canvas(e, "LevelCanvas", 10));
    GameObject& hud = element(canvasObj, "hud");
    rt(hud).stretch();
    // addHudFit() finds this card, the pause button and the camera button by name; a renamed one
    // would drop out of the fitting. The offset given here is only a start, as HudFit places the
    // card again on each late update.
    GameObject& counter =
        card(hud, "collisionCard", kTop, {0, 30}, {300, 110}, Color{1, 1, 1, 0.9f});
    GameObject& counterText = label(counter, "collisiontxt", "00/03", kCenter, {30, 0}, {200, 90},
                                    style::kHeading, style::kDanger);
    labelOf(counterText).bold = true;
    image(counter, "counterIcon", kLeft, {40, 0}, {60, 60}, style::kDanger, style::kRound,
          Icon::Car);
    gm.collisiontxt = &labelOf(counterText);
    // This button shares the name "pausePanel" with the pop-up that buildPausePanel() makes on the
    // canvas. Searches by name must therefore start from the right parent, as addHudFit() does by
    // starting at the HUD.
    onClick(iconButton(hud, "pausePanel", Icon::Pause, kTopLeft, {40, 30}),
            command(gmh, "pausePanel"));
    onClick(iconButton(hud, "ChangeCamera", Icon::Zoom, kTopRight, {-40, 30}, style::kRoundButton,
                       style::kViolet),
            [] {
                // The follow camera is looked up at the click, so the button needs no handle of
                // its own and does nothing while there is no such camera.
                if (SmoothFollow* cam = SmoothFollow::_Instance.get()) cam->ChangeCamera();
            });
    GameObject& dash = buildDashboard(hud);
    addLevelViews(e, hud, dash);
    gm.rccDashboard = &dash;
    GameObject& parked = label(hud, "parkingImg", "PARKED!", kCenter, {0, -120}, {900, 200},
                               style::kTitle * 1.4f, style::kCoin);
    labelOf(parked).bold = true;
    labelOf(parked).shadow = true;
    parked.setActive(false);
    gm.parkingImg = &parked;
    addLevelIntro(gm.gameObject(), canvasObj, hud);
    addContactFlash(hud);
    addParkingGauges(hud);
    // Must stay the last of the HUD's parts: it searches the finished tree once, so a part added
    // after it would not be kept clear of the others.
    addHudFit(hud);
    // The ad-free area and not the bare canvas, so that the panels built on it keep out of the
    // ads' room too.
    return canvasObj;
}

void buildPausePanel(Engine& e, GameObject& canvasObj, GameManager& gm) {
    Handle<GameManager> gmh(&gm);
    // Pause: resume, the route hint, home, retry, the two volumes and the three control choices.
    GameObject& pause = popupCard(canvasObj, "pausePanel", "PAUSED", {1100, 800});
    GameObject& pc = cardOf(pause);
    // Moves the heading up to make room: it now ends at 28 + 84 = 112, just above the buttons that
    // begin at 124.
    if (GameObject* h = pc.findChild("heading")) rt(*h).place(kTop, {0, 28}, {1020, 84});
    // The buttons stand in two columns, centred 250 to either side and 460 wide, which leaves a
    // gap of 40 between them.
    onClick(button(pc, "resume", "RESUME", kTop, {-250, 124}, {460, style::kButtonHeight},
                   style::kGo, Icon::Play),
            command(gmh, "resume"));
    // The route hint is an object of its own and not a child of the pause panel, so closing the
    // panel does not switch it off.
    GameObject& hintObj = e.create("RouteHint");
    RouteHint& hint = hintObj.addComponent<RouteHint>();
    Handle<RouteHint> hinth(hint);
    onClick(button(pc, "showRoute", "SHOW ME THE WAY", kTop, {250, 124},
                   {460, style::kButtonHeight}, Color::rgb(0x119C95), Icon::ArrowUp),
            [hinth] {
                if (RouteHint* h = hinth.get()) h->showRoute();
            });
    GameObject& hintText = label(pc, "routeHintText", "", kTop, {0, 254}, {1000, 50}, style::kSmall,
                                 Color::rgb(0x0B6E69));
    // The line starts hidden and is given to RouteHint as its status label; the card itself never
    // writes to it.
    hintText.setActive(false);
    hint.status = &labelOf(hintText);
    onClick(button(pc, "home", "HOME", kTop, {-250, 312}, {460, style::kButtonHeight},
                   style::kPrimary, Icon::Home),
            command(gmh, "home"));
    onClick(button(pc, "retry", "RETRY", kTop, {250, 312}, {460, style::kButtonHeight},
                   style::kWarm, Icon::Retry),
            command(gmh, "retry"));
    image(pc, "musicIcon", kTopLeft, {90, 456}, {70, 70}, style::kPrimary, style::kRound,
          Icon::Music);
    gm.musicSlider =
        slider(pc, "musicSlider", kTopLeft, {190, 461}, {800, 60}, 1).getComponent<Slider>();
    image(pc, "soundIcon", kTopLeft, {90, 540}, {70, 70}, style::kPrimary, style::kRound,
          Icon::Sound);
    gm.soundSlider =
        slider(pc, "soundSlider", kTopLeft, {190, 545}, {800, 60}, 1).getComponent<Slider>();
    // Three arrays in one order: entry i gives the icon, the caption and the controller's field,
    // and i is also the number passed to ChangeControls(). Reorder them together.
    const Icon controlIcons[] = {Icon::SteeringWheel, Icon::Tilt, Icon::ArrowLeft};
    const char* controlNames[] = {"WHEEL", "TILT", "ARROWS"};
    Handle<GameObject>* controlFields[] = {&gm.SteeringBtn, &gm.TiltBtn, &gm.ArrowBtn};
    for (int i = 0; i < 3; ++i) {
        GameObject& b = button(pc, fmt::format("ChangeControls{}", i), controlNames[i], kTop,
                               {-340.0f + 340.0f * static_cast<float>(i), 640},
                               {300, style::kButtonHeight}, style::kViolet, controlIcons[i]);
        // Each button gets an outline that is off; after the loop the one for the scheme in use is
        // turned on.
        b.addComponent<Outline>().setEnabled(false);
        onClick(b, [gmh, i] {
            if (GameManager* g = gmh.get()) g->ChangeControls(i);
        });
        // Index 1 is TILT in the arrays above, so this test must follow any change of their order.
        if (i == 1)
            if (GameObject* t = b.findChild("Text"))
                offerTiltOnlyWithASensor(b, t->getComponent<Label>(), "TILT", "NO TILT");
        *controlFields[i] = &b;
    }
    // The scheme chosen in the menu outlives the scene; show it.
    const int scheme = static_cast<int>(DrivingSettings::instance().mobileController());
    // The stored scheme and the buttons are numbered differently: scheme 2 marks button 0 (WHEEL),
    // 1 marks button 1 (TILT), and any other value marks button 2 (ARROWS).
    const int shown = scheme == 2 ? 0 : scheme == 1 ? 1 : 2;
    (*controlFields[shown])->getComponent<Outline>()->setEnabled(true);
    gm.pausePanel = &pause;
    addPauseOptions(canvasObj, pause, pc);
    // The five promoted games, under the pause card.
    struct Promo {
        const char* op;
        const char* title;
        void (GameManager::*call)();
        Color color;
    };
    // In each row the first string names the button object, the second is its caption, and the
    // method is what a click runs through call().
    const Promo promos[] = {
        {"AD_Velmora", "Velmora", &GameManager::AD_Velmora, Color::rgb(0x0E5E6F)},
        {"AD_Quintrel", "Quintrel", &GameManager::AD_Quintrel, Color::rgb(0x3A2466)},
        {"AD_Darrowick", "Darrowick", &GameManager::AD_Darrowick, Color::rgb(0x37474F)},
        {"AD_Brisvane", "Brisvane", &GameManager::AD_Brisvane, Color::rgb(0x4FA3E0)},
        {"AD_Tolvaren", "Tolvaren", &GameManager::AD_Tolvaren, Color::rgb(0x2B1B17)}};
    // The card and the row under it fit the window as one sheet (and scroll at a large UI size).
    GameObject& sheet = element(pause, "pauseSheet");
    // The height is the card, a gap of 40 and a row of 96: a card 800 high gives a sheet of 936.
    rt(sheet).place(kCenter, {0, 0}, {1500, rt(pc).sizeDelta().y + 40 + 96});
    // The card was centred in the panel. Under its new parent it is placed again at the top, which
    // leaves the lowest 136 for the gap and the row of buttons.
    pc.setParent(&sheet, false);
    rt(pc).place(kTop, {0, 0}, rt(pc).sizeDelta());
    fitCard(sheet);
    // The centres fall at -600, -300, 0, 300 and 600. At a width of 270 the gaps are 30, and the
    // outer edges at 735 stay inside the sheet's half width of 750.
    for (int i = 0; i < 5; ++i)
        onClick(button(sheet, promos[i].op, promos[i].title, kBottom,
                       {-600.0f + 300.0f * static_cast<float>(i), 0}, {270, 96}, promos[i].color,
                       Icon::Star),
                call(gmh, promos[i].call));
}

void buildCompletePanel(GameObject& canvasObj, GameManager& gm, ParkingScore& parkingScore) {
    Handle<GameManager> gmh(&gm);
    // Complete: the reward, double it, next, retry, home.
    GameObject& complete =
        popupCard(canvasObj, "completePanel", "LEVEL COMPLETE", {1200, 820}, style::kGo);
    GameObject& cc = cardOf(complete);
    image(cc, "coinIcon", kTop, {-260, 170}, {80, 80}, style::kCoin, style::kRound, Icon::Coin);
    // The number is only the text the label is made with; the controller holds the label and can
    // write the real reward.
    GameObject& score = label(cc, "completeLevelScore", "300", kTop, {-120, 165}, {220, 90},
                              style::kHeading, style::kCoinDark);
    labelOf(score).bold = true;
    gm.completeLevelScore = &labelOf(score);
    label(cc, "totalCaption", "TOTAL", kTop, {120, 170}, {200, 80}, style::kBody, style::kInkSoft);
    GameObject& total = label(cc, "completeTotalText", "", kTop, {330, 165}, {260, 90},
                              style::kHeading, style::kInk);
    labelOf(total).bold = true;
    gm.completeTotalText = &labelOf(total);
    GameObject& dbl = button(cc, "RequestDoubleCoins", "DOUBLE COINS", kTop, {0, 320},
                             {640, style::kButtonHeight}, style::kWarm, Icon::Video);
    onClick(dbl, call(gmh, &GameManager::RequestDoubleCoins));
    // The controller keeps the buttons as well as the labels, so it can change them after the
    // panel is built.
    gm.doubleCoinsBtn = &dbl;
    GameObject& next = button(cc, "next", "NEXT", kTop, {0, 480}, {640, style::kButtonHeight},
                              style::kGo, Icon::ArrowRight);
    // One click does two things in order, the "next" panel command and then the load, so command()
    // alone would not do here.
    onClick(next, [gmh] {
        if (GameManager* g = gmh.get()) {
            g->activePanel("next");
            g->Load_next_level();
        }
    });
    gm.NextButton = &next;
    // The suffix only tells the object apart from the pause card's button; the command sent is the
    // same "retry".
    onClick(button(cc, "retry_2", "RETRY", kTop, {-170, 640}, {300, style::kButtonHeight},
                   style::kPrimary, Icon::Retry),
            command(gmh, "retry"));
    onClick(button(cc, "home_2", "HOME", kTop, {170, 640}, {300, style::kButtonHeight},
                   style::kPrimary, Icon::Home),
            command(gmh, "home"));
    // The score component lives on the controller's object and is made before any panel, which is
    // why it can be passed in here.
    addParkingResult(cc, parkingScore);
    gm.completePanel = &complete;
}

void buildFailPanel(GameObject& canvasObj, GameManager& gm) {
    Handle<GameManager> gmh(&gm);
    // Fail: the balance, skip by a video, retry, home.
    GameObject& fail =
        popupCard(canvasObj, "failPanel", "LEVEL FAILED", {1100, 760}, style::kDanger);
    GameObject& fc = cardOf(fail);
    label(fc, "failCaption", "Three touches: the car is out.", kTop, {0, 150}, {900, 70},
          style::kBody, style::kInkSoft);
    image(fc, "coinIcon", kTop, {-120, 250}, {80, 80}, style::kCoin, style::kRound, Icon::Coin);
    GameObject& failTotal =
        label(fc, "failTotalText", "", kTop, {60, 245}, {260, 90}, style::kHeading, style::kInk);
    labelOf(failTotal).bold = true;
    // The balance is empty at first and is reached through this field, in the same way as the
    // total on the complete panel.
    gm.failTotalText = &labelOf(failTotal);
    GameObject& skip = button(fc, "RequestSkipLevel", "SKIP LEVEL", kTop, {0, 400},
                              {640, style::kButtonHeight}, style::kWarm, Icon::Video);
    onClick(skip, call(gmh, &GameManager::RequestSkipLevel));
    gm.skipLevelBtn = &skip;
    onClick(button(fc, "retry_3", "RETRY", kTop, {-170, 560}, {300, style::kButtonHeight},
                   style::kGo, Icon::Retry),
            command(gmh, "retry"));
    onClick(button(fc, "home_3", "HOME", kTop, {170, 560}, {300, style::kButtonHeight},
                   style::kPrimary, Icon::Home),
            command(gmh, "home"));
    gm.failPanel = &fail;
}

void buildLoadingPanel(GameObject& canvasObj, GameManager& gm) {
    // Loading, shown while the scene is left.
    GameObject& loading = panel(canvasObj, "loadingpanel", Color::rgb(0x1F2A44, 0.96f));
    label(loading, "loadingText", "LOADING…", kCenter, {0, 0}, {900, 160}, style::kTitle,
          style::kPaper);
    addGameMark(loading, 0.45f, {0, -250});
    loading.setActive(false);
    gm.loadingpanel = &loading;
}

void buildAdPanels(GameObject& canvasObj, GameManager& gm) {
    Handle<GameManager> gmh(&gm);
    // The ad-free-day offer and its confirmation.
    GameObject& offer =
        popupCard(canvasObj, "adsControlPanel", "NO ADS FOR A DAY", {1100, 700}, style::kWarm);
    GameObject& oc = cardOf(offer);
    // label() returns the object, so the wrapping is set through its component; without it the
    // sentence would be held to one line in the 950 wide box.
    label(oc, "offerText", "Watch five videos and play a whole day without ads.", kTop, {0, 150},
          {950, 120}, style::kBody, style::kInkSoft)
        .getComponent<Label>()
        ->wrap = true;
    GameObject& count = label(oc, "noOfAdsLeft", "WATCH ADS 0/5", kTop, {0, 290}, {700, 90},
                              style::kHeading, style::kInk);
    // The controller gets this label to keep the count current; "0/5" is just the text it is made
    // with.
    labelOf(count).bold = true;
    gm.noOfAdsLeft = &labelOf(count);
    onClick(button(oc, "showRewardedAd", "WATCH", kTop, {-190, 450}, {340, style::kButtonHeight},
                   style::kWarm, Icon::Video),
            call(gmh, &GameManager::showRewardedAd));
    onClick(button(oc, "adsControlExit", "LATER", kTop, {190, 450}, {340, style::kButtonHeight},
                   style::kPrimary, Icon::Close),
            call(gmh, &GameManager::adsControlExit));
    // Sits on the panel itself, so it is enabled only while the offer is shown.
    offer.addComponent<AdsControlPanel>();
    gm.adsControlPanel = &offer;
    GameObject& adFree =
        popupCard(canvasObj, "adsFreeForDayPanel", "ADS OFF FOR 24 HOURS", {1000, 520}, style::kGo);
    onClick(button(cardOf(adFree), "adsFreeForDayClose", "GREAT", kTop, {0, 300},
                   {400, style::kButtonHeight}, style::kGo, Icon::Check),
            call(gmh, &GameManager::adsFreeForDayClose));
    gm.adsFreeForDayPanel = &adFree;
}

// The notices, and the way back (Escape, pad B) that leaves a broken level for the menu.
void buildNotices(Engine& e, GameObject& canvasObj, GameManager& gm, LevelDressing& dressing) {
    Handle<GameManager> gmh(&gm);
    // Notices: no internet, no video ready, a course that could not be loaded.
    GameObject& noNet =
        popupCard(canvasObj, "noInternetPanel", "NO INTERNET", {900, 520}, style::kDanger);
    label(cardOf(noNet), "noNetText", "Connect to the internet to watch a video.", kTop, {0, 160},
          {800, 100}, style::kBody, style::kInkSoft);
    onClick(button(cardOf(noNet), "noInternetExit", "OK", kTop, {0, 320},
                   {360, style::kButtonHeight}, style::kPrimary),
            call(gmh, &GameManager::noInternetExit));
    gm.noInternetPanel = &noNet;
    GameObject& noAds = popupCard(canvasObj, "noads", "NO VIDEO READY", {900, 520}, style::kWarm);
    label(cardOf(noAds), "noAdsText", "Try again in a moment.", kTop, {0, 160}, {800, 100},
          style::kBody, style::kInkSoft);
    // This notice closes itself through its own handle, whereas the other two send their button's
    // click to the controller.
    Handle<GameObject> noAdsH(&noAds);
    onClick(button(cardOf(noAds), "noadsClose", "OK", kTop, {0, 320}, {360, style::kButtonHeight},
                   style::kPrimary),
            [noAdsH] {
                if (GameObject* o = noAdsH.get()) o->setActive(false);
            });
    gm.noads = &noAds;
    GameObject& courseError = popupCard(canvasObj, "courseErrorPanel",
                                        "THIS LEVEL CANNOT BE LOADED", {1400, 620}, style::kDanger);
    GameObject& errText = label(cardOf(courseError), "courseErrorText", "", kTop, {0, 160},
                                {1250, 220}, style::kSmall, style::kInk);
    labelOf(errText).wrap = true;
    onClick(button(cardOf(courseError), "home_4", "HOME", kTop, {0, 430},
                   {400, style::kButtonHeight}, style::kPrimary, Icon::Home),
            command(gmh, "home"));
    // LevelDressing::start() fills this text and opens the panel, so both must be handed over
    // while the scene is being built, before that start runs.
    dressing.errorPanel = &courseError;
    dressing.errorText = &labelOf(errText);
    if (auto* es = e.service<EventSystem>()) {
        Handle<GameObject> errorPanel(&courseError);
        // Back is offered in turn: an open course error leads home, then the pause options may use
        // it up, and only then does the controller get it. The error comes first because that
        // level has no course to go back to.
        es->setBackHandler([gmh, errorPanel] {
            GameManager* g = gmh.get();
            if (g == nullptr) return;
            if (errorPanel && errorPanel->activeInHierarchy()) return g->activePanel("home");
            // The canvas is reached as the pause panel's parent, so the panel must stay a direct
            // child of the object that was given to addPauseOptions().
            if (GameObject* canvas = g->pausePanel ? g->pausePanel->parent() : nullptr)
                if (pauseOptionsBack(*canvas)) return;
            g->backPressed();
        });
    }
}

void buildPaint(Engine& e, const std::vector<BuiltVehicle>& vehicles) {
    // The garage's cars 1 to 3 are store vehicles 0 to 2, in the menu's swatch order.
    // The garage has no car 4, so nothing the player chose is saved for store vehicle 3: it
    // keeps the colour of its store body version rather than taking swatch 0.
    GameObject& swatches = e.create("swatches");
    GameObject& paintObj = e.create("CarSpecsGamePlay");
    CarSpecsGamePlay& paint = paintObj.addComponent<CarSpecsGamePlay>();
    for (std::size_t i = 0; i < kPaintPalette.size(); ++i) {
        GameObject& sw = e.create(fmt::format("swatch{}", i), &swatches);
        // These images are outside the canvas and serve as carriers of colour. They follow the
        // palette's order, so a saved swatch number means the same colour here as in the demo,
        // which reads the palette directly.
        sw.addComponent<Image>().color = kPaintPalette[i];
        paint.car1Color.emplace_back(&sw);
    }
    // Only the vehicles the garage paints are listed; the three material fields below must cover
    // the same ones.
    for (int i = 0; i < kGaragePaintedVehicles; ++i)
        paint.cars.emplace_back(vehicles[static_cast<std::size_t>(i)].root);
    paint.cars1Material = vehicles[0].paintable;
    paint.cars2Material = vehicles[1].paintable;
    paint.cars3Material = vehicles[2].paintable;
}

}  // namespace

// ------------------------------------------------------------------------ the scene

void buildLevelScene(Engine& e) {
    PrefStore& store = prefs();
    auto& env = e.create("Environment").addComponent<Environment>();
    env.setSunAngles(48, 215);
    // One shadow map over the whole course (the largest is 100 × 140 m), drawn once.
    env.shadowDistance = 150;
    env.shadowResolution = 2048;

    // The controller first: the paint, the dressing and the vehicles' parts start after it.
    GameObject& gmObj = e.create("GameManager");
    GameManager& gm = gmObj.addComponent<GameManager>();
    takeLevelRewards(gm);
    ParkingScore& parkingScore = gmObj.addComponent<ParkingScore>();

    // Which vehicle sizes the bays: the one the menu chose (the controller clamps it the same way).
    const int vehicle = std::clamp(store.getInt(keys::kCurrentVehicle), 0, kVehicleCount - 1);

    // The objects in this order: each part's components start after those made before it.
    LevelDressing& dressing = buildCourses(e, gm, vehicle);
    // Apart from the start order, the steps feed one another: the vehicles add their drivers to
    // the dressing, the panels need the canvas from the HUD, and the paint needs the vehicles.
    const std::vector<BuiltVehicle> vehicles = buildVehicles(e, gm, dressing);
    buildCameras(e, gm, vehicle);
    buildSounds(e, gm);
    GameObject& canvas = buildHud(e, gm);
    buildPausePanel(e, canvas, gm);
    buildCompletePanel(canvas, gm, parkingScore);
    buildFailPanel(canvas, gm);
    buildLoadingPanel(canvas, gm);
    buildAdPanels(canvas, gm);
    buildNotices(e, canvas, gm, dressing);
    buildPaint(e, vehicles);
}

// Registers the controller for the three kinds of reward a level can receive. Each callback goes
// through the handle, so a reward that comes after the controller is gone changes nothing.
void takeLevelRewards(GameManager& gm) {
    Handle<GameManager> h(gm);
    AdsManager::takeReward(RewardAdType::DoubleCoins, h, [h] {
        if (GameManager* g = h.get()) g->AddDoubleCoins();
    });
    AdsManager::takeReward(RewardAdType::removeadfor24hrs, h, [h] {
        if (GameManager* g = h.get()) g->RemoveAdsOnWatchAds();
    });
    AdsManager::takeReward(RewardAdType::SkipLevel, h, [h] {
        if (GameManager* g = h.get()) g->SkippedLevel();
    });
}

// Builds one course with one vehicle for showing outside the level. If the course does not load,
// the result comes back empty before any object is made, so there is nothing to clean up.
DemoCourse buildDemoCourse(Engine& e, int level, int vehicle) {
    DemoCourse out;
    // The vehicle number is limited here, as it indexes the specs below; the level number is
    // passed to the library as it is.
    vehicle = std::clamp(vehicle, 0, kVehicleCount - 1);
    CourseResult r = courseLibrary().loadBundled(level);
    if (!r.ok()) {
        log::error("{}", r.error);
        return out;
    }
    if (!e.hasPrefab("Dancer"))
        e.registerPrefab("Dancer", [](Engine& en) -> GameObject& { return buildDancer(en); });
    PrefStore& store = prefs();
    // Lives until the function returns, so it spans the making of all the demo's objects. It opens
    // only after the load has succeeded.
    Engine::BuildScope scope(e);
    GameObject& light = e.create("DemoEnvironment");
    auto& env = light.addComponent<Environment>();
    env.setSunAngles(48, 215);
    env.shadowDistance = 150;  // as in the level: one map over the course
    env.shadowResolution = 2048;
    BuiltCourse c = buildCourse(e, level, r, vehicle);
    BuiltVehicle v = buildVehicle(e, vehicle);
    // With no controller in the demo, the vehicle is moved to the course's start and given its
    // spawn point right here.
    v.root->transform().setPosition(c.start->transform().position());
    v.root->transform().setRotation(c.start->transform().rotation());
    v.driver->playerSpawnPoint = c.spawn;
    // The saved body version and paint, as the level's controller and paint apply them.
    if (vehicle < 5) {
        // Saved keys count cars from 1, so vehicle 0 reads the entry for car 1. A number outside
        // the list leaves the bodies as they were built; a valid one, say 2, turns on body 2 and
        // turns off the rest.
        const int version = store.getInt(keys::carBody(vehicle + 1));
        if (version >= 0 && version < static_cast<int>(v.bodies.size()))
            for (std::size_t i = 0; i < v.bodies.size(); ++i)
                if (GameObject* b = v.bodies[i].get()) b->setActive(static_cast<int>(i) == version);
    }
    if (vehicle < kGaragePaintedVehicles && v.paintable != nullptr) {
        const int swatch = store.getInt(keys::carColor(vehicle + 1));
        // An unusable swatch number leaves the vehicle its own colour instead of being forced to
        // the nearest valid one.
        if (swatch >= 0 && swatch < static_cast<int>(kPaintPalette.size()))
            v.paintable->material().color = kPaintPalette[static_cast<std::size_t>(swatch)];
    }
    // Turned on only now, so its components wake with the place, the spawn point, the body and the
    // paint already set.
    v.root->setActive(true);

    GameObject& cam = e.create("DemoCamera");
    // The offset follows the world's axes and not the car's heading; it is just where the camera
    // begins before SmoothFollow takes over.
    cam.transform().setPosition(c.start->transform().position() + Vec3(0, 6, -12));
    Camera& lens = cam.addComponent<Camera>();
    lens.depth = 10;
    lens.isMain = true;
    lens.minHorizontalFov = kGameMinHorizontalFov;
    SmoothFollow& follow = cam.addComponent<SmoothFollow>();
    follow.target = v.root;
    follow.distance = vehicleInfo(vehicle).followDistance;
    follow.height = vehicleInfo(vehicle).followHeight;
    follow.offset = {0, 1.0f, 0};
    // The course's hint overrides the vehicle's values, each on its own, by the same rule as in
    // LevelDressing::start().
    if (c.camera) {
        if (c.camera->distance) follow.distance = *c.camera->distance;
        if (c.camera->height) follow.height = *c.camera->height;
    }
    // In the level the courses are left hidden for the controller; here the course has to be shown
    // directly.
    c.root->setActive(true);
    // Environment, course, start, vehicle and camera are returned as handles, so the caller can
    // reach the demo's objects without searching for them by name.
    for (GameObject* o : {&light, c.root, c.start, v.root, &cam}) out.objects.emplace_back(o);
    out.vehicle = v.root;
    // Moved out last, because buildCourse() needed the result whole; r.course must not be read
    // after this.
    out.course = std::move(*r.course);
    return out;
}

}  // namespace ts

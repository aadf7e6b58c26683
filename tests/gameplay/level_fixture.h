/*
 * Builds a level in code, so that tests can work GameManager and `player` without a scene file.
 * Constructing LevelFixture resets static state and registers services, scenes and the dancer
 * prefab; start() then writes the saved choices, builds the objects and runs one frame. After that
 * a test acts through the public pointers and reads results from them, from the prefs or from the
 * log. The scene pointers are null before start(), and the destructor clears the engine, so they
 * must not outlive the fixture.
 */
#pragma once
// A small hand-built level scene on the test world: the level controller with its panels and
// labels, a few courses with start points, vehicles (the first one a real body carrying
// `player`), body versions, swatches, and the two scenes a leave can load.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ads/ads_manager.h"
#include "content/course.h"
#include "gameplay/car_specs_gameplay.h"
#include "gameplay/game_manager.h"
#include "gameplay/player.h"
#include "gameplay/props.h"
#include "menu/menu_manager.h"
#include "platform/audio/audio.h"
#include "platform/device/device.h"
#include "platform/driving/driving.h"
#include "platform/engine/animator.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/level_scene.h"
#include "state/keys.h"
#include "support/test_world.h"

namespace ts::test {

// Tied to the game's own level count, so that every valid level number has a course and a start
// point.
inline constexpr int kCourses = kLevelCount;
inline constexpr int kVehicles = 3;

// The saved choices a level starts from. Tests name only the fields they change, in declaration
// order, as in {.levelNo = 1, .coins = 1000, .cityOpen = 2}.
struct LevelStart {
    int levelNo = 0;
    int vehicle = 0;
    std::string mode = "city";
    int coins = 1000;
    // How many levels are open in each mode, while levelNo is an index from 0: with 2 open, the
    // newest level is number 1.
    int cityOpen = 1;
    int modernOpen = 1;
};

class LevelFixture {
  public:
    // Makes its own world and binds the reference to it; the other constructor leaves owned_ empty
    // and the caller's world must outlive the fixture.
    explicit LevelFixture(double dt = 0.05)
        : owned_(std::make_unique<TestWorld>(dt)), world(*owned_) {
        setUp();
    }
    // On a world that already holds other parts of the game (the ad manager).
    explicit LevelFixture(TestWorld& w) : world(w) { setUp(); }

    void setUp() {
        log::setStderrEnabled(false);
        // These handles are static and outlast a fixture, so one test could otherwise see the
        // objects of the one before. build() later creates a new GameManager and CarSpecsGamePlay.
        GameManager::instance.reset();
        CarSpecsGamePlay::instance.reset();
        AdsManager::Instance.reset();
        AdsManager::isNetConnected = true;
        MenuManager::currentlevel = 0;
        DrivingSettings::instance().reset();
        world.engine.setTimeScale(1);
        // The engine receives the addresses of members, so these services can be used only while
        // the fixture lives.
        world.engine.setService<device::LinkOpener>(&links);
        world.engine.setService<device::Vibration>(&vibration);
        // Leaving the level loads these by name or position; empty stand-ins here.
        world.engine.registerScene("Main Menu", 1, [](Engine& e) { e.create("menu-scene"); });
        world.engine.registerScene("buspark", 2, [](Engine& e) { e.create("level-scene"); });
        // The name must match the playerObj that build() gives to `player`. The Animator is needed
        // because the chosen dance is recorded there as a bool such as "Dance3".
        world.engine.registerPrefab("Dancer", [](Engine& e) -> GameObject& {
            GameObject& d = e.create("Dancer");
            d.addComponent<Animator>();
            return d;
        });
    }
    // The scene is cleared first, while the physics world and the device services it may use still
    // exist. Time scale and driving settings are put back because a borrowed world and the
    // settings singleton live on.
    ~LevelFixture() {
        world.engine.clear();
        physics.reset();
        world.engine.setTimeScale(1);
        DrivingSettings::instance().reset();
        log::setStderrEnabled(true);
    }
    // A copy would refer to the other fixture's world, and the engine holds addresses of this
    // one's members.
    LevelFixture(const LevelFixture&) = delete;
    LevelFixture& operator=(const LevelFixture&) = delete;

    // Optional: without it `physics` stays null and tests deliver contacts by hand. Zero gravity
    // lets a body keep the velocity a test gives it. The tests that use it call it before start().
    void withPhysics() {
        physics = std::make_unique<PhysicsWorld>(world.engine);
        physics->setGravity({0, 0, 0});
    }

    // Inactive by default, so that a later activeSelf() shows the code under test switched the
    // object on. Pass true for what should be visible, or able to play, from the start.
    GameObject& object(const std::string& name, bool active = false, GameObject* parent = nullptr) {
        GameObject& o = world.engine.create(name, parent);
        o.setActive(active);
        return o;
    }
    Handle<Label> label(const std::string& name, std::string text = "") {
        GameObject& o = world.engine.create(name);
        Label& l = o.addComponent<Label>();
        l.text = std::move(text);
        return l;
    }

    // Writes what the menu would, builds the scene and runs its first frame.
    GameManager& start(const LevelStart& s = {}) {
        // The choices are saved before anything is built, so components find them whether they
        // read them on creation or in the first frame.
        PrefStore& p = world.prefs;
        p.setInt(keys::kLevelNo, s.levelNo);
        p.setInt(keys::kCurrentVehicle, s.vehicle);
        p.setString(keys::kModeName, s.mode);
        p.setInt(keys::kPlayerCoins, s.coins);
        p.setInt(keys::kCityCompLevels, s.cityOpen);
        p.setInt(keys::kModernCompLevels, s.modernOpen);
        {
            // The inner block ends the build scope before world.step(), so the first frame runs on
            // a finished scene.
            Engine::BuildScope scope(world.engine);
            build();
        }
        world.step();
        return *gm;
    }

    // One clip shared by every source and fixture: 22050 samples at 44100 a second, half a second
    // when played as one channel.
    static ClipRef testClip() {
        static ClipRef clip =
            std::make_shared<AudioClip>(AudioClip{"test", 44100, std::vector<float>(22050, 0.1f)});
        return clip;
    }
    AudioSource& source(const std::string& name, GameObject* parent = nullptr) {
        AudioSource& a = object(name, true, parent).addComponent<AudioSource>();
        a.clip = testClip();
        return a;
    }

    // Wires GameManager's references by hand and keeps the same objects in the fixture's fields.
    // Run it once per fixture: the lists are appended to, so a second run would double them.
    void build() {
        Engine& e = world.engine;
        ambience = &source("ambience");  // the first source the scene finds
        GameObject& gmObj = e.create("GameManager");
        gm = &gmObj.addComponent<GameManager>();
        GameManager& g = *gm;
        takeLevelRewards(g);
        g.collisiontxt = label("collisiontxt", "00/03");
        for (int i = 0; i < 15; ++i) {
            effects.push_back(&object("effect" + std::to_string(i)));
            g.ParticleEffect.push_back(effects.back());
        }
        for (int i = 0; i < kVehicles; ++i) {
            GameObject& car = object("car" + std::to_string(i));
            // Only vehicle 0 gets a body and a `player`. The fields body and playerComp refer to
            // it even when LevelStart picks another vehicle.
            if (i == 0) {
                car.setTag("Player");
                car.addComponent<BoxCollider>(Vec3(1.8f, 1.4f, 4.2f), BoxColliderOffset::kNormal);
                body = &car.addComponent<Rigidbody>(1200.0f);
                // The scene has no ground to rest on, so the body must not fall even if a test
                // restores world gravity.
                body->setUseGravity(false);
                playerComp = &car.addComponent<player>();
                playerComp->playerObj = "Dancer";
                confetti = &object("confetti", false, &car);
                playerComp->myConfetti = confetti;
                spawnPoint = &object("spawn", true);
                // Away from every start point, so a dancer placed at the vehicle instead of here
                // would be noticed.
                spawnPoint->transform().setPosition({5, 0, 5});
                playerComp->playerSpawnPoint = spawnPoint;
            }
            cars.push_back(&car);
            g.cars.push_back(&car);
        }
        for (int i = 0; i < kCourses; ++i) {
            courses.push_back(&object("course" + std::to_string(i)));
            g.modernLevels.push_back(courses.back());
            GameObject& at = object("start" + std::to_string(i), true);
            // Start points lie 10 units apart along x: start 0 is at (0, 0, 3) and start 1 at (10,
            // 0, 3).
            at.transform().setPosition({float(i) * 10, 0, 3});
            at.transform().setEulerAngles({0, 90, 0});
            starts.push_back(&at);
            g.cityModePos.push_back(&at);
        }
        // Assignment runs right to left: the fixture's plain pointer is set first, then
        // GameManager's handle to the same object.
        g.failPanel = failPanel = &object("failPanel");
        g.completePanel = completePanel = &object("completePanel");
        g.pausePanel = pausePanel = &object("pausePanel");
        g.loadingpanel = loadingPanel = &object("loadingpanel");
        g.parkingImg = parkingImg = &object("parkingImg");
        // Starts active, unlike the panels around it, so that a test can see a failure hide it.
        g.rccDashboard = dashboard = &object("rccDashboard", true);
        g.fxCamera = fxCamera = &object("fxCamera");
        g.particleOBJ = particles = &object("particleOBJ");
        g.doubleCoinsBtn = doubleCoinsBtn = &object("RequestDoubleCoins", true);
        g.failTotalText = failTotal = label("failTotalText");
        g.completeTotalText = completeTotal = label("completeTotalText");
        g.completeLevelScore = levelScore = label("completeLevelScore", "300");
        g.noOfAdsLeft = adsLeft = label("noOfAdsLeft");
        g.adsControlPanel = offer = &object("adsControlPanel");
        g.noInternetPanel = noInternet = &object("noInternetPanel");
        g.adsFreeForDayPanel = &object("adsFreeForDayPanel");
        g.noads = noAds = &object("noads");
        g.skipLevelBtn = skipBtn = &object("RequestSkipLevel", true);
        g.NextButton = nextBtn = &object("next", true);
        // The list index is one less than the number in the name: bodies[2][1] is "car3_body1" and
        // goes into car3_body. There are five lists although only three vehicles exist.
        std::vector<Handle<GameObject>>* lists[] = {&g.car1_body, &g.car2_body, &g.car3_body,
                                                    &g.car4_body, &g.car5_body};
        for (int n = 0; n < 5; ++n)
            for (int b = 0; b < 3; ++b) {
                GameObject& v =
                    object("car" + std::to_string(n + 1) + "_body" + std::to_string(b), true);
                bodies[n][b] = &v;
                lists[n]->push_back(&v);
            }
        for (const char* name : {"SteeringBtn", "TiltBtn", "ArrowBtn"}) {
            GameObject& b = object(name, true);
            b.addComponent<Outline>();
        }
        g.SteeringBtn = e.findIncludingInactive("SteeringBtn");
        g.TiltBtn = e.findIncludingInactive("TiltBtn");
        g.ArrowBtn = e.findIncludingInactive("ArrowBtn");
        g.Music = music = &source("Music");
        g.Sound = sound = &source("Sound");
        g.musicSlider = musicSlider = &object("musicSlider", true).addComponent<Slider>();
        g.soundSlider = soundSlider = &object("soundSlider", true).addComponent<Slider>();

        // The paint: four swatches, cars 1..4 are the first vehicles (only car 0 exists here).
        GameObject& paint = e.create("CarSpecsGamePlay");
        CarSpecsGamePlay& specs = paint.addComponent<CarSpecsGamePlay>();
        // Each swatch has its own colour, so a test can tell which one was applied: swatch 0 is
        // (0, 0.5, 1) and swatch 3 is (0.6, 0.5, 0.4).
        for (int i = 0; i < 4; ++i) {
            GameObject& sw = object("swatch" + std::to_string(i), true);
            sw.addComponent<Image>().color =
                Color{0.2f * float(i), 0.5f, 1.0f - 0.2f * float(i), 1};
            specs.car1Color.push_back(&sw);
        }
        paintBody = &object("paintBody", true, cars[0]).addComponent<MeshRenderer>();
        specs.cars.push_back(cars[0]);
        specs.cars.push_back(cars[1]);
        specs.cars1Material = paintBody;
        specs.cars2Material = &object("paintBody1", true, cars[1]).addComponent<MeshRenderer>();
        paintSpecs = &specs;
    }

    // A missing object counts as inactive, so a false result alone does not prove that the object
    // exists.
    bool active(const Handle<GameObject>& h) const { return h.get() != nullptr && h->activeSelf(); }
    bool active(const GameObject* o) const { return o != nullptr && o->activeSelf(); }
    int coins() const { return world.prefs.getInt(keys::kPlayerCoins); }
    float timeScale() const { return world.engine.timeScale(); }
    // Runs `seconds` of scaled time at the current time scale.
    void runScaled(double seconds) { world.run(seconds / world.engine.timeScale()); }

  private:
    // Must stay declared before `world`: members are initialised in declaration order, and the
    // first constructor binds `world` to what this points at.
    std::unique_ptr<TestWorld> owned_;

  public:
    TestWorld& world;
    std::unique_ptr<PhysicsWorld> physics;
    device::RecordingLinkOpener links;
    device::CameraShake shake;
    // Holds on to `shake`, which therefore has to be declared above it. The function it is given
    // returns a constant 0.0, which keeps its results repeatable.
    device::Vibration vibration{shake, [] { return 0.0; }};

    GameManager* gm = nullptr;
    CarSpecsGamePlay* paintSpecs = nullptr;
    player* playerComp = nullptr;
    Rigidbody* body = nullptr;
    MeshRenderer* paintBody = nullptr;
    std::vector<GameObject*> effects, cars, courses, starts;
    GameObject *failPanel = nullptr, *completePanel = nullptr, *pausePanel = nullptr,
               *loadingPanel = nullptr, *parkingImg = nullptr, *dashboard = nullptr,
               *fxCamera = nullptr, *particles = nullptr, *doubleCoinsBtn = nullptr,
               *offer = nullptr, *noInternet = nullptr, *noAds = nullptr, *skipBtn = nullptr,
               *nextBtn = nullptr, *confetti = nullptr, *spawnPoint = nullptr;
    GameObject* bodies[5][3] = {};
    Handle<Label> failTotal, completeTotal, levelScore, adsLeft;
    AudioSource *ambience = nullptr, *music = nullptr, *sound = nullptr;
    Slider* musicSlider = nullptr;
    Slider* soundSlider = nullptr;
};

}  // namespace ts::test

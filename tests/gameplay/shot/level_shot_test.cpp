// Offscreen pictures of the level scene: a course being driven, the complete panel and the fail
// panel. Checked for content; TS_SHOT_DIR writes the PNGs for looking at them by hand. Skipped
// when no GL context can be made.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "cameras/driving_views.h"
#include "gameplay/game_manager.h"
#include "gameplay/route_hint.h"
#include "platform/driving/driving.h"
#include "platform/engine/settings.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/render/screenshot.h"
#include "platform/render/window.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_renderer.h"
#include "scenes/level_scene.h"
#include "state/keys.h"
#include "support/test_world.h"

namespace ts {
namespace {

struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    std::size_t colours() const {
        std::set<int> c;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4 * 7)
            c.insert((rgba[i] >> 3) << 10 | (rgba[i + 1] >> 3) << 5 | (rgba[i + 2] >> 3));
        return c.size();
    }
};

class LevelShots : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        WindowOptions wo;
        wo.offscreen = true;
        wo.width = 1280;
        wo.height = 720;
        std::string why;
        window = Window::open(wo, &why);
        if (!window) GTEST_SKIP() << "no GL context: " << why;
        log::setStderrEnabled(false);
        world = std::make_unique<test::TestWorld>(0.1);
        Engine& e = world->engine;
        physics = std::make_unique<PhysicsWorld>(e);
        input = std::make_unique<Input>(e);
        events = std::make_unique<EventSystem>(e);
        e.setService<Input>(input.get());
        e.setService<EventSystem>(events.get());
        e.addSystem(input.get());
        e.addSystem(events.get());
        events->setScreenSize(window->width(), window->height());
        renderer = makeGlRenderer(e, *window, &why);
        ASSERT_TRUE(renderer) << why;
        e.setService<Renderer>(renderer.get());
        e.addSystem(renderer.get());
        ui = UiRenderer::create(uifont::fontDir(), &why);
        ASSERT_TRUE(ui) << why;
        e.registerScene("buspark", 2, buildLevelScene);
        e.registerScene("Main Menu", 1, [](Engine& en) { en.create("menu"); });
        GameManager::instance.reset();
        DrivingSettings::instance().reset();
    }
    void TearDown() override {
        if (!world) return;
        world->engine.clear();
        world->engine.setTimeScale(1);
        DrivingSettings::instance().reset();
        log::setStderrEnabled(true);
    }
    void play(int level, int vehicle) {
        world->prefs.setInt(keys::kLevelNo, level);
        world->prefs.setInt(keys::kCurrentVehicle, vehicle);
        world->prefs.setString(keys::kModeName, "city");
        world->prefs.setInt(keys::kPlayerCoins, 1000);
        ASSERT_TRUE(world->engine.loadSceneNow("buspark"));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            world->step();
            ui->render(*events, window->width(), window->height());
        }
    }
    Shot take(const std::string& name) {
        Shot s;
        s.w = window->width();
        s.h = window->height();
        s.rgba = readPixels(s.w, s.h);
        if (const char* dir = std::getenv("TS_SHOT_DIR")) {
            std::string why;
            writePng(std::string(dir) + "/" + name + ".png", s.w, s.h, s.rgba.data(), &why);
        }
        return s;
    }

    std::unique_ptr<Window> window;
    std::unique_ptr<test::TestWorld> world;
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<Input> input;
    std::unique_ptr<EventSystem> events;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<UiRenderer> ui;
};

TEST_F(LevelShots, CourseCompleteAndFailPanels) {
    const char* levelEnv = std::getenv("TS_SHOT_LEVEL");
    const int level = levelEnv ? std::atoi(levelEnv) : 10;
    play(level, 1);
    frames(3);
    EXPECT_GT(take("level_course").colours(), 150u);
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    gm->adsControlExit();
    gm->activePanel("pausePanel");
    frames(2);
    EXPECT_GT(take("level_pause").colours(), 100u);
    gm->activePanel("resume");
    // The panels' waits are tested headless; here the pictures are what matter. Parked square
    // in the bay (a metre short of the finish box), so the panel shows what a good park earns.
    if (const GameObject* bay = world->engine.find("goalBay"))
        gm->cars[1]->getComponent<VehicleController>()->placeAt(
            bay->transform().position() - bay->transform().forward() + Vec3(0, 0.3f, 0),
            bay->transform().rotation());
    frames(2);
    gm->activePanel("completePanel");
    gm->showCompletePanel();
    frames(4);
    ASSERT_TRUE(gm->completePanel->activeSelf());
    EXPECT_GT(take("level_complete").colours(), 150u);
    gm->completePanel->setActive(false);
    gm->fxCamera->setActive(false);
    gm->particleOBJ->setActive(false);
    gm->activePanel("failPanel");
    gm->showFailPanel();
    frames(3);
    ASSERT_TRUE(gm->failPanel->activeSelf());
    EXPECT_GT(take("level_fail").colours(), 100u);
}

// The rear lamps seen from the follow camera behind the car: more bright red while braking,
// more bright white in reverse, than while driving on.
TEST_F(LevelShots, BrakeAndReverseLampsShow) {
    play(0, 1);
    frames(2);
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    gm->adsControlExit();
    if (GameObject* tips = world->engine.findIncludingInactive("levelTips")) tips->setActive(false);
    auto* ctl = gm->cars[1]->getComponent<VehicleController>();
    ASSERT_NE(ctl, nullptr);
    auto count = [](const Shot& s, bool red) {
        std::size_t n = 0;
        for (std::size_t i = 0; i + 3 < s.rgba.size(); i += 4) {
            const int r = s.rgba[i], g = s.rgba[i + 1], b = s.rgba[i + 2];
            if (red ? (r > 235 && g < 110 && b < 110) : (r > 245 && g > 245 && b > 225)) ++n;
        }
        return n;
    };
    // Standing still all along, so the three pictures show the same view.
    ctl->setInput({});
    frames(10);
    const Shot off = take("lamps_off");
    ctl->setInput({.brake = 1.0f});
    frames(1);
    const Shot braking = take("lamps_brake");
    EXPECT_GT(count(braking, true), count(off, true) + 20);
    for (int i = 0; i < 40 && !ctl->reversing(); ++i) frames(1);
    ASSERT_TRUE(ctl->reversing());
    ctl->setInput({});
    frames(2);
    const Shot reversing = take("lamps_reverse");
    EXPECT_GT(count(reversing, false), count(off, false) + 10);
}

// One course of each ground theme, and the night course: a varied picture (no colour over a
// third of it), sky at the top, and at night the lamps' light on the ground.
TEST_F(LevelShots, EachThemeAndTheNightLookFinished) {
    struct Case {
        int level;  // 0-based
        const char* name;
    };
    const Case cases[] = {{0, "course_asphalt"}, {8, "course_city_dusk"}, {13, "course_concrete"},
                          {3, "course_grass"},   {23, "course_harbour"},  {14, "course_rooftop"},
                          {20, "course_depot"},  {21, "course_night"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(c.level, 1);
        frames(2);
        GameManager* gm = GameManager::instance.get();
        ASSERT_NE(gm, nullptr);
        gm->adsControlExit();
        for (const char* hide : {"titleCard", "levelTips"})
            if (GameObject* o = world->engine.findIncludingInactive(hide)) o->setActive(false);
        frames(2);
        const Shot s = take(c.name);
        EXPECT_GT(s.colours(), 150u);
        std::map<int, std::size_t> buckets;
        std::size_t samples = 0;
        for (std::size_t i = 0; i + 3 < s.rgba.size(); i += 4 * 7, ++samples)
            ++buckets[(s.rgba[i] >> 3) << 10 | (s.rgba[i + 1] >> 3) << 5 | (s.rgba[i + 2] >> 3)];
        std::size_t most = 0;
        for (const auto& [colour, n] : buckets) most = std::max(most, n);
        EXPECT_LT(most, samples / 3);
        // Sky at the top, clear of the HUD's buttons: the sky's gradient runs top to bottom, so
        // most of a row near the top is one colour where nothing stands against it.
        std::vector<std::array<int, 3>> top;
        for (int x : {450, 480, 510, 770, 800, 830}) {
            const std::size_t i = (static_cast<std::size_t>(6) * s.w + x) * 4;
            top.push_back({s.rgba[i], s.rgba[i + 1], s.rgba[i + 2]});
        }
        int sky = 0;
        for (const auto& a : top) {
            int agree = 0;
            for (const auto& b : top)
                if (std::abs(a[0] - b[0]) <= 12 && std::abs(a[1] - b[1]) <= 12 &&
                    std::abs(a[2] - b[2]) <= 12)
                    ++agree;
            sky = std::max(sky, agree);
        }
        EXPECT_GE(sky, 4);
        if (std::string(c.name) != "course_night") continue;
        // The headlamps glow on the shown body.
        GameObject* halo = nullptr;
        for (GameObject* v : gm->cars[1]->children())
            if (v->activeSelf() && v->name().rfind("bodyVersion", 0) == 0)
                halo = v->findChild("HeadHaloL");
        ASSERT_NE(halo, nullptr);
        EXPECT_TRUE(halo->activeSelf());
        // The street lamps put light on the ground: put them out and the picture darkens.
        std::vector<PointLight*> lamps;
        for (PointLight* l : world->engine.live<PointLight>())
            if (l->gameObject().name() == "light") lamps.push_back(l);
        ASSERT_FALSE(lamps.empty());
        for (PointLight* l : lamps) l->intensity = 0;
        frames(1);
        const Shot dark = take("night_lamps_out");
        std::size_t lit = 0;
        for (std::size_t i = 0; i + 3 < s.rgba.size(); i += 4)
            if (s.rgba[i] + s.rgba[i + 1] > dark.rgba[i] + dark.rgba[i + 1] + 40) ++lit;
        EXPECT_GT(lit, 5000u);
    }
}

// The route hint asked for in the pause panel, then on the ground once the game goes on: the
// trail's own colour must be in the picture.
TEST_F(LevelShots, RouteHintInThePausePanelAndOnTheGround) {
    const char* levelEnv = std::getenv("TS_SHOT_ROUTE_LEVEL");
    const int level = levelEnv ? std::atoi(levelEnv) : 4;
    play(level, 0);
    frames(2);
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    gm->adsControlExit();
    gm->activePanel("pausePanel");
    ASSERT_TRUE(world->press("showRoute"));
    RouteHint* hint = world->engine.findObjectOfType<RouteHint>();
    ASSERT_NE(hint, nullptr);
    for (int i = 0; i < 500 && hint->state() == RouteHint::State::Planning; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        world->step();
    }
    ASSERT_EQ(hint->state(), RouteHint::State::Shown);
    frames(2);
    take("level_pause_route");
    gm->activePanel("resume");
    frames(3);
    const Shot s = take("level_route");
    // Unlit, the trail keeps its own colours, forwards and in reverse.
    auto near = [](unsigned char px, float want) { return std::abs(px / 255.0f - want) < 0.08f; };
    int trail = 0;
    for (const Color& c : {hint->forwardColor, hint->reverseColor})
        for (std::size_t i = 0; i + 3 < s.rgba.size(); i += 4)
            if (near(s.rgba[i], c.r) && near(s.rgba[i + 1], c.g) && near(s.rgba[i + 2], c.b))
                ++trail;
    EXPECT_GT(trail, 400);
}

// At half the render scale the 3D picture is drawn at 640 × 360 and scaled up, while the HUD
// keeps the window's resolution: the dashboard's text is the same crisp pixels.
TEST_F(LevelShots, RenderScaleLeavesTheHudSharp) {
    play(10, 1);
    frames(3);
    const Shot full = take("level_scale_full");
    EXPECT_EQ(renderer->stats().sceneWidth, 1280);
    Engine& e = world->engine;
    Settings half;
    std::string why;
    ASSERT_TRUE(half.loadText(R"({"renderScale": 0.5})", "settings.json", &why));
    e.removeSystem(renderer.get());
    renderer = makeGlRenderer(e, *window, &why, rendererOptions(half));
    ASSERT_TRUE(renderer) << why;
    e.setService<Renderer>(renderer.get());
    e.addSystem(renderer.get());
    frames(1);
    const Shot scaled = take("level_scale_half");
    EXPECT_EQ(renderer->stats().sceneWidth, 640);
    EXPECT_EQ(renderer->stats().sceneHeight, 360);
    // White text pixels of the speed readout ("0 km/h"), bottom centre of the dashboard.
    auto textPixels = [](const Shot& s, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = &s.rgba[(static_cast<std::size_t>(y) * s.w + x) * 4];
                if (p[0] > 220 && p[1] > 220 && p[2] > 220) ++n;
            }
        return n;
    };
    const int a = textPixels(full, 630, 620, 740, 670), b = textPixels(scaled, 630, 620, 740, 670);
    EXPECT_GT(a, 100);
    EXPECT_NEAR(b, a, a / 20);
    // The 3D part is another picture (scaled up from half the pixels).
    int differ = 0;
    for (std::size_t i = 0; i < full.rgba.size(); i += 4)
        if (std::abs(int(full.rgba[i]) - int(scaled.rgba[i])) > 8) ++differ;
    EXPECT_GT(differ, 1000);
}

// Each driving view from a car standing 12 m before the bay: hiding the car (and, from the top,
// the bay) changes a good part of the picture, so the view shows it.
TEST_F(LevelShots, EveryDrivingViewShowsTheVehicleAndTheTopViewTheBay) {
    play(2, 0);
    frames(2);
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    gm->adsControlExit();
    if (GameObject* tips = world->engine.findIncludingInactive("levelTips")) tips->setActive(false);
    // The level's title card goes by itself in a moment; the views are looked at without it.
    if (GameObject* title = world->engine.find("titleCard")) title->setActive(false);
    GameObject* car = gm->cars[0].get();
    auto* ctl = car->getComponent<VehicleController>();
    GameObject* bay = world->engine.find("goalBay");
    auto* views = world->engine.findObjectOfType<DrivingViews>();
    ASSERT_TRUE(ctl != nullptr && bay != nullptr && views != nullptr);
    Vec3 ahead = bay->transform().forward();
    ahead.y = 0;
    ahead = glm::normalize(ahead);
    ctl->placeAt(bay->transform().position() - ahead * 12.0f + Vec3(0, 0.2f, 0),
                 math::lookRotation(ahead));
    ctl->setInput({});
    frames(10);
    // Pixels that change by more than a shade when `thing` is not drawn.
    // The picture with it is kept as `name` (when given); the one without is not.
    auto shownPixels = [&](GameObject& thing, const std::string& name) {
        Shot with;
        if (name.empty()) {
            with.rgba = readPixels(window->width(), window->height());
        } else {
            with = take(name);
        }
        std::vector<MeshRenderer*> parts;
        thing.getComponentsInChildren<MeshRenderer>(parts);
        for (MeshRenderer* m : parts) m->setEnabled(false);
        frames(1);
        const std::vector<unsigned char> without = readPixels(window->width(), window->height());
        for (MeshRenderer* m : parts) m->setEnabled(true);
        int n = 0;
        for (std::size_t i = 0; i + 3 < with.rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(with.rgba[i + c]) - int(without[i + c])) > 24) {
                    ++n;
                    break;
                }
        return n;
    };
    const int kPicture = 1280 * 720;
    for (DrivingView v : {DrivingView::Chase, DrivingView::Top, DrivingView::Bonnet}) {
        const std::string name = "level_view_" + std::string(viewName(v));
        SCOPED_TRACE(name);
        views->choose(v);
        frames(3);
        EXPECT_EQ(views->shown(), v);
        // From above, the vehicle is smaller: the view stands high enough for the bay too.
        EXPECT_GT(shownPixels(*car, name), kPicture / (v == DrivingView::Top ? 400 : 200));
        if (v == DrivingView::Top) {
            EXPECT_GT(shownPixels(*bay, ""), kPicture / 100);
            // The vehicle in the middle band the HUD's top row and bottom controls leave.
            const Camera* cam = views->gameObject().getComponent<Camera>();
            const Vec2 screen = cam->screenSize();
            const Rect room = hudRoom(*world->engine.find("hud"), screen);
            const Vec3 at = cam->worldToScreenPoint(car->transform().position(), screen);
            const float y = 1 - at.y / screen.y;  // fractions from the top
            EXPECT_GT(room.y, 0.05f);
            EXPECT_LT(room.yMax(), 0.95f);
            EXPECT_NEAR(y, room.center().y, room.h * 0.32f);
        }
    }
    views->choose(DrivingView::Rear);
    ctl->setInput({.brake = 1.0f});
    for (int i = 0; i < 40 && !ctl->reversing(); ++i) frames(1);
    ASSERT_TRUE(ctl->reversing());
    ctl->setInput({});
    frames(3);
    EXPECT_EQ(views->shown(), DrivingView::Rear);
    EXPECT_GT(shownPixels(*car, "level_view_rear"), kPicture / 200);
}

}  // namespace
}  // namespace ts

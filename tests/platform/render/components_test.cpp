/*
 * Checks how cameras, mesh renderers, environments, decals, particle systems and renderer settings
 * behave, with a null renderer standing in for the GPU so that no GL context is needed. The
 * component tests share one fixture: each builds its objects in a fresh test world, steps or runs
 * the world for a while, then reads the components' state directly. Which camera is the main one
 * and which settings text gives which options are checked from tables, one row per case. Simulated
 * time moves on only through the world's step and run calls, so what is read between two of them
 * belongs to one instant.
 */
#include <gtest/gtest.h>

#include "platform/engine/settings.h"
#include "platform/render/render.h"
#include "support/test_world.h"

namespace ts {
namespace {

// The engine is handed raw pointers to the renderer, both as a system and as the Renderer service,
// while the fixture keeps ownership. The 1280x720 size given here is what the camera tests measure
// against: the middle of the picture is at 640, 360.
class RenderComponents : public ::testing::Test {
  protected:
    RenderComponents() : renderer(makeNullRenderer({1280, 720})) {
        world.engine.addSystem(renderer.get());
        world.engine.setService<Renderer>(renderer.get());
    }
    ~RenderComponents() override {
        // Objects go first, while the renderer is still registered, and then the renderer is taken
        // out of the engine. Members are destroyed in reverse order, so the renderer dies before
        // the world; left registered, it would be a dangling system pointer in a living engine.
        world.engine.clear();
        world.engine.removeSystem(renderer.get());
    }
    test::TestWorld world;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(RenderComponents, EveryRendererOwnsItsMaterial) {
    Material shared;
    shared.color = Color::rgb(0x336699);
    auto& a = world.engine.create("CarA").addComponent<MeshRenderer>(meshes::box(), shared);
    auto& b = world.engine.create("CarB").addComponent<MeshRenderer>(meshes::box(), shared);
    // Writing through material() must change this renderer's own copy, neither its neighbour's nor
    // the source that both were made from.
    a.material().color = Color::rgb(0xff0000);
    EXPECT_EQ(a.material().color, Color::rgb(0xff0000));
    EXPECT_EQ(b.material().color, Color::rgb(0x336699));
    EXPECT_EQ(shared.color, Color::rgb(0x336699));
    // Setting a material copies it in: later changes to the source reach nobody.
    b.setMaterial(shared);
    shared.color = Color::rgb(0x00ff00);
    EXPECT_EQ(b.material().color, Color::rgb(0x336699));
    // Both still show the same mesh.
    EXPECT_EQ(a.mesh(), b.mesh());
}

TEST_F(RenderComponents, VisibleOnlyWhileActiveInHierarchyAndEnabled) {
    GameObject& parent = world.engine.create("Parent");
    GameObject& child = world.engine.create("Child", &parent);
    auto& r = child.addComponent<MeshRenderer>(meshes::sphere());
    EXPECT_TRUE(r.visible());
    // Switching off the parent must hide the child although the child's own active flag is never
    // touched.
    parent.setActive(false);
    EXPECT_FALSE(r.visible());
    parent.setActive(true);
    EXPECT_TRUE(r.visible());
    r.setEnabled(false);
    EXPECT_FALSE(r.visible());
    r.setEnabled(true);
    // Enabled and active again, so the missing mesh alone has to make it invisible.
    r.setMesh(nullptr);
    EXPECT_FALSE(r.visible());
}

TEST_F(RenderComponents, AlphaBelowOneDrawsAsTransparent) {
    Material m;
    EXPECT_FALSE(m.transparent());
    m.color.a = 0.5f;
    EXPECT_TRUE(m.transparent());
    // Alpha goes back to opaque first, so that the additive blend mode alone accounts for the
    // result.
    m.color.a = 1;
    m.blend = BlendMode::Additive;
    EXPECT_TRUE(m.transparent());
}

// The defaults describe an ordinary working camera, so {} in the table means just that and a row
// names only what differs.
struct CamSpec {
    bool active = true, enabled = true, marked = false, taggedMain = false;
    float depth = 0;
};
struct MainCase {
    const char* what;
    std::vector<CamSpec> cams;
    int expected;  // index into cams, -1 for none
};

class ActiveCamera : public RenderComponents, public ::testing::WithParamInterface<MainCase> {};

// Cameras are created in table order, which is what "first" means in the rule. The components'
// addresses are kept so that the winner can be compared by identity.
TEST_P(ActiveCamera, IsChosenByTheRule) {
    const MainCase& c = GetParam();
    std::vector<Camera*> made;
    for (std::size_t i = 0; i < c.cams.size(); ++i) {
        const CamSpec& s = c.cams[i];
        GameObject& o = world.engine.create("Cam" + std::to_string(i));
        auto& cam = o.addComponent<Camera>();
        cam.isMain = s.marked;
        cam.depth = s.depth;
        if (s.taggedMain) o.setTag("MainCamera");
        cam.setEnabled(s.enabled);
        o.setActive(s.active);
        made.push_back(&cam);
    }
    world.step();
    // The sign is tested before the cast, since -1 turned into size_t would be a huge index. For
    // "higher depth wins over marked" expected is 1, so made[1] must win; for "all off" it is -1
    // and main must return null.
    Camera* expected = c.expected < 0 ? nullptr : made[static_cast<std::size_t>(c.expected)];
    EXPECT_EQ(Camera::main(world.engine), expected) << c.what;
    // The overload without an engine must give the same answer as the one that is told which
    // engine to search.
    EXPECT_EQ(Camera::main(), expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rule, ActiveCamera,
    ::testing::Values(
        MainCase{"no camera", {}, -1}, MainCase{"the only camera", {{}}, 0},
        MainCase{"first of equals", {{}, {}}, 0},
        MainCase{"marked main beats the first", {{}, {.marked = true}}, 1},
        MainCase{"tag MainCamera counts as marked", {{}, {.taggedMain = true}}, 1},
        MainCase{"inactive object skipped", {{.active = false}, {}}, 1},
        MainCase{"disabled component skipped", {{.enabled = false}, {}}, 1},
        MainCase{"inactive marked camera skipped", {{}, {.active = false, .marked = true}}, 0},
        MainCase{"higher depth wins over marked", {{.marked = true}, {.depth = 1}}, 1},
        MainCase{"all off", {{.active = false}, {.enabled = false}}, -1}),
    [](const auto& p) {
        // Test names may hold only letters, digits and underscores, so "no camera" becomes
        // "no_camera". Two descriptions that differ only in punctuation would collide, and names
        // within a suite must be unique. The cast below is needed because isalnum is undefined for
        // negative char values.
        std::string n = p.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(RenderComponents, CameraProjectsInTheEngineConventions) {
    GameObject& o = world.engine.create("Cam");
    auto& cam = o.addComponent<Camera>();
    o.transform().setPosition({0, 0, -10});  // looking along +Z at the origin
    const Vec3 centre = cam.worldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 640, 1e-2);
    EXPECT_NEAR(centre.y, 360, 1e-2);
    // The third component is the distance in front of the camera, not a 0 to 1 depth: from z = -10
    // to the origin is 10. It turns negative behind the camera.
    EXPECT_NEAR(centre.z, 10, 1e-4);
    EXPECT_GT(cam.worldToScreenPoint({1, 0, 0}).x, 640);  // +X is to the right
    EXPECT_GT(cam.worldToScreenPoint({0, 1, 0}).y, 360);  // +Y is up
    EXPECT_LT(cam.worldToScreenPoint({0, 0, -20}).z, 0);  // behind the camera

    // A narrower field of view magnifies; the value set at run time is what is used.
    const float wide = cam.worldToScreenPoint({1, 0, 0}).x - 640;
    cam.fieldOfView = 30;
    const float narrow = cam.worldToScreenPoint({1, 0, 0}).x - 640;
    // The offset from the centre grows as 1 / tan(fov / 2). Going from 60 to 30 degrees would give
    // 0.577 / 0.268, about 2.15 times; the bound of 1.8 holds as long as the default is wider than
    // about 52 degrees.
    EXPECT_GT(narrow, wide * 1.8f);
    world.step(3);
    EXPECT_EQ(cam.fieldOfView, 30);

    // A ray through a pixel passes back through the point that projected there.
    const Vec3 p(2.5f, -1.0f, 4.0f);
    const Vec3 s = cam.worldToScreenPoint(p);
    const Ray ray = cam.screenPointToRay({s.x, s.y});
    const Vec3 toP = glm::normalize(p - ray.origin);
    // The dot product of two unit vectors is the cosine of the angle between them; 0.99999 allows
    // about a quarter of a degree.
    EXPECT_GT(glm::dot(toP, ray.direction), 0.99999f);
}

// A portrait window keeps the camera's width floor by seeing higher and lower, and moves the
// point looked at by the portrait shift; landscape windows see what the field of view says.
TEST_F(RenderComponents, NarrowWindowsKeepTheWidthFloorAndTheirShift) {
    GameObject& o = world.engine.create("cam");
    auto& cam = o.addComponent<Camera>();
    o.transform().setPosition({0, 0, -10});
    cam.fieldOfView = 60;
    cam.minHorizontalFov = 62;
    cam.portraitShift = -0.3f;
    // Half of the 62 degree floor is 31, and the plane z = 0 lies 10 in front of the camera, so
    // this point sits at x = 10 * tan(31°), about 6.0: exactly on the window's right edge when the
    // floor decides the width.
    const Vec3 atFloorEdge(10 * std::tan(31 * math::kDeg2Rad), 0, 0);
    struct Case {
        Vec2 screen;
        bool floorBinds;  // the point at the floor's edge lands on the window's edge
        float centreY;    // where the point looked at lands
    };
    // At 16:9 a vertical 60 degrees is already about 91 wide, so the floor is idle. A square
    // window would see 60 across, just under 62, so it binds there, yet the centre stays at 960
    // because square is not shifted. In portrait the shift counts in half heights: 960 - 0.3 * 960
    // = 672, which is 0.35 * 1920.
    for (const Case& c : {Case{{1280, 720}, false, 360}, Case{{1920, 1920}, true, 960},
                          Case{{1080, 1920}, true, 0.35f * 1920}}) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        const Vec3 centre = cam.worldToScreenPoint({0, 0, 0}, c.screen);
        EXPECT_NEAR(centre.x, c.screen.x / 2, 0.05f);
        EXPECT_NEAR(centre.y, c.centreY, 0.05f);
        const float edge = cam.worldToScreenPoint(atFloorEdge, c.screen).x;
        if (c.floorBinds) {
            EXPECT_NEAR(edge, c.screen.x, 0.5f);
        } else {
            // The floor's edge falls well inside a wide window, near x = 1015 of 1280, and the
            // vertical angle stays at the 60 that was set.
            EXPECT_LT(edge, c.screen.x * 0.9f);
            EXPECT_FLOAT_EQ(cam.verticalFov(c.screen.x / c.screen.y), 60.0f);
        }
        // Picking still goes back through what is drawn.
        const Vec3 p(2.5f, -1.0f, 4.0f);
        const Vec3 s = cam.worldToScreenPoint(p, c.screen);
        const Ray ray = cam.screenPointToRay({s.x, s.y}, c.screen);
        EXPECT_GT(glm::dot(glm::normalize(p - ray.origin), ray.direction), 0.99999f);
    }
}

TEST_F(RenderComponents, SunAnglesPointTheLightDownAndAway) {
    EnvironmentSettings e;
    e.setSunAngles(90, 0);
    EXPECT_NEAR(e.sunDirection.y, -1, 1e-5);
    e.setSunAngles(30, 90);  // sun in the east: light travels west and down
    // The first angle is the height above the horizon. At 30 degrees the direction drops by sin 30
    // = 0.5 and keeps cos 30 = 0.866 of its length horizontally, hence x below -0.8.
    EXPECT_LT(e.sunDirection.x, -0.8f);
    EXPECT_NEAR(e.sunDirection.y, -0.5f, 1e-5);
    EXPECT_NEAR(glm::length(e.sunDirection), 1, 1e-5);
}

TEST_F(RenderComponents, EnvironmentIsTheFirstLiveOne) {
    EXPECT_EQ(Environment::active(world.engine), nullptr);
    GameObject& a = world.engine.create("EnvA");
    auto& ea = a.addComponent<Environment>();
    auto& eb = world.engine.create("EnvB").addComponent<Environment>();
    EXPECT_EQ(Environment::active(world.engine), &ea);
    a.setActive(false);
    EXPECT_EQ(Environment::active(world.engine), &eb);
}

TEST_F(RenderComponents, ParticlesEmitWhileActiveWithScaledTime) {
    GameObject& o = world.engine.create("Confetti");
    auto& ps = o.addComponent<ParticleSystem>(ParticlePreset::Confetti);
    world.run(0.5);
    const std::size_t after = ps.particles().size();
    // Half a second at the preset's rate, give or take a tenth of a second's worth. This counts on
    // hardly any particle having died or been held back by the cap so soon.
    EXPECT_NEAR(static_cast<double>(after), ps.settings.rate * 0.5, ps.settings.rate * 0.1);
    // Frozen time freezes them: nothing new, nothing moves.
    world.engine.setTimeScale(0);
    const Vec3 p0 = ps.particles().front().position;
    world.run(0.5);
    EXPECT_EQ(ps.particles().size(), after);
    EXPECT_EQ(ps.particles().front().position, p0);
    world.engine.setTimeScale(1);
    // Deactivating clears what is in flight; nothing emits meanwhile.
    o.setActive(false);
    // Checked with no step in between: the clearing belongs to the deactivation itself, not to the
    // next frame.
    EXPECT_TRUE(ps.particles().empty());
    EXPECT_FALSE(ps.emitting());
    world.run(0.5);
    EXPECT_TRUE(ps.particles().empty());
    o.setActive(true);
    world.run(0.2);
    EXPECT_FALSE(ps.particles().empty());
}

TEST_F(RenderComponents, ParticlesDieAtTheirLifetimeAndRespectTheCap) {
    ParticleSettings s = ParticleSystem::preset(ParticlePreset::Sparks);
    s.rate = 10000;
    s.maxParticles = 50;
    // Equal bounds take the spread out of the lifetime, so the moment by which all must be gone is
    // known. At 10000 a second, 0.1 s would bring about 1000 particles, far beyond the cap of 50.
    s.lifetimeMin = s.lifetimeMax = 0.25f;
    auto& ps = world.engine.create("Sparks").addComponent<ParticleSystem>(s);
    world.run(0.1);
    EXPECT_EQ(ps.particles().size(), 50u);
    ps.settings.rate = 0;
    // With the rate at zero nothing replaces the dead, and 0.3 s outlasts the 0.25 s that even the
    // youngest has left.
    world.run(0.3);
    EXPECT_TRUE(ps.particles().empty());
}

TEST_F(RenderComponents, FireworkBurstsShareOnePointAndColour) {
    auto& ps =
        world.engine.create("Fireworks").addComponent<ParticleSystem>(ParticlePreset::Fireworks);
    world.step();  // the first shell goes off at once
    const auto& p = ps.particles();
    ASSERT_EQ(p.size(), static_cast<std::size_t>(ps.settings.burstCount));
    for (const auto& q : p) EXPECT_EQ(q.color, p.front().color);
    // Shells keep coming at the interval, not all at once.
    world.run(ps.settings.burstInterval * 2.5);
    const std::size_t n = ps.particles().size();
    // Shells at 0, 1 and 2 intervals make three bursts; the bounds leave one burst of slack on
    // either side.
    EXPECT_GE(n, 2u * ps.settings.burstCount);
    EXPECT_LE(n, 4u * ps.settings.burstCount);
}

TEST_F(RenderComponents, LimitedDurationStopsEmitting) {
    ParticleSettings s = ParticleSystem::preset(ParticlePreset::Sparks);
    s.duration = 0.2f;
    auto& ps = world.engine.create("Puff").addComponent<ParticleSystem>(s);
    world.run(0.3);
    EXPECT_FALSE(ps.emitting());
    world.run(1.0);
    EXPECT_TRUE(ps.particles().empty());
}

// Unread particles cost nothing per frame, yet a read shows what stepping every frame shows.
TEST_F(RenderComponents, ParticlesPlayUnreadFramesWhenLookedAt) {
    ParticleSettings sparks = ParticleSystem::preset(ParticlePreset::Sparks);
    // Ends inside the 40 frames stepped below, about 0.67 s, so the replay has to stop emitting at
    // the right moment too.
    sparks.duration = 0.5f;
    const struct {
        const char* name;
        ParticleSettings settings;
    } cases[] = {{"confetti", ParticleSystem::preset(ParticlePreset::Confetti)},
                 {"fireworks", ParticleSystem::preset(ParticlePreset::Fireworks)},
                 {"sparks for a while", sparks}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Twins with the same settings: one is read every frame, the other left alone. The exact
        // comparisons below hold only if both draw the same random values and advance in the same
        // time steps.
        auto& watched = world.engine.create("Watched").addComponent<ParticleSystem>(c.settings);
        auto& unread = world.engine.create("Unread").addComponent<ParticleSystem>(c.settings);
        for (int f = 0; f < 40; ++f) {
            world.step();
            (void)watched.particles();
        }
        // Must come before the first read of the unread twin, because particles() plays the noted
        // time and brings it back to zero.
        EXPECT_GT(unread.pendingTime(), 0.0f);
        ASSERT_EQ(unread.particles().size(), watched.particles().size());
        for (std::size_t i = 0; i < watched.particles().size(); ++i) {
            EXPECT_EQ(unread.particles()[i].position, watched.particles()[i].position);
            EXPECT_EQ(unread.particles()[i].color, watched.particles()[i].color);
        }
        EXPECT_EQ(unread.pendingTime(), 0.0f);

        // Left unread for 20 s: only the last lifetime is played, and it looks the part.
        for (int f = 0; f < 1200; ++f) {
            world.step();
            (void)watched.particles();
        }
        // The backlog is bounded by a few lifetimes instead of growing to the full 20 s, so a late
        // read stays cheap.
        EXPECT_LT(unread.pendingTime(), 4 * (c.settings.lifetimeMax + c.settings.burstInterval));
        const std::size_t seen = watched.particles().size(), lazy = unread.particles().size();
        if (c.settings.duration > 0) {
            EXPECT_EQ(unread.pendingTime(), 0.0f) << "done long ago: nothing noted";
            EXPECT_EQ(lazy, 0u);
            EXPECT_FALSE(unread.emitting());
        } else {
            EXPECT_GT(lazy, 0u);
            // Skipping most of the backlog gives up the exact match, so only the counts are
            // compared, loosely: with 100 seen, 48 to 152 pass.
            EXPECT_NEAR(static_cast<double>(lazy), static_cast<double>(seen), 0.5 * seen + 2);
            EXPECT_TRUE(unread.emitting());
        }
        world.engine.destroy(watched.gameObject());
        world.engine.destroy(unread.gameObject());
        world.step();
    }
}

TEST_F(RenderComponents, NullRendererKeepsStateAndDrawsNothing) {
    EXPECT_FALSE(renderer->drawsFrames());
    GameObject& o = world.engine.create("Cam");
    auto& cam = o.addComponent<Camera>();
    cam.fieldOfView = 42;
    world.step(5);  // render() runs every frame and must not need GL
    EXPECT_EQ(cam.fieldOfView, 42);
    // With no window, the aspect comes from the size the null renderer was made with.
    EXPECT_NEAR(cam.aspect(), 1280.0f / 720.0f, 1e-5);
    EXPECT_EQ(renderer->stats().drawCalls, 0);
}

TEST_F(RenderComponents, DecalLiesJustAboveItsSurfaceAndCastsNothing) {
    GameObject& d = makeDecal(world.engine, "Line", {2, 0, 3}, {0.2f, 5}, 90, Color::rgb(0xffffff));
    auto* r = d.getComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->material().decal);
    EXPECT_FALSE(r->material().castsShadows);
    EXPECT_GT(d.transform().position().y, 0.0f);
    EXPECT_LT(d.transform().position().y, 0.05f);
    // The size's two numbers become the scale along x and z, with y left at 1. The requested
    // height was 0, so the small lift checked above is added by makeDecal.
    EXPECT_EQ(d.transform().localScale(), Vec3(0.2f, 1, 5));
}

TEST(RendererSettings, KeysChooseTheOptionsAndBadValuesKeepTheDefaults) {
    struct Case {
        const char* json;
        int msaa;
        float scale;
        ShadowFilter shadows;
        int mapSize;
        float distance;
        int errors;
    };
    // Absent keys fall back silently, while each bad value logs one error and spoils only its own
    // key. The fifth row has four bad values and so four errors, the last row three; both end up
    // with the defaults of the empty object.
    const Case cases[] = {
        {"{}", 4, 1.0f, ShadowFilter::Scene, 0, 0, 0},
        {R"({"msaaSamples": 0, "renderScale": 0.5, "shadows": "hard", "shadowMapSize": 1024, "shadowDistance": 90})",
         0, 0.5f, ShadowFilter::Hard, 1024, 90, 0},
        {R"({"shadows": "off", "renderScale": 0.75})", 4, 0.75f, ShadowFilter::Off, 0, 0, 0},
        {R"({"shadows": "soft", "msaaSamples": 2})", 2, 1.0f, ShadowFilter::Soft, 0, 0, 0},
        {R"({"msaaSamples": 64, "renderScale": 0.2, "shadowMapSize": 100, "shadows": "fuzzy"})", 4,
         1.0f, ShadowFilter::Scene, 0, 0, 4},
        {R"({"msaaSamples": "four", "renderScale": 2, "shadowDistance": -5})", 4, 1.0f,
         ShadowFilter::Scene, 0, 0, 3},
    };
    for (const Case& c : cases) {
        // A new capture for each row, so that one row's errors are not counted in the next.
        log::LogCapture logs;
        Settings st;
        std::string why;
        // Loading must succeed for the rows with bad values as well: they are valid JSON, and a
        // wrong type or range costs the key, not the file.
        ASSERT_TRUE(st.loadText(c.json, "settings.json", &why)) << why;
        const RendererOptions o = rendererOptions(st);
        EXPECT_EQ(o.msaaSamples, c.msaa) << c.json;
        EXPECT_FLOAT_EQ(o.renderScale, c.scale) << c.json;
        EXPECT_EQ(o.shadows, c.shadows) << c.json;
        EXPECT_EQ(o.shadowMapSize, c.mapSize) << c.json;
        EXPECT_FLOAT_EQ(o.shadowDistance, c.distance) << c.json;
        EXPECT_EQ(logs.countLevel(log::Level::Error), c.errors) << c.json;
    }
}

// Renderers, cameras and lights are found through the engine's live lists: what is disabled,
// inactive or destroyed is not in them, and the first made still wins among equals.
TEST_F(RenderComponents, LiveListsFollowEnableActiveAndDestroy) {
    GameObject& parent = world.engine.create("Parent");
    auto& a = world.engine.create("A", &parent).addComponent<MeshRenderer>(meshes::box());
    auto& b = world.engine.create("B").addComponent<MeshRenderer>(meshes::box());
    // Asks the engine anew on each call, so every count reflects the change made just before it.
    auto count = [&] { return world.engine.live<MeshRenderer>().size(); };
    EXPECT_EQ(count(), 2u);
    a.setEnabled(false);
    EXPECT_EQ(count(), 1u);
    a.setEnabled(true);
    parent.setActive(false);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(world.engine.live<MeshRenderer>().front(), &b);
    parent.setActive(true);
    world.engine.destroy(b.gameObject());
    world.step();
    // An assertion rather than an expectation, because front() on an empty list would be
    // undefined.
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(world.engine.live<MeshRenderer>().front(), &a);

    auto& first = world.engine.create("Env1").addComponent<Environment>();
    auto& second = world.engine.create("Env2").addComponent<Environment>();
    first.setEnabled(false);
    first.setEnabled(true);  // rejoins the list after the second, but was made first
    EXPECT_EQ(Environment::active(world.engine), &first);
    first.gameObject().setActive(false);
    EXPECT_EQ(Environment::active(world.engine), &second);
}

}  // namespace
}  // namespace ts

// Pictures from the real GL renderer under SDL's offscreen driver (Mesa llvmpipe). Skipped,
// with the reason, where no GL context can be had.

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "platform/engine/settings.h"
#include "platform/render/demo_set.h"
#include "platform/render/render.h"
#include "platform/render/render_quality.h"
#include "platform/render/screenshot.h"
#include "platform/render/window.h"
#include "support/test_world.h"

namespace ts {
namespace {

constexpr int kW = 640, kH = 360;

class GlRender : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        WindowOptions o;
        o.offscreen = true;
        o.width = kW;
        o.height = kH;
        o.vsync = false;
        window_ = Window::open(o, &why_).release();
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }
    void SetUp() override {
        if (window_ == nullptr) GTEST_SKIP() << "no GL context: " << why_;
        std::string why;
        renderer_ = makeGlRenderer(world.engine, *window_, &why);
        ASSERT_TRUE(renderer_) << why;
        world.engine.addSystem(renderer_.get());
        world.engine.setService<Renderer>(renderer_.get());
    }
    void TearDown() override {
        world.engine.clear();
        if (renderer_) world.engine.removeSystem(renderer_.get());
        renderer_.reset();
    }

    struct Picture {
        std::vector<unsigned char> px;
        int w = 0, h = 0;
        // Pixel counted from the bottom-left, as screen points are.
        Vec3 at(float x, float y) const {
            const int ix = std::clamp(static_cast<int>(x), 0, w - 1);
            const int iy = std::clamp(h - 1 - static_cast<int>(y), 0, h - 1);
            const unsigned char* p = &px[(static_cast<std::size_t>(iy) * w + ix) * 4];
            return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
        }
        float luminance(float x, float y, int r = 2) const {
            float sum = 0;
            int n = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx, ++n) {
                    const Vec3 c = at(x + dx, y + dy);
                    sum += 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
                }
            return sum / n;
        }
    };
    Picture frame(int frames = 2, const char* dumpName = nullptr) {
        world.step(frames);
        Picture p{readPixels(window_->width(), window_->height()), window_->width(),
                  window_->height()};
        if (const char* dir = std::getenv("TS_RENDER_DUMP"); dir && dumpName) {
            std::string why;
            writePng(std::string(dir) + "/" + dumpName + ".png", p.w, p.h, p.px.data(), &why);
        }
        return p;
    }

    test::TestWorld world;
    std::unique_ptr<Renderer> renderer_;
    static Window* window_;
    static std::string why_;
};
Window* GlRender::window_ = nullptr;
std::string GlRender::why_;

Camera& addCamera(Engine& e, const Vec3& pos, const Vec3& target) {
    GameObject& o = e.create("Camera");
    auto& cam = o.addComponent<Camera>();
    o.transform().setPosition(pos);
    o.transform().lookAt(target);
    return cam;
}

// A light grey ground, `side` metres square, centred on the origin.
void addGround(Engine& e, float side) {
    Material g;
    g.color = Color::rgb(0xb0b0b0);
    GameObject& ground = e.create("Ground");
    ground.transform().setLocalScale({side, 1, side});
    ground.addComponent<MeshRenderer>(meshes::plane(), g);
}

MeshRenderer& addBox(Engine& e, const Vec3& pos, const Vec3& scale, const Color& c,
                     bool unlit = false) {
    GameObject& o = e.create("Box");
    o.transform().setPosition(pos);
    o.transform().setLocalScale(scale);
    Material m;
    m.color = c;
    m.unlit = unlit;
    return o.addComponent<MeshRenderer>(meshes::box(), m);
}

TEST_F(GlRender, ObjectsLandWhereTheCameraProjectsThem) {
    Camera& cam = addCamera(world.engine, {0, 0, -10}, {0, 0, 0});
    cam.clearFlags = CameraClear::SolidColor;
    cam.backgroundColor = Color::rgb(0x000000);
    const Vec3 right(3, 0, 0), up(0, 2, 0);
    addBox(world.engine, right, Vec3(1), Color::rgb(0xff0000), true);
    addBox(world.engine, up, Vec3(1), Color::rgb(0x0000ff), true);
    const Picture p = frame(2, "projection");
    const Vec3 sr = cam.worldToScreenPoint(right), su = cam.worldToScreenPoint(up);
    EXPECT_GT(sr.x, kW / 2);  // +X shows on the right
    EXPECT_GT(su.y, kH / 2);  // +Y shows at the top
    const Vec3 red = p.at(sr.x, sr.y), blue = p.at(su.x, su.y), bg = p.at(5, 5);
    EXPECT_GT(red.x, 0.9f);
    EXPECT_LT(red.z, 0.1f);
    EXPECT_GT(blue.z, 0.9f);
    EXPECT_LT(blue.x, 0.1f);
    EXPECT_LT(bg.x + bg.y + bg.z, 0.05f);
    // Front faces survive culling from every side: the box seen from behind still shows.
    cam.transform().setPosition({0, 0, 10});
    cam.transform().lookAt(Vec3(0));
    const Picture back = frame(1, "projection_back");
    const Vec3 sr2 = cam.worldToScreenPoint(right);
    EXPECT_LT(sr2.x, kW / 2);
    EXPECT_GT(back.at(sr2.x, sr2.y).x, 0.9f);
}

TEST_F(GlRender, SunCastsSoftShadowsOnTheGround) {
    auto& env = world.engine.create("Env").addComponent<Environment>();
    env.setSunAngles(60, 270);  // light travelling toward +X
    env.fog = FogMode::Off;
    Camera& cam = addCamera(world.engine, {0, 14, -12}, {0, 0, 0});
    addGround(world.engine, 60);
    MeshRenderer& box = addBox(world.engine, {0, 1, 0}, Vec3(2), Color::rgb(0xffffff));
    // The box's shadow lies on its +X side; its −X side is open to the sun.
    const Picture p = frame(2, "shadow");
    const Vec3 shade = cam.worldToScreenPoint({1.6f, 0, 0}),
               sun = cam.worldToScreenPoint({-1.6f, 0, 0});
    const float ls = p.luminance(shade.x, shade.y), ll = p.luminance(sun.x, sun.y);
    EXPECT_LT(ls, ll * 0.8f) << "shadowed " << ls << " lit " << ll;
    // The shadow map is kept while nothing moves and redrawn as soon as a caster does.
    box.transform().setPosition({-8, 1, 8});
    const Picture moved = frame(1, "shadow_moved");
    EXPECT_NEAR(moved.luminance(shade.x, shade.y), ll, 0.02f);
    box.gameObject().setActive(false);
    box.transform().setPosition({0, 1, 0});
    box.gameObject().setActive(true);
    EXPECT_LT(frame(1).luminance(shade.x, shade.y), ll * 0.8f);
    // Without shadows the two sides match.
    env.shadows = false;
    const Picture q = frame(1, "noshadow");
    EXPECT_NEAR(q.luminance(shade.x, shade.y), q.luminance(sun.x, sun.y), 0.02f);
}

TEST_F(GlRender, ParticlesDrawAsBillboards) {
    Camera& cam = addCamera(world.engine, {0, 2, -12}, {0, 2, 0});
    cam.clearFlags = CameraClear::SolidColor;
    cam.backgroundColor = Color::rgb(0x101020);
    GameObject& confetti = world.engine.create("Confetti");
    confetti.transform().setPosition({-3, 4, 0});
    confetti.addComponent<ParticleSystem>(ParticlePreset::Confetti);
    GameObject& fw = world.engine.create("Fireworks");
    fw.transform().setPosition({4, 5, 6});
    fw.addComponent<ParticleSystem>(ParticlePreset::Fireworks);
    world.run(1.0);
    const Picture p = frame(1, "particles");
    EXPECT_GT(renderer_->stats().particles, 50);
    // Count pixels that are not the background, on each half of the picture.
    int left = 0, right = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Vec3 c = p.at(static_cast<float>(x), static_cast<float>(y));
            if (std::abs(c.x - 0x10 / 255.0f) + std::abs(c.z - 0x20 / 255.0f) > 0.1f)
                (x < kW / 2 ? left : right)++;
        }
    EXPECT_GT(left, 500);   // confetti
    EXPECT_GT(right, 500);  // a firework shell
    // Gone with their object.
    confetti.setActive(false);
    fw.setActive(false);
    const Picture q = frame(1);
    EXPECT_EQ(renderer_->stats().particles, 0);
    const Vec3 c = q.at(kW / 2.0f, kH / 2.0f);
    EXPECT_NEAR(c.x, 0x10 / 255.0f, 0.01f);
}

TEST_F(GlRender, FollowsTheWindowSize) {
    Camera& cam = addCamera(world.engine, {0, 0, -10}, {0, 0, 0});
    cam.clearFlags = CameraClear::SolidColor;
    cam.backgroundColor = Color::rgb(0x000000);
    addBox(world.engine, {0, 0, 0}, Vec3(2), Color::rgb(0x00ff00), true);
    SDL_SetWindowSize(window_->sdl(), 320, 240);
    world.step();
    ASSERT_EQ(window_->width(), 320);
    EXPECT_EQ(renderer_->stats().width, window_->width());
    EXPECT_EQ(renderer_->viewportSize().x, static_cast<float>(window_->width()));
    const Picture p{readPixels(window_->width(), window_->height()), window_->width(),
                    window_->height()};
    EXPECT_GT(p.at(p.w / 2.0f, p.h / 2.0f).y, 0.9f);  // still centred in the new size
    SDL_SetWindowSize(window_->sdl(), kW, kH);
    world.step();
    EXPECT_EQ(renderer_->stats().width, window_->width());
}

TEST_F(GlRender, DemoSetLooksFinished) {
    buildDemoSet(world.engine);
    Camera* cam = Camera::main(world.engine);
    ASSERT_NE(cam, nullptr);
    const Picture p = frame(3, "demo_set");
    // Many distinct colours (quantised to 5 bits a channel), nothing dominating.
    std::set<int> colours;
    std::map<int, int> counts;
    for (std::size_t i = 0; i < p.px.size(); i += 4) {
        const int key = (p.px[i] >> 3) << 10 | (p.px[i + 1] >> 3) << 5 | (p.px[i + 2] >> 3);
        colours.insert(key);
        ++counts[key];
    }
    EXPECT_GT(colours.size(), 300u);
    int top = 0;
    for (const auto& [k, n] : counts) top = std::max(top, n);
    EXPECT_LT(top, kW * kH / 3);
    // Sky at the top, ground below.
    const Vec3 sky = p.at(kW / 2.0f, kH - 3.0f);
    EXPECT_GT(sky.z, sky.x);
    // The booth's shadow is darker than the open asphalt beside it.
    const DemoSetLandmarks l = demoSetLandmarks();
    const Vec3 s = cam->worldToScreenPoint(l.shadowedGround),
               o = cam->worldToScreenPoint(l.litGround);
    ASSERT_TRUE(s.z > 0 && s.x > 0 && s.x < kW && s.y > 0 && s.y < kH);
    ASSERT_TRUE(o.z > 0 && o.x > 0 && o.x < kW && o.y > 0 && o.y < kH);
    const float ls = p.luminance(s.x, s.y), ll = p.luminance(o.x, o.y);
    EXPECT_LT(ls, ll * 0.8f) << "shadowed " << ls << " lit " << ll;
    EXPECT_GT(renderer_->stats().meshesDrawn, 100);
    EXPECT_GT(renderer_->stats().shadowCasters, 100);
}

// The settings' sample count reaches the picture: a white box's slanted edge on black has
// in-between shades with 4 samples and none without.
TEST_F(GlRender, SampleCountFollowsTheSetting) {
    Camera& cam = addCamera(world.engine, {0, 0, -10}, {0, 0, 0});
    cam.clearFlags = CameraClear::SolidColor;
    cam.backgroundColor = Color::rgb(0x000000);
    MeshRenderer& box = addBox(world.engine, {0, 0, 0}, Vec3(3), Color::rgb(0xffffff), true);
    box.transform().setEulerAngles({0, 0, 17});
    auto edgeShades = [&](const char* json) {
        Settings st;
        std::string why;
        EXPECT_TRUE(st.loadText(json, "settings.json", &why));
        world.engine.removeSystem(renderer_.get());
        renderer_ = makeGlRenderer(world.engine, *window_, &why, rendererOptions(st));
        EXPECT_TRUE(renderer_) << why;
        world.engine.addSystem(renderer_.get());
        world.engine.setService<Renderer>(renderer_.get());
        const Picture p = frame(1);
        int shades = 0;
        for (std::size_t i = 0; i < p.px.size(); i += 4)
            if (p.px[i] > 20 && p.px[i] < 235) ++shades;
        return std::pair{renderer_->stats().msaaSamples, shades};
    };
    const auto [none, hard] = edgeShades(R"({"msaaSamples": 0})");
    EXPECT_EQ(none, 0);
    EXPECT_EQ(hard, 0);
    const auto [one, hardToo] = edgeShades(R"({"msaaSamples": 1})");
    EXPECT_EQ(one, 0);
    EXPECT_EQ(hardToo, 0);
    const auto [four, soft] = edgeShades(R"({"msaaSamples": 4})");
    EXPECT_GE(four, 2);
    EXPECT_GT(soft, 50);
}

TEST_F(GlRender, DisabledAndFoggedRenderersAreNotDrawn) {
    auto& env = world.engine.create("Env").addComponent<Environment>();
    env.fog = FogMode::Linear;
    env.fogStart = 10;
    env.fogEnd = 50;
    Camera& cam = addCamera(world.engine, {0, 0, -10}, {0, 0, 0});
    cam.clearFlags = CameraClear::SolidColor;
    cam.backgroundColor = Color::rgb(0x000000);
    MeshRenderer& box = addBox(world.engine, {0, 0, 0}, Vec3(2), Color::rgb(0x00ff00), true);
    auto drawn = [&] {
        const Picture p = frame(1);
        return std::pair{renderer_->stats().meshesDrawn, p.at(kW / 2.0f, kH / 2.0f).y > 0.5f};
    };
    EXPECT_EQ(drawn(), std::pair(1, true));
    box.setEnabled(false);
    EXPECT_EQ(drawn(), std::pair(0, false));
    box.setEnabled(true);
    box.gameObject().setActive(false);
    EXPECT_EQ(drawn(), std::pair(0, false));
    box.gameObject().setActive(true);
    // Past the fog's end it would only show the fog colour: not drawn at all.
    box.transform().setPosition({0, 0, 38});
    EXPECT_EQ(drawn().first, 1);
    box.transform().setPosition({0, 0, 60});
    EXPECT_EQ(drawn().first, 0);
}

// Slides along +Z at 3 m/s: a prop that animates.
class Slider3 : public Component {
  public:
    void update() override {
        transform().translate({0, 0, 3.0f * engine().deltaTime()}, Transform::Space::World);
    }
};

// What stands still is drawn into the cached shadow layer once; what moves is drawn each frame
// into the moving layer, and a still caster moved by hand brings the cached layer up to date.
TEST_F(GlRender, StillShadowsAreCachedAndMovingOnesFollow) {
    auto& env = world.engine.create("Env").addComponent<Environment>();
    env.setSunAngles(60, 270);  // light travelling toward +X: shadows lie on the +X side
    env.fog = FogMode::Off;
    Camera& cam = addCamera(world.engine, {0, 16, -14}, {0, 0, 0});
    addGround(world.engine, 60);
    MeshRenderer& still = addBox(world.engine, {-5, 1, 0}, Vec3(2), Color::rgb(0xffffff));
    MeshRenderer& mover = addBox(world.engine, {4, 1, -6}, Vec3(2), Color::rgb(0xffffff));
    mover.gameObject().addComponent<Slider3>();
    auto shadeAt = [&](const Picture& p, const Vec3& groundPoint) {
        const Vec3 s = cam.worldToScreenPoint(groundPoint);
        return p.luminance(s.x, s.y);
    };
    const Vec3 stillShadow{-3.4f, 0, 0};
    const Vec3 openGround{-6.6f, 0, 0};

    Picture a = frame(40, "cache_a");
    const int redraws = renderer_->stats().staticShadowRedraws;
    EXPECT_EQ(renderer_->stats().movingShadowCasters, 1);
    const float lit = shadeAt(a, openGround);
    const Vec3 moverAtA = mover.transform().position();
    EXPECT_LT(shadeAt(a, stillShadow), lit * 0.8f);
    EXPECT_LT(shadeAt(a, moverAtA + Vec3(1.6f, -1, 0)), lit * 0.8f);

    // A second later: the mover's shadow went with it, the still one stayed, and the cached
    // layer was not drawn again.
    Picture b = frame(60, "cache_b");
    EXPECT_EQ(renderer_->stats().staticShadowRedraws, redraws);
    const Vec3 moverAtB = mover.transform().position();
    ASSERT_GT(moverAtB.z - moverAtA.z, 2.5f);
    EXPECT_LT(shadeAt(b, stillShadow), lit * 0.8f);
    EXPECT_LT(shadeAt(b, moverAtB + Vec3(1.6f, -1, 0)), lit * 0.8f);
    EXPECT_GT(shadeAt(b, moverAtA + Vec3(1.6f, -1, 0)), lit * 0.92f);

    // Moved by hand: its old shadow is gone at once, the new one there; after standing still
    // it goes back into the cached layer, drawn once more.
    still.transform().setPosition({-5, 1, 8});
    Picture c = frame(1, "cache_c");
    EXPECT_GT(renderer_->stats().staticShadowRedraws, redraws);
    EXPECT_GT(shadeAt(c, stillShadow), lit * 0.92f);
    EXPECT_LT(shadeAt(c, {-3.4f, 0, 8}), lit * 0.8f);
    frame(40);
    const int settled = renderer_->stats().staticShadowRedraws;
    Picture d = frame(10, "cache_d");
    EXPECT_EQ(renderer_->stats().staticShadowRedraws, settled);
    EXPECT_EQ(renderer_->stats().movingShadowCasters, 1);
    EXPECT_LT(shadeAt(d, {-3.4f, 0, 8}), lit * 0.8f);
    EXPECT_GT(shadeAt(d, stillShadow), lit * 0.92f);
}

// What stands still is kept on the GPU between frames; every change to it still shows at once:
// a colour written, a mesh swapped, a member moved by hand, one disabled, repainted and enabled
// again. Only casters that come or go draw the cached shadow layer again; a blinking mark that
// casts nothing does not.
TEST_F(GlRender, StillMeshesKeptOnTheGpuShowEveryChange) {
    auto& env = world.engine.create("Env").addComponent<Environment>();
    env.fog = FogMode::Off;
    Camera& cam = addCamera(world.engine, {0, 4, -30}, {0, 0, 0});
    cam.clearFlags = CameraClear::SolidColor;
    cam.backgroundColor = Color::rgb(0x000000);
    // One mesh over several ground cells: one batch, several cells.
    std::vector<MeshRenderer*> row;
    for (int i = 0; i < 6; ++i)
        row.push_back(
            &addBox(world.engine, {-20.0f + 8.0f * i, 1, 0}, Vec3(2), Color::rgb(0xff0000), true));
    MeshRenderer& mark = addBox(world.engine, {0, 6, 0}, Vec3(1), Color::rgb(0x00ff00), true);
    mark.material().castsShadows = false;
    auto colourAt = [&](const Picture& p, const Vec3& w) {
        const Vec3 s = cam.worldToScreenPoint(w);
        return p.at(s.x, s.y);
    };
    auto red = [](const Vec3& c) { return c.x > 0.8f && c.y < 0.2f && c.z < 0.2f; };
    auto black = [](const Vec3& c) { return c.x + c.y + c.z < 0.1f; };
    Picture p = frame(40);
    for (MeshRenderer* r : row) EXPECT_TRUE(red(colourAt(p, r->transform().position())));

    row[1]->material().color = Color::rgb(0x0000ff);
    p = frame(1);
    EXPECT_GT(colourAt(p, row[1]->transform().position()).z, 0.8f);
    EXPECT_TRUE(red(colourAt(p, row[2]->transform().position())));

    // A ball in the box's place: its middle stays, its corner goes.
    const Vec3 corner = row[2]->transform().position() + Vec3(-0.85f, 0.85f, -1.0f);
    EXPECT_TRUE(red(colourAt(p, corner)));
    row[2]->setMesh(meshes::sphere());
    p = frame(1);
    EXPECT_TRUE(red(colourAt(p, row[2]->transform().position())));
    EXPECT_TRUE(black(colourAt(p, corner)));
    row[2]->setMesh(meshes::box());
    p = frame(1);
    EXPECT_TRUE(red(colourAt(p, corner)));

    const Vec3 from = row[3]->transform().position(), to = from + Vec3(0, 5, 0);
    row[3]->transform().setPosition(to);
    p = frame(1);
    EXPECT_TRUE(black(colourAt(p, from)));
    EXPECT_TRUE(red(colourAt(p, to)));
    p = frame(40);  // still again: back in its batch, at its new place
    EXPECT_TRUE(black(colourAt(p, from)));
    EXPECT_TRUE(red(colourAt(p, to)));

    row[4]->setEnabled(false);
    p = frame(1);
    EXPECT_TRUE(black(colourAt(p, row[4]->transform().position())));
    EXPECT_TRUE(red(colourAt(p, row[5]->transform().position())));
    row[4]->material().color = Color::rgb(0x0000ff);  // repainted while not drawn
    p = frame(1);
    EXPECT_TRUE(black(colourAt(p, row[4]->transform().position())));
    row[4]->setEnabled(true);
    p = frame(1);
    EXPECT_GT(colourAt(p, row[4]->transform().position()).z, 0.8f);

    const int redraws = renderer_->stats().staticShadowRedraws;
    for (int blink = 0; blink < 3; ++blink) {
        mark.setEnabled(false);
        p = frame(2);
        EXPECT_TRUE(black(colourAt(p, mark.transform().position())));
        mark.setEnabled(true);
        p = frame(2);
        EXPECT_GT(colourAt(p, mark.transform().position()).y, 0.8f);
    }
    EXPECT_EQ(renderer_->stats().staticShadowRedraws, redraws);
    row[0]->gameObject().setActive(false);
    frame(1);
    EXPECT_EQ(renderer_->stats().staticShadowRedraws, redraws + 1);
}

// Started with the layers off the frame's thread, the first frames draw plain colours and later
// ones the textures; the plain-colour preset never paints them at all.
TEST_F(GlRender, SurfacesLoadInTheBackgroundAndLowNeverPaintsThem) {
    namespace fs = std::filesystem;
    const fs::path cache =
        fs::temp_directory_path() / ("ts-gl-cache-" + std::to_string(::getpid()));
    fs::remove_all(cache);
    const char* old = std::getenv("XDG_CACHE_HOME");
    const std::string kept = old ? old : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    Camera& cam = addCamera(world.engine, {0, 0, -6}, {0, 0, 0});
    cam.clearFlags = CameraClear::SolidColor;
    cam.backgroundColor = Color::rgb(0x000000);
    MeshRenderer& wall = addBox(world.engine, {0, 0, 0}, {6, 4, 0.2f}, Color::rgb(0x909090));
    wall.material().surface = Surface::Concrete;
    // Distinct colours over the wall's middle: one flat face is a handful, a texture many.
    auto shades = [&](const Picture& p) {
        std::set<int> c;
        for (int y = kH / 2 - 40; y < kH / 2 + 40; y += 3)
            for (int x = kW / 2 - 80; x < kW / 2 + 80; x += 3) {
                const Vec3 v = p.at(static_cast<float>(x), static_cast<float>(y));
                c.insert(static_cast<int>(v.x * 255) << 16 | static_cast<int>(v.y * 255) << 8 |
                         static_cast<int>(v.z * 255));
            }
        return c.size();
    };
    auto restart = [&](int textureSize) {
        RendererOptions o;
        o.msaaSamples = 0;
        o.textureSize = textureSize;
        o.surfacesInBackground = true;
        std::string why;
        world.engine.removeSystem(renderer_.get());
        renderer_ = makeGlRenderer(world.engine, *window_, &why, o);
        ASSERT_TRUE(renderer_) << why;
        world.engine.addSystem(renderer_.get());
        world.engine.setService<Renderer>(renderer_.get());
    };

    restart(0);
    for (int i = 0; i < 30; ++i) EXPECT_LE(shades(frame(1)), 4u);
    EXPECT_FALSE(renderer_->stats().textured);
    EXPECT_FALSE(fs::exists(cache)) << "the plain-colour preset painted the textures";

    restart(64);
    const Picture first = frame(1);
    EXPECT_FALSE(renderer_->stats().textured);
    EXPECT_LE(shades(first), 4u);
    Picture later = first;
    for (int i = 0; i < 5000 && !renderer_->stats().textured; ++i) {
        later = frame(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(renderer_->stats().textured) << "the textures never came";
    EXPECT_GT(shades(later), 20u);
    EXPECT_TRUE(fs::exists(cache / "tightspot" / "surfaces-64.bin"));

    world.engine.removeSystem(renderer_.get());
    renderer_.reset();  // the loader is done with the folder
    if (old)
        setenv("XDG_CACHE_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    fs::remove_all(cache);
}

// Low's plain colours (no texture tap) still shade as the scene asks: a caster's shadow on the
// ground with the sharp edge of one hard tap, fog tinting what is far toward the fog's colour,
// and a lamp's glow over its body.
TEST_F(GlRender, LowsPlainColoursShadeFogAndGlow) {
    auto& env = world.engine.create("Env").addComponent<Environment>();
    env.setSunAngles(60, 270);  // light travelling toward +X: shadows lie on the +X side
    env.fog = FogMode::Linear;
    env.fogStart = 10;
    env.fogEnd = 70;
    env.fogColor = Color::rgb(0x40e040);
    Camera& cam = addCamera(world.engine, {0, 5, -10}, {0, 0, 6});
    addGround(world.engine, 200);
    addBox(world.engine, {-3, 1, 0}, Vec3(2), Color::rgb(0xffffff));
    MeshRenderer& body = addBox(world.engine, {2.5f, 0.5f, -1}, Vec3(1), Color::rgb(0x505050));
    MeshRenderer& lamp = addBox(world.engine, {4.5f, 0.5f, -1}, Vec3(1), Color::rgb(0x505050));
    lamp.material().emissive = Color::rgb(0xffc040);
    addBox(world.engine, {0, 0.5f, 4}, Vec3(1), Color::rgb(0xd02020));
    addBox(world.engine, {0, 1.5f, 58}, Vec3(3), Color::rgb(0xd02020));

    {
        std::string why;
        world.engine.removeSystem(renderer_.get());
        renderer_ = makeGlRenderer(world.engine, *window_, &why, qualityOf(QualityPreset::Low));
        ASSERT_TRUE(renderer_) << why;
        world.engine.addSystem(renderer_.get());
        world.engine.setService<Renderer>(renderer_.get());
    }
    auto screen = [&](const Vec3& w) {
        const Vec3 s = cam.worldToScreenPoint(w);
        EXPECT_TRUE(s.z > 0 && s.x > 2 && s.x < kW - 2 && s.y > 2 && s.y < kH - 2) << w.x;
        return s;
    };
    // Pixels along the ground across the shadow's far edge (it falls about 1.15 m past the
    // box's +X face) that are neither lit nor shadowed: the edge's width.
    auto edgeWidth = [&](const Picture& p) {
        const Vec3 a = screen({-1.6f, 0, 0}), b = screen({0.6f, 0, 0});
        const float shade = p.luminance(a.x, a.y, 0), lit = p.luminance(b.x, b.y, 0);
        const int n = static_cast<int>(std::ceil(b.x - a.x));
        int between = 0;
        for (int i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(std::max(n, 1));
            const float l = p.luminance(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0);
            if (l > shade + (lit - shade) * 0.15f && l < lit - (lit - shade) * 0.15f) ++between;
        }
        return between;
    };

    const Picture p = frame(2, "low_plain");
    EXPECT_FALSE(renderer_->stats().textured);
    const Vec3 shaded = screen({-1.6f, 0, 0}), open = screen({-4.6f, 0, 0});
    EXPECT_LT(p.luminance(shaded.x, shaded.y), p.luminance(open.x, open.y) * 0.8f);
    // Fog: the far box is much nearer the fog's colour than the same box near by.
    auto fromFog = [&](const Vec3& c) {
        return glm::length(c - Vec3(0x40 / 255.0f, 0xe0 / 255.0f, 0x40 / 255.0f));
    };
    const Vec3 nearBox = screen({0, 1.0f, 4}), farBox = screen({0, 1.5f, 56.5f});
    const Vec3 nc = p.at(nearBox.x, nearBox.y), fc = p.at(farBox.x, farBox.y);
    EXPECT_LT(fromFog(fc), fromFog(nc) * 0.5f)
        << "near " << nc.x << "," << nc.y << " far " << fc.x << "," << fc.y;
    EXPECT_GT(nc.x, nc.y + 0.2f);  // the near one keeps its red
    // The lamp outshines its twin without the glow, on the faces toward the camera.
    const Vec3 bs = screen(body.transform().position() + Vec3(0, 0, -0.5f)),
               ls = screen(lamp.transform().position() + Vec3(0, 0, -0.5f));
    EXPECT_GT(p.luminance(ls.x, ls.y), p.luminance(bs.x, bs.y) + 0.2f);
    // One hard tap: the shadow's edge is a pixel or two wide, and the ground past it is lit.
    EXPECT_LE(edgeWidth(p), 3);
    const Vec3 past = screen({0.6f, 0, 0});
    EXPECT_NEAR(p.luminance(past.x, past.y), p.luminance(open.x, open.y), 0.03f);
}

}  // namespace
}  // namespace ts

// Offscreen pictures of the level and its complete panel with the ads up, at 4:3, 16:9, 21:9
// and a portrait 9:16 window (1024x768, 1280x720, 1680x720, 720x1280): the pictures of
// docs/level/README.md. Checked for content and for the ads being in them; TS_SHOT_DIR writes the
// PNGs. Skipped when no GL context can be made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/render/render.h"
#include "platform/render/screenshot.h"
#include "platform/render/window.h"
#include "platform/ui/ui_renderer.h"
#include "support/screen_world.h"

namespace ts {
namespace {

struct Size {
    const char* name;
    int w, h;
};

class LayoutShots : public ::testing::TestWithParam<Size> {};

TEST_P(LayoutShots, LevelAndCompletePanelWithTheAdsUp) {
    const Size size = GetParam();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WindowOptions wo;
    wo.offscreen = true;
    wo.width = size.w;
    wo.height = size.h;
    std::string why;
    std::unique_ptr<Window> window = Window::open(wo, &why);
    if (!window) GTEST_SKIP() << "no GL context: " << why;
    {
        test::ScreenWorld w(window->width(), window->height());
        Engine& e = w.world.engine;
        std::shared_ptr<Renderer> renderer = makeGlRenderer(e, *window, &why);
        ASSERT_TRUE(renderer) << why;
        e.setService<Renderer>(renderer.get());
        std::unique_ptr<UiRenderer> ui = UiRenderer::create(uifont::fontDir(), &why);
        ASSERT_TRUE(ui) << why;
        // Software GL is slow: the seconds of play before a picture run without drawing, and
        // only the pictured frame is drawn.
        auto shot = [&](const std::string& name) {
            e.addSystem(renderer.get());
            w.world.step();
            e.removeSystem(renderer.get());
            ui->render(w.events, window->width(), window->height());
            const std::vector<unsigned char> rgba = readPixels(window->width(), window->height());
            std::set<int> colours;
            for (std::size_t i = 0; i + 3 < rgba.size(); i += 4 * 7)
                colours.insert((rgba[i] >> 3) << 10 | (rgba[i + 1] >> 3) << 5 | (rgba[i + 2] >> 3));
            EXPECT_GT(colours.size(), 100u) << name;
            if (const char* dir = std::getenv("TS_SHOT_DIR"))
                writePng(std::string(dir) + "/" + name + ".png", window->width(), window->height(),
                         rgba.data(), &why);
        };
        w.startLevel(7, 1);
        GameManager* gm = GameManager::instance.get();
        ASSERT_NE(gm, nullptr);
        gm->ChangeControls(0);
        w.world.run(1.0);
        ASSERT_FALSE(w.adsOnScreen().empty());
        shot(std::string("layout_level_") + size.name);
        gm->activePanel("completePanel");
        w.world.run(3.3);
        ASSERT_TRUE(gm->completePanel->activeSelf());
        bool rect = false;
        for (const ads::ScreenAd& a : w.adsOnScreen())
            rect = rect || a.kind == ads::ScreenAd::Kind::MediumRectangle;
        EXPECT_TRUE(rect);
        shot(std::string("layout_complete_") + size.name);
        e.clear();
        e.setService<Renderer>(nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LayoutShots,
                         ::testing::Values(Size{"4x3", 1024, 768}, Size{"16x9", 1280, 720},
                                           Size{"21x9", 1680, 720}, Size{"9x16", 720, 1280}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ts

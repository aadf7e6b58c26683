// An offscreen picture of the ui-demo scene, checked for content: many colours, the widgets'
// colours where they stand, text where the labels are. Skipped when no GL context can be made.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/input/input.h"
#include "platform/render/render.h"
#include "platform/render/screenshot.h"
#include "platform/render/window.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_renderer.h"
#include "scenes/scenes.h"
#include "support/test_world.h"

namespace ts {
namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;  // top row first
    const unsigned char* at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
    }
};

struct RegionStats {
    int dark = 0, light = 0, total = 0;
    float meanR = 0, meanG = 0, meanB = 0;
};

RegionStats stats(const Picture& p, const Rect& r) {
    RegionStats s;
    for (int y = std::max(0, int(r.y)); y < std::min(p.h, int(r.yMax())); ++y)
        for (int x = std::max(0, int(r.x)); x < std::min(p.w, int(r.xMax())); ++x) {
            const unsigned char* c = p.at(x, y);
            const int luma = (c[0] * 3 + c[1] * 6 + c[2]) / 10;
            s.dark += luma < 90;
            s.light += luma > 200;
            s.meanR += c[0];
            s.meanG += c[1];
            s.meanB += c[2];
            ++s.total;
        }
    if (s.total) {
        s.meanR /= s.total;
        s.meanG /= s.total;
        s.meanB /= s.total;
    }
    return s;
}

TEST(UiDemoScreenshot, ShowsWidgetsAndReadableText) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string why;
    WindowOptions wo;
    wo.offscreen = true;
    // For looking at the picture by hand: TS_SHOT_W and TS_SHOT_H pick another window size,
    // TS_SHOT_OUT writes the PNG.
    const char* sw = std::getenv("TS_SHOT_W");
    const char* sh = std::getenv("TS_SHOT_H");
    if (sw && sh) {
        wo.width = std::atoi(sw);
        wo.height = std::atoi(sh);
    }
    auto window = Window::open(wo, &why);
    if (!window) GTEST_SKIP() << "no GL context: " << why;

    Picture pic;
    {
        test::TestWorld w;
        Input input(w.engine);
        EventSystem events(w.engine);
        w.engine.setService<Input>(&input);
        w.engine.setService<EventSystem>(&events);
        w.engine.addSystem(&input);
        w.engine.addSystem(&events);
        pic.w = window->width();
        pic.h = window->height();
        events.setScreenSize(pic.w, pic.h);
        std::unique_ptr<Renderer> renderer = makeGlRenderer(w.engine, *window, &why);
        if (renderer) {
            w.engine.setService<Renderer>(renderer.get());
            w.engine.addSystem(renderer.get());
        }
        auto ui = UiRenderer::create(uifont::fontDir(), &why);
        ASSERT_TRUE(ui) << why;

        registerUiDemoScene(w.engine);
        ASSERT_TRUE(w.engine.loadSceneNow("ui-demo"));
        for (int i = 0; i < 3; ++i) {
            if (!renderer) {
                glViewport(0, 0, pic.w, pic.h);
                glClearColor(0.53f, 0.74f, 0.92f, 1);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            w.step();
            ui->render(events, pic.w, pic.h);
        }
        pic.rgba.resize(static_cast<std::size_t>(pic.w) * pic.h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, pic.w, pic.h, GL_RGBA, GL_UNSIGNED_BYTE, pic.rgba.data());
        // GL's rows run bottom-up.
        for (int y = 0; y < pic.h / 2; ++y)
            std::swap_ranges(pic.rgba.begin() + y * pic.w * 4,
                             pic.rgba.begin() + (y + 1) * pic.w * 4,
                             pic.rgba.begin() + (pic.h - 1 - y) * pic.w * 4);
        if (const char* out = std::getenv("TS_SHOT_OUT"))
            writePng(out, pic.w, pic.h, pic.rgba.data(), &why);

        auto rectOf = [&](const char* name) {
            GameObject* o = w.engine.find(name);
            EXPECT_NE(o, nullptr) << name;
            return o ? o->getComponent<RectTransform>()->screenRect() : Rect{};
        };
        std::set<int> colours;
        for (int y = 0; y < pic.h; y += 2)
            for (int x = 0; x < pic.w; x += 2) {
                const unsigned char* c = pic.at(x, y);
                colours.insert((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
            }
        EXPECT_GT(colours.size(), 400u) << "a picture with many colours";

        // Text: dark ink on the light cards where the labels are, none on an empty stretch.
        const RegionStats title = stats(pic, rectOf("Title"));
        EXPECT_GT(title.dark, 150) << "card titles are drawn";
        EXPECT_GT(title.light, title.dark) << "on a light card";
        const RegionStats rich = stats(pic, rectOf("richText"));
        EXPECT_GT(rich.dark, 200) << "rich text is drawn";
        Rect gap = rectOf("malformedText");
        gap.y += gap.h + 4;  // between the malformed line and the icon gallery
        gap.h = 8;
        EXPECT_EQ(stats(pic, gap).dark, 0) << "nothing dark between the lines";

        // Widgets in their colours: the green play button, the grey disabled one, white text.
        const RegionStats play = stats(pic, rectOf("PlayLevel"));
        EXPECT_GT(play.meanG, play.meanR + 40) << "the play button is green";
        EXPECT_GT(play.light, 50) << "with white text";
        const RegionStats locked = stats(pic, rectOf("lockedButton"));
        EXPECT_LT(std::abs(locked.meanR - locked.meanB), 40) << "the disabled button is grey";
        const RegionStats level1 = stats(pic, rectOf("levelSelect1"));
        const RegionStats level9 = stats(pic, rectOf("levelSelect9"));
        EXPECT_GT(level1.meanG, level1.meanR + 40) << "an open level wears the unlocked sprite";
        EXPECT_LT(std::abs(level9.meanG - level9.meanB), 40) << "a locked level is grey";

        w.engine.clear();
        if (renderer) w.engine.removeSystem(renderer.get());
        w.engine.removeSystem(&events);
        w.engine.removeSystem(&input);
    }
}

}  // namespace
}  // namespace ts

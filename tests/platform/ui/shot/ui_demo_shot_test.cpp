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
#include "platform/ui/style.h"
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

// A shadowed panel draws its shadow round its edges only and blends the two colours once where
// both cover a pixel whole: that must look as the shadow blended under the panel, with no seam
// where the parts meet, whether the panel is solid, see-through or glossy.
TEST(UiDemoScreenshot, ShadowedPanelsLookAsTheirShadowUnderThem) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string why;
    WindowOptions wo;
    wo.offscreen = true;
    wo.width = 800;
    wo.height = 300;
    auto window = Window::open(wo, &why);
    if (!window) GTEST_SKIP() << "no GL context: " << why;
    struct Case {
        const char* name;
        Color color;
        bool gloss;
    };
    const Case cases[] = {{"solid", Color::rgb(0xF4F6FA), false},
                          {"seeThrough", Color::rgb(0x2B3A55, 0.55f), false},
                          {"nearlySolid", Color::rgb(0xFFFFFF, 0.95f), false},
                          {"glossy", Color::rgb(0x3D8BFD), true}};
    const Color bg{0.53f, 0.74f, 0.92f, 1};
    test::TestWorld w;
    EventSystem events(w.engine);
    w.engine.setService<EventSystem>(&events);
    w.engine.addSystem(&events);
    const int width = window->width(), height = window->height();
    events.setScreenSize(width, height);
    auto ui = UiRenderer::create(uifont::fontDir(), &why);
    ASSERT_TRUE(ui) << why;
    GameObject& canvas = ui::canvas(w.engine, "Canvas");
    std::vector<Rect> rects;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        GameObject& o =
            ui::image(canvas, cases[i].name, ui::kTopLeft,
                      {20.0f + 195.0f * static_cast<float>(i), 60}, {170, 150}, cases[i].color, 24);
        o.getComponent<Image>()->shadow = true;
        o.getComponent<Image>()->gloss = cases[i].gloss;
    }
    Picture pic{width, height, {}};
    for (int i = 0; i < 2; ++i) {
        glViewport(0, 0, width, height);
        glClearColor(bg.r, bg.g, bg.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        w.step();
        ui->render(events, width, height);
    }
    pic.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pic.rgba.data());
    auto px = [&](int x, int y) { return pic.at(x, height - 1 - y); };  // rows run bottom-up
    for (const Case& c : cases) {
        const Rect r = w.engine.find(c.name)->getComponent<RectTransform>()->screenRect();
        const int cx = static_cast<int>(r.center().x), cy = static_cast<int>(r.center().y);
        if (!c.gloss) {
            // The middle: the shadow over the background, the panel over that.
            const float sa = style::kShadow.a * c.color.a;
            const float want[3] = {c.color.r, c.color.g, c.color.b};
            const float shade[3] = {style::kShadow.r, style::kShadow.g, style::kShadow.b};
            const float back[3] = {bg.r, bg.g, bg.b};
            for (int k = 0; k < 3; ++k) {
                const float under = back[k] * (1 - sa) + shade[k] * sa;
                const float v = want[k] * c.color.a + under * (1 - c.color.a);
                EXPECT_NEAR(px(cx, cy)[k], v * 255.0f, 2.5f) << c.name << " channel " << k;
            }
        }
        // No seam: from inside the rounded corners to the middle, across and down, neighbouring
        // pixels differ by a few levels at most.
        int worst = 0;
        for (int x = static_cast<int>(r.x) + 26; x < cx; ++x)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(px(x, cy)[k] - px(x + 1, cy)[k]));
        for (int y = static_cast<int>(r.y) + 26; y < static_cast<int>(r.yMax()) - 26; ++y)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(px(cx, y)[k] - px(cx, y + 1)[k]));
        EXPECT_LE(worst, 3) << c.name;
    }
    w.engine.clear();
    w.engine.removeSystem(&events);
}

}  // namespace
}  // namespace ts

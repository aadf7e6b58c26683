// Every screen at every window shape, with the ads up and without: through the real scenes and
// the house ad network, no control the player can reach meets an ad or leaves the window, the
// controls of the open panel are reachable at their centre and do not overlap, and text stays
// readable. Also the free-room rule on its own.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/ads/ad_free_area.h"
#include "platform/ui/font.h"
#include "support/screen_world.h"

namespace ts::test {
namespace {

struct Shape {
    const char* name;
    int w, h;
};
const Shape kShapes[] = {
    {"4:3", 1024, 768},   {"16:10", 1280, 800}, {"16:9", 1280, 720},
    {"21:9", 2560, 1080}, {"9:16", 1080, 1920}, {"9:20", 1080, 2400},
};

// The font the game draws with, for the sizes text is drawn at.
const uifont::Atlas& font() {
    static uifont::Atlas atlas;
    static const bool built = [] {
        std::string why;
        const bool ok = atlas.build(uifont::fontDir(), &why);
        if (!ok) ADD_FAILURE() << why;
        return ok;
    }();
    (void)built;
    return atlas;
}

bool meets(const Rect& a, const Rect& b) {
    const float e = 0.5f;  // half a pixel: edges that touch do not meet
    return a.x < b.xMax() - e && b.x < a.xMax() - e && a.y < b.yMax() - e && b.y < a.yMax() - e;
}

bool under(const GameObject* o, const GameObject* root) {
    for (; o != nullptr; o = o->parent())
        if (o == root) return true;
    return false;
}

// Checks the screen as it is now; `root` is the open panel whose controls must be reachable.
void checkScreen(ScreenWorld& w, const std::string& state, const std::string& rootName,
                 bool adsUp) {
    SCOPED_TRACE(state);
    // A full-screen ad (the pause asks for one) goes first: nothing behind it can be reached.
    if (w.house.screen().current() != nullptr) {
        w.house.screen().pressClose();
        w.world.step(2);
    }
    const Vec2 s = w.screen();
    std::vector<Rect> adRects;
    for (const ads::ScreenAd& a : w.adsOnScreen()) {
        ASSERT_NE(a.kind, ads::ScreenAd::Kind::FullScreen);
        adRects.push_back({a.x, a.y, a.w, a.h});
    }
    if (adsUp)
        EXPECT_FALSE(adRects.empty()) << "no ad on screen";
    else
        EXPECT_TRUE(adRects.empty());

    GameObject* root = w.find(rootName);
    ASSERT_NE(root, nullptr) << rootName;
    ASSERT_TRUE(root->activeInHierarchy()) << rootName;
    const auto controls = w.events.controls(ads::HouseAdView::kSortOrder);
    std::vector<const EventSystem::Control*> reachable;
    for (const EventSystem::Control& c : controls) {
        const std::string name = c.object->name();
        const Rect& r = c.screen;
        EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.xMax() <= s.x + 0.5f &&
                    r.yMax() <= s.y + 0.5f)
            << name << " leaves the window: " << r.x << "," << r.y << " " << r.w << "x" << r.h;
        for (const Rect& a : adRects) EXPECT_FALSE(meets(r, a)) << name << " is under an ad";
        if (!under(c.object, root) || !c.enabled) continue;
        reachable.push_back(&c);
        const auto hits = w.events.raycastAll(r.center());
        EXPECT_TRUE(!hits.empty() && under(hits.front(), c.object))
            << name << " cannot be reached at its centre"
            << (hits.empty() ? std::string() : ", " + hits.front()->name() + " is over it");
    }
    EXPECT_FALSE(reachable.empty());
    for (std::size_t i = 0; i < reachable.size(); ++i)
        for (std::size_t j = i + 1; j < reachable.size(); ++j) {
            const auto* a = reachable[i];
            const auto* b = reachable[j];
            if (under(a->object, b->object) || under(b->object, a->object)) continue;
            EXPECT_FALSE(meets(a->screen, b->screen))
                << a->object->name() << " overlaps " << b->object->name();
        }
    // Readable text: at 1280x800 nothing under 9 pixels, as drawn (after best fit, in the
    // label's own units); a UI size under 100% is the player's choice and lowers the floor.
    const float floor = 9.0f * std::min(1.0f, w.events.uiScale());
    if (s.x == 1280 && s.y == 800)
        for (const auto& item : w.events.collect()) {
            if (!under(item.object, root)) continue;
            const Label* l = item.object->getComponent<Label>();
            if (l == nullptr || l->text.empty() || !l->isActiveAndEnabled()) continue;
            const float k = item.scale;
            const Rect own{item.rect.x / k, item.rect.y / k, item.rect.w / k, item.rect.h / k};
            const float fit = l->bestFit ? uifont::bestFit(font(), l->runs(), own, l->wrap) : 1;
            for (const TextRun& run : l->runs())
                EXPECT_GE(run.size * fit * k * item.canvas->scaleFactor(), floor)
                    << item.object->name() << " \"" << l->text << "\"";
        }
}

// Puts every ad the ad manager can put up on screen: the banner and the medium rectangle.
void adsUp(ScreenWorld& w, bool on) {
    AdsManager* a = AdsManager::Instance.get();
    ASSERT_NE(a, nullptr);
    if (on) {
        a->ShowBanner();
        a->ShowMediumRectBanner();
    }
    w.world.step(2);
}

struct MenuState {
    const char* name;
    std::vector<const char*> presses;  // from the main menu
    const char* root;
    int backs;  // Escape presses back to the main menu
};

class Layout : public ::testing::TestWithParam<std::tuple<Shape, bool>> {};

TEST_P(Layout, MenuPanelsAndPopups) {
    const auto [shape, ads] = GetParam();
    ScreenWorld w(shape.w, shape.h, ads);
    w.startMenu();
    const MenuState states[] = {
        {"main menu", {}, "menuPanel", 0},
        {"settings", {"settingsPanel"}, "settingsPanel", 1},
        {"controls", {"settingsPanel", "controlsButton"}, "controlsPanel", 2},
        {"quit", {"quitPanel"}, "quitPanel", 1},
        {"garage", {"garagePanel"}, "garagePanel", 1},
        {"garage paint", {"garagePanel", "Color"}, "garagePanel", 1},
        {"garage locked car", {"garagePanel", "nextCar"}, "garagePanel", 1},
        {"modes", {"garagePanel", "modePanel"}, "modeSelectionPanel", 1},
        {"city levels", {"garagePanel", "modePanel", "cityPanel"}, "cityModePanel", 2},
        {"store", {"storePanel"}, "storePanel", 1},
    };
    for (const MenuState& st : states) {
        for (const char* p : st.presses) {
            ASSERT_TRUE(w.world.press(p)) << st.name << ": " << p;
            w.world.step();
        }
        adsUp(w, ads);
        checkScreen(w, fmt::format("{} {}", shape.name, st.name), st.root, ads);
        for (int i = 0; i < st.backs; ++i) w.tap("escape");
        ASSERT_TRUE(w.shown("menuPanel")) << "back from " << st.name;
    }
    MenuManager::instance->notEnoughCoinsPanelShow();
    adsUp(w, ads);
    checkScreen(w, fmt::format("{} pop-up", shape.name), "notEnoughCoinsPanel", ads);
}

TEST_P(Layout, LevelHudAndPanels) {
    const auto [shape, ads] = GetParam();
    {
        ScreenWorld w(shape.w, shape.h, ads);
        w.startLevel(1);
        GameManager* gm = GameManager::instance.get();
        ASSERT_NE(gm, nullptr);
        for (int scheme : {0, 2}) {  // the wheel, then the arrows
            gm->ChangeControls(scheme);
            w.world.step();
            adsUp(w, ads);
            checkScreen(w, fmt::format("{} HUD, controls {}", shape.name, scheme), "hud", ads);
        }
        gm->activePanel("pausePanel");
        adsUp(w, ads);
        checkScreen(w, fmt::format("{} pause", shape.name), "pausePanel", ads);
        gm->activePanel("resume");
        gm->activePanel("completePanel");
        w.world.run(3.2);
        adsUp(w, false);  // the panel asked for its own ads
        checkScreen(w, fmt::format("{} complete", shape.name), "completePanel", ads);
        gm->completePanel->setActive(false);
        gm->activePanel("failPanel");
        w.world.run(2.2);
        adsUp(w, false);
        checkScreen(w, fmt::format("{} fail", shape.name), "failPanel", ads);
    }
    // The ad-free-day offer holds game time, and with it the ad loaders: the ads come loaded
    // from the menu, as they do in a run.
    ScreenWorld w(shape.w, shape.h, ads);
    w.startMenu();
    w.startLevel(3);
    adsUp(w, ads);
    checkScreen(w, fmt::format("{} offer", shape.name), "adsControlPanel", ads);
}

// The option screens, the Controls screen, the store, the garage (its paint bar open, a locked
// car), the mode screen, the level lists and the level's cards at every window shape, by UI
// size: nothing leaves the window or overlaps, and nothing meets the coin badge.
class LargeUi : public ::testing::TestWithParam<std::tuple<Shape, float>> {};

// Nothing of the open screen may meet the menu's coin badge, which stays on top of it, or the
// store's own balance.
void clearOfTheBadge(ScreenWorld& w, const std::string& rootName) {
    GameObject* root = w.find(rootName);
    if (root == nullptr) return;
    for (const char* name : {"CoinBadge", "StoreCoins"}) {
        GameObject* badge = w.find(name);
        if (badge == nullptr || !badge->activeInHierarchy()) continue;
        const Rect b = ui::rt(*badge).screenRect();
        // Everything drawn for the open screen, its card included.
        for (const auto& item : w.events.collect()) {
            if (!under(item.object, root) || item.object == root || under(item.object, badge))
                continue;
            const float k = item.canvas->scaleFactor();
            const Rect r{item.rect.x * k, item.rect.y * k, item.rect.w * k, item.rect.h * k};
            EXPECT_FALSE(meets(r, b)) << item.object->name() << " meets " << name;
        }
    }
}

// Nor may any of it leave the window, cards and titles included (what a scroll view holds
// may scroll out of it).
void inTheWindow(ScreenWorld& w, const std::string& rootName) {
    GameObject* root = w.find(rootName);
    if (root == nullptr) return;
    auto scrolled = [](const GameObject* o) {
        for (o = o->parent(); o != nullptr; o = o->parent())
            if (o->getComponent<ScrollView>() != nullptr) return true;
        return false;
    };
    for (const auto& item : w.events.collect()) {
        if (!under(item.object, root) || scrolled(item.object)) continue;
        const Rect c = item.canvas->rect();
        const Rect r = item.rect;
        EXPECT_TRUE(r.x >= c.x - 0.5f && r.y >= c.y - 0.5f && r.xMax() <= c.xMax() + 0.5f &&
                    r.yMax() <= c.yMax() + 0.5f)
            << item.object->name() << " leaves the window: " << r.x << "," << r.y << " " << r.w
            << "x" << r.h << " of " << c.w << "x" << c.h;
    }
}

TEST_P(LargeUi, OptionScreensAndTallCardsFit) {
    const auto [shape, scale] = GetParam();
    ScreenWorld w(shape.w, shape.h, false);
    w.events.setUiScale(scale);
    w.startMenu();
    const MenuState states[] = {
        {"main menu", {}, "menuPanel", 0},
        {"settings", {"settingsPanel"}, "settingsPanel", 1},
        {"controls", {"settingsPanel", "controlsButton"}, "controlsPanel", 2},
        {"display", {"settingsPanel", "displayButton"}, "displayPanel", 2},
        {"driving", {"settingsPanel", "drivingButton"}, "drivingPanel", 2},
        {"accessibility", {"settingsPanel", "accessibilityButton"}, "accessibilityPanel", 2},
        {"store", {"storePanel"}, "storePanel", 1},
        {"garage", {"garagePanel"}, "garagePanel", 1},
        {"garage paint", {"garagePanel", "Color"}, "garagePanel", 1},
        {"garage locked car", {"garagePanel", "nextCar"}, "garagePanel", 1},
        {"modes", {"garagePanel", "modePanel"}, "modeSelectionPanel", 1},
        {"city levels", {"garagePanel", "modePanel", "cityPanel"}, "cityModePanel", 2},
        {"modern levels", {"garagePanel", "modePanel", "modernPanel"}, "modernModePanel", 2},
    };
    const std::string at = fmt::format("{} at {}%", shape.name, std::lround(scale * 100));
    for (const MenuState& st : states) {
        for (const char* p : st.presses) {
            ASSERT_TRUE(w.world.press(p)) << st.name << ": " << p;
            w.world.step();
        }
        w.world.step();
        checkScreen(w, fmt::format("{} {}", at, st.name), st.root, false);
        clearOfTheBadge(w, st.root);
        inTheWindow(w, st.root);
        for (int i = 0; i < st.backs; ++i) w.tap("escape");
        ASSERT_TRUE(w.shown("menuPanel")) << "back from " << st.name;
    }
    w.startLevel(1);
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    gm->activePanel("pausePanel");
    w.world.step(2);
    checkScreen(w, at + " pause", "pausePanel", false);
    ASSERT_TRUE(w.world.press("pauseOptions"));
    w.world.step(2);
    checkScreen(w, at + " pause settings", "pauseOptionsPanel", false);
    ASSERT_TRUE(w.world.press("displayButton"));
    w.world.step(2);
    checkScreen(w, at + " pause display", "displayPanel", false);
    w.tap("escape");
    w.tap("escape");
    gm->activePanel("resume");
    gm->activePanel("completePanel");
    w.world.run(3.2);
    checkScreen(w, at + " complete", "completePanel", false);
    gm->completePanel->setActive(false);
    gm->activePanel("failPanel");
    w.world.run(2.2);
    checkScreen(w, at + " fail", "failPanel", false);
}

// The driving HUD at every UI size with the banner up: the touch counter, the view and photo
// buttons, the pedals, the arrows or the wheel, the speed readout and the parking gauge stay in
// the window, clear of each other and of the ads, for each control scheme.
TEST_P(LargeUi, LevelHudStaysClear) {
    const auto [shape, scale] = GetParam();
    ScreenWorld w(shape.w, shape.h, true);
    w.events.setUiScale(scale);
    w.startLevel(1);
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    const char* parts[] = {"collisionCard", "pausePanel",   "photoMode",  "cameraView",
                           "ChangeCam",     "ChangeCamera", "brakePedal", "gasPedal",
                           "leftArrow",     "rightArrow",   "mySteer",    "gauge",
                           "parkingGauges"};
    for (int scheme : {0, 2}) {
        gm->ChangeControls(scheme);
        w.world.step();
        adsUp(w, true);
        const std::string at =
            fmt::format("{} at {}%, controls {}", shape.name, std::lround(scale * 100), scheme);
        checkScreen(w, at, "hud", true);
        SCOPED_TRACE(at);
        std::vector<Rect> adRects;
        for (const ads::ScreenAd& a : w.adsOnScreen()) adRects.push_back({a.x, a.y, a.w, a.h});
        const Vec2 s = w.screen();
        std::vector<std::pair<std::string, Rect>> shown;
        for (const char* name : parts) {
            GameObject* o = w.find(name);
            ASSERT_NE(o, nullptr) << name;
            if (!o->activeInHierarchy()) continue;
            const Rect r = ui::rt(*o).screenRect();
            EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.xMax() <= s.x + 0.5f &&
                        r.yMax() <= s.y + 0.5f)
                << name << " leaves the window";
            for (const Rect& a : adRects) EXPECT_FALSE(meets(r, a)) << name << " is under an ad";
            for (const auto& [other, o2] : shown)
                EXPECT_FALSE(meets(r, o2)) << name << " meets " << other;
            shown.emplace_back(name, r);
        }
        EXPECT_GE(shown.size(), 10u);
    }
}

// The UI size shows, in the frame it changes: a button of the Display screen and a pedal grow
// and shrink with it on a 1920x1080 window (these have the room to).
TEST(UiSize, ShowsOnTheSettingsAndTheHudAtOnce) {
    struct Where {
        const char* what;
        std::function<void(ScreenWorld&)> open;
        const char* control;
    };
    const Where places[] = {
        {"display screen",
         [](ScreenWorld& w) {
             w.startMenu();
             ASSERT_TRUE(w.world.press("settingsPanel"));
             w.world.step();
             ASSERT_TRUE(w.world.press("displayButton"));
         },
         "displayPanelBack"},
        {"level", [](ScreenWorld& w) { w.startLevel(1); }, "gasPedal"},
    };
    for (const Where& at : places) {
        SCOPED_TRACE(at.what);
        ScreenWorld w(1920, 1080, false);
        at.open(w);
        w.world.step(2);
        GameObject* o = w.find(at.control);
        ASSERT_NE(o, nullptr);
        const Rect base = ui::rt(*o).screenRect();
        for (float scale : {1.5f, 0.8f, 1.0f}) {
            w.events.setUiScale(scale);
            w.world.step();
            const auto hits = w.events.raycastAll(ui::rt(*o).screenRect().center());
            ASSERT_FALSE(hits.empty());
            EXPECT_TRUE(under(hits.front(), o)) << "hit where drawn at " << scale;
            EXPECT_NEAR(ui::rt(*o).screenRect().w / base.w, scale, 0.01f) << scale;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ShapesAndScales, LargeUi,
                         ::testing::Combine(::testing::ValuesIn(kShapes),
                                            ::testing::Values(1.0f, 0.8f, 1.5f)),
                         [](const auto& p) {
                             std::string n = std::get<0>(p.param).name;
                             for (char& c : n)
                                 if (c == ':') c = 'x';
                             return fmt::format("{}_{}", n,
                                                std::lround(std::get<1>(p.param) * 100));
                         });

TEST(FreeRoom, TheRectangleThatFitsTheContentBest) {
    const Vec2 screen{1280, 720}, design{1920, 1080};
    const Rect banner{0, 612, 1280, 108}, rect{0, 0, 450, 375};
    struct Case {
        const char* name;
        std::vector<Rect> ads;
        Rect room;
    };
    const Case cases[] = {
        {"no ads", {}, {0, 0, 1280, 720}},
        {"bottom banner", {banner}, {0, 0, 1280, 612}},
        {"top banner", {{0, 0, 1280, 108}}, {0, 108, 1280, 612}},
        // Beside the medium rectangle the content keeps more of its size than under it.
        {"medium rectangle and banner", {rect, banner}, {450, 0, 830, 612}},
        {"medium rectangle alone", {rect}, {450, 0, 830, 720}},
        {"off the screen", {{-500, -500, 100, 100}, {2000, 0, 100, 100}}, {0, 0, 1280, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ads::freeRoom(screen, c.ads, design), c.room);
    }
}

// The room follows the ads and the window in the frame they change.
TEST(FreeRoom, TakenBackWhenTheBannerGoesAndFollowsAResize) {
    ScreenWorld w(1280, 720);
    w.startLevel(1);
    GameObject* area = w.find("hud")->parent();
    ads::AdFreeArea* free = area->getComponent<ads::AdFreeArea>();
    ASSERT_NE(free, nullptr);
    ASSERT_FALSE(w.adsOnScreen().empty());
    EXPECT_LT(free->room().h, 720.0f);
    AdsManager::Instance->HideBanner();
    w.world.step();
    EXPECT_EQ(free->room(), (Rect{0, 0, 1280, 720}));
    AdsManager::Instance->ShowBanner();
    w.world.step();
    EXPECT_LT(free->room().h, 720.0f);
    w.resize(1080, 1920);
    w.world.step();
    checkScreen(w, "resized to portrait", "hud", true);
    EXPECT_EQ(free->room().w, 1080.0f);
}

// Complete, then home: the menu comes back with no medium rectangle over it.
TEST(FreeRoom, NoAdOverTheMenuAfterCompleteThenHome) {
    ScreenWorld w(1280, 720);
    w.startLevel(1);
    GameManager::instance->activePanel("completePanel");
    w.world.run(3.2);
    auto rects = [&] {
        int n = 0;
        for (const ads::ScreenAd& a : w.adsOnScreen())
            n += a.kind == ads::ScreenAd::Kind::MediumRectangle;
        return n;
    };
    ASSERT_EQ(rects(), 1);
    ASSERT_TRUE(w.world.press("home_2"));
    w.world.run(4);
    ASSERT_TRUE(w.shown("menuPanel"));
    EXPECT_EQ(rects(), 0);
    checkScreen(w, "menu after complete and home", "menuPanel", true);
}

INSTANTIATE_TEST_SUITE_P(ShapesAndAds, Layout,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::Bool()),
                         [](const auto& p) {
                             std::string n = std::string(std::get<0>(p.param).name) +
                                             (std::get<1>(p.param) ? "_ads" : "_noAds");
                             for (char& c : n)
                                 if (c == ':') c = 'x';
                             return n;
                         });

}  // namespace
}  // namespace ts::test

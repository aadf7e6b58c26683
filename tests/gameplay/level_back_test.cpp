// Escape and pad B in the built level scene, in each of its states, with and without a
// full-screen ad over it.

#include <gtest/gtest.h>

#include "support/screen_world.h"

namespace ts::test {
namespace {

constexpr float kPaused = 0.001f;

TEST(LevelBack, PausesResumesAndTakesEachPanelsWayBack) {
    for (const char* key : {"escape", "pad b"}) {
        SCOPED_TRACE(key);
        ScreenWorld w(1280, 720, /*ads=*/false);
        w.startLevel(1);
        GameManager* gm = GameManager::instance.get();
        ASSERT_NE(gm, nullptr);
        ASSERT_TRUE(w.shown("rccDashboard"));

        w.tap(key);  // driving: the "pausePanel" command
        EXPECT_TRUE(w.shown("pausePanel"));
        EXPECT_FLOAT_EQ(w.world.engine.timeScale(), kPaused);
        w.tap(key);  // paused: resume
        EXPECT_FALSE(w.shown("pausePanel"));
        EXPECT_FLOAT_EQ(w.world.engine.timeScale(), 1.0f);

        // Parked: nothing while the panel is on its way, then the complete panel's way home.
        gm->activePanel("completePanel");
        w.world.step();
        w.tap(key);
        EXPECT_FALSE(w.shown("pausePanel"));
        EXPECT_FALSE(w.shown("loadingpanel"));
        w.world.run(3.2);
        ASSERT_TRUE(w.shown("completePanel"));
        // A notice over the panel closes first.
        gm->noads->setActive(true);
        w.tap(key);
        EXPECT_FALSE(w.shown("noads"));
        EXPECT_FALSE(w.shown("loadingpanel"));
        w.tap(key);
        EXPECT_TRUE(w.shown("loadingpanel"));
        EXPECT_EQ(w.world.prefs.getString(keys::kBtnPressed), "home");
        w.tap(key);  // leaving already: nothing more
        EXPECT_FALSE(w.shown("pausePanel"));
    }
}

TEST(LevelBack, FailPanelAndTheOfferTakeTheirWayBack) {
    ScreenWorld w(1280, 720, /*ads=*/false);
    w.startLevel(3);  // every third level opens the ad-free-day offer, time held at 0
    ASSERT_TRUE(w.shown("adsControlPanel"));
    w.tap("escape");  // "LATER"
    EXPECT_FALSE(w.shown("adsControlPanel"));
    EXPECT_FALSE(w.shown("pausePanel"));
    EXPECT_FLOAT_EQ(w.world.engine.timeScale(), 1.0f);

    GameManager::instance->activePanel("failPanel");
    w.world.run(2.2);
    ASSERT_TRUE(w.shown("failPanel"));
    w.tap("pad b");
    EXPECT_TRUE(w.shown("loadingpanel"));
    EXPECT_EQ(w.world.prefs.getString(keys::kBtnPressed), "home");
}

// A full-screen ad takes Escape for itself: it closes (or skips) as far as it allows, and the
// level behind it hears nothing.
TEST(LevelBack, AFullScreenAdTakesTheKeyAndTheLevelBehindHearsNothing) {
    ScreenWorld w(1280, 720);
    w.startLevel(1);
    w.world.run(6);  // the interstitial loads
    w.tap("escape");
    ASSERT_TRUE(w.shown("pausePanel"));  // the pause asks for an interstitial
    w.world.step(2);
    ASSERT_NE(w.house.screen().current(), nullptr);
    EXPECT_TRUE(w.world.engine.held());
    w.tap("escape");
    EXPECT_EQ(w.house.screen().current(), nullptr);
    EXPECT_TRUE(w.shown("pausePanel"));  // still paused: the key went to the ad
    EXPECT_FLOAT_EQ(w.world.engine.timeScale(), kPaused);
    w.tap("escape");
    EXPECT_FALSE(w.shown("pausePanel"));
}

}  // namespace
}  // namespace ts::test

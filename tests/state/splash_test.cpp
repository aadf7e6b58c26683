// The splash hand-over and the timed loading screen.
#include <gtest/gtest.h>

#include "state/keys.h"
#include "state/splash.h"
#include "support/test_world.h"

namespace ts {
namespace {

TEST(Splash, HandsOverToTheMenuAfterThreeScaledSecondsAndNeverLater) {
    // Both scales expect the hand-over at the same engine time, so the wait is measured in scaled
    // time: at 0.5 it takes about twice as many steps.
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        test::TestWorld w(1.0 / 60.0);
        // Negative means the menu has not loaded yet; the loop below runs until this changes or
        // ten engine seconds pass.
        double loadedAt = -1;
        w.engine.registerScene("Splash", 0, [](Engine& e) { e.create("AAA").addComponent<AAA>(); });
        w.engine.registerScene("Main Menu", 1, [&](Engine& e) {
            loadedAt = e.time();
            e.create("menu");
        });
        w.engine.setTimeScale(scale);
        w.engine.loadSceneNow("Splash");
        while (loadedAt < 0 && w.engine.time() < 10) w.step();
        EXPECT_GE(loadedAt, 3.0 - 1e-6);
        // The hand-over may come at most one scaled frame late: 1/60 s at scale 1, 1/120 s at
        // scale 0.5.
        EXPECT_LE(loadedAt, 3.0 + w.dt() * scale + 1e-6);
        EXPECT_EQ(w.engine.activeSceneName(), "Main Menu");
        w.run(10);
        // The two loads are the splash and the menu; a second hand-over during the ten extra
        // seconds would make it three.
        EXPECT_EQ(w.engine.sceneLoadCount(), 2) << "the splash hands over once";
    }
}

TEST(Loading, CountsDownFiveSecondsThenAsksForItsSceneEveryFrame) {
    test::TestWorld w(0.0625);  // exact in binary, so 80 frames are exactly 5 s
    GameObject& panel = w.engine.create("loading");
    GameObject& bar = w.engine.create("bar", &panel);
    auto& l = panel.addComponent<Loading>();
    l.LoadingSceneName = "nowhere";  // an unknown scene never changes, so the asking shows
    l.sliderBar = &bar;
    w.step();
    EXPECT_FALSE(bar.activeSelf());
    EXPECT_TRUE(w.prefs.hasKey(keys::kPlayer));
    EXPECT_EQ(w.prefs.getInt(keys::kPlayer), 0);
    w.step(79);  // 5.0 s: the counter reaches 0, not below
    EXPECT_EQ(w.log.countLevel(log::Level::Error), 0);
    // Frame 81 takes the counter below 0, and the first request for the unknown scene logs one
    // error.
    w.step();
    EXPECT_EQ(w.log.countLevel(log::Level::Error), 1);
    // Three more frames add one error each, 1 + 3 = 4, so the request repeats every frame.
    w.step(3);
    EXPECT_EQ(w.log.countLevel(log::Level::Error), 4);
}

TEST(Keys, NumberedKeysAreTheStemAndAPlainNumber) {
    EXPECT_EQ(keys::unlockCarNo(2), "unlockcarno2");
    EXPECT_EQ(keys::videosLeftToUnlockCar(3), "videosLeftToUnlockCar3");
    EXPECT_EQ(keys::totalVideosToUnlockCar(2), "totalVideosToUnlockCar2");
    EXPECT_EQ(keys::purchasedVehicle(0), "purchasedVehicle0");
    EXPECT_EQ(keys::carBody(5), "car5_body");
    EXPECT_EQ(keys::carColor(4), "car4color");
}

}  // namespace
}  // namespace ts

/*
 * Drives a GameManager in a scene put together by LevelFixture and checks what the player sees and
 * what is stored: panels, texts, the time scale, preferences, the log and the loaded scene. Each
 * test builds its own fixture, and start() takes the level, vehicle, coins, mode and unlock
 * counts; other stored values must be written before it, because the level reads them as it
 * starts. Button presses are mostly direct calls such as activePanel, after which the world runs
 * until a timed panel or scene load is due. Some of the checked state is static and not the
 * fixture's, such as the listener's volume and the ad manager's network flag.
 */
#include <gtest/gtest.h>

#include "level_fixture.h"

namespace ts::test {
namespace {

using log::Level;

// ------------------------------------------------------------------------ level start

TEST(LevelStart, ActivatesTheChosenCourseAndVehicleAtItsStartPoint) {
    LevelFixture f;
    f.start({.levelNo = 7, .vehicle = 0});
    // Goes through the whole list, so a second course left on fails as surely as the right one
    // left off.
    for (int i = 0; i < kCourses; ++i) EXPECT_EQ(f.courses[i]->activeSelf(), i == 7) << i;
    EXPECT_TRUE(f.cars[0]->activeSelf());
    EXPECT_FALSE(f.cars[1]->activeSelf());
    EXPECT_EQ(f.cars[0]->transform().position(), f.starts[7]->transform().position());
    EXPECT_NEAR(f.cars[0]->transform().eulerAngles().y, 90.0f, 1e-3f);
    EXPECT_EQ(MenuManager::currentlevel, 8);  // the 1-based number of the level played
    EXPECT_EQ(GameManager::instance.get(), f.gm);
    // Log texts are matched to the letter, odd spellings included, so tidying them in the manager
    // breaks this test.
    EXPECT_TRUE(f.world.log.contains("0car _noooo"));
    EXPECT_TRUE(f.world.log.contains("Player daata7"));
    EXPECT_EQ(DrivingSettings::instance().inputType(), InputType::Mobile);
    EXPECT_EQ(f.world.log.countLevel(Level::Error), 0);
    // The full countdown, not yet running: the same three seconds the Leaving tests wait out after
    // home and retry.
    EXPECT_FLOAT_EQ(f.gm->leaveCountdown(), 3.0f);
}

// Every third level (not the first) opens the ad-free-day offer and holds the level still.
TEST(LevelStart, OfferFreezesEveryThirdLevelButNotTheFirstOrLast) {
    for (int level = 0; level < kCourses; ++level) {
        SCOPED_TRACE(level);
        LevelFixture f;
        f.start({.levelNo = level});
        // The time scale is read after a few steps, so it shows what the level settles at and not
        // just what start() set.
        f.world.step(3);
        // Levels count from 0, so the offer comes at 3, 6, 9 and so on up to 27. The last level,
        // 29, has none because 29 % 3 is 2, not through a rule of its own.
        const bool offered = level % 3 == 0 && level != 0;
        EXPECT_EQ(f.offer->activeSelf(), offered);
        EXPECT_FLOAT_EQ(f.timeScale(), offered ? 0.0f : 1.0f);
        if (offered) {
            EXPECT_EQ(f.adsLeft->text, "WATCH ADS 0/5");
        }
        // Level 29 is the last, so there is nothing to skip or go on to and both buttons are
        // hidden.
        EXPECT_EQ(f.skipBtn->activeSelf(), level != 29);
        EXPECT_EQ(f.nextBtn->activeSelf(), level != 29);
    }
}

TEST(LevelStart, OfferShowsTheCountAndClosingItResumes) {
    LevelFixture f;
    // Stored before start(), which fills in the label; the text is checked before any step has
    // run.
    f.world.prefs.setInt(keys::kWatchAds, 2);
    f.start({.levelNo = 27});
    EXPECT_EQ(f.adsLeft->text, "WATCH ADS 2/5");
    f.world.step(5);
    EXPECT_FLOAT_EQ(f.timeScale(), 0.0f);
    // Something else setting the time scale is overruled while the offer is open.
    f.world.engine.setTimeScale(1);
    // This step gives the manager its turn to put the zero back: the freeze is renewed while the
    // offer is open, not set once on opening.
    f.world.step();
    EXPECT_FLOAT_EQ(f.timeScale(), 0.0f);
    f.gm->adsControlExit();
    // Steps follow the closing because a freeze still being renewed would only show once the world
    // moves on.
    f.world.step(2);
    EXPECT_FLOAT_EQ(f.timeScale(), 1.0f);
    EXPECT_FALSE(f.offer->activeSelf());
}

// One bad preference: `stored` is written under `key` as it is, and `used` is the entry the level
// should fall back to.
struct StoredIndexCase {
    const char* key;
    int stored;
    int used;
};

// Stored indexes outside the scene's lists are brought to the nearest entry, with one error.
TEST(LevelStart, StoredIndexesOutsideTheListsAreClamped) {
    // Both ends of each kind of list are tried where it matters: 42 goes down to 29, -4 goes up to
    // 0, body 7 becomes 2 as a car has three bodies, and colour 99 becomes 3, the last of four.
    const StoredIndexCase cases[] = {
        {"levelNo", 42, 29},       {"levelNo", -4, 0},  {"currentVehicle", 9, kVehicles - 1},
        {"currentVehicle", -1, 0}, {"car2_body", 7, 2}, {"car4_body", -2, 0},
        {"car1color", 99, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        LevelFixture f;
        f.world.prefs.setInt(c.key, c.stored);
        LevelStart s;
        // start() takes the level and the vehicle itself, so for these two keys the bad value has
        // to go in through LevelStart too, or the level would run with the defaults.
        if (std::string(c.key) == "levelNo") s.levelNo = c.stored;
        if (std::string(c.key) == "currentVehicle") s.vehicle = c.stored;
        f.start(s);
        // One bad index, one error. A higher count would mean that it is reported more than once
        // or that another stored index is out of range as well.
        EXPECT_EQ(f.world.log.countLevel(Level::Error), 1);
        const std::string key = c.key;
        if (key == "levelNo") {
            EXPECT_TRUE(f.courses[static_cast<std::size_t>(c.used)]->activeSelf());
            EXPECT_EQ(MenuManager::currentlevel, c.used + 1);
        } else if (key == "currentVehicle") {
            EXPECT_TRUE(f.cars[static_cast<std::size_t>(c.used)]->activeSelf());
        } else if (key == "car1color") {
            EXPECT_EQ(f.paintBody->material().color,
                      f.paintSpecs->car1Color[3]->getComponent<Image>()->color);
        } else {
            // Turns the car's number in the key into a row of `bodies`: in "car2_body" the
            // character at 3 is '2', and '2' - '1' gives row 1. This holds for one-digit car
            // numbers only.
            const int n = key[3] - '1';
            for (int b = 0; b < 3; ++b) EXPECT_EQ(f.bodies[n][b]->activeSelf(), b == c.used) << b;
        }
    }
}

TEST(LevelStart, BodyVersionsAndPaintFollowTheStore) {
    LevelFixture f;
    // Keys number the cars from 1 and the rows of `bodies` start at 0, so car1_body = 1 shows
    // bodies[0][1]. car2_body is left out on purpose to test a missing key.
    f.world.prefs.setInt("car1_body", 1);
    f.world.prefs.setInt("car3_body", 2);
    f.world.prefs.setInt("car1color", 2);
    f.world.prefs.setInt("car2color", 1);
    f.start();
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(f.bodies[0][b]->activeSelf(), b == 1);
        EXPECT_EQ(f.bodies[1][b]->activeSelf(), b == 0);  // absent reads 0
        EXPECT_EQ(f.bodies[2][b]->activeSelf(), b == 2);
    }
    // Only the active car is painted; car 2 (inactive) keeps its colour.
    EXPECT_EQ(f.paintBody->material().color,
              f.paintSpecs->car1Color[2]->getComponent<Image>()->color);
    EXPECT_EQ(f.paintSpecs->cars2Material->material().color, Color{});
    EXPECT_EQ(CarSpecsGamePlay::instance.get(), f.paintSpecs);
}

TEST(LevelStart, ControlChoiceSetsOutlinesAndTheScheme) {
    struct Case {
        int index;
        bool steering, tilt, arrow;
        MobileController scheme;
    };
    const Case cases[] = {{0, true, false, false, MobileController::SteeringWheel},
                          {1, false, true, false, MobileController::Gyro},
                          {2, false, false, true, MobileController::TouchScreen}};
    LevelFixture f;
    f.start();
    // All three choices run on one fixture, so each pass also proves that the outline lit by the
    // pass before goes out.
    for (const auto& c : cases) {
        f.gm->ChangeControls(c.index);
        EXPECT_EQ(f.gm->SteeringBtn->getComponent<Outline>()->enabled(), c.steering);
        EXPECT_EQ(f.gm->TiltBtn->getComponent<Outline>()->enabled(), c.tilt);
        EXPECT_EQ(f.gm->ArrowBtn->getComponent<Outline>()->enabled(), c.arrow);
        EXPECT_EQ(DrivingSettings::instance().mobileController(), c.scheme);
    }
    // An index with no control leaves everything as it was. The checks below expect the arrow
    // scheme because the loop's last case chose it, so reordering the cases would break them.
    f.gm->ChangeControls(5);
    EXPECT_TRUE(f.gm->ArrowBtn->getComponent<Outline>()->enabled());
    EXPECT_FALSE(f.gm->SteeringBtn->getComponent<Outline>()->enabled());
    EXPECT_EQ(DrivingSettings::instance().mobileController(), MobileController::TouchScreen);
}

TEST(LevelStart, SavedVolumesGoOnWithoutWritingThem) {
    LevelFixture f;
    // The listener's volume is static. Starting from 1 makes the 0.7 read further down proof that
    // start() set it.
    AudioListener::setVolume(1.0f);
    f.world.prefs.setFloat(keys::kMusic, 0.4f);
    f.world.prefs.setFloat(keys::kSound, 0.7f);
    f.start();
    EXPECT_FLOAT_EQ(f.music->volume, 0.4f);
    EXPECT_FLOAT_EQ(f.musicSlider->value(), 0.4f);
    EXPECT_FLOAT_EQ(f.sound->volume, 0.7f);
    EXPECT_FLOAT_EQ(f.soundSlider->value(), 0.7f);
    EXPECT_FLOAT_EQ(f.ambience->volume, 0.0f);  // "Vol" is never written
    // The saved sound setting is the listener's from the start (a level may be the first
    // scene of a run); nothing is written on the way.
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.7f);

    // From here on the sliders are moved as a player would, and each move reaches both the source
    // and the store.
    f.musicSlider->setValue(0.25f);
    EXPECT_FLOAT_EQ(f.music->volume, 0.25f);
    EXPECT_FLOAT_EQ(f.world.prefs.getFloat(keys::kMusic), 0.25f);
    f.soundSlider->setValue(0.5f);
    EXPECT_FLOAT_EQ(f.sound->volume, 0.5f);
    EXPECT_FLOAT_EQ(f.world.prefs.getFloat(keys::kSound), 0.5f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.5f);
    // The sound slider writes its own key only; the music value stored above is still there.
    EXPECT_FLOAT_EQ(f.world.prefs.getFloat(keys::kMusic), 0.25f);
    // Put back to full, since the static volume outlives this fixture and would carry over into
    // other tests.
    AudioListener::setVolume(1.0f);
}

TEST(LevelStart, SliderHandlersWithoutTheirSourceDoNothing) {
    LevelFixture f;
    f.start();
    // With the source gone the slider's handler gives up before it writes. The missing key also
    // shows that start() stored no music volume of its own.
    f.gm->Music.reset();
    f.musicSlider->setValue(0.3f);
    EXPECT_FALSE(f.world.prefs.hasKey(keys::kMusic));
}

// ------------------------------------------------------------------------ play state

TEST(PlayState, PauseRunsAtOneThousandthAndResumeRestores) {
    // Level 1 opens no offer; an open one would hold the time scale at 0 and hide the pause's own
    // value.
    LevelFixture f;
    f.start({.levelNo = 1});
    f.gm->activePanel("pausePanel");
    EXPECT_FLOAT_EQ(f.timeScale(), 0.001f);
    EXPECT_TRUE(f.pausePanel->activeSelf());
    const double before = f.world.engine.time();
    f.world.run(1.0);
    // One second of running at a scale of 0.001 adds 0.001 s of game time: paused time still
    // creeps forward, so game-time waits are slowed and not stopped.
    EXPECT_NEAR(f.world.engine.time() - before, 0.001, 1e-6);
    f.gm->activePanel("resume");
    EXPECT_FLOAT_EQ(f.timeScale(), 1.0f);
    EXPECT_FALSE(f.pausePanel->activeSelf());
    // An unknown name is ignored and leaves the speed alone.
    f.gm->activePanel("no such panel");
    EXPECT_FLOAT_EQ(f.timeScale(), 1.0f);
}

// ------------------------------------------------------------------------ outcome

TEST(Outcome, CompletionPaysOnceAndShowsThePanelAfterThreeScaledSeconds) {
    LevelFixture f;
    f.start({.levelNo = 14, .coins = 1000});
    f.world.engine.setTimeScale(0.5f);  // the wait counts game time
    f.gm->activePanel("completePanel");
    // The 300 coins are paid at once, 1000 + 300, and not when the panel appears three seconds
    // later.
    EXPECT_EQ(f.coins(), 1300);
    EXPECT_EQ(f.completeTotal->text, "1300");
    EXPECT_TRUE(f.effects[14]->activeSelf());
    EXPECT_FALSE(f.dashboard->activeSelf());
    EXPECT_TRUE(f.parkingImg->activeSelf());
    f.gm->activePanel("completePanel");  // the second goal trigger
    EXPECT_EQ(f.coins(), 1300);
    // 2.9 s and then 0.2 s more put the two checks on either side of the three-second mark, with
    // 0.1 s to spare for the size of a step. At half speed those three seconds take six.
    f.runScaled(2.9);
    EXPECT_FALSE(f.completePanel->activeSelf());
    f.runScaled(0.2);
    EXPECT_TRUE(f.completePanel->activeSelf());
    EXPECT_TRUE(f.particles->activeSelf());
    EXPECT_TRUE(f.fxCamera->activeSelf());
    EXPECT_FALSE(f.parkingImg->activeSelf());
    EXPECT_TRUE(f.world.log.contains("complete levls are 2current level is 14"));
    EXPECT_EQ(f.coins(), 1300);
}

TEST(Outcome, LevelFifteenHasNoCelebrationEffect) {
    LevelFixture f;
    // 15 is a multiple of 3, so the offer is open and time stands still. That does no harm here:
    // the effects come on within the activePanel call, as the test above shows, and no wait is
    // needed.
    f.start({.levelNo = 15});
    f.gm->activePanel("completePanel");
    for (auto* e : f.effects) EXPECT_FALSE(e->activeSelf());
}

TEST(Outcome, FailureShowsTheBalanceAndThePanelAfterTwoScaledSeconds) {
    LevelFixture f;
    f.start({.levelNo = 2, .coins = 750});
    // At quarter speed the two game seconds last eight, so a wait counted in unscaled time would
    // show the panel far too early.
    f.world.engine.setTimeScale(0.25f);
    f.gm->activePanel("failPanel");
    EXPECT_EQ(f.failTotal->text, "750");
    EXPECT_FALSE(f.dashboard->activeSelf());
    f.runScaled(1.9);
    EXPECT_FALSE(f.failPanel->activeSelf());
    f.runScaled(0.2);
    EXPECT_TRUE(f.failPanel->activeSelf());
    // Failing neither pays nor costs anything.
    EXPECT_EQ(f.coins(), 750);
}

TEST(Outcome, DoubleCoinsShowsSixHundredAndStoresTheBalance) {
    LevelFixture f;
    f.start({.coins = 1000});
    f.gm->activePanel("completePanel");
    // Waits until the complete panel is up, which is where the player finds the button.
    f.runScaled(3.1);
    f.gm->AddDoubleCoins();
    // The label shows the level's whole reward, 300 + 300, while the balance grows only by the
    // second half: 1000, then 1300 on completion, then 1600.
    EXPECT_EQ(f.levelScore->text, "600");
    EXPECT_EQ(f.completeTotal->text, "1600");
    EXPECT_EQ(f.coins(), 1600);
    EXPECT_FALSE(f.doubleCoinsBtn->activeSelf());
}

TEST(Outcome, DoubleCoinsBeforeCompletionPaysNothing) {
    LevelFixture f;
    f.start({.coins = 1000});
    f.gm->AddDoubleCoins();
    EXPECT_EQ(f.coins(), 1000);
    // Doubling needs a reward already paid. Without one the call is refused with a logged error,
    // and the balance stays.
    EXPECT_EQ(f.world.log.countLevel(Level::Error), 1);
}

// A level finished in `mode`, with the open counts of both modes before and after. Both are
// checked each time, so that one mode can't open levels in the other.
struct UnlockCase {
    const char* mode;
    int level;
    int cityOpen, modernOpen;
    int cityAfter, modernAfter;
};

// Finishing the highest open level of the mode opens the next; in both modes (the modern rule
// is the city rule: an equality test with the count never opens one in normal play).
TEST(Outcome, UnlockRulesOfBothModes) {
    // Counts are of open levels and level numbers start at 0, so the highest open level is the
    // count less one. City level 4 with 5 open makes it 6; level 2 with 5 open changes nothing.
    const UnlockCase cases[] = {
        {"city", 4, 5, 1, 6, 1},     // highest open city level
        {"city", 2, 5, 1, 5, 1},     // a lower one
        {"city", 29, 30, 1, 31, 1},  // the list pulls 31 back to 30 itself
        {"modern", 4, 1, 5, 1, 6},   // highest open modern level
        {"modern", 0, 1, 1, 1, 2},   // the first level on a fresh start
        {"modern", 3, 9, 5, 9, 5},   // a lower one
        {"", 0, 1, 1, 1, 1},         // no mode: nothing
        {"City", 0, 1, 1, 1, 1},     // exact texts only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " level " + std::to_string(c.level));
        LevelFixture f;
        f.start({.levelNo = c.level,
                 .mode = c.mode,
                 .cityOpen = c.cityOpen,
                 .modernOpen = c.modernOpen});
        // The modern case on level 3 starts with the offer open. Unless it is closed, the time
        // scale stays at 0 and the three game seconds below never pass.
        f.gm->adsControlExit();
        f.gm->activePanel("completePanel");
        f.runScaled(3.1);
        // Proves the wait has run out, so an unchanged count below is the rule's answer and not a
        // completion still pending.
        EXPECT_TRUE(f.completePanel->activeSelf());
        EXPECT_EQ(f.world.prefs.getInt(keys::kCityCompLevels), c.cityAfter);
        EXPECT_EQ(f.world.prefs.getInt(keys::kModernCompLevels), c.modernAfter);
    }
}

struct SkipCase {
    const char* mode;
    int level;
    int cityOpen, modernOpen;
    int cityAfter, modernAfter;
};

// A rewarded skip opens the next level of the mode played, by the same rule, then loads it.
TEST(Outcome, SkipOpensTheNextLevelOfTheModePlayedAndLoadsPositionTwo) {
    // Each mode has one case on its highest open level, which opens the next, and one on a lower
    // level, which doesn't. None of these levels opens the offer, so it needs no closing.
    const SkipCase cases[] = {
        {"city", 4, 5, 3, 6, 3},
        {"city", 1, 5, 3, 5, 3},
        {"modern", 2, 5, 3, 5, 4},
        {"modern", 0, 5, 3, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " level " + std::to_string(c.level));
        LevelFixture f;
        f.start({.levelNo = c.level,
                 .mode = c.mode,
                 .cityOpen = c.cityOpen,
                 .modernOpen = c.modernOpen});
        f.gm->SkippedLevel();
        EXPECT_EQ(f.world.prefs.getInt(keys::kCityCompLevels), c.cityAfter);
        EXPECT_EQ(f.world.prefs.getInt(keys::kModernCompLevels), c.modernAfter);
        // The level number moves on in all four cases, also where no new level was opened.
        EXPECT_EQ(f.world.prefs.getInt(keys::kLevelNo), c.level + 1);
        // The load is only requested by the call; the scene changes in the next step.
        f.world.step();
        EXPECT_EQ(f.world.engine.activeSceneIndex(), 2);
    }
}

TEST(Outcome, NextLoadsPositionTwoAtOnceWithTheNextLevel) {
    LevelFixture f;
    f.start({.levelNo = 5});
    // "next" shows the loading panel and notes the button, but the level number and the scene load
    // wait for Load_next_level.
    f.gm->activePanel("next");
    EXPECT_TRUE(f.loadingPanel->activeSelf());
    EXPECT_EQ(f.world.prefs.getString(keys::kBtnPressed), "next");
    f.gm->Load_next_level();
    EXPECT_EQ(f.world.prefs.getInt(keys::kLevelNo), 6);
    // Taken before the step, so the comparison below shows exactly one load and not a repeated
    // one.
    const int loads = f.world.engine.sceneLoadCount();
    f.world.step();
    EXPECT_EQ(f.world.engine.sceneLoadCount(), loads + 1);
    EXPECT_EQ(f.world.engine.activeSceneName(), "buspark");
    EXPECT_EQ(f.world.engine.activeSceneIndex(), 2);
}

// ------------------------------------------------------------------------ leaving

TEST(Leaving, HomeFromPauseRestoresSpeedAndLoadsTheMenuThreeSecondsLater) {
    LevelFixture f;
    f.start({.levelNo = 1});
    f.gm->activePanel("pausePanel");
    f.gm->activePanel("home");
    EXPECT_FLOAT_EQ(f.timeScale(), 1.0f);
    EXPECT_TRUE(f.loadingPanel->activeSelf());
    // In spite of its name the flag is set by home, while the "next" button leaves it false, as
    // the last test of this group checks.
    EXPECT_TRUE(f.gm->nextButtonClicked);
    EXPECT_EQ(f.world.prefs.getString(keys::kBtnPressed), "home");
    // The two runs fall on either side of the three-second countdown. It counts at full speed only
    // because home has just lifted the pause.
    f.world.run(2.9);
    EXPECT_EQ(f.world.engine.activeSceneName(), "");
    f.world.run(0.2);
    EXPECT_EQ(f.world.engine.activeSceneName(), "Main Menu");
}

TEST(Leaving, RetryReloadsTheLevelSceneAfterThreeScaledSeconds) {
    LevelFixture f;
    f.start({.levelNo = 4});
    f.gm->activePanel("retry");
    EXPECT_TRUE(f.loadingPanel->activeSelf());
    EXPECT_EQ(f.world.prefs.getString(keys::kBtnPressed), "retry");
    f.world.run(2.9);
    EXPECT_EQ(f.world.engine.activeSceneName(), "");
    f.world.run(0.2);
    EXPECT_EQ(f.world.engine.activeSceneName(), "buspark");
    // Retry leaves the stored level alone, so the reloaded scene starts the same course.
    EXPECT_EQ(f.world.prefs.getInt(keys::kLevelNo), 4);
}

// Retry on the pause panel: without normal speed the countdown would take 50 minutes and the
// retried level would start in slow motion.
TEST(Leaving, RetryFromPauseRunsAtNormalSpeed) {
    LevelFixture f;
    f.start({.levelNo = 4});
    f.gm->activePanel("pausePanel");
    f.gm->activePanel("retry");
    EXPECT_FLOAT_EQ(f.timeScale(), 1.0f);
    f.world.run(3.1);
    EXPECT_EQ(f.world.engine.activeSceneName(), "buspark");
}

TEST(Leaving, NextAloneOnlyShowsTheLoadingPanel) {
    LevelFixture f;
    f.start({.levelNo = 4});
    f.gm->activePanel("next");
    // Four seconds outlast the countdown that home and retry start, so a scene still not loaded
    // means that "next" started none.
    f.world.run(4);
    EXPECT_EQ(f.world.engine.activeSceneName(), "");
    EXPECT_FALSE(f.gm->nextButtonClicked);
}

// ------------------------------------------------------------------------ notices and links

TEST(Notices, NoInternetNoticeFollowsReachability) {
    LevelFixture f;
    bool online = true;
    // The probe captures `online` by reference, so flipping the variable later changes what the
    // manager is told without building a new service.
    device::NetworkReachability net([&] { return online; }, std::chrono::milliseconds(0));
    f.world.engine.setService<device::NetworkReachability>(&net);
    f.start();
    f.gm->noInternetAvailable();
    EXPECT_FALSE(f.noInternet->activeSelf());
    online = false;
    f.gm->noInternetAvailable();
    EXPECT_TRUE(f.noInternet->activeSelf());
    f.gm->noInternetExit();
    EXPECT_FALSE(f.noInternet->activeSelf());
}

TEST(Notices, RewardedRequestsWithoutNetworkOrAdShowTheirNotices) {
    LevelFixture f;
    f.start({.coins = 1000});
    // The network is asked about first: with it down only the no-internet notice appears, although
    // no ad is ready either.
    AdsManager::isNetConnected = false;
    f.gm->RequestDoubleCoins();
    EXPECT_TRUE(f.noInternet->activeSelf());
    EXPECT_FALSE(f.noAds->activeSelf());
    AdsManager::isNetConnected = true;
    f.gm->RequestSkipLevel();  // no ad manager, so no ad ready
    EXPECT_TRUE(f.noAds->activeSelf());
    // The request alone moves nothing on; the stored level stays at 0 when no ad can be shown.
    EXPECT_EQ(f.world.prefs.getInt(keys::kLevelNo), 0);
}

TEST(Notices, PromotionButtonsOpenTheFiveStorePages) {
    LevelFixture f;
    f.world.settings.set("storeBaseUrl", "https://store.test/");
    // Replaces the third game's id only; the others keep their built-in ones. The & and = are
    // there to show that the id is escaped: raw, they would end the id parameter and begin
    // another.
    f.world.settings.set("promotedGame3", "com.example.rails&x=1");
    f.start();
    f.gm->AD_Velmora();
    f.gm->AD_Quintrel();
    f.gm->AD_Darrowick();
    f.gm->AD_Brisvane();
    f.gm->AD_Tolvaren();
    // ASSERT, because the lines below index into the list, which holds the pages in the order of
    // the calls above.
    ASSERT_EQ(f.links.opened().size(), 5u);
    EXPECT_EQ(f.links.opened()[0],
              "https://store.test/store/apps/details?id=com.tightspot.velmora");
    EXPECT_EQ(f.links.opened()[2],
              "https://store.test/store/apps/details?id=com.example.rails%26x%3D1");
    EXPECT_EQ(f.links.opened()[4],
              "https://store.test/store/apps/details?id=com.tightspot.tolvaren");
}

TEST(Notices, ContactCounterLabel) {
    LevelFixture f;
    f.start();
    // Both numbers are padded to two digits, so 2 touches of the 3 allowed read "02/03".
    f.gm->updatecollisoncount(2);
    EXPECT_EQ(f.gm->collisiontxt->text, "02/03");
}

}  // namespace
}  // namespace ts::test

// The "buspark" scene built from the bundled course files, headless.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "cameras/smooth_follow.h"
#include "content/course_library.h"
#include "content/vehicle_models.h"
#include "gameplay/game_manager.h"
#include "gameplay/parking_score.h"
#include "gameplay/player.h"
#include "menu/menu_manager.h"
#include "menu/paint_palette.h"
#include "platform/driving/driving.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "scenes/level_scene.h"
#include "state/keys.h"
#include "support/built_level.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

class LevelSceneWorld {
  public:
    LevelSceneWorld() : world(1.0 / 50.0), physics(world.engine) {
        log::setStderrEnabled(false);
        registerBuiltLevel(world);
    }
    ~LevelSceneWorld() {
        world.engine.clear();
        world.engine.setTimeScale(1);
        DrivingSettings::instance().reset();
        log::setStderrEnabled(true);
    }
    void play(int level, int vehicle, const char* mode = "city") {
        world.prefs.setInt(keys::kLevelNo, level);
        world.prefs.setInt(keys::kCurrentVehicle, vehicle);
        world.prefs.setString(keys::kModeName, mode);
        world.prefs.setInt(keys::kPlayerCoins, 1000);
        world.prefs.setInt(keys::kCityCompLevels, 1);
        world.engine.loadSceneNow("buspark");
        world.step();
    }
    TestWorld world;
    PhysicsWorld physics;
};

TEST(LevelScene, BuildsEveryCourseAndStartsTheChosenOne) {
    LevelSceneWorld w;
    const auto t0 = std::chrono::steady_clock::now();
    w.play(0, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->modernLevels.size(), 30u);
    EXPECT_EQ(gm->cars.size(), 7u);
    for (const auto& line : w.world.log.lines())
        EXPECT_NE(line.level, log::Level::Error) << line.text;
    EXPECT_TRUE(gm->modernLevels[0]->activeSelf());
    EXPECT_FALSE(gm->modernLevels[1]->activeSelf());
    EXPECT_TRUE(gm->cars[0]->activeSelf());
    EXPECT_EQ(w.world.engine.findWithTag("Player"), gm->cars[0].get());
    EXPECT_EQ(gm->collisiontxt->text, "00/03");
    EXPECT_EQ(MenuManager::currentlevel, 1);
    RecordProperty("build_ms", std::to_string(ms));
}

// Level 1 is straight ahead: holding the gas flat out parks the car, the complete panel
// follows, and a run that fast earns one star (kept as the level's best).
TEST(LevelScene, FullThrottleIntoTheFirstBayCompletesItWithOneStar) {
    LevelSceneWorld w;
    w.play(0, 0);
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    auto* car = gm->cars[0]->getComponent<VehicleController>();
    ASSERT_NE(car, nullptr);
    car->setInput({.throttle = 1.0f});
    bool parked = false;
    for (int i = 0; i < 50 * 40 && !parked; ++i) {
        w.world.step();
        parked = gm->cars[0]->getComponent<player>()->goalsHandled() > 0;
    }
    ASSERT_TRUE(parked) << "at " << gm->cars[0]->transform().position().z;
    w.world.run(3.2);
    EXPECT_TRUE(gm->completePanel->activeSelf());
    EXPECT_EQ(w.world.prefs.getInt(keys::kPlayerCoins), 1300);
    EXPECT_EQ(w.world.prefs.getInt(keys::kCityCompLevels), 2);
    const ParkingScore* score = gm->gameObject().getComponent<ParkingScore>();
    ASSERT_TRUE(score != nullptr && score->result());
    EXPECT_GT(score->result()->entryKmh, 25.0f);
    EXPECT_EQ(score->starCount(), 1);
    EXPECT_EQ(w.world.prefs.getInt("cityBestStars1"), 1);
    EXPECT_TRUE(w.world.prefs.hasKey("cityBestTime1"));
    // The complete panel shows one gold star of three and the figures.
    GameObject* card = gm->completePanel->findChild("card");
    ASSERT_NE(card, nullptr);
    GameObject* stars = card->findChild("parkingStars");
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(stars->child(0)->getComponent<Image>()->iconColor, style::kCoin);
    EXPECT_NE(stars->child(1)->getComponent<Image>()->iconColor, style::kCoin);
    const std::string figures = card->findChild("parkingFigures")->getComponent<Label>()->text;
    EXPECT_NE(figures.find("km/h"), std::string::npos) << figures;
    EXPECT_NE(figures.find("Touches 0"), std::string::npos) << figures;
}

// A level starts with its title card for a moment; the first level also shows three tips until
// they are dismissed, once for good. The counter says what it counts.
TEST(LevelScene, TitleCardAndTheFirstLevelsTipsOnce) {
    auto shown = [](TestWorld& w, const char* name) {
        GameObject* o = w.engine.findIncludingInactive(name);
        return o != nullptr && o->activeInHierarchy();
    };
    {
        LevelSceneWorld w;
        w.play(0, 0);
        ASSERT_TRUE(shown(w.world, "titleCard"));
        EXPECT_EQ(w.world.engine.find("titleText")->getComponent<Label>()->text,
                  "LEVEL 1 \u00B7 First Bay");
        EXPECT_TRUE(shown(w.world, "touchesCaption"));
        EXPECT_TRUE(shown(w.world, "levelTips"));
        w.world.run(3.0);
        EXPECT_FALSE(shown(w.world, "titleCard"));
        EXPECT_TRUE(shown(w.world, "levelTips"));  // until dismissed
        ASSERT_TRUE(w.world.press("tipsClose"));
        EXPECT_FALSE(shown(w.world, "levelTips"));
        EXPECT_EQ(w.world.prefs.getInt(keys::kLevelTipsSeen), 1);
        w.world.engine.loadSceneNow("buspark");
        w.world.step();
        EXPECT_TRUE(shown(w.world, "titleCard"));
        EXPECT_FALSE(shown(w.world, "levelTips"));
    }
    LevelSceneWorld w;
    w.play(3, 1);
    EXPECT_EQ(w.world.engine.find("titleText")->getComponent<Label>()->text,
              "LEVEL 4 \u00B7 Soft S");
    EXPECT_FALSE(shown(w.world, "levelTips"));
}

// The first course, the first with a lift, the set piece, the last; each with another size.
TEST(LevelScene, LevelsStartWithEachVehicleSize) {
    const std::pair<int, int> cases[] = {{0, 6}, {13, 3}, {20, 5}, {29, 1}};
    for (const auto& [level, vehicle] : cases) {
        SCOPED_TRACE(level);
        LevelSceneWorld w;
        w.play(level, vehicle);
        GameManager* gm = GameManager::instance.get();
        ASSERT_NE(gm, nullptr);
        EXPECT_TRUE(gm->modernLevels[static_cast<std::size_t>(level)]->activeSelf());
        EXPECT_TRUE(gm->cars[static_cast<std::size_t>(vehicle)]->activeSelf());
        EXPECT_EQ(w.world.log.countLevel(log::Level::Error), 0);
        w.world.run(0.5);
    }
}

// The body shell of a driven vehicle's shown body version.
const MeshRenderer* shownBody(const GameObject& car) {
    for (int i = 0; i < car.childCount(); ++i) {
        const GameObject* c = car.child(i);
        if (c->name().rfind("bodyVersion", 0) == 0 && c->activeSelf())
            if (const GameObject* b = c->findChild("Body")) return b->getComponent<MeshRenderer>();
    }
    return nullptr;
}

// The garage paints store vehicles 0 to 2 (its cars 1 to 3) and the level wears that paint;
// the garage has no car 4, so store vehicle 3 keeps its body version's own colour.
TEST(LevelScene, GaragePaintReachesTheGarageCarsOnly) {
    struct Case {
        int vehicle;
        Color expected;
    };
    const Case cases[] = {
        {0, kPaintPalette[5]}, {2, kPaintPalette[5]}, {3, vehicleInfo(3).schemes[0]}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        LevelSceneWorld w;
        for (int k = 1; k <= 4; ++k) w.world.prefs.setInt(keys::carColor(k), k == 4 ? 0 : 5);
        w.play(0, c.vehicle);
        GameManager* gm = GameManager::instance.get();
        ASSERT_NE(gm, nullptr);
        const MeshRenderer* body = shownBody(*gm->cars[static_cast<std::size_t>(c.vehicle)]);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->material().color, c.expected);
    }
}

}  // namespace
}  // namespace ts::test

namespace ts::test {
namespace {

// Level 21's turntable turns the vehicle round and lets it go, with the camera pulled back.
TEST(LevelScene, TurntableTurnsTheVehicleRound) {
    LevelSceneWorld w;
    w.play(20, 0);
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(MenuManager::currentlevel, 21);
    GameObject* car = gm->cars[0].get();
    auto* drive = car->getComponent<VehicleController>();
    car->transform().setPositionAndRotation({0, 0.5f, 40}, Quat(1, 0, 0, 0));
    drive->setInput({.throttle = 0.5f});
    float z = 0;
    for (int i = 0; i < 50 * 6 && z < 46.5f; ++i) {
        w.world.step();
        z = car->transform().position().z;
    }
    drive->setInput({.brake = 0.0f});
    w.world.run(1.0);
    ASSERT_NE(SmoothFollow::_Instance.get(), nullptr);
    EXPECT_FLOAT_EQ(SmoothFollow::_Instance->height, 10.5f) << "camera pulled back";
    w.world.run(8.0);
    const float yaw = car->transform().eulerAngles().y;
    EXPECT_NEAR(std::fabs(math::deltaAngle(yaw, 180)), 0, 15) << yaw;
    EXPECT_EQ(car->parent(), nullptr);
    EXPECT_FALSE(car->getComponent<Rigidbody>()->isKinematic());
    EXPECT_EQ(car->getComponent<player>()->counts, 0);
}

}  // namespace
}  // namespace ts::test

namespace ts::test {
namespace {

// The level starts with its own course only; another is read and built the first time it is
// shown, its start point, dancer spawn and celebration then standing where they belong.
TEST(LevelScene, OtherCoursesAreReadAndBuiltOnlyWhenShown) {
    LevelSceneWorld w;
    w.play(2, 0);
    GameManager* gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
    const std::optional<CourseDef> course = courseForLevel(5);
    ASSERT_TRUE(course);
    GameObject& other = *gm->modernLevels[5];
    EXPECT_EQ(other.findChild("ground"), nullptr) << "not built before it is shown";
    const std::size_t before = w.world.engine.objectCount();
    other.setActive(true);
    w.world.step();
    EXPECT_NE(other.findChild("ground"), nullptr);
    EXPECT_NE(other.findChild("goalBay"), nullptr);
    EXPECT_GT(w.world.engine.objectCount(), before + course->obstacles.size());
    const Vec3 start = gm->cityModePos[5]->transform().position();
    EXPECT_NEAR(glm::distance(start, course->start.position), 0.0f, 1e-4f);
    const Vec3 fx = gm->ParticleEffect[5]->transform().position();
    EXPECT_NEAR(glm::distance(fx, course->goal.position + Vec3(0, 9, 0)), 0.0f, 1e-4f);
    EXPECT_EQ(w.world.log.countLevel(log::Level::Error), 0);
    // Shown again, it is not built twice.
    const std::size_t built = w.world.engine.objectCount();
    other.setActive(false);
    other.setActive(true);
    w.world.step();
    EXPECT_EQ(w.world.engine.objectCount(), built);
}

// A missing or refused course file: the scene still builds, that level shows a notice naming
// the file, the field and the reason, and the others play.
TEST(LevelScene, BadCourseFileShowsANoticeInsteadOfCrashing) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ts_courses_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(TS_SOURCE_DIR) / "assets/courses/01.json", dir / "01.json",
                  fs::copy_options::overwrite_existing);
    {
        std::ofstream bad(dir / "02.json");
        bad << R"({"name": "Broken", "levelNo": 1, "start": {"position": [0, 0]}})";
    }
    courseLibrary().setFolder(dir.string());
    {
        LevelSceneWorld w;
        w.play(1, 0);
        GameObject* notice = w.world.engine.find("courseErrorPanel");
        ASSERT_NE(notice, nullptr);
        const std::string text =
            w.world.engine.find("courseErrorText")->getComponent<Label>()->text;
        // "FILE: FIELD: reason"
        EXPECT_NE(text.find("02.json: ground: missing"), std::string::npos) << text;
        EXPECT_TRUE(notice->activeSelf());
        w.world.run(0.5);  // plays on without a course
    }
    {
        LevelSceneWorld w;
        w.play(0, 0);
        EXPECT_EQ(w.world.engine.find("courseErrorPanel"), nullptr);
        EXPECT_TRUE(GameManager::instance->modernLevels[0]->activeSelf());
        EXPECT_EQ(w.world.log.countLevel(log::Level::Error), 0)
            << "only the course played is read; 02 and the missing 03 to 30 wait";
        // Shown later, the broken course is read then, says why, and stands as a bare ground.
        GameManager::instance->modernLevels[1]->setActive(true);
        EXPECT_EQ(w.world.log.countLevel(log::Level::Error), 1);
        EXPECT_NE(GameManager::instance->modernLevels[1]->findChild("ground"), nullptr);
    }
    courseLibrary().setFolder("");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ts::test

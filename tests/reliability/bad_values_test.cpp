// Bad stored values: every key used as an index, a count or a date, given a wrong type or a
// value out of range (as an edited or damaged save holds them), read by the real menu and level
// scenes built headless. Each must fall back with one error line and no crash.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "ads/ads_world.h"
#include "cameras/smooth_follow.h"
#include "gameplay/game_manager.h"
#include "menu/car_specs.h"
#include "menu/menu_manager.h"
#include "menu/store_manager.h"
#include "platform/driving/driving.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "scenes/level_scene.h"
#include "scenes/menu_scene.h"
#include "state/keys.h"
#include "support/test_device.h"
#include "support/test_world.h"

namespace ts::test {
namespace {

struct Bad {
    std::string key;
    PrefStore::Value value;
};

void put(PrefStore& p, const Bad& b) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::int32_t>)
                p.setInt(b.key, x);
            else if constexpr (std::is_same_v<T, float>)
                p.setFloat(b.key, x);
            else
                p.setString(b.key, x);
        },
        b.value);
}

bool names(const std::string& line, const std::string& key) {
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
        const std::size_t end = at + key.size();
        if ((at == 0 || !word(line[at - 1])) && (end == line.size() || !word(line[end])))
            return true;
    }
    return false;
}

std::string errorLines(const log::LogCapture& cap) {
    std::string out;
    for (const auto& l : cap.lines())
        if (l.level == log::Level::Error) out += "  " + l.text + "\n";
    return out;
}

int errors(const log::LogCapture& cap) {
    return cap.countLevel(log::Level::Error);
}

int errorsNaming(const log::LogCapture& cap, const std::string& key) {
    int n = 0;
    for (const auto& l : cap.lines()) n += l.level == log::Level::Error && names(l.text, key);
    return n;
}

// The real "Main Menu" and "buspark" scenes on one test world.
class Scenes {
  public:
    Scenes() : world(1.0 / 50.0), physics(world.engine) {
        log::setStderrEnabled(false);
        MenuManager::instance.reset();
        Store_Manager::instance.reset();
        CarSpecs::instance.reset();
        GameManager::instance.reset();
        SmoothFollow::_Instance.reset();
        DrivingSettings::instance().reset();
        world.engine.setService<EventSystem>(&events);
        devices.install(world.engine);
        world.engine.registerScene("Main Menu", 1, buildMainMenuScene);
        world.engine.registerScene("buspark", 2, buildLevelScene);
        // What a player who has been through the menu has saved.
        world.prefs.setString(keys::kModeName, "city");
        world.prefs.setInt(keys::kPlayerCoins, 1000);
    }
    ~Scenes() {
        world.engine.clear();
        DrivingSettings::instance().reset();
        log::setStderrEnabled(true);
    }
    Scenes(const Scenes&) = delete;
    Scenes& operator=(const Scenes&) = delete;

    // Builds the menu and walks to both level lists, where the counts of finished levels are
    // read. False when a button on the way could not be pressed.
    bool menu() {
        world.engine.loadSceneNow("Main Menu");
        world.step(30);
        bool ok = true;
        for (const char* b : {"storePanel", "PlayLevel", "cityPanel", "cityBack", "modernPanel"}) {
            ok = world.press(b) && ok;
            world.step(30);
        }
        return ok;
    }
    void level() {
        world.engine.loadSceneNow("buspark");
        world.step(30);
    }

    TestWorld world;
    PhysicsWorld physics;
    EventSystem events{world.engine};
    TestDevice devices;
};

TEST(BadStoredValues, TheBaselineSavePlaysWithoutErrors) {
    Scenes s;
    EXPECT_TRUE(s.menu());
    s.level();
    EXPECT_EQ(errors(s.world.log), 0) << errorLines(s.world.log);
    ASSERT_NE(GameManager::instance.get(), nullptr);
}

const std::vector<std::string>& sceneKeys() {
    static const std::vector<std::string> k = [] {
        std::vector<std::string> out{"levelNo", "currentVehicle", "car1color", "cityCompLevels",
                                     "modernCompLevels"};
        for (int n = 1; n <= 5; ++n) out.push_back(keys::carBody(n));
        return out;
    }();
    return k;
}

// Every index and count the two scenes read, all of the wrong type at once: each key is named
// in exactly one error line (it reads as unset, which is in range), and the game plays on.
TEST(BadStoredValues, WrongTypesReadAsUnsetWithOneErrorPerKey) {
    for (PrefStore::Value wrong : {PrefStore::Value(std::string("3")), PrefStore::Value(2.5f)}) {
        Scenes s;
        for (const std::string& k : sceneKeys()) put(s.world.prefs, {k, wrong});
        s.menu();
        s.level();
        SCOPED_TRACE(errorLines(s.world.log));
        for (const std::string& k : sceneKeys()) EXPECT_EQ(errorsNaming(s.world.log, k), 1) << k;
        EXPECT_EQ(errors(s.world.log), static_cast<int>(sceneKeys().size()));
        ASSERT_NE(GameManager::instance.get(), nullptr);
        EXPECT_NE(s.world.engine.findWithTag("Player"), nullptr);
    }
}

TEST(BadStoredValues, WrongTypesOfTheAdFreeDayReadAsUnsetWithOneErrorPerKey) {
    AdsWorld w;
    const char* dateKeys[] = {"Year", "Month", "Day", "Hour", "Min", "Sec"};
    for (const char* k : dateKeys) w.world.prefs.setString(k, "2026");
    w.world.prefs.setFloat("WatchAds", 4.0f);
    w.spawn();
    w.step();
    for (const char* k : dateKeys) EXPECT_EQ(errorsNaming(w.world.log, k), 1) << k;
    EXPECT_EQ(errors(w.world.log), 6) << errorLines(w.world.log);
    EXPECT_FALSE(AdsManager::isAdsRemovedByReward);
}

// Out-of-range values, each read where the game reads it. A key is named in one error line
// for each scene that reads it (the menu and the level scene each fall back on their own), and
// in at least one.
TEST(BadStoredValues, OutOfRangeValuesFallBackWithOneErrorPerReadingScene) {
    enum Reader { Menu = 1, Level = 2, Both = 3 };
    struct Case {
        std::vector<std::string> keys;  // all set to `value` together
        std::int32_t value;
        int readers;
    };
    std::vector<std::string> bodies;
    for (int n = 1; n <= 5; ++n) bodies.push_back(keys::carBody(n));
    std::vector<Case> cases;
    for (std::int32_t v : {-1, 30, INT_MAX, INT_MIN}) cases.push_back({{"levelNo"}, v, Level});
    for (std::int32_t v : {-1, 7, INT_MAX, INT_MIN}) cases.push_back({{"currentVehicle"}, v, Both});
    for (std::int32_t v : {-1, 3, INT_MAX, INT_MIN}) cases.push_back({bodies, v, Both});
    for (std::int32_t v : {-1, 8, INT_MAX, INT_MIN}) cases.push_back({{"car1color"}, v, Level});
    // 31, one past the last level, is what finishing the last one stores.
    for (std::int32_t v : {-1, 32, INT_MAX, INT_MIN})
        cases.push_back({{"cityCompLevels", "modernCompLevels"}, v, Menu});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front() + " = " + std::to_string(c.value));
        Scenes s;
        for (const std::string& k : c.keys) s.world.prefs.setInt(k, c.value);
        int menuErrors = 0;
        if (c.readers & Menu) {
            s.menu();
            menuErrors = errors(s.world.log);
            EXPECT_LE(menuErrors, static_cast<int>(c.keys.size())) << errorLines(s.world.log);
        }
        if (c.readers & Level) {
            s.level();
            ASSERT_NE(GameManager::instance.get(), nullptr);
            EXPECT_NE(s.world.engine.findWithTag("Player"), nullptr) << "no vehicle to drive";
            EXPECT_LE(errors(s.world.log) - menuErrors, static_cast<int>(c.keys.size()))
                << errorLines(s.world.log);
        }
        for (const std::string& k : c.keys) {
            EXPECT_GE(errorsNaming(s.world.log, k), 1) << k << "\n" << errorLines(s.world.log);
            EXPECT_LE(errorsNaming(s.world.log, k), 2) << k << "\n" << errorLines(s.world.log);
        }
    }
}

// Counts the game adds to: a rewarded view must still count up to its goal, never overflow.
TEST(BadStoredValues, OutOfRangeCountsAddUpFromTheFallback) {
    for (std::int32_t v : {-1, 5, INT_MAX, INT_MIN}) {
        SCOPED_TRACE("WatchAds = " + std::to_string(v));
        Scenes s;
        s.world.prefs.setInt("WatchAds", v);
        s.level();
        GameManager* gm = GameManager::instance.get();
        ASSERT_NE(gm, nullptr);
        gm->RemoveAdsOnWatchAds();
        EXPECT_EQ(errorsNaming(s.world.log, "WatchAds"), 1) << errorLines(s.world.log);
        EXPECT_EQ(errors(s.world.log), 1) << errorLines(s.world.log);
        const int after = s.world.prefs.getInt("WatchAds");
        EXPECT_TRUE(after >= 1 && after <= 4) << after;
    }
    for (std::int32_t v : {-1, 3, INT_MAX, INT_MIN}) {
        SCOPED_TRACE("videosLeftToUnlockCar2 = " + std::to_string(v));
        Scenes s;
        s.menu();
        MenuManager* m = MenuManager::instance.get();
        ASSERT_NE(m, nullptr);
        const int needed = s.world.prefs.getInt(keys::totalVideosToUnlockCar(2));
        ASSERT_GT(needed, 0);
        s.world.prefs.setInt(keys::videosLeftToUnlockCar(2), v);
        s.world.log.clear();
        m->carCounter = 2;
        for (int view = 0; view < needed && !s.world.prefs.hasKey(keys::unlockCarNo(2)); ++view)
            m->updateRewardedAdsToUnlockCar();
        EXPECT_TRUE(s.world.prefs.hasKey(keys::unlockCarNo(2))) << "the car never unlocks";
        EXPECT_EQ(errors(s.world.log), 1) << errorLines(s.world.log);
    }
}

}  // namespace
}  // namespace ts::test

// The built "Main Menu" scene, headless: a new player's way from the first start through the
// garage, the store, mode and level selection into the level scene, by pressing buttons by name.

#include <set>

#include "content/vehicles.h"
#include "menu/car_specs.h"
#include "menu/level_progress.h"
#include "menu/menu_manager.h"
#include "menu/paint_palette.h"
#include "menu/store_manager.h"
#include "platform/driving/driving.h"
#include "platform/render/render.h"
#include "scenes/menu_scene.h"
#include "state/keys.h"
#include "support/built_menu.h"
#include "support/test_device.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace ts::test {
namespace {

// Member order matters: events is built from w.engine, so w must come first, and w outlives events
// and devices, which are destroyed before it. Copying is off because the loaded scene and the
// engine's service entry are tied to this very object.
class BuiltMenu {
  public:
    // The event system is registered before the load, so that it is in place while the scene's
    // objects are built. The one step runs a frame before a test presses or reads anything.
    BuiltMenu() {
        w.engine.setService<EventSystem>(&events);
        loadBuiltMainMenu(w, devices);
        w.step();
    }
    // Clearing the engine in the body removes the scene's objects while events and devices still
    // exist. DrivingSettings is shared by the whole process, so without the reset a control scheme
    // picked in one test would still be set in the next.
    ~BuiltMenu() {
        w.engine.clear();
        DrivingSettings::instance().reset();
    }
    BuiltMenu(const BuiltMenu&) = delete;
    BuiltMenu& operator=(const BuiltMenu&) = delete;

    MenuManager& menu() { return *MenuManager::instance.get(); }
    Store_Manager& store() { return *Store_Manager::instance.get(); }
    // An object of that name that is no button (panels and their buttons share names).
    bool active(const char* name) {
        // The first match in the engine's object order decides. activeInHierarchy counts the
        // parents too, so an active panel under a hidden one reads as hidden.
        for (const auto& o : w.engine.objects())
            if (o->name() == name && o->getComponent<Button>() == nullptr)
                return o->activeInHierarchy();
        // Without this failure a misspelt name would pass silently wherever a test expects false.
        ADD_FAILURE() << "no object " << name;
        return false;
    }
    // A failed ASSERT leaves just this helper: the test is marked failed but goes on with its next
    // line.
    void press(const char* name) { ASSERT_TRUE(w.press(name)) << name; }

    TestWorld w;
    EventSystem events{w.engine};
    TestDevice devices;
};

TEST(MenuScene, EveryButtonIsWiredAndNamedOnce) {
    BuiltMenu t;
    std::set<std::string> names;
    int buttons = 0;
    for (const auto& o : t.w.engine.objects()) {
        Button* b = o->getComponent<Button>();
        if (b == nullptr) continue;
        ++buttons;
        EXPECT_GT(b->onClick.listenerCount(), 0u) << o->name();
        // insert gives false when the name is already in the set. Tests press by name alone, so a
        // second button of the same name would leave it unclear which one was pressed.
        EXPECT_TRUE(names.insert(o->name()).second) << "two buttons named " << o->name();
    }
    // Keeps the loop above from passing on a scene with few or no buttons.
    EXPECT_GT(buttons, 100);
    for (const char* n :
         {"garagePanel",    "storePanel",     "settingsPanel",   "quitPanel",
          "rateUs",         "moreGames",      "privacyPolicy",   "AD_Velmora",
          "AD_Quintrel",    "AD_Darrowick",   "AD_Brisvane",     "AD_Tolvaren",
          "nextCar",        "previousCar",    "purchaseCar",     "watchVideoToUnlockCar",
          "modePanel",      "cityPanel",      "modernPanel",     "levelSelect7",
          "levelSelect7_2", "colorSelect3",   "ChangeControls2", "BuyVehicle",
          "PlayLevel",      "change6_color3", "quitYes",         "quitNo",
          "cityBack",       "modernBack",     "modeBack",        "garageBack",
          "settingsBack",   "storeBack",      "watchDemo"})
        EXPECT_TRUE(names.count(n)) << n;
    EXPECT_EQ(t.w.log.countLevel(log::Level::Error), 0);
}

TEST(MenuScene, AFirstStartShowsTheMainMenuWithOneThousandCoins) {
    BuiltMenu t;
    t.w.run(1.0);
    EXPECT_TRUE(t.active("menuPanel"));
    EXPECT_FALSE(t.active("garagePanel"));
    EXPECT_EQ(t.menu().coinText->text, "1000");
    EXPECT_TRUE(t.active("ShowroomCamera"));
    EXPECT_FALSE(t.active("GarageCamera"));
    EXPECT_TRUE(t.active("garageCar1"));
    EXPECT_FALSE(t.active("StoreVehicles"));
    EXPECT_FLOAT_EQ(t.menu().musicSlider->value(), 1.0f);
    EXPECT_EQ(t.w.log.countLevel(log::Level::Error), 0);
}

TEST(MenuScene, ANewPlayerGoesThroughGarageStoreAndLevelsIntoTheLevel) {
    BuiltMenu t;
    t.w.run(0.5);
    // Garage: car 2 is too dear at first, then paint car 1.
    t.press("garagePanel");
    t.w.step();
    EXPECT_TRUE(t.active("GarageCamera"));
    t.press("nextCar");
    EXPECT_TRUE(t.active("garageCar2"));
    EXPECT_TRUE(t.active("buyBtn"));
    EXPECT_EQ(t.menu().numOfAdsToUnlockCarText->text, "Unlock Car 0/3");
    // 1000 coins do not cover car 2, so the press opens the pop-up; the exact balance checked in
    // the store below shows that nothing was deducted here.
    t.press("purchaseCar");
    EXPECT_TRUE(t.active("notEnoughCoinsPanel"));
    t.press("notEnoughCoinsPanelClose");
    t.press("previousCar");
    t.press("Color");
    t.press("colorSelect3");
    EXPECT_EQ(t.w.prefs.getInt("car1color"), 3);
    EXPECT_EQ(CarSpecs::instance->cars1Material->material().color, kPaintPalette[3]);
    t.press("DisableBars");
    t.press("garageBack");

    // Store: buy vehicle 1, pick its second body, drive it.
    t.press("storePanel");
    t.w.step();
    EXPECT_TRUE(t.active("StoreCamera") || t.active("StoreVehicles"));
    t.press("NextVehicle");
    EXPECT_EQ(t.store().vehiclePrice->text, "Price :" + std::to_string(vehicleInfo(1).price));
    t.press("BuyVehicle");
    EXPECT_EQ(t.w.prefs.getInt("playerCoins"), 1000 - vehicleInfo(1).price);
    t.press("change1_color2");
    // Mixed counting: vehicle index 1 is "car2" in the key, while the second body is stored as 1,
    // so the button change1_color2 ends up as car2_body = 1.
    EXPECT_EQ(t.w.prefs.getInt("car2_body"), 1);
    t.press("PlayLevel");
    EXPECT_EQ(t.w.prefs.getInt("currentVehicle"), 1);
    EXPECT_FALSE(t.active("storePanel"));
    EXPECT_TRUE(t.active("modeSelectionPanel"));
    t.w.step();
    EXPECT_EQ(t.menu().coinText->text, std::to_string(1000 - vehicleInfo(1).price));

    // One open level in each mode; the city's first.
    t.press("cityPanel");
    EXPECT_EQ(t.w.prefs.getString("modeName"), "city");
    // Pressed through the world, since a refusal is wanted here and the fixture's helper would
    // count it as a failure.
    EXPECT_FALSE(t.w.press("levelSelect2"));
    t.press("cityBack");
    t.press("modernPanel");
    EXPECT_FALSE(t.w.press("levelSelect2_2"));
    t.press("modernBack");
    t.press("cityPanel");
    t.press("levelSelect1");
    EXPECT_TRUE(t.active("LoadingScreenPanel"));
    // Level buttons count from 1, the saved level number from 0: levelSelect1 gives 0.
    EXPECT_EQ(t.w.prefs.getInt("levelNo"), 0);
    t.w.run(5.1);
    EXPECT_EQ(t.w.engine.activeSceneName(), "buspark");
    EXPECT_EQ(t.w.log.countLevel(log::Level::Error), 0);
}

// The best stars and times saved by the level scene show on the level buttons, and each mode's
// button sums its stars.
TEST(MenuScene, LevelButtonsShowTheBestStarsAndModesTheirSum) {
    // Set up by hand because BuiltMenu loads the scene in its constructor, and here the saved
    // progress has to be in place before the load.
    TestWorld w;
    EventSystem events{w.engine};
    w.engine.setService<EventSystem>(&events);
    TestDevice devices;
    w.prefs.setInt(keys::kPlayerCoins, 1000);
    // With 3 here the city's levels 1 to 3 are open and level 4 is locked, which the checks on
    // levelSelect3 and levelSelect4 below rely on.
    w.prefs.setInt(keys::kCityCompLevels, 3);
    w.prefs.setInt(keys::kModernCompLevels, 1);
    w.prefs.setInt("cityBestStars1", 3);
    w.prefs.setFloat("cityBestTime1", 65.3f);
    w.prefs.setInt("cityBestStars2", 1);
    w.prefs.setInt("modernBestStars1", 2);
    loadBuiltMainMenu(w, devices);
    w.step();
    auto text = [&](const char* parent, const char* child) -> std::string {
        GameObject* p = w.engine.findIncludingInactive(parent);
        GameObject* c = p ? p->findChild(child) : nullptr;
        Label* l = c ? c->getComponent<Label>() : nullptr;
        return l ? l->text : "<none>";
    };
    ASSERT_TRUE(w.press("garagePanel"));
    ASSERT_TRUE(w.press("modePanel"));
    w.step();
    // 3 stars on city level 1 plus 1 on level 2 make 4; modern has just the 2 of its first level.
    EXPECT_EQ(text("cityPanel", "ModeStars"), "\u2605 4/90");
    EXPECT_EQ(text("modernPanel", "ModeStars"), "\u2605 2/90");
    ASSERT_TRUE(w.press("cityPanel"));
    w.step();
    EXPECT_EQ(text("levelSelect1", "bestStars"), starText(3));
    EXPECT_EQ(text("levelSelect1", "bestTime"), "1:05.3");
    EXPECT_EQ(text("levelSelect2", "bestStars"), starText(1));
    // Pins the markup itself, one gold star and two grey, since the checks around it compare with
    // starText's own result.
    EXPECT_EQ(starText(1), "<color=#FFC93C>\u2605</color><color=#C9CED8>\u2605\u2605</color>");
    // Open but not yet parked: three grey stars, no time; locked: neither.
    GameObject* third = w.engine.findIncludingInactive("levelSelect3");
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->findChild("bestStars")->activeSelf());
    EXPECT_EQ(text("levelSelect3", "bestStars"), starText(0));
    EXPECT_FALSE(third->findChild("bestTime")->activeSelf());
    GameObject* fourth = w.engine.findIncludingInactive("levelSelect4");
    EXPECT_FALSE(fourth->findChild("bestStars")->activeSelf());
    // The lock stays the button's second child.
    EXPECT_EQ(fourth->child(1)->name(), "Lock");
    w.engine.clear();
    DrivingSettings::instance().reset();
}

TEST(MenuScene, EachCoinLabelShowsTheOtherSidesPurchases) {
    BuiltMenu t;
    t.w.prefs.setInt("playerCoins", 3000);
    t.w.run(0.3);
    t.press("garagePanel");
    t.press("nextCar");
    t.press("purchaseCar");
    // The first entry of the price table belongs to car 2, the one nextCar shows after car 1.
    const int afterGarage = 3000 - kGarageCarPrices[0];
    EXPECT_EQ(t.menu().coinText->text, std::to_string(afterGarage));
    t.press("garageBack");
    t.press("storePanel");
    t.w.step();
    EXPECT_EQ(t.store().total_Coins->text, std::to_string(afterGarage));
}

TEST(MenuScene, SettingsQuitAndLinksAreReachable) {
    BuiltMenu t;
    t.w.run(0.2);
    t.press("settingsPanel");
    t.press("ChangeControls0");
    EXPECT_EQ(DrivingSettings::instance().mobileController(), MobileController::SteeringWheel);
    t.menu().soundSlider->setValue(0.25f);
    EXPECT_FLOAT_EQ(t.w.prefs.getFloat("sound"), 0.25f);
    t.press("settingsBack");
    t.press("rateUs");
    t.press("AD_Brisvane");
    EXPECT_EQ(t.devices.links.opened().size(), 2u);
    t.press("quitPanel");
    t.press("quitNo");
    EXPECT_TRUE(t.active("menuPanel"));
    t.press("quitPanel");
    t.press("quitYes");
    // Exactly 1: the quitNo before it must not have asked the app to quit.
    EXPECT_EQ(t.devices.app.quitCount(), 1);
}

TEST(MenuScene, BackStepsOutTheWayTheBackButtonsDo) {
    BuiltMenu t;
    t.w.run(0.2);
    MenuManager& m = t.menu();
    t.press("garagePanel");
    t.press("modePanel");
    t.press("cityPanel");
    t.events.back();
    // Back from the level list returns to the mode panel, and the next Back goes straight to the
    // main menu, not to the garage the player came through.
    EXPECT_TRUE(m.modeSelectionPanel->activeSelf());
    EXPECT_FALSE(m.levelSelectionMainObj->activeSelf());
    t.events.back();
    EXPECT_TRUE(m.menuPanel->activeSelf());
    t.press("storePanel");
    t.events.back();
    EXPECT_TRUE(m.menuPanel->activeSelf());
    EXPECT_FALSE(t.active("storePanel"));
    // A pop-up closes first, and from the main menu Back asks before quitting.
    m.notEnoughCoinsPanelShow();
    t.events.back();
    EXPECT_FALSE(m.notEnoughCoinsPanel->activeSelf());
    t.events.back();
    EXPECT_TRUE(m.quitPanel->activeSelf());
    // Back on the quit question counts as No, so the quit count stays 0.
    t.events.back();
    EXPECT_TRUE(m.menuPanel->activeSelf());
    EXPECT_EQ(t.devices.app.quitCount(), 0);
}

}  // namespace
}  // namespace ts::test

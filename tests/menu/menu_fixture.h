/*
 * Sets up menu scenes for the tests in a fixed order: clear what earlier tests left in static
 * state, install the test devices, then build object trees. MenuScene's three build methods each
 * open an Engine::BuildScope, fill the public handles of one controller and keep a raw pointer to
 * it. The panels carry a PanelRecorder that writes into the scene's panelLog, and the level
 * buttons call back into the scene, so the engine's objects depend on the scene staying alive.
 * Tests build first, adjust preferences or handles if they need to, and then step the world to run
 * the first frame.
 */
#pragma once
// A small hand-built menu scene on the test world: plain objects for the panels, real sliders,
// labels, scrollbars and buttons, 30 level buttons per mode, three garage cars, the vehicle
// store with seven vehicles and the paint selector. Panels record when they are shown and
// hidden, so tests can check the order of a panel change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ads_manager.h"
#include "menu/car_specs.h"
#include "menu/horizontal_view_controller.h"
#include "menu/menu_manager.h"
#include "menu/store_manager.h"
#include "platform/audio/audio.h"
#include "platform/driving/driving.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/menu_scene.h"
#include "support/test_device.h"
#include "support/test_world.h"

namespace ts::test {

// Appends "+name" / "-name" to a shared list when its object is shown or hidden.
class PanelRecorder : public Component {
  public:
    // Keeps a reference to the list, so the list must outlive the component.
    explicit PanelRecorder(std::vector<std::string>& log) : log_(log) {}
    // Follows the state in the hierarchy, not just the object's own flag: showing a frame also
    // logs "+" for an active panel inside it.
    void onEnable() override { log_.push_back("+" + gameObject().name()); }
    void onDisable() override { log_.push_back("-" + gameObject().name()); }

  private:
    std::vector<std::string>& log_;
};

// Level buttons start with kLockedSprite and the menu gets this one as UnlockedImg, so a button
// whose sprite equals it must have been changed by a refresh.
inline const Sprite kUnlockedSprite{"unlocked", Icon::Play, Color{0.2f, 0.8f, 0.3f, 1}};
inline const Sprite kLockedSprite{"locked", Icon::Lock, Color{0.4f, 0.4f, 0.4f, 1}};

class MenuScene {
  public:
    // Sizes both level lists, and the tests loop to it when they count open buttons.
    static constexpr int kLevels = 30;
    static constexpr int kCars = 3;
    // buildStore indexes its table of body lists with this count, so raising it needs another
    // entry in that table and in kVehiclePrices.
    static constexpr int kVehicles = 7;
    // One entry fewer than kCars; a first start already marks car 1 as unlocked.
    inline static const std::vector<int> kCarPrices{2000, 3500};
    inline static const std::vector<int> kVehiclePrices{0, 500, 900, 1500, 2200, 3000, 4000};

    // Pass false for registerLevelScene to leave "buspark" unknown to the engine, so that a
    // request to load it is refused.
    explicit MenuScene(TestWorld& world, bool registerLevelScene = true)
        : w(world), e(world.engine) {
        // These instances, flags and settings are static and would carry over from the previous
        // test in the same process. They are reset before the build methods create new
        // controllers.
        MenuManager::instance.reset();
        Store_Manager::instance.reset();
        CarSpecs::instance.reset();
        AdsManager::isNetConnected = false;
        DrivingSettings::instance().reset();
        AudioListener::setVolume(1.0f);
        devices.install(e);
        if (registerLevelScene)
            e.registerScene("buspark", 2, [](Engine& en) { en.create("LevelSceneMarker"); });
    }
    ~MenuScene() {
        // The engine belongs to the world and outlives this scene, but its objects hold a
        // reference to panelLog and listeners that capture this. Clearing it here removes them
        // while the members still exist.
        e.clear();
        DrivingSettings::instance().reset();
        AudioListener::setVolume(1.0f);
    }
    // A copy would share the engine objects, whose listeners and recorders still point into the
    // first scene.
    MenuScene(const MenuScene&) = delete;
    MenuScene& operator=(const MenuScene&) = delete;

    // Builds the menu objects; they wake together, then the first frame runs the creation steps.
    MenuManager& buildMenu(bool withAudio = true) {
        // Stays open until the return, so the handles and starting states below are set before the
        // objects wake.
        Engine::BuildScope scope(e);
        root = &e.create("MenuRoot");
        auto panelObj = [&](const char* name, bool active) -> Handle<GameObject> {
            GameObject& o = e.create(name, root);
            // The recorder goes on before the active flag is set, so every panel has one, hidden
            // or not.
            o.addComponent<PanelRecorder>(panelLog);
            o.setActive(active);
            return Handle<GameObject>(o);
        };
        GameObject& mo = e.create("MenuManager", root);
        menu = &mo.addComponent<MenuManager>();
        takeMenuRewards(*menu);
        MenuManager& m = *menu;
        m.menuPanel = panelObj("menuPanel", true);
        m.settingsPanel = panelObj("settingsPanel", false);
        m.quitPanel = panelObj("quitPanel", false);
        m.garagePanel = panelObj("garagePanel", false);
        m.modeSelectionPanel = panelObj("modeSelectionPanel", false);
        m.levelSelectionMainObj = panelObj("levelSelectionMainObj", false);
        m.notEnoughCoinsPanel = panelObj("notEnoughCoinsPanel", false);
        m.noInternetAvailablePanel = panelObj("noInternetAvailablePanel", false);
        m.noAdavailablePanel = panelObj("noAdavailablePanel", false);
        m.carUnlockedCongPanel = panelObj("carUnlockedCongPanel", false);
        m.LoadingScreenPanel = panelObj("LoadingScreenPanel", false);
        // The level lists live inside the level-selection frame.
        GameObject& city = e.create("cityModePanel", m.levelSelectionMainObj.get());
        // Repeats the steps of panelObj by hand because that helper always parents to the root.
        city.addComponent<PanelRecorder>(panelLog);
        city.setActive(false);
        m.cityModePanel = city;
        GameObject& modern = e.create("modernModePanel", m.levelSelectionMainObj.get());
        modern.addComponent<PanelRecorder>(panelLog);
        modern.setActive(false);
        m.modernModePanel = modern;

        cityBar = &e.create("cityScrollbar", &city).addComponent<Scrollbar>();
        modernBar = &e.create("modernScrollbar", &modern).addComponent<Scrollbar>();
        // Sits on the frame rather than on a list, so it is enabled when the frame is shown, for
        // either mode.
        scroller = &m.levelSelectionMainObj->addComponent<HorizontalViewController>();
        scroller->cityPanelSlider = cityBar;
        scroller->modernPanelSlider = modernBar;

        for (int i = 0; i < kLevels; ++i) {
            GameObject& b = levelButton(city, "city", i);
            // City buttons are kept as handles in a list, while the modern ones are found as
            // children of modernModeContent. That object must therefore hold nothing but level
            // buttons, in level order.
            m.CityLevels.emplace_back(b);
        }
        GameObject& content = e.create("modernModeContent", &modern);
        m.modernModeContent = content;
        for (int i = 0; i < kLevels; ++i) levelButton(content, "modern", i);
        // The first modern level is open in the scene itself.
        content.child(0)->getComponent<Button>()->interactable = true;
        m.UnlockedImg = kUnlockedSprite;

        m.musicSlider = e.create("musicSlider", m.settingsPanel.get()).addComponent<Slider>();
        m.soundSlider = e.create("soundSlider", m.settingsPanel.get()).addComponent<Slider>();
        // Without audio the Music and Sound handles stay empty, which the volume tests use.
        if (withAudio) {
            m.Music = e.create("Music", root).addComponent<AudioSource>();
            m.Sound = e.create("Sound", root).addComponent<AudioSource>();
        }
        m.coinText = e.create("coinText", root).addComponent<Label>();
        // The names end in the index that ChangeControls takes: 0 steering, 1 tilt, 2 arrows.
        // Member pointers let one loop fill three separate fields.
        for (auto [field, name] : {std::pair{&MenuManager::SteeringBtn, "ChangeControls0"},
                                   std::pair{&MenuManager::TiltBtn, "ChangeControls1"},
                                   std::pair{&MenuManager::ArrowBtn, "ChangeControls2"}}) {
            GameObject& b = e.create(name, m.settingsPanel.get());
            // Starts off, so an enabled outline comes from the menu's own choice.
            b.addComponent<Outline>().setEnabled(false);
            m.*field = b;
        }

        for (int k = 1; k <= kCars; ++k) {
            // Names count from 1 and the list from 0: garageCar1 is cars[0], the one car shown at
            // the start.
            GameObject& car = e.create("garageCar" + std::to_string(k), root);
            car.setActive(k == 1);
            m.cars.emplace_back(car);
        }
        m.carPrices = kCarPrices;
        m.buyBtn = e.create("buyBtn", m.garagePanel.get());
        m.carPriceText = e.create("carPriceText", m.buyBtn.get()).addComponent<Label>();
        m.numOfAdsToUnlockCarText =
            e.create("numOfAdsToUnlockCarText", m.buyBtn.get()).addComponent<Label>();
        return m;
    }

    // The vehicle store: seven vehicles, three body versions each, one paint strip each.
    Store_Manager& buildStore() {
        Engine::BuildScope scope(e);
        GameObject& so = e.create("Store_Manager");
        store = &so.addComponent<Store_Manager>();
        Store_Manager& s = *store;
        // Maps a vehicle index to its separately named body list: bodies[0] is body_color and
        // bodies[6] is body_color6.
        std::vector<Handle<GameObject>>* bodies[] = {&s.body_color,  &s.body_color1, &s.body_color2,
                                                     &s.body_color3, &s.body_color4, &s.body_color5,
                                                     &s.body_color6};
        for (int v = 0; v < kVehicles; ++v) {
            GameObject& veh = e.create("vehicle" + std::to_string(v), &so);
            s.vehicle.emplace_back(veh);
            for (int n = 0; n < 3; ++n) {
                GameObject& body = e.create("body" + std::to_string(n), &veh);
                // Exactly one body version per vehicle starts visible, the first.
                body.setActive(n == 0);
                bodies[v]->emplace_back(body);
            }
            GameObject& strip = e.create("color_strip" + std::to_string(v), &so);
            strip.setActive(false);
            s.color_strip.emplace_back(strip);
        }
        s.vPrice = kVehiclePrices;
        s.playButton = e.create("PlayLevel", &so);
        s.buyButton = e.create("BuyVehicle", &so);
        s.previousButton = e.create("PreviousVehicle", &so);
        s.nextButton = e.create("NextVehicle", &so);
        s.total_Coins = e.create("total_Coins", &so).addComponent<Label>();
        s.vehiclePrice = e.create("vehiclePrice", &so).addComponent<Label>();
        s.PriceImage = e.create("PriceImage", &so);
        GameObject& cash = e.create("notEnoughCash", &so);
        cash.setActive(false);
        s.notEnoughCash = cash;
        return s;
    }

    // The paint selector over four cars with their body renderers and a five-swatch palette.
    CarSpecs& buildPaint() {
        Engine::BuildScope scope(e);
        GameObject& po = e.create("CarSpecs");
        paint = &po.addComponent<CarSpecs>();
        CarSpecs& c = *paint;
        Handle<MeshRenderer>* renderers[] = {&c.cars1Material, &c.cars2Material, &c.cars3Material,
                                             &c.cars4Material};
        // Uses the selector's own car count, not MenuScene::kCars, which is 3. The renderer table
        // above needs one entry for each of these cars.
        for (int k = 1; k <= CarSpecs::kCars; ++k) {
            GameObject& car = e.create("paintCar" + std::to_string(k), &po);
            car.setActive(k == 1);
            c.cars[static_cast<std::size_t>(k - 1)] = car;
            GameObject& body = e.create("body", &car);
            *renderers[k - 1] = body.addComponent<MeshRenderer>();
        }
        for (int i = 0; i < 5; ++i) {
            GameObject& sw = e.create("colorSelect" + std::to_string(i), &po);
            // Each swatch has its own colour from swatchColor, so a test can tell from a painted
            // colour which swatch was used.
            sw.addComponent<Image>().color = swatchColor(i);
            c.car1Color.emplace_back(sw);
        }
        c.colorBar = e.create("colorBar", &po);
        c.backBar = e.create("backBar", &po);
        return c;
    }

    // Red rises and blue falls with the index: swatch 0 is (0, 0.5, 1) and swatch 4 is (0.4, 0.5,
    // 0.2). From index 6 on, blue would be negative.
    static Color swatchColor(int i) {
        return Color{0.1f * static_cast<float>(i), 0.5f, 1.0f - 0.2f * static_cast<float>(i), 1};
    }

    // Takes an index from 0, so cityButton(6) is city_levelSelect7. Needs buildMenu to have run,
    // since menu is null before that.
    GameObject& cityButton(int i) const {
        return *menu->CityLevels[static_cast<std::size_t>(i)].get();
    }
    GameObject& modernButton(int i) const { return *menu->modernModeContent->child(i); }
    // Reads the object's own flag, so a panel inside a hidden parent can still count as shown. An
    // empty handle counts as not shown.
    bool shown(const Handle<GameObject>& h) const { return h.get() != nullptr && h->activeSelf(); }

    TestWorld& w;
    Engine& e;
    TestDevice devices;
    // Grows from the moment the objects wake; a test that compares it clears it just before the
    // action.
    std::vector<std::string> panelLog;
    // The pointers from here on do not own their objects and stay null until the matching build
    // method has run.
    GameObject* root = nullptr;
    MenuManager* menu = nullptr;
    Store_Manager* store = nullptr;
    CarSpecs* paint = nullptr;
    Scrollbar* cityBar = nullptr;
    Scrollbar* modernBar = nullptr;
    HorizontalViewController* scroller = nullptr;

  private:
    // A level button: its label (child 0) and its lock (child 1, shown while locked). Pressing
    // it chooses the level, as the scene wires it.
    GameObject& levelButton(GameObject& parent, const std::string& mode, int i) {
        GameObject& b = e.create(mode + "_levelSelect" + std::to_string(i + 1), &parent);
        b.addComponent<Image>().sprite = kLockedSprite;
        auto& btn = b.addComponent<Button>();
        btn.interactable = false;
        // levelSelect takes the number printed in the button's name and saves one less, so button
        // 7 leads to levelNo 6.
        const int number = i + 1;
        btn.onClick.addListener([this, number] { menu->levelSelect(number); });
        // The order of these two matters: the tests read the lock as child(1).
        e.create("Text", &b);
        e.create("Lock", &b);
        return b;
    }
};

}  // namespace ts::test

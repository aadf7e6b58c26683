/*
 * Runs the menu: panels, volume sliders, links, level buttons, the garage and car unlocks by
 * video. Progress, coins and volumes live in the preference store, which the commands read and
 * write directly, so labels change only when a command refreshes them. Panel commands arrive by
 * name in activePanel, which records the name, does any extra work and then applies a row of its
 * table. Opening a level is split in two: levelSelect stores the choice and shows the loading
 * screen, and update loads the scene once the countdown ends. The garage follows carCounter, the
 * 1-based number of the displayed car.
 */
#include "menu/menu_manager.h"

#include <array>

#include "ads/ads_manager.h"
#include "content/course.h"
#include "menu/menu_index.h"
#include "menu/menu_links.h"
#include "platform/device/device.h"
#include "platform/driving/driving.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/prefs/prefs.h"
#include "state/keys.h"
#include "state/scene_names.h"

namespace ts {

Handle<MenuManager> MenuManager::instance;
int MenuManager::currentlevel = 0;

namespace {

void show(const Handle<GameObject>& h, bool on) {
    if (GameObject* o = h.get()) o->setActive(on);
}

void setOutline(const Handle<GameObject>& h, bool on) {
    if (GameObject* o = h.get())
        if (auto* outline = o->getComponent<Outline>()) outline->setEnabled(on);
}

void setLabel(const Handle<Label>& h, std::string text) {
    if (Label* l = h.get()) l->text = std::move(text);
}

// On a level button child 1 is the lock, the same one LevelProgress reads to tell whether the
// level is open.
void hideSecondChild(GameObject* o) {
    if (o == nullptr) return;
    if (GameObject* c = o->child(1)) c->setActive(false);
}

void makeInteractable(GameObject* o) {
    if (o == nullptr) return;
    if (auto* b = o->getComponent<Button>()) b->interactable = true;
}

// One command of the panel table: what to show, then what to hide, in that order.
struct PanelChange {
    // Fields are named by member pointer, so one static table serves whichever MenuManager runs
    // the command; unused slots stay null and are skipped.
    std::string_view command;
    std::array<Handle<GameObject> MenuManager::*, 2> on;
    std::array<Handle<GameObject> MenuManager::*, 3> off;
};

}  // namespace

void MenuManager::awake() {
    instance = this;
}

std::span<const Operation> MenuManager::operations() const {
    static const Operation ops[] = {
        TS_OP(MenuManager, ValueChangeCheck),
        TS_OP(MenuManager, soundValueChangeCheck),
        TS_OP(MenuManager, BannerAdShow),
        TS_OP(MenuManager, HideBannerAd),
        TS_OP(MenuManager, showInsterstialAd),
        TS_OP(MenuManager, ShowMediumReactAd),
        TS_OP(MenuManager, HideMediumReactAd),
        TS_OP(MenuManager, notEnoughCoinsPanelShow),
        TS_OP(MenuManager, notEnoughCoinsPanelClose),
        TS_OP(MenuManager, nointernetPanelShow),
        TS_OP(MenuManager, nointernetPanelClose),
        TS_OP(MenuManager, noAdAvailableShow),
        TS_OP(MenuManager, noAdAvailableClose),
        TS_OP(MenuManager, carUnlockPanelClose),
        TS_OP(MenuManager, AD_Velmora),
        TS_OP(MenuManager, AD_Quintrel),
        TS_OP(MenuManager, AD_Darrowick),
        TS_OP(MenuManager, AD_Brisvane),
        TS_OP(MenuManager, AD_Tolvaren),
        TS_OP(MenuManager, unlockLevels),
        TS_OP(MenuManager, nextCar),
        TS_OP(MenuManager, previousCar),
        TS_OP(MenuManager, purchaseCar),
        TS_OP(MenuManager, rewardedAdsToUnlockCar),
        TS_OP(MenuManager, updateRewardedAdsToUnlockCar),
        TS_OP(MenuManager, watchVideoToUnlockCar),
    };
    return ops;
}

void MenuManager::start() {
    PrefStore& p = prefs();
    BannerAdShow();
    startLoading = false;
    counter = kLoadingSeconds;
    // The coins key marks a store that has been set up: without it, level 1 of each mode is opened
    // and 1000 coins are given.
    if (!p.hasKey(keys::kPlayerCoins)) {
        p.setInt(keys::kCityCompLevels, 1);
        p.setInt(keys::kModernCompLevels, 1);
        p.setInt(keys::kPlayerCoins, 1000);
    }
    // Runs before the listeners below are added, so on a new store the slider moves made here do
    // not save a volume through the handlers.
    applyVolumes();
    // The handlers read the slider themselves; the value passed is not needed.
    Handle<MenuManager> self(this);
    if (Slider* s = musicSlider.get())
        s->onValueChanged.addListener([self](float) {
            if (MenuManager* m = self.get()) m->ValueChangeCheck();
        });
    if (Slider* s = soundSlider.get())
        s->onValueChanged.addListener([self](float) {
            if (MenuManager* m = self.get()) m->soundValueChangeCheck();
        });
    refreshCoins();

    carCounter = 1;
    // Car 1 is owned from the outset; the key must exist before the check below, which would
    // otherwise show the buy button.
    p.setInt(keys::unlockCarNo(1), 1);
    checkIfCarIsBought(1);
    rewardedAdsToUnlockCar();

    // Everything after this runs on the first start only, so steps needed at each start belong
    // above it.
    if (p.getInt(keys::kFirstTimeAudio) == 1) return;
    p.setInt(keys::kFirstTimeAudio, 1);
    p.setFloat(keys::kMusic, 1.0f);
    p.setFloat(keys::kSound, 1.0f);
    // The sliders notify these changes too, so the handlers save the same values and set the
    // global volume.
    applyVolumes();
}

void MenuManager::update() {
    // levelSelect sets the flag; start filled the counter, so the loading screen stays up for
    // kLoadingSeconds of frame time.
    if (!startLoading) return;
    counter -= Time::deltaTime();
    // Asked again every frame until the scene changes: a load that did not take keeps trying.
    if (counter < 0) engine().loadScene(kLevelScene);
}

void MenuManager::applyVolumes() {
    PrefStore& p = prefs();
    // Without a source the slider still shows the saved value.
    float music = p.getFloat(keys::kMusic);
    if (AudioSource* m = Music.get()) {
        m->volume = music;
        // The volume is read back after being set, so the slider shows what the source holds, not
        // what was stored.
        music = m->volume;
    }
    if (Slider* s = musicSlider.get()) s->setValue(music);
    float sound = p.getFloat(keys::kSound);
    if (AudioSource* s = Sound.get()) {
        s->volume = sound;
        sound = s->volume;
        // The listener is not saved on its own: the saved sound setting is what sets it, at
        // every start, not only when the slider moves.
        if (p.hasKey(keys::kSound)) AudioListener::setVolume(sound);
    }
    if (Slider* s = soundSlider.get()) s->setValue(sound);
}

void MenuManager::ValueChangeCheck() {
    AudioSource* m = Music.get();
    Slider* s = musicSlider.get();
    if (m == nullptr || s == nullptr) return;
    m->volume = s->value();
    prefs().setFloat(keys::kMusic, s->value());
}

void MenuManager::soundValueChangeCheck() {
    AudioSource* src = Sound.get();
    Slider* s = soundSlider.get();
    if (src == nullptr || s == nullptr) return;
    src->volume = s->value();
    prefs().setFloat(keys::kSound, s->value());
    // The listener scales everything, the music included.
    AudioListener::setVolume(s->value());
}

// The label does not follow the store, so this has to run after each change of the coins, as
// purchaseCar does.
void MenuManager::refreshCoins() {
    setLabel(coinText, std::to_string(prefs().getInt(keys::kPlayerCoins)));
}

// --------------------------------------------------------------------------- panel commands

void MenuManager::activePanel(const std::string& panelName) {
    // Recorded before any panel is shown: showing a level list can enable
    // HorizontalViewController, which reads this name to choose its scrollbar. It is set for link
    // and quit commands too.
    currentActiveMode = panelName;
    using M = MenuManager;
    static const PanelChange kTable[] = {
        {"garagePanel", {&M::garagePanel}, {&M::menuPanel}},
        {"garageBack", {&M::menuPanel}, {&M::garagePanel}},
        {"modePanel", {&M::modeSelectionPanel}, {&M::garagePanel}},
        {"modeBack", {&M::menuPanel}, {&M::modeSelectionPanel}},
        {"cityPanel", {&M::levelSelectionMainObj, &M::cityModePanel}, {&M::modeSelectionPanel}},
        {"modernPanel", {&M::levelSelectionMainObj, &M::modernModePanel}, {&M::modeSelectionPanel}},
        {"cityBack", {&M::modeSelectionPanel}, {&M::levelSelectionMainObj, &M::cityModePanel}},
        {"modernBack", {&M::modeSelectionPanel}, {&M::levelSelectionMainObj, &M::modernModePanel}},
        {"settingsPanel", {&M::settingsPanel}, {&M::menuPanel}},
        {"settingsBack", {&M::menuPanel}, {&M::settingsPanel}},
        {"quitPanel", {&M::quitPanel}, {&M::menuPanel}},
        {"quitNo", {&M::menuPanel}, {&M::quitPanel}},
        {"mainPanel", {&M::menuPanel}, {&M::garagePanel, &M::settingsPanel, &M::quitPanel}},
    };

    PrefStore& p = prefs();
    // On the way from the garage to the modes, stored counts are brought into range and buttons
    // opened before a level list can show, and the displayed car's 1-based number is saved.
    if (panelName == "modePanel") {
        unlockLevels();
        p.setInt(keys::kCarNo, carCounter);
    } else if (panelName == "cityPanel") {
        p.setString(keys::kModeName, std::string(keys::kModeCity));
    } else if (panelName == "modernPanel") {
        p.setString(keys::kModeName, std::string(keys::kModeModern));
    } else if (panelName == "quitYes") {
        // Through the device service when there is one, so the platform can close properly.
        if (auto* app = engine().service<device::Application>())
            app->quit();
        else
            engine().requestQuit();
        return;
    } else if (panelName == "privacyPolicy") {
        openLink(menu_links::privacyPolicy(engine().service<Settings>()));
        return;
    } else if (panelName == "rateUs") {
        auto* app = engine().service<device::Application>();
        const std::string package =
            app != nullptr ? app->packageIdentifier() : device::Application::kDefaultPackage;
        openLink(menu_links::storeDetails(engine().service<Settings>(), package));
        return;
    } else if (panelName == "moreGames") {
        log::info("in more games");
        openLink(menu_links::developerPage(engine().service<Settings>()));
        return;
    } else if (panelName == "tolvarenGame") {
        AD_Tolvaren();
        return;
    }

    // Commands that returned above have no row; a name with no row changes no panel, though
    // currentActiveMode already holds it.
    for (const PanelChange& row : kTable) {
        if (row.command != panelName) continue;
        for (auto field : row.on)
            if (field != nullptr) show(this->*field, true);
        for (auto field : row.off)
            if (field != nullptr) show(this->*field, false);
        return;
    }
}

// `index` is the button, not the scheme: 0, the steering wheel, gives 2; 1, tilt, gives 1; and 2,
// the arrows, gives 0. Any other index returns before the outlines or the setting are touched.
void MenuManager::ChangeControls(int index) {
    // Scheme values of the driving package: touch buttons 0, tilt 1, steering wheel 2.
    int scheme = -1;
    switch (index) {
        case 0:
            scheme = 2;
            break;
        case 1:
            scheme = 1;
            break;
        case 2:
            scheme = 0;
            break;
        default:
            return;
    }
    setOutline(SteeringBtn, index == 0);
    setOutline(TiltBtn, index == 1);
    setOutline(ArrowBtn, index == 2);
    DrivingSettings::instance().setMobileController(scheme);
}

// --------------------------------------------------------------------------- ads and pop-ups

void MenuManager::BannerAdShow() {
    // The five ad commands here do nothing when there is no ads manager, so the menu works without
    // one.
    if (AdsManager* a = AdsManager::Instance.get()) a->ShowBanner();
}
void MenuManager::HideBannerAd() {
    if (AdsManager* a = AdsManager::Instance.get()) a->HideBanner();
}
void MenuManager::showInsterstialAd() {
    if (AdsManager* a = AdsManager::Instance.get()) a->ShowInterstitialAdPriority();
}
void MenuManager::ShowMediumReactAd() {
    if (AdsManager* a = AdsManager::Instance.get()) a->ShowMediumRectBanner();
}
void MenuManager::HideMediumReactAd() {
    if (AdsManager* a = AdsManager::Instance.get()) a->HideMediumRectBanner();
}

void MenuManager::notEnoughCoinsPanelShow() {
    show(notEnoughCoinsPanel, true);
}
void MenuManager::notEnoughCoinsPanelClose() {
    show(notEnoughCoinsPanel, false);
}
void MenuManager::nointernetPanelShow() {
    show(noInternetAvailablePanel, true);
}
void MenuManager::nointernetPanelClose() {
    show(noInternetAvailablePanel, false);
}
void MenuManager::noAdAvailableShow() {
    show(noAdavailablePanel, true);
}
void MenuManager::noAdAvailableClose() {
    show(noAdavailablePanel, false);
}
void MenuManager::carUnlockPanelClose() {
    show(carUnlockedCongPanel, false);
}

// --------------------------------------------------------------------------- links

void MenuManager::openLink(const std::string& url) {
    if (auto* links = engine().service<device::LinkOpener>())
        links->open(url);
    else
        log::warning("No link opener to open {}", url);
}

void MenuManager::openPromotedGame(int game) {
    openLink(menu_links::promotedGame(engine().service<Settings>(), game));
}

// The numbers 1 to 5 are positions in the promoted list of menu_links and parts of its setting
// keys, so reordering that list changes which page each of these opens.
void MenuManager::AD_Velmora() {
    openPromotedGame(1);
}
void MenuManager::AD_Quintrel() {
    openPromotedGame(2);
}
void MenuManager::AD_Darrowick() {
    openPromotedGame(3);
}
void MenuManager::AD_Brisvane() {
    openPromotedGame(4);
}
void MenuManager::AD_Tolvaren() {
    openPromotedGame(5);
}

// --------------------------------------------------------------------------- mode and levels

void MenuManager::unlockLevels() {
    PrefStore& p = prefs();
    // One past the last level is what finishing it stores; an edited save may hold any count.
    // Bring that back so the scroll and the level buttons agree, and say so once.
    for (std::string_view key : {keys::kCityCompLevels, keys::kModernCompLevels}) {
        // -4 comes back as 0 and anything above kLevelCount + 1 as kLevelCount + 1; the corrected
        // number is stored, so the error is not logged again for it.
        const int n = p.getInt(key);
        if (n >= 0 && n <= kLevelCount + 1) continue;
        const int fixed = n < 0 ? 0 : kLevelCount + 1;
        log::error("Stored \"{}\" is {}, outside 0 to {}; using {}", key, n, kLevelCount + 1,
                   fixed);
        p.setInt(key, fixed);
    }
    // A finished city mode is brought down to kLevelCount in the store as well. The modern count
    // may keep the extra one, and its loop below stops at kLevelCount instead.
    if (p.getInt(keys::kCityCompLevels) >= kLevelCount + 1)
        p.setInt(keys::kCityCompLevels, kLevelCount);

    const int cityButtons = static_cast<int>(CityLevels.size());
    // A count of 3 opens buttons 0 to 2. Nothing in the loop closes a button again, so the scene
    // has to supply them locked.
    for (int i = 0; i < p.getInt(keys::kCityCompLevels); ++i) {
        if (i >= cityButtons) {
            log::error("City level list has {} buttons; {} levels are open", cityButtons,
                       p.getInt(keys::kCityCompLevels));
            break;
        }
        GameObject* b = CityLevels[static_cast<std::size_t>(i)].get();
        if (b == nullptr) continue;
        makeInteractable(b);
        if (auto* img = b->getComponent<Image>()) img->sprite = UnlockedImg;
        hideSecondChild(b);
    }

    GameObject* content = modernModeContent.get();
    if (content == nullptr) return;
    // Modern buttons are the content object's children in level order. The first only loses its
    // lock here; later ones are made interactable as well.
    for (int i = 0; i < p.getInt(keys::kModernCompLevels) && i < kLevelCount; ++i) {
        GameObject* b = content->child(i);
        if (b == nullptr) {
            log::error("Modern level list has {} buttons; {} levels are open",
                       content->childCount(), p.getInt(keys::kModernCompLevels));
            break;
        }
        hideSecondChild(b);
        if (i >= 1) {
            makeInteractable(b);
            hideSecondChild(content->child(i - 1));
        }
    }
}

void MenuManager::levelSelect(int lvlNo) {
    // Levels are chosen from 1 but stored from 0: 5 is saved as 4, and both 0 and 1 as 0.
    prefs().setInt(keys::kLevelNo, lvlNo == 0 ? 0 : lvlNo - 1);
    show(LoadingScreenPanel, true);
    startLoading = true;
}

// --------------------------------------------------------------------------- garage

GameObject* MenuManager::carObject(int carNo) {
    // Car numbers start at 1 and positions at 0. A number past the end gives the nearest car with
    // an error line; null means an empty list or a car object that is gone.
    const int i = clampMenuIndex("Garage car", carNo - 1, cars.size());
    return i < 0 ? nullptr : cars[static_cast<std::size_t>(i)].get();
}

// Prices start with car 2, as car 1 is given: car 3 reads entry 1. An empty price list gives -1,
// which callers treat as no price.
int MenuManager::carPrice(int carNo) {
    const int i = clampMenuIndex("Garage car " + std::to_string(carNo) + " price entry", carNo - 2,
                                 carPrices.size());
    return i < 0 ? -1 : carPrices[static_cast<std::size_t>(i)];
}

void MenuManager::checkIfCarIsBought(int carNo) {
    PrefStore& p = prefs();
    // Having the key is what counts as owned, whatever its value, so a locked car must have no key
    // at all.
    if (p.hasKey(keys::unlockCarNo(carNo))) {
        show(buyBtn, false);
        return;
    }
    // The first number counts up from 0 as videos are watched: one of three reads "Unlock Car
    // 1/3".
    setLabel(numOfAdsToUnlockCarText,
             "Unlock Car " + std::to_string(p.getInt(keys::videosLeftToUnlockCar(carNo))) + "/" +
                 std::to_string(p.getInt(keys::totalVideosToUnlockCar(carNo))));
    show(buyBtn, true);
    const int price = carPrice(carNo);
    if (price >= 0) setLabel(carPriceText, std::to_string(price));
}

void MenuManager::nextCar() {
    if (carCounter >= static_cast<int>(cars.size())) return;
    // A counter outside the list (a scene that shrank it) comes back inside first.
    carCounter = clampMenuIndex("Garage car", carCounter - 1, cars.size()) + 1;
    // Tested again because the clamp may have moved the counter: 0 in a list of one car becomes 1,
    // which is already the last.
    if (carCounter >= static_cast<int>(cars.size())) return;
    if (GameObject* o = carObject(carCounter)) o->setActive(false);
    if (GameObject* o = carObject(carCounter + 1)) o->setActive(true);
    ++carCounter;
    checkIfCarIsBought(carCounter);
}

void MenuManager::previousCar() {
    if (carCounter < 2) return;
    // A counter of 7 in a list of 4 becomes 4, so car 4 is hidden and car 3 shown. An empty list
    // gives 0, and the next test returns.
    carCounter = clampMenuIndex("Garage car", carCounter - 1, cars.size()) + 1;
    if (carCounter < 2) return;
    if (GameObject* o = carObject(carCounter)) o->setActive(false);
    --carCounter;
    if (GameObject* o = carObject(carCounter)) o->setActive(true);
    checkIfCarIsBought(carCounter);
}

void MenuManager::purchaseCar() {
    PrefStore& p = prefs();
    const int k = carCounter;
    const int coins = p.getInt(keys::kPlayerCoins);
    const int price = carPrice(k);
    if (price < 0) return;
    if (coins > price) {
        // The key comes first, since checkIfCarIsBought hides the buy button only once it exists.
        p.setInt(keys::unlockCarNo(k), 1);
        checkIfCarIsBought(k);
        p.setInt(keys::kPlayerCoins, p.getInt(keys::kPlayerCoins) - price);
        refreshCoins();
    } else {
        notEnoughCoinsPanelShow();
    }
}

void MenuManager::rewardedAdsToUnlockCar() {
    PrefStore& p = prefs();
    // Car 2's key stands for both totals, so they are written once and stored values are kept from
    // then on.
    if (p.hasKey(keys::totalVideosToUnlockCar(2))) return;
    p.setInt(keys::totalVideosToUnlockCar(2), 3);
    p.setInt(keys::totalVideosToUnlockCar(3), 4);
}

// Counts one more video for the displayed car. The stored number goes up from 0: with 3 needed,
// two calls store 1 and 2, and the third unlocks the car and leaves 2 stored.
void MenuManager::updateRewardedAdsToUnlockCar() {
    PrefStore& p = prefs();
    const int k = carCounter;
    int counted = p.getInt(keys::videosLeftToUnlockCar(k));
    const int needed = p.getInt(keys::totalVideosToUnlockCar(k));
    // Out of 0 .. needed-1 (an edited save) the count could never reach `needed`, or overflow.
    if (counted < 0 || counted >= needed) {
        // With 3 needed, a stored 9 becomes 2, so this same call unlocks the car; a negative count
        // becomes 0.
        const int fixed = counted < 0 || needed < 1 ? 0 : needed - 1;
        log::error("Stored \"{}\" is {}, outside 0 to {}; using {}", keys::videosLeftToUnlockCar(k),
                   counted, needed - 1, fixed);
        counted = fixed;
    }
    if (counted + 1 >= needed) {
        p.setInt(keys::unlockCarNo(k), 1);
        show(carUnlockedCongPanel, true);
        checkIfCarIsBought(k);
        return;
    }
    p.setInt(keys::videosLeftToUnlockCar(k), counted + 1);
    setLabel(numOfAdsToUnlockCarText,
             "Unlock Car " + std::to_string(counted + 1) + "/" + std::to_string(needed));
}

void MenuManager::watchVideoToUnlockCar() {
    // The control sits on the locked car's panel; an unlocked car needs no more videos.
    if (prefs().hasKey(keys::unlockCarNo(carCounter))) return;
    if (!AdsManager::isNetConnected) {
        nointernetPanelShow();
        return;
    }
    AdsManager* ads = AdsManager::Instance.get();
    const bool ready = ads != nullptr && ((ads->rewardVideoAd && ads->rewardVideoAd->CanShowAd()) ||
                                          ads->isUnityRewardedReady);
    if (!ready) {
        noAdAvailableShow();
        return;
    }
    // Set before the ad is shown, so the reward is known to be for a car. The count itself changes
    // in updateRewardedAdsToUnlockCar, not here.
    ads->currentRewardAdType = RewardAdType::UnlockCarByVideo;
    ads->ShowRewardedAdPriority();
}

}  // namespace ts

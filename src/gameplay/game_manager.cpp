/*
 * Runs a level from its set-up to the moment its scene is left. Set-up reads the saved vehicle,
 * level and volumes, puts the car at the course's start and connects the sliders. Outcomes and
 * panel commands arrive by name in activePanel; a completion pays at once, and its panel and the
 * unlock follow after a delay. Home and retry arm a countdown that update drains before the scene
 * changes, while the next-level and skip operations load directly. The level index is read once
 * and shared by these steps, and progress reaches the next scene through the stored preferences.
 */
#include "gameplay/game_manager.h"

#include <charconv>

#include "ads/ads_manager.h"
#include "content/course.h"
#include "gameplay/parking_score.h"
#include "gameplay/stored_index.h"
#include "menu/menu_links.h"
#include "menu/menu_manager.h"
#include "platform/device/device.h"
#include "platform/driving/driving.h"
#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/prefs/prefs.h"
#include "state/keys.h"
#include "state/scene_names.h"

namespace ts {

// Filled by start, so it refers to no manager before the first level starts, and each later
// level's start points it at its own manager.
Handle<GameManager> GameManager::instance;

namespace {

// Paid once by the completion step and once more by AddDoubleCoins, whose fixed "600" is this
// amount twice; change the two together.
constexpr int kLevelReward = 300;
constexpr int kLastLevelIndex = kLevelCount - 1;
constexpr int kCelebratedLevels = 15;  // indexes 0..14 have their own effect
// Small but not zero, so scaled time still creeps on behind the pause panel: three scaled seconds
// would take 3000 real ones.
constexpr float kPausedTimeScale = 0.001f;

// A handle that is unset or whose object is gone is skipped, so callers pass scene references
// unchecked.
void show(const Handle<GameObject>& h, bool on) {
    if (GameObject* o = h.get()) o->setActive(on);
}

void setText(const Handle<Label>& h, std::string text) {
    if (Label* l = h.get()) l->text = std::move(text);
}

void setOutline(const Handle<GameObject>& h, bool on) {
    if (GameObject* o = h.get())
        if (Outline* outline = o->getComponent<Outline>()) outline->setEnabled(on);
}

// May be null, so each caller tests the result and the level stays playable without ads.
AdsManager* adsManager() {
    return AdsManager::Instance.get();
}

}  // namespace

std::span<const Operation> GameManager::operations() const {
    // Static because the returned span only points at the array; a local array would be gone when
    // the caller reads it.
    static const Operation ops[] = {
        TS_OP(GameManager, setLevels),           TS_OP(GameManager, Check_for_color),
        TS_OP(GameManager, ValueChangeCheck),    TS_OP(GameManager, soundValueChangeCheck),
        TS_OP(GameManager, BannerAdShow),        TS_OP(GameManager, showCompletePanel),
        TS_OP(GameManager, showFailPanel),       TS_OP(GameManager, Load_next_level),
        TS_OP(GameManager, RequestDoubleCoins),  TS_OP(GameManager, AddDoubleCoins),
        TS_OP(GameManager, RequestSkipLevel),    TS_OP(GameManager, SkippedLevel),
        TS_OP(GameManager, showRewardedAd),      TS_OP(GameManager, showInsterstialAd),
        TS_OP(GameManager, ShowMediumReactAd),   TS_OP(GameManager, HideMediumReactAd),
        TS_OP(GameManager, HideBannerAd),        TS_OP(GameManager, noInternetAvailable),
        TS_OP(GameManager, noInternetExit),      TS_OP(GameManager, AD_Velmora),
        TS_OP(GameManager, AD_Quintrel),         TS_OP(GameManager, AD_Darrowick),
        TS_OP(GameManager, AD_Brisvane),         TS_OP(GameManager, AD_Tolvaren),
        TS_OP(GameManager, adsControlExit),      TS_OP(GameManager, adsFreeForDayClose),
        TS_OP(GameManager, RemoveAdsOnWatchAds),
    };
    return ops;
}

// ------------------------------------------------------------------------ level start

void GameManager::start() {
    PrefStore& store = prefs();
    BannerAdShow();
    DrivingSettings::instance().setInputType(static_cast<int>(InputType::Mobile));
    // The countdown is full but idle: update takes time off it only once nextButtonClicked is set.
    timecounter = 3;
    nextButtonClicked = false;
    instance = this;
    // Arms the reward for this scene; openCompletePanel clears it after paying.
    addCoinsBool = true;
    // This is whichever source the search finds first. If it is also Music or Sound, the volume
    // set for that source further down replaces this one.
    if (AudioSource* first = engine().findObjectOfType<AudioSource>())
        first->volume = store.getFloat(keys::kVol);
    setLevels();
    BannerAdShow();
    const int level = levelIndex();
    // True from the last index on: with 20 levels the last index is 19 and the test is level > 18.
    // There is no later level to go to, so both buttons are hidden.
    if (level > kLastLevelIndex - 1) {
        show(skipLevelBtn, false);
        show(NextButton, false);
    }
    // The offer comes up at indexes 3, 6, 9 and so on, which are levels 4, 7 and 10 to the player;
    // index 0 is excluded because it also divides by 3. Showing the panel is enough to freeze the
    // level, as update watches for it.
    if (level % 3 == 0 && level != 0) {
        setText(noOfAdsLeft, "WATCH ADS " + std::to_string(store.getInt(keys::kWatchAds)) + "/5");
        show(adsControlPanel, true);
    }
    // The saved volumes go on before the handlers listen, so starting a level writes nothing.
    if (AudioSource* music = Music.get()) {
        music->volume = store.getFloat(keys::kMusic);
        if (Slider* s = musicSlider.get()) s->setValue(music->volume);
    }
    if (AudioSource* sound = Sound.get()) {
        sound->volume = store.getFloat(keys::kSound);
        if (Slider* s = soundSlider.get()) s->setValue(sound->volume);
        // The saved sound setting is the listener's too (a level may be the first scene).
        if (store.hasKey(keys::kSound)) AudioListener::setVolume(sound->volume);
    }
    // The listeners hold a handle instead of a bare pointer, so a slider that changes after this
    // manager is gone finds null and does nothing.
    Handle<GameManager> self(this);
    if (Slider* s = musicSlider.get())
        s->onValueChanged.addListener([self](float) {
            if (GameManager* gm = self.get()) gm->ValueChangeCheck();
        });
    if (Slider* s = soundSlider.get())
        s->onValueChanged.addListener([self](float) {
            if (GameManager* gm = self.get()) gm->soundValueChangeCheck();
        });
    log::info("Player daata{}", level);
    Check_for_color();
}

// Reads the stored level on the first call and keeps it for the life of the scene. Load_next_level
// and SkippedLevel write a new level number while this scene still runs, and the kept value stops
// that from changing which level is being finished. It also lets other components ask before start
// has run.
int GameManager::levelIndex() {
    if (levelIndex_ < 0) {
        // A level needs both a course and a start point, so the shorter list sets the limit: 20
        // courses with 18 start points give 18, and the highest index is 17. When one list is
        // empty the other decides alone.
        const std::size_t courses = modernLevels.empty() ? cityModePos.size()
                                    : cityModePos.empty()
                                        ? modernLevels.size()
                                        : std::min(modernLevels.size(), cityModePos.size());
        levelIndex_ = clampStoredIndex(keys::kLevelNo, prefs().getInt(keys::kLevelNo), courses);
        if (levelIndex_ < 0) levelIndex_ = 0;  // no course list to clamp into
    }
    return levelIndex_;
}

// The vehicles and courses are inactive in the scene, so only the chosen ones are switched on
// here. With an empty vehicle list car stays null, and the course is still shown.
void GameManager::setLevels() {
    const int vehicle =
        clampStoredIndex(keys::kCurrentVehicle, prefs().getInt(keys::kCurrentVehicle), cars.size());
    GameObject* car = vehicle >= 0 && vehicle < static_cast<int>(cars.size())
                          ? cars[static_cast<std::size_t>(vehicle)].get()
                          : nullptr;
    if (car != nullptr) car->setActive(true);
    log::info("{}car _noooo", vehicle);
    const auto level = static_cast<std::size_t>(levelIndex());
    if (level < modernLevels.size()) show(modernLevels[level], true);
    // The camera's far view and the set pieces go by the 1-based number of the level played.
    MenuManager::currentlevel = static_cast<int>(level) + 1;
    // The car takes both position and rotation from the start point, so turning that object in the
    // scene changes the direction the car faces at the start.
    if (car != nullptr && level < cityModePos.size())
        if (GameObject* at = cityModePos[level].get()) {
            car->transform().setPosition(at->transform().position());
            car->transform().setRotation(at->transform().rotation());
        }
}

// Shows the saved body version of each of the five vehicles and hides its other two, whichever
// vehicle is being driven.
void GameManager::Check_for_color() {
    std::vector<Handle<GameObject>>* bodies[] = {&car1_body, &car2_body, &car3_body, &car4_body,
                                                 &car5_body};
    for (int n = 1; n <= 5; ++n) {
        auto& list = *bodies[n - 1];
        const int v = clampStoredIndex(keys::carBody(n), prefs().getInt(keys::carBody(n)), 3);
        // Gives an empty handle for an index outside the list. A negative index turns into a huge
        // unsigned number and fails the same test, so a vehicle with fewer than three bodies is no
        // problem for show.
        auto at = [&](int i) -> const Handle<GameObject>& {
            static const Handle<GameObject> none;
            return static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)]
                                                             : none;
        };
        show(at(v), true);
        for (int i = 0; i < 3; ++i)
            if (i != v) show(at(i), false);
    }
}

// The index is the button's place: 0 wheel, 1 tilt, 2 arrows. For example, 1 outlines only TiltBtn
// and selects Gyro. Other values return before anything changes, which also keeps the kScheme
// lookup in range.
void GameManager::ChangeControls(int index) {
    static constexpr int kScheme[] = {static_cast<int>(MobileController::SteeringWheel),
                                      static_cast<int>(MobileController::Gyro),
                                      static_cast<int>(MobileController::TouchScreen)};
    if (index < 0 || index > 2) return;
    setOutline(SteeringBtn, index == 0);
    setOutline(TiltBtn, index == 1);
    setOutline(ArrowBtn, index == 2);
    DrivingSettings::instance().setMobileController(kScheme[index]);
}

// Runs on each change of the music slider and stores the value at once, so there is no separate
// save step. If the source or the slider is missing, nothing is stored.
void GameManager::ValueChangeCheck() {
    AudioSource* music = Music.get();
    Slider* slider = musicSlider.get();
    if (music == nullptr || slider == nullptr) return;
    music->volume = slider->value();
    prefs().setFloat(keys::kMusic, slider->value());
}

// Unlike the music handler, this one also sets the listener's volume, matching what start does
// with the saved value.
void GameManager::soundValueChangeCheck() {
    AudioSource* sound = Sound.get();
    Slider* slider = soundSlider.get();
    if (sound == nullptr || slider == nullptr) return;
    sound->volume = slider->value();
    prefs().setFloat(keys::kSound, slider->value());
    AudioListener::setVolume(slider->value());
}

void GameManager::BannerAdShow() {
    if (AdsManager* a = adsManager()) a->ShowBanner();
}

// ------------------------------------------------------------------------ per frame

void GameManager::update() {
    // Repeated each frame while the offer is up, so a time scale set elsewhere does not last. The
    // panel has to be hidden before time can run again.
    if (GameObject* offer = adsControlPanel.get(); offer != nullptr && offer->activeInHierarchy())
        engine().setTimeScale(0);
    leaveCountdownStep();
}

// Drains the wait armed by the home, retry and next commands, then loads the scene that matches
// the remembered button.
void GameManager::leaveCountdownStep() {
    if (!nextButtonClicked) return;
    timecounter -= engine().deltaTime();
    if (!(timecounter < 0)) return;
    // Disarmed before the scene is requested, so a further frame of this scene does not request it
    // again.
    nextButtonClicked = false;
    const std::string pressed = prefs().getString(keys::kBtnPressed);
    if (pressed == "home")
        engine().loadScene(kMenuScene);
    else if (pressed == "retry")
        engine().loadScene(kLevelScene);
}

// ------------------------------------------------------------------------ panels

void GameManager::activePanel(const std::string& panelName) {
    // Each command's step, looked up by name; an unknown name does nothing.
    using Step = void (*)(GameManager & g, const std::string& name);
    // The table is built once and shared by all calls, so its steps capture nothing and receive
    // the manager as an argument.
    static const std::pair<std::string_view, Step> kSteps[] = {
        {"pausePanel",
         [](GameManager& g, const std::string&) {
             g.engine().setTimeScale(kPausedTimeScale);
             show(g.pausePanel, true);
             if (AdsManager* a = adsManager()) a->ShowInterstitialAdPriority();
         }},
        {"resume",
         [](GameManager& g, const std::string&) {
             g.engine().setTimeScale(1);
             show(g.pausePanel, false);
         }},
        {"completePanel", [](GameManager& g, const std::string&) { g.openCompletePanel(); }},
        {"failPanel",
         [](GameManager& g, const std::string&) {
             // A failure pays nothing; the panel shows the coins already saved. The dashboard goes
             // at once and the panel follows two seconds later.
             setText(g.failTotalText, std::to_string(prefs().getInt(keys::kPlayerCoins)));
             show(g.rccDashboard, false);
             g.pleaseWait = g.startRoutine(g.panelDelay("fail"));
         }},
        {"home",
         [](GameManager& g, const std::string&) {
             // The same steps as leaveLevel, with "home" as the remembered button.
             g.releaseMediumRect();
             show(g.loadingpanel, true);
             g.engine().setTimeScale(1);
             g.nextButtonClicked = true;
             prefs().setString(keys::kBtnPressed, "home");
         }},
        {"retry", leaveLevel},
        {"next", leaveLevel},
    };
    for (const auto& [name, step] : kSteps)
        if (panelName == name) return step(*this, panelName);
}

// The finish of a level: coins, score and effects happen now, while the panel and the unlocking
// wait for panelDelay.
void GameManager::openCompletePanel() {
    PrefStore& store = prefs();
    // A second completion in the same scene skips the payment and the score. The total label is
    // filled only here, and AddDoubleCoins later reads the amount back from it.
    if (addCoinsBool) {
        store.setInt(keys::kPlayerCoins, store.getInt(keys::kPlayerCoins) + kLevelReward);
        setText(completeTotalText, std::to_string(store.getInt(keys::kPlayerCoins)));
        addCoinsBool = false;
        if (auto* score = gameObject().getComponent<ParkingScore>()) score->levelCompleted();
    }
    // Both limits matter: the first ends the celebrations after index 14, the second protects
    // against a shorter effect list.
    const auto level = static_cast<std::size_t>(levelIndex());
    if (level < kCelebratedLevels && level < ParticleEffect.size())
        show(ParticleEffect[level], true);
    show(rccDashboard, false);
    show(parkingImg, true);
    pleaseWait = startRoutine(panelDelay("complete"));
}

// Static with the same signature as the table's steps, so it serves both "retry" and "next"; the
// command's name is what gets stored as the pressed button.
void GameManager::leaveLevel(GameManager& g, const std::string& button) {
    g.releaseMediumRect();
    show(g.loadingpanel, true);
    prefs().setString(keys::kBtnPressed, button);
    g.nextButtonClicked = true;
    // Pressed from the pause panel, the countdown would run at a thousandth of its speed and
    // the next scene would inherit the slow motion.
    g.engine().setTimeScale(1);
}

// The name is taken by value because the routine is suspended after its caller has returned; a
// reference to the caller's temporary string would dangle by then.
Routine GameManager::panelDelay(std::string panelName) {
    if (panelName == "complete") {
        co_await seconds(3);
        showCompletePanel();
    } else if (panelName == "fail") {
        co_await seconds(2);
        showFailPanel();
    }
}

// Runs three seconds after the finish. The banner gives way to the medium rectangle, and the
// parking image shown during the wait is taken down.
void GameManager::showCompletePanel() {
    ShowMediumReactAd();
    HideBannerAd();
    show(particleOBJ, true);
    show(parkingImg, false);
    show(fxCamera, true);
    show(completePanel, true);
    PrefStore& store = prefs();
    log::info("complete levls are {}current level is {}", store.getInt(keys::kCityCompLevels),
              levelIndex());
    // The unlock is stored when the panel appears, later than the coins, which were saved at the
    // finish.
    unlockNextLevel(store.getString(keys::kModeName));
}

// Finishing the highest open level of a mode opens the next one. (Both modes keep their count
// the same way: the number of open levels, so the highest open index is the count less one.)
void GameManager::unlockNextLevel(const std::string& mode) {
    std::string_view key;
    if (mode == keys::kModeCity)
        key = keys::kCityCompLevels;
    else if (mode == keys::kModeModern)
        key = keys::kModernCompLevels;
    else
        return;
    PrefStore& store = prefs();
    // With 5 levels open the highest open index is 4. Finishing index 4 stores 6... replaying
    // index 2 leaves 5. A second call for index 4 finds 6 open, needs index 5 and changes nothing.
    const int open = store.getInt(key);
    if (levelIndex() >= open - 1) store.setInt(key, open + 1);
}

void GameManager::showFailPanel() {
    ShowMediumReactAd();
    HideBannerAd();
    show(failPanel, true);
}

// Because levelIndex is kept for the scene, pressing twice at index 4 stores 5 both times. The
// medium rectangle is not released here; onDestroy does that as the scene goes.
void GameManager::Load_next_level() {
    PrefStore& store = prefs();
    store.setInt(keys::kLevelNo, levelIndex() + 1);
    engine().loadScene(kLevelScenePosition);
}

void GameManager::RequestDoubleCoins() {
    requestRewardedAd(RewardAdType::DoubleCoins);
}
void GameManager::RequestSkipLevel() {
    requestRewardedAd(RewardAdType::SkipLevel);
}

// Adds the reward a second time, starting from the total on the complete panel. With 1500 coins
// before the level, completion shows 1800 and this stores 2100.
void GameManager::AddDoubleCoins() {
    show(doubleCoinsBtn, false);
    setText(completeLevelScore, "600");
    Label* total = completeTotalText.get();
    const std::string shown = total != nullptr ? total->text : std::string();
    int coins = 0;
    const auto [end, ec] = std::from_chars(shown.data(), shown.data() + shown.size(), coins);
    // The whole text must be a number: an empty label fails to parse, and "1800x" stops before its
    // end. A missing label counts as empty text, so this return also keeps the total pointer below
    // from being null.
    if (ec != std::errc() || end != shown.data() + shown.size()) {
        // Only the completion step fills the total; without it there is no reward to double.
        log::error("Double coins: the complete panel's total \"{}\" is not a number; nothing paid",
                   shown);
        return;
    }
    coins += kLevelReward;
    total->text = std::to_string(coins);
    prefs().setInt(keys::kPlayerCoins, coins);
}

// Opens the next level as a finish would, but pays no coins. If the level was already finished,
// the unlock step finds a higher count and leaves it alone.
void GameManager::SkippedLevel() {
    releaseMediumRect();
    PrefStore& store = prefs();
    unlockNextLevel(store.getString(keys::kModeName));
    store.setInt(keys::kLevelNo, levelIndex() + 1);
    engine().loadScene(kLevelScenePosition);
}

// ------------------------------------------------------------------------ ads and notices

void GameManager::showInsterstialAd() {
    if (AdsManager* a = adsManager()) a->ShowInterstitialAdPriority();
}
void GameManager::ShowMediumReactAd() {
    if (AdsManager* a = adsManager()) a->ShowMediumRectBanner();
    // Set even without an ads manager; the later release then simply has nothing to hide.
    mediumRectAsked_ = true;
}

// The medium rectangle belongs to the complete or fail panel that asked for it: it goes with
// the panel (next, retry, home, skip, the scene's end) instead of staying over the next scene.
void GameManager::releaseMediumRect() {
    if (!mediumRectAsked_) return;
    // Cleared first, so the onDestroy that follows a button's release does not hide the rectangle
    // a second time.
    mediumRectAsked_ = false;
    HideMediumReactAd();
}

// Covers the ways out that release nothing themselves, such as Load_next_level.
void GameManager::onDestroy() {
    releaseMediumRect();
}
void GameManager::HideMediumReactAd() {
    if (AdsManager* a = adsManager()) a->HideMediumRectBanner();
}
void GameManager::HideBannerAd() {
    if (AdsManager* a = adsManager()) a->HideBanner();
}

// The device's own reachability service has the last word when there is one; the ads manager's
// flag is only the fallback.
void GameManager::noInternetAvailable() {
    bool reachable = AdsManager::isNetConnected;
    if (auto* net = engine().service<device::NetworkReachability>()) reachable = net->reachable();
    if (!reachable) show(noInternetPanel, true);
}

void GameManager::noInternetExit() {
    show(noInternetPanel, false);
}

// The number selects the link, which menu_links works out with the settings service. Without a
// link opener the press is logged and dropped.
void GameManager::openPromotedGame(int game) {
    auto* links = engine().service<device::LinkOpener>();
    if (links == nullptr) {
        log::warning("No link opener: cannot open promoted game {}", game);
        return;
    }
    links->open(menu_links::promotedGame(engine().service<Settings>(), game));
}

// The five AD_ operations take no argument, so each one fixes its own game number, 1 to 5.
void GameManager::AD_Velmora() {
    openPromotedGame(1);
}
void GameManager::AD_Quintrel() {
    openPromotedGame(2);
}
void GameManager::AD_Darrowick() {
    openPromotedGame(3);
}
void GameManager::AD_Brisvane() {
    openPromotedGame(4);
}
void GameManager::AD_Tolvaren() {
    openPromotedGame(5);
}

// The leading zero is fixed text for a one-digit count: 2 touches read "02/03".
void GameManager::updatecollisoncount(int count) {
    setText(collisiontxt, "0" + std::to_string(count) + "/03");
}

}  // namespace ts

// The menu controller on a hand-built scene: first starts, panel commands, volumes, controls,
// links and the level lists.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "menu_fixture.h"
#include "state/keys.h"

namespace ts::test {
namespace {

// The members initialise in this order: the world, the scene on it, then the menu built in the
// scene, and they are destroyed in reverse. The menu reads its preferences in the first frame, so
// a test can still set them between construction and start().
struct Menu {
    TestWorld w;
    MenuScene scene{w};
    MenuManager& m;
    explicit Menu(bool withAudio = true) : m(scene.buildMenu(withAudio)) {}
    void start() { w.step(); }
};

// ------------------------------------------------------------------------------ first start

TEST(MenuStart, AFirstStartWritesEveryDefaultAndShowsThem) {
    Menu t;
    t.start();
    PrefStore& p = t.w.prefs;
    EXPECT_EQ(p.getInt("playerCoins"), 1000);
    EXPECT_EQ(p.getInt("cityCompLevels"), 1);
    EXPECT_EQ(p.getInt("modernCompLevels"), 1);
    EXPECT_EQ(p.getInt("unlockcarno1"), 1);
    // The number of videos left before cars 2 and 3 unlock, saved separately for each car.
    EXPECT_EQ(p.getInt("totalVideosToUnlockCar2"), 3);
    EXPECT_EQ(p.getInt("totalVideosToUnlockCar3"), 4);
    EXPECT_EQ(p.getInt("firsttime"), 1);
    EXPECT_FLOAT_EQ(p.getFloat("music"), 1.0f);
    EXPECT_FLOAT_EQ(p.getFloat("sound"), 1.0f);
    EXPECT_FLOAT_EQ(t.m.musicSlider->value(), 1.0f);
    EXPECT_FLOAT_EQ(t.m.soundSlider->value(), 1.0f);
    EXPECT_FLOAT_EQ(t.m.Music->volume, 1.0f);
    EXPECT_FLOAT_EQ(t.m.Sound->volume, 1.0f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
    EXPECT_EQ(t.m.coinText->text, "1000");
    EXPECT_EQ(t.m.carCounter, 1);
    // Car 1 is selected and already unlocked, so there is nothing to buy.
    EXPECT_FALSE(t.scene.shown(t.m.buyBtn));
    EXPECT_TRUE(t.scene.shown(t.m.cars[0]));
    EXPECT_FALSE(t.m.startLoading);
    // The countdown to the level scene in seconds, full but not running while startLoading is
    // false.
    EXPECT_FLOAT_EQ(t.m.counter, 5.0f);
    EXPECT_EQ(t.m.currentActiveMode, "");
    EXPECT_EQ(t.w.log.countLevel(log::Level::Error), 0);
}

// Two separate keys decide what a start writes. With playerCoins present the coins and level
// counts are kept; with firsttime missing both volumes still go back to 1.
TEST(MenuStart, SavedCoinsWithoutTheAudioMarkKeepProgressAndResetVolumes) {
    Menu t;
    PrefStore& p = t.w.prefs;
    p.setInt("playerCoins", 250);
    p.setInt("cityCompLevels", 7);
    p.setInt("modernCompLevels", 4);
    p.setFloat("music", 0.3f);
    p.setFloat("sound", 0.2f);
    // An unusual value, so that a default of 3 written over it would show.
    p.setInt("totalVideosToUnlockCar2", 9);
    t.start();
    EXPECT_EQ(p.getInt("playerCoins"), 250);
    EXPECT_EQ(p.getInt("cityCompLevels"), 7);
    EXPECT_EQ(p.getInt("modernCompLevels"), 4);
    EXPECT_EQ(t.m.coinText->text, "250");
    EXPECT_FLOAT_EQ(p.getFloat("music"), 1.0f);
    EXPECT_FLOAT_EQ(p.getFloat("sound"), 1.0f);
    EXPECT_FLOAT_EQ(t.m.Music->volume, 1.0f);
    EXPECT_FLOAT_EQ(t.m.soundSlider->value(), 1.0f);
    // Written once: a saved count stays, and car 3's is not added beside it.
    EXPECT_EQ(p.getInt("totalVideosToUnlockCar2"), 9);
    EXPECT_FALSE(p.hasKey("totalVideosToUnlockCar3"));
}

// With both marks present the start reads the volumes instead of writing them. Music and sound
// differ, so a mix-up of the two would show in the checks.
TEST(MenuStart, ALaterStartAppliesTheSavedVolumesWithoutSavingThem) {
    Menu t;
    PrefStore& p = t.w.prefs;
    p.setInt("playerCoins", 10);
    p.setInt("firsttime", 1);
    p.setFloat("music", 0.4f);
    p.setFloat("sound", 0.6f);
    t.start();
    EXPECT_FLOAT_EQ(t.m.Music->volume, 0.4f);
    EXPECT_FLOAT_EQ(t.m.musicSlider->value(), 0.4f);
    EXPECT_FLOAT_EQ(t.m.Sound->volume, 0.6f);
    EXPECT_FLOAT_EQ(t.m.soundSlider->value(), 0.6f);
    // The saved sound setting is the listener's at every start.
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.6f);
}

// ------------------------------------------------------------------------------ volumes

TEST(MenuVolumes, TheSoundSliderSetsTheListenerAndTheMusicKeepsItsValue) {
    Menu t;
    t.start();
    // Setting the slider runs the menu's handler at once, so the source and the preference change
    // without another frame.
    t.m.musicSlider->setValue(0.7f);
    EXPECT_FLOAT_EQ(t.m.Music->volume, 0.7f);
    EXPECT_FLOAT_EQ(t.w.prefs.getFloat("music"), 0.7f);
    t.m.soundSlider->setValue(0.0f);
    EXPECT_FLOAT_EQ(t.m.Sound->volume, 0.0f);
    EXPECT_FLOAT_EQ(t.w.prefs.getFloat("sound"), 0.0f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
    // Silencing the listener must not touch the music's own setting; otherwise the chosen 0.7
    // would be lost when the sound is turned up again.
    EXPECT_FLOAT_EQ(t.w.prefs.getFloat("music"), 0.7f);
    EXPECT_FLOAT_EQ(t.m.Music->volume, 0.7f);
}

TEST(MenuVolumes, WithoutAudioSourcesNothingIsAppliedOrSaved) {
    Menu t(/*withAudio=*/false);
    // Marks the volumes as already set up, so the start reads them and does not write the
    // defaults.
    t.w.prefs.setInt("firsttime", 1);
    t.w.prefs.setFloat("music", 0.5f);
    t.start();
    // The slider still shows the saved value although there is no source to apply it to.
    EXPECT_FLOAT_EQ(t.m.musicSlider->value(), 0.5f);
    t.m.musicSlider->setValue(0.2f);
    t.m.soundSlider->setValue(0.1f);
    EXPECT_FLOAT_EQ(t.w.prefs.getFloat("music"), 0.5f);
    // Neither the start nor the slider created the key: without the audio sources the handler
    // saves nothing.
    EXPECT_FALSE(t.w.prefs.hasKey("sound"));
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.0f);
}

// Two worlds open the same database file one after the other, each in its own block, so the second
// sees only what the first committed.
TEST(MenuVolumes, TheVolumesSurviveARestartAndTheControlChoiceDoesNot) {
    char tmpl[] = "/tmp/tsmenuXXXXXX";
    // mkdtemp writes the directory name over the X characters, so the template has to be a
    // writable array.
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const std::string file = (dir / "prefs.db").string();
    {
        // Declared before the world and the scene, so it is destroyed after everything that uses
        // it.
        auto store = SqlitePrefStore::open(file);
        TestWorld w;
        PrefsSystem commits(*store);
        // Replaces the world's own preferences. This has to happen before the first step, in which
        // the menu reads them.
        w.engine.setService<PrefStore>(store.get());
        w.engine.addSystem(&commits);
        MenuScene scene(w);
        MenuManager& m = scene.buildMenu();
        w.step();
        m.musicSlider->setValue(0.4f);
        m.soundSlider->setValue(0.3f);
        m.ChangeControls(1);
        w.step();  // the frame's end commits
        w.engine.clear();
        // commits is declared after the world and is destroyed before it, so the engine must let
        // go of it first.
        w.engine.removeSystem(&commits);
    }
    DrivingSettings::instance().reset();  // a new run
    {
        auto store = SqlitePrefStore::open(file);
        TestWorld w;
        // No commit system this time, as this run only reads the file.
        w.engine.setService<PrefStore>(store.get());
        MenuScene scene(w);
        MenuManager& m = scene.buildMenu();
        w.step();
        EXPECT_FLOAT_EQ(m.musicSlider->value(), 0.4f);
        EXPECT_FLOAT_EQ(m.Music->volume, 0.4f);
        EXPECT_FLOAT_EQ(m.soundSlider->value(), 0.3f);
        EXPECT_FLOAT_EQ(m.Sound->volume, 0.3f);
        // A sound turned down stays down after a restart, the music with it.
        EXPECT_FLOAT_EQ(AudioListener::volume(), 0.3f);
        // The first run chose tilt, which sets Gyro; a new start is back at the default, and no
        // outline marks tilt.
        EXPECT_EQ(DrivingSettings::instance().mobileController(), MobileController::TouchScreen);
        EXPECT_FALSE(m.TiltBtn->getComponent<Outline>()->enabled());
        w.engine.clear();
    }
    std::error_code ec;
    // The form with an error code does not throw, so a failed clean-up cannot fail the test.
    std::filesystem::remove_all(dir, ec);
}

// ------------------------------------------------------------------------------ panel commands

TEST(MenuPanels, EveryCommandShowsThenHidesInItsOrder) {
    // expected serves three times: reversed it gives the starting state, as it stands the order of
    // changes, and its signs give the final state. A panel that is not listed must stay as it was.
    struct Case {
        const char* command;
        std::vector<std::string> expected;  // the recorder's lines for the change
    };
    // Each case starts from a state where every panel it touches is the opposite of its result.
    const Case cases[] = {
        {"garagePanel", {"+garagePanel", "-menuPanel"}},
        {"garageBack", {"+menuPanel", "-garagePanel"}},
        {"modePanel", {"+modeSelectionPanel", "-garagePanel"}},
        {"modeBack", {"+menuPanel", "-modeSelectionPanel"}},
        {"cityPanel", {"+levelSelectionMainObj", "+cityModePanel", "-modeSelectionPanel"}},
        {"modernPanel", {"+levelSelectionMainObj", "+modernModePanel", "-modeSelectionPanel"}},
        {"cityBack", {"+modeSelectionPanel", "-levelSelectionMainObj", "-cityModePanel"}},
        {"modernBack", {"+modeSelectionPanel", "-levelSelectionMainObj", "-modernModePanel"}},
        {"settingsPanel", {"+settingsPanel", "-menuPanel"}},
        {"settingsBack", {"+menuPanel", "-settingsPanel"}},
        {"quitPanel", {"+quitPanel", "-menuPanel"}},
        {"quitNo", {"+menuPanel", "-quitPanel"}},
        {"mainPanel", {"+menuPanel", "-garagePanel", "-settingsPanel", "-quitPanel"}},
        {"Garagepanel", {}},
        {"", {}},
    };
    // A new scene for each command, so no case depends on the panels left by the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Menu t;
        t.start();
        MenuManager& m = t.m;
        // Looks panels up by object name, which is also the text the recorder logs after the sign.
        std::map<std::string, GameObject*> panels;
        for (GameObject* o :
             {m.menuPanel.get(), m.settingsPanel.get(), m.quitPanel.get(), m.garagePanel.get(),
              m.modeSelectionPanel.get(), m.levelSelectionMainObj.get(), m.cityModePanel.get(),
              m.modernModePanel.get()})
            panels[o->name()] = o;
        // Opposite start: shown panels hidden and hidden ones shown, silently for the log.
        for (const std::string& line : c.expected)
            panels[line.substr(1)]->setActive(line[0] == '-');
        // Taken after the reversal, so it is the exact state the command starts from.
        std::map<std::string, bool> before;
        for (auto& [name, o] : panels) before[name] = o->activeSelf();
        // Drops the lines written by waking, starting and reversing, and leaves those of the
        // command alone.
        t.scene.panelLog.clear();

        m.activePanel(c.command);
        // Every command is remembered, even "Garagepanel" and the empty one, which match nothing
        // and change no panel. Command names are case-sensitive.
        EXPECT_EQ(m.currentActiveMode, c.command);
        // The level lists sit inside the frame: showing the frame re-enables a shown list, and
        // hiding it disables one; drop those echoes to compare the commanded changes alone.
        std::vector<std::string> got;
        // Keeps the order and any repeats, so a listed change logged twice would fail the
        // comparison. Changes to other panels are filtered out here and caught by the state check
        // below.
        for (const std::string& line : t.scene.panelLog)
            if (std::find(c.expected.begin(), c.expected.end(), line) != c.expected.end())
                got.push_back(line);
        EXPECT_EQ(got, c.expected);
        for (auto& [name, o] : panels) {
            // For example, after garageBack menuPanel is expected on and garagePanel off, while
            // settingsPanel keeps its earlier state.
            bool expect = before[name];
            for (const std::string& line : c.expected)
                if (line.substr(1) == name) expect = line[0] == '+';
            EXPECT_EQ(o->activeSelf(), expect) << name;
        }
    }
}

// Unlike the back commands, mainPanel works on a fixed set: it shows the menu and hides the
// garage, settings and quit panels, whatever else is open.
TEST(MenuPanels, MainPanelLeavesModeSelectionAndTheLevelListsAsTheyWere) {
    Menu t;
    t.start();
    MenuManager& m = t.m;
    m.activePanel("garagePanel");
    m.activePanel("modePanel");
    m.activePanel("cityPanel");
    // cityPanel has just hidden this panel, so it is shown again by hand to prove that mainPanel
    // leaves it alone. The next two are shown to prove that they do get hidden.
    m.modeSelectionPanel->setActive(true);
    m.settingsPanel->setActive(true);
    m.quitPanel->setActive(true);
    m.activePanel("mainPanel");
    EXPECT_TRUE(m.menuPanel->activeSelf());
    EXPECT_FALSE(m.garagePanel->activeSelf());
    EXPECT_FALSE(m.settingsPanel->activeSelf());
    EXPECT_FALSE(m.quitPanel->activeSelf());
    EXPECT_TRUE(m.modeSelectionPanel->activeSelf());
    EXPECT_TRUE(m.levelSelectionMainObj->activeSelf());
    EXPECT_TRUE(m.cityModePanel->activeSelf());
    EXPECT_FALSE(m.modernModePanel->activeSelf());
}

TEST(MenuPanels, ModeCommandsWriteTheirKeysAndModeBackGoesToTheMainMenu) {
    Menu t;
    t.start();
    MenuManager& m = t.m;
    m.activePanel("garagePanel");
    // Stands for picking car 2 in the garage; modePanel saves whatever the counter holds at that
    // moment.
    m.carCounter = 2;
    m.activePanel("modePanel");
    EXPECT_EQ(t.w.prefs.getInt("carNo"), 2);
    // The level buttons were refreshed before mode selection showed.
    EXPECT_TRUE(t.scene.cityButton(0).getComponent<Button>()->interactable);
    m.activePanel("cityPanel");
    EXPECT_EQ(t.w.prefs.getString("modeName"), "city");
    // Returns to mode selection first, the way a player would change from one mode to the other.
    m.activePanel("cityBack");
    m.activePanel("modernPanel");
    EXPECT_EQ(t.w.prefs.getString("modeName"), "modern");
    m.activePanel("modernBack");
    m.activePanel("modeBack");
    EXPECT_TRUE(m.menuPanel->activeSelf());
    // The way in led through the garage, but modeBack skips it.
    EXPECT_FALSE(m.garagePanel->activeSelf());
    EXPECT_FALSE(m.modeSelectionPanel->activeSelf());
}

// The menu prefers the application service. In the first block its counter records the quit; in
// the second the service is removed and the request falls through to the engine.
TEST(MenuPanels, QuitYesQuitsThroughTheDeviceAndTheEngineWithoutOne) {
    {
        Menu t;
        t.start();
        t.m.activePanel("quitYes");
        EXPECT_EQ(t.scene.devices.app.quitCount(), 1);
        EXPECT_EQ(t.m.currentActiveMode, "quitYes");
    }
    {
        Menu t;
        // Comes after the constructor because the scene installs its devices there and would put
        // the service back.
        t.w.engine.setService<device::Application>(nullptr);
        t.start();
        t.m.activePanel("quitYes");
        EXPECT_TRUE(t.w.engine.quitRequested());
    }
}

// ------------------------------------------------------------------------------ controls

TEST(MenuControls, EachChoiceMarksItsButtonAndSetsTheScheme) {
    struct Case {
        int index;
        bool steering, tilt, arrow;
        MobileController scheme;
    };
    const Case cases[] = {
        {0, true, false, false, MobileController::SteeringWheel},
        {1, false, true, false, MobileController::Gyro},
        {2, false, false, true, MobileController::TouchScreen},
    };
    // One menu for all cases, so each choice must also clear the outline that the previous one
    // set.
    Menu t;
    t.start();
    auto outline = [](const Handle<GameObject>& b) {
        return b->getComponent<Outline>()->enabled();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        t.m.ChangeControls(c.index);
        EXPECT_EQ(outline(t.m.SteeringBtn), c.steering);
        EXPECT_EQ(outline(t.m.TiltBtn), c.tilt);
        EXPECT_EQ(outline(t.m.ArrowBtn), c.arrow);
        EXPECT_EQ(DrivingSettings::instance().mobileController(), c.scheme);
    }
    // Out of range: nothing changes, and the joystick is never chosen.
    t.m.ChangeControls(1);
    // Tests one index past the end and one below zero. Tilt is active beforehand because it
    // differs from the TouchScreen default, so a silent fallback to the default would be noticed.
    for (int bad : {3, -1}) {
        t.m.ChangeControls(bad);
        EXPECT_FALSE(outline(t.m.SteeringBtn));
        EXPECT_TRUE(outline(t.m.TiltBtn));
        EXPECT_EQ(DrivingSettings::instance().mobileController(), MobileController::Gyro);
    }
    // The choice lives in DrivingSettings alone, which is why it does not survive a restart.
    EXPECT_FALSE(t.w.prefs.hasKey("controls"));
}

// ------------------------------------------------------------------------------ pop-ups, ads

TEST(MenuPopups, EachPairOpensAndClosesItsPanel) {
    Menu t;
    t.start();
    MenuManager& m = t.m;
    // Member pointers let one loop check three pop-ups whose methods and panels have different
    // names.
    struct Pair {
        void (MenuManager::*open)();
        void (MenuManager::*close)();
        Handle<GameObject> MenuManager::*panel;
    };
    const Pair pairs[] = {
        {&MenuManager::notEnoughCoinsPanelShow, &MenuManager::notEnoughCoinsPanelClose,
         &MenuManager::notEnoughCoinsPanel},
        {&MenuManager::nointernetPanelShow, &MenuManager::nointernetPanelClose,
         &MenuManager::noInternetAvailablePanel},
        {&MenuManager::noAdAvailableShow, &MenuManager::noAdAvailableClose,
         &MenuManager::noAdavailablePanel},
    };
    for (const Pair& p : pairs) {
        (m.*p.open)();
        EXPECT_TRUE((m.*p.panel)->activeSelf());
        (m.*p.close)();
        EXPECT_FALSE((m.*p.panel)->activeSelf());
    }
    // Shown by hand, as only its close method is under test here.
    m.carUnlockedCongPanel->setActive(true);
    m.carUnlockPanelClose();
    EXPECT_FALSE(m.carUnlockedCongPanel->activeSelf());
    // With no ad manager the requests do nothing.
    m.BannerAdShow();
    // The fixture cleared AdsManager::isNetConnected and creates no manager, so each request has
    // to return quietly; the check below would catch a logged error.
    m.HideBannerAd();
    m.showInsterstialAd();
    m.ShowMediumReactAd();
    m.HideMediumReactAd();
    EXPECT_EQ(t.w.log.countLevel(log::Level::Error), 0);
}

// ------------------------------------------------------------------------------ links

TEST(MenuLinks, StoreAndWebPagesFollowTheSettings) {
    Menu t;
    // One base address ends in a slash and the other does not; both must be joined to their path
    // with exactly one.
    t.w.settings.set("storeBaseUrl", "https://store.example.test/");
    t.w.settings.set("websiteBaseUrl", "https://maker.example.test");
    // Contains a space, which has to arrive as %20.
    t.w.settings.set("developerId", "Maker Games");
    // Overrides the third promoted game alone, the one behind AD_Darrowick. The other four keep
    // their default identifiers.
    t.w.settings.set("promotedGame3", "com.maker.third");
    t.start();
    t.m.activePanel("rateUs");
    t.m.activePanel("moreGames");
    t.m.activePanel("privacyPolicy");
    t.m.activePanel("tolvarenGame");
    t.m.AD_Velmora();
    t.m.AD_Quintrel();
    t.m.AD_Darrowick();
    t.m.AD_Brisvane();
    t.m.AD_Tolvaren();
    const std::vector<std::string> expected = {
        "https://store.example.test/store/apps/details?id=com.tightspot.game",
        "https://store.example.test/store/apps/developer?id=Maker%20Games",
        "https://maker.example.test/privacy-policy/",
        "https://store.example.test/store/apps/details?id=com.tightspot.tolvaren",
        "https://store.example.test/store/apps/details?id=com.tightspot.velmora",
        "https://store.example.test/store/apps/details?id=com.tightspot.quintrel",
        "https://store.example.test/store/apps/details?id=com.maker.third",
        "https://store.example.test/store/apps/details?id=com.tightspot.brisvane",
        "https://store.example.test/store/apps/details?id=com.tightspot.tolvaren",
    };
    // The order of calls is the order of links. The fourth and the last are equal because the
    // tolvarenGame command and AD_Tolvaren open the same page.
    EXPECT_EQ(t.scene.devices.links.opened(), expected);
    EXPECT_EQ(t.w.log.count("in more games"), 1);
    // Link commands change no panel.
    EXPECT_TRUE(t.m.menuPanel->activeSelf());
}

TEST(MenuLinks, HostileIdentifiersStayInsideTheQueryValue) {
    // Each special character here would end the value, start another parameter or alter the path
    // if it were copied as it stands. The "%2F" is already in encoded form and becomes "%252F", so
    // its percent sign is encoded again and not taken for a slash.
    const std::string hostile = "com.x&id=evil#top/../../admin?x=1 %2F\n";
    const std::string encoded = "com.x%26id%3Devil%23top%2F..%2F..%2Fadmin%3Fx%3D1%20%252F%0A";
    Menu t;
    t.w.settings.set("developerId", hostile);
    t.w.settings.set("promotedGame1", hostile);
    // rateUs takes its identifier from the application service, not from a setting, so the service
    // itself is replaced. Its quit callback does nothing.
    device::Application app([] {}, hostile);
    t.w.engine.setService<device::Application>(&app);
    t.start();
    t.m.activePanel("rateUs");
    t.m.activePanel("moreGames");
    t.m.AD_Velmora();
    const auto& opened = t.scene.devices.links.opened();
    // Stops the test here if a link is missing, before the list is indexed.
    ASSERT_EQ(opened.size(), 3u);
    // No base address was set in this test, so the default store address is used.
    EXPECT_EQ(opened[0], "https://play.google.com/store/apps/details?id=" + encoded);
    EXPECT_EQ(opened[1], "https://play.google.com/store/apps/developer?id=" + encoded);
    EXPECT_EQ(opened[2], "https://play.google.com/store/apps/details?id=" + encoded);
}

// ------------------------------------------------------------------------------ level lists

struct Openness {
    // Counted separately because the modes differ: a refresh changes all three marks on a city
    // button but leaves the sprite of a modern one.
    int interactable = 0, unlockedSprite = 0, lockHidden = 0;
    bool operator==(const Openness&) const = default;
};

// Adds each condition as 0 or 1, so with six open levels all three counts are 6. A mark that lags
// behind the others shows as a smaller number.
Openness city(const MenuScene& s) {
    Openness o;
    for (int i = 0; i < MenuScene::kLevels; ++i) {
        GameObject& b = s.cityButton(i);
        o.interactable += b.getComponent<Button>()->interactable;
        o.unlockedSprite += b.getComponent<Image>()->sprite == kUnlockedSprite;
        o.lockHidden += !b.child(1)->activeSelf();
    }
    return o;
}

// Reads the buttons by their order under modernModeContent. The sprite count is kept although it
// is expected to be 0, so an unwanted sprite change would be caught.
Openness modern(const MenuScene& s) {
    Openness o;
    for (int i = 0; i < MenuScene::kLevels; ++i) {
        GameObject& b = s.modernButton(i);
        o.interactable += b.getComponent<Button>()->interactable;
        o.unlockedSprite += b.getComponent<Image>()->sprite == kUnlockedSprite;
        o.lockHidden += !b.child(1)->activeSelf();
    }
    return o;
}

TEST(MenuLevels, RefreshingOpensTheFirstLevelsOfEachMode) {
    struct Case {
        int count;
        int cityStored, modernStored;
        Openness city, modern;  // counts of interactable, unlocked sprite, lock hidden
    };
    // The last row goes one past the list: the stored city count is cut from 31 to 30 while the
    // modern count stays 31, and both modes open 30 buttons. In the modern mode the sprite count
    // is 0 in each row.
    const Case cases[] = {
        {1, 1, 1, {1, 1, 1}, {1, 0, 1}},
        {6, 6, 6, {6, 6, 6}, {6, 0, 6}},
        {31, 30, 31, {30, 30, 30}, {30, 0, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Menu t;
        // The value is of no interest, but the key must exist; without it the start would treat
        // this as a first run and set both level counts to 1.
        t.w.prefs.setInt("playerCoins", 0);
        t.w.prefs.setInt("cityCompLevels", c.count);
        t.w.prefs.setInt("modernCompLevels", c.count);
        t.start();
        t.m.unlockLevels();
        EXPECT_EQ(t.w.prefs.getInt("cityCompLevels"), c.cityStored);
        EXPECT_EQ(t.w.prefs.getInt("modernCompLevels"), c.modernStored);
        EXPECT_EQ(city(t.scene), c.city);
        EXPECT_EQ(modern(t.scene), c.modern);
        // The open ones are the first ones.
        EXPECT_TRUE(
            t.scene.cityButton(std::min(c.count, 30) - 1).getComponent<Button>()->interactable);
        // The count is also the index of the first locked button: with 6 open, indices 0 to 5 are
        // open and index 6 is locked. With 31 there is no locked button left to check.
        if (c.count < 30) {
            EXPECT_FALSE(t.scene.cityButton(c.count).getComponent<Button>()->interactable);
            EXPECT_TRUE(t.scene.modernButton(c.count).child(1)->activeSelf());
        }
    }
}

// A refresh goes through the open levels and never closes the rest, so lowering the count from 6
// to 2 leaves six buttons open.
TEST(MenuLevels, RefreshingNeverLocksAgain) {
    Menu t;
    t.w.prefs.setInt("playerCoins", 0);
    t.w.prefs.setInt("cityCompLevels", 6);
    t.w.prefs.setInt("modernCompLevels", 6);
    t.start();
    t.m.unlockLevels();
    t.w.prefs.setInt("cityCompLevels", 2);
    t.w.prefs.setInt("modernCompLevels", 2);
    t.m.unlockLevels();
    EXPECT_EQ(city(t.scene).interactable, 6);
    EXPECT_EQ(modern(t.scene).lockHidden, 6);
}

// The city bar moves in steps of five levels: 6 and 10 both give 0.177, and 11 gives 0.353. Counts
// of 31 and -1 fall outside the steps and leave the bar alone, while 0 is treated like the first
// step. The modern bar stays at 0 for levels 1 and 2 and then takes 0.033 per level, so 10 gives
// 0.33.
TEST(MenuLevels, TheScrollbarsFollowProgressOneSecondAfterTheListOpens) {
    struct Case {
        const char* command;
        int count;
        float before;  // the bar's value when the list opens
        float after;
    };
    const Case cases[] = {
        {"cityPanel", 0, 0.5f, 0.012f},   {"cityPanel", 1, 0.5f, 0.012f},
        {"cityPanel", 5, 0.5f, 0.012f},   {"cityPanel", 6, 0.5f, 0.177f},
        {"cityPanel", 10, 0.5f, 0.177f},  {"cityPanel", 11, 0.5f, 0.353f},
        {"cityPanel", 16, 0.5f, 0.529f},  {"cityPanel", 21, 0.5f, 0.711f},
        {"cityPanel", 25, 0.5f, 0.711f},  {"cityPanel", 26, 0.5f, 0.906f},
        {"cityPanel", 30, 0.5f, 0.906f},  {"cityPanel", 31, 0.5f, 0.5f},
        {"cityPanel", -1, 0.5f, 0.5f},    {"modernPanel", 1, 0.5f, 0.0f},
        {"modernPanel", 2, 0.5f, 0.0f},   {"modernPanel", 3, 0.5f, 0.099f},
        {"modernPanel", 10, 0.5f, 0.33f}, {"modernPanel", 30, 0.5f, 0.99f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.count));
        Menu t;
        t.w.prefs.setInt("playerCoins", 0);
        t.w.prefs.setInt("cityCompLevels", c.count);
        t.w.prefs.setInt("modernCompLevels", c.count);
        t.start();
        Scrollbar* bar =
            std::string(c.command) == "cityPanel" ? t.scene.cityBar : t.scene.modernBar;
        // The bar of the mode that was not opened, which must keep its 0.5 to the end.
        Scrollbar* other = bar == t.scene.cityBar ? t.scene.modernBar : t.scene.cityBar;
        bar->setValue(c.before);
        other->setValue(0.5f);
        t.m.activePanel(c.command);
        // The count is taken when the frame is enabled, not when the delay runs out.
        EXPECT_EQ(t.scene.scroller->openLevelsWhenEnabled(), c.count);
        // The two runs stop on either side of one second, at 0.9 and at about 1.1, which pins the
        // delay without depending on the exact frame.
        t.w.run(0.9);
        EXPECT_FLOAT_EQ(bar->value(), c.before);
        t.w.run(0.2);
        EXPECT_NEAR(bar->value(), c.after, 1e-5);
        EXPECT_FLOAT_EQ(other->value(), 0.5f);
    }
}

TEST(MenuLevels, ALevelButtonWritesItsIndexAndStartsTheCountdown) {
    Menu t;
    t.w.prefs.setInt("playerCoins", 0);
    t.w.prefs.setInt("cityCompLevels", 7);
    t.start();
    // The way through modePanel matters: that command refreshes the buttons, and without it level
    // 7 would still be locked.
    t.m.activePanel("garagePanel");
    t.m.activePanel("modePanel");
    t.m.activePanel("cityPanel");
    // A locked button does nothing.
    EXPECT_FALSE(t.w.press("city_levelSelect8"));
    EXPECT_FALSE(t.w.prefs.hasKey("levelNo"));
    EXPECT_TRUE(t.w.press("city_levelSelect7"));
    // The saved index counts from 0, so level 7 is stored as 6.
    EXPECT_EQ(t.w.prefs.getInt("levelNo"), 6);
    EXPECT_TRUE(t.m.LoadingScreenPanel->activeSelf());
    EXPECT_TRUE(t.m.startLoading);
    // Zero would give -1 after the subtraction; the stored index stops at 0 instead.
    t.m.levelSelect(0);
    EXPECT_EQ(t.w.prefs.getInt("levelNo"), 0);
}

TEST(MenuLevels, TheLevelSceneIsAskedForFiveSecondsAfterTheChoice) {
    Menu t;  // 60 frames a second
    t.start();
    t.m.levelSelect(3);
    // Five seconds are 300 frames, so this stops about three frames short of the end.
    t.w.step(297);
    EXPECT_EQ(t.w.engine.activeSceneName(), "");
    EXPECT_GT(t.m.counter, 0.0f);
    // A second choice while counting overwrites the level and keeps the countdown.
    t.m.levelSelect(5);
    EXPECT_EQ(t.w.prefs.getInt("levelNo"), 4);
    // Had the second choice restarted the countdown, some 300 more frames would be needed and the
    // limit of 10 would end the loop first. Up to five are accepted because the summed frame times
    // and the load itself may take a frame or two more.
    int frames = 0;
    while (t.w.engine.activeSceneName() != "buspark" && frames < 10) {
        t.w.step();
        ++frames;
    }
    EXPECT_EQ(t.w.engine.activeSceneName(), "buspark");
    EXPECT_LE(frames, 5);
    // Two choices were made, but they share one countdown and lead to a single load.
    EXPECT_EQ(t.w.engine.sceneLoadCount(), 1);
    EXPECT_NE(t.w.engine.find("LevelSceneMarker"), nullptr);
}

TEST(MenuLevels, TheCountdownAsksAgainEveryFrameUntilTheSceneChanges) {
    TestWorld w;
    // Uses the scene directly because the Menu helper always registers the level scene.
    MenuScene scene(w, /*registerLevelScene=*/false);
    MenuManager& m = scene.buildMenu();
    w.step();
    m.levelSelect(1);
    // Less than one frame of about 0.0167 seconds, so the countdown ends in the very next step.
    m.counter = 0.01f;
    // With no level scene to load, every frame asks again and is refused again.
    w.step(3);
    // One refused load per frame gives three errors for three frames. startLoading stays set,
    // since a refused request does not end the attempt.
    EXPECT_EQ(w.log.countLevel(log::Level::Error), 3);
    EXPECT_TRUE(m.startLoading);
}

}  // namespace
}  // namespace ts::test

// The garage (coin and video unlocks), the vehicle store and the paint selector.

#include "ads/ads_world.h"
#include "menu_fixture.h"
#include "state/keys.h"

namespace ts::test {
namespace {

// The constructor builds the menu but runs no frame. Tests write prefs or change the price list
// first and then call start(), whose single step lets the menu read them. The reference m needs
// the world and the scene, so it is declared after both.
struct Garage {
    TestWorld w;
    MenuScene scene{w};
    MenuManager& m;
    Garage() : m(scene.buildMenu()) {}
    void start() { w.step(); }
};

// ------------------------------------------------------------------------------ garage

TEST(Garage, StepsThroughTheCarsAndStopsAtBothEnds) {
    Garage g;
    g.start();
    MenuManager& m = g.m;
    // Cars are counted from 1 while the list starts at 0, so the car on display is cars[carCounter
    // - 1]. Going back from car 1 leaves the counter where it is.
    m.previousCar();
    EXPECT_EQ(m.carCounter, 1);
    m.nextCar();
    EXPECT_EQ(m.carCounter, 2);
    EXPECT_FALSE(m.cars[0]->activeSelf());
    EXPECT_TRUE(m.cars[1]->activeSelf());
    EXPECT_TRUE(m.buyBtn->activeSelf());
    EXPECT_EQ(m.numOfAdsToUnlockCarText->text, "Unlock Car 0/3");
    EXPECT_EQ(m.carPriceText->text, "2000");
    m.nextCar();
    EXPECT_EQ(m.numOfAdsToUnlockCarText->text, "Unlock Car 0/4");
    EXPECT_EQ(m.carPriceText->text, "3500");
    // Car 3 is the last, so this further press must leave both the counter and the displayed car
    // alone.
    m.nextCar();
    EXPECT_EQ(m.carCounter, 3);
    EXPECT_TRUE(m.cars[2]->activeSelf());
    m.previousCar();
    m.previousCar();
    EXPECT_EQ(m.carCounter, 1);
    EXPECT_TRUE(m.cars[0]->activeSelf());
    EXPECT_FALSE(m.cars[1]->activeSelf());
    EXPECT_FALSE(m.cars[2]->activeSelf());
    EXPECT_FALSE(m.buyBtn->activeSelf());
    EXPECT_EQ(g.w.log.countLevel(log::Level::Error), 0);
}

TEST(Garage, BuyingNeedsMoreCoinsThanThePrice) {
    struct Case {
        int coins;
        bool bought;
    };
    // The first car is owned from the start and has no price, so entry 0 of the list belongs to
    // car 2.
    const int price = MenuScene::kCarPrices[0];
    // The garage wants strictly more than the price: exactly the price is refused, and one coin
    // more buys the car and leaves 1. The vehicle store below differs, as there the exact price is
    // enough.
    for (const Case& c : {Case{price, false}, Case{price + 1, true}, Case{price - 1, false}}) {
        SCOPED_TRACE(c.coins);
        Garage g;
        g.w.prefs.setInt("playerCoins", c.coins);
        g.start();
        g.m.nextCar();
        g.m.purchaseCar();
        // Ownership is the presence of the key, so a refused purchase must not create it, not even
        // with the value 0.
        EXPECT_EQ(g.w.prefs.hasKey("unlockcarno2"), c.bought);
        EXPECT_EQ(g.w.prefs.getInt("playerCoins"), c.bought ? 1 : c.coins);
        EXPECT_EQ(g.m.coinText->text, std::to_string(c.bought ? 1 : c.coins));
        EXPECT_EQ(g.m.buyBtn->activeSelf(), !c.bought);
        EXPECT_EQ(g.m.notEnoughCoinsPanel->activeSelf(), !c.bought);
    }
}

TEST(Garage, TheThirdCountedVideoUnlocksCarTwo) {
    Garage g;
    g.start();
    MenuManager& m = g.m;
    // Videos count for the car on display, so car 2 has to be shown before the first one is
    // counted.
    m.nextCar();
    m.updateRewardedAdsToUnlockCar();
    EXPECT_EQ(m.numOfAdsToUnlockCarText->text, "Unlock Car 1/3");
    m.updateRewardedAdsToUnlockCar();
    EXPECT_EQ(m.numOfAdsToUnlockCarText->text, "Unlock Car 2/3");
    EXPECT_FALSE(g.w.prefs.hasKey("unlockcarno2"));
    EXPECT_FALSE(m.carUnlockedCongPanel->activeSelf());
    m.updateRewardedAdsToUnlockCar();
    EXPECT_EQ(g.w.prefs.getInt("unlockcarno2"), 1);
    // Despite its name, this key goes up with the videos counted. It stops at 2 because the third
    // video writes the unlock key and does not store a 3.
    EXPECT_EQ(g.w.prefs.getInt("videosLeftToUnlockCar2"), 2);
    EXPECT_TRUE(m.carUnlockedCongPanel->activeSelf());
    EXPECT_FALSE(m.buyBtn->activeSelf());
    // Counted per car: car 3 starts from nothing.
    m.nextCar();
    EXPECT_EQ(m.numOfAdsToUnlockCarText->text, "Unlock Car 0/4");
}

TEST(Garage, APresentUnlockKeyCountsWhateverItsValue) {
    Garage g;
    // Writing 0 does not lock a car again, since the menu asks whether the key exists and not what
    // it holds.
    g.w.prefs.setInt("unlockcarno2", 0);
    g.start();
    g.m.nextCar();
    EXPECT_FALSE(g.m.buyBtn->activeSelf());
}

TEST(Garage, AMissingPriceIsTakenFromTheListWithOneErrorLine) {
    Garage g;
    // Car 2 reads entry 0 and car 3 reads entry 1, which this shortened list lacks. Car 3 then
    // shows the only price there is, and the error is logged for that car alone.
    g.m.carPrices = {2000};
    g.w.prefs.setInt("playerCoins", 5000);
    g.start();
    g.m.nextCar();
    g.m.nextCar();
    EXPECT_EQ(g.w.log.countLevel(log::Level::Error), 1);
    EXPECT_EQ(g.m.carPriceText->text, "2000");
}

TEST(Garage, WatchingAVideoAsksTheAdManagerAndTheRewardCountsForTheShownCar) {
    AdsWorld a;
    a.spawn();
    a.step();
    a.startAdmob();
    a.startUnity();
    // The menu is built in the world where the ads already run, so both work on the same engine
    // and prefs, and a reward can reach the menu.
    MenuScene scene(a.world);
    MenuManager& m = scene.buildMenu();
    a.step();
    m.nextCar();

    // No network: the no-internet pop-up, nothing asked.
    scene.devices.setOnline(false);  // the menu scene's device services replace the world's
    // A step follows each change to the network or the ad answers, so the change has been taken in
    // before the menu is asked for a video.
    a.step();
    m.watchVideoToUnlockCar();
    EXPECT_TRUE(m.noInternetAvailablePanel->activeSelf());
    scene.devices.setOnline(true);
    a.step();
    // No video ready: the no-ad pop-up.
    m.watchVideoToUnlockCar();
    EXPECT_TRUE(m.noAdavailablePanel->activeSelf());

    for (int video = 1; video <= 3; ++video) {
        SCOPED_TRACE(video);
        // Each round prepares a new video, because the one before has been shown and closed.
        auto ad = a.admob.answerRewarded(true);
        a.step();
        m.watchVideoToUnlockCar();
        EXPECT_EQ(a.ads->currentRewardAdType, RewardAdType::UnlockCarByVideo);
        // The reward comes before the close, each followed by a step, as when a player watches to
        // the end and then shuts the video.
        ad->fireReward();
        a.step();
        ad->fireClosed();
        a.step();
    }
    // Three videos give three grants, exactly the number car 2 needs, so the last of them unlocks
    // it.
    EXPECT_EQ(a.grants.size(), 3u);
    EXPECT_EQ(a.world.prefs.getInt("unlockcarno2"), 1);
    EXPECT_TRUE(m.carUnlockedCongPanel->activeSelf());
    // An unlocked car asks for no more videos.
    auto ad = a.admob.answerRewarded(true);
    a.step();
    m.watchVideoToUnlockCar();
    // A video is ready at this point, so zero shows means that the unlock stopped the request and
    // not a lack of ads.
    EXPECT_EQ(ad->shows, 0);
}

// ------------------------------------------------------------------------------ store

struct Store {
    TestWorld w;
    MenuScene scene{w};
    Store_Manager* s = nullptr;
    // Prefs must be set before this call, because its first step is where the store reads them.
    // The pointer s is null until then, so shownVehicles() may not be called earlier. Clearing the
    // engine ends the life of what s points to.
    Store_Manager& start() {
        s = &scene.buildStore();
        w.step();
        return *s;
    }
    bool shown(const Handle<GameObject>& h) const { return scene.shown(h); }
    int shownVehicles() const {
        int n = 0;
        // Each flag adds 0 or 1, so the sum is the number of vehicles switched on. A result of 1
        // shows that the others are really off.
        for (const auto& v : s->vehicle) n += v->activeSelf();
        return n;
    }
};

TEST(Store, AFirstStartShowsTheFirstVehicleAfterATenthOfASecond) {
    Store t;
    // A scale left over from an earlier scene must be put back to 1, or time in the store would
    // run at half speed.
    t.w.engine.setTimeScale(0.5f);
    Store_Manager& s = t.start();
    EXPECT_FLOAT_EQ(t.w.engine.timeScale(), 1.0f);
    EXPECT_EQ(t.w.prefs.getInt("currentVehicle"), 0);
    // The first vehicle is recorded as bought on a first start, which is why it offers play and
    // shows no price.
    EXPECT_EQ(t.w.prefs.getInt("purchasedVehicle0"), 1);
    EXPECT_TRUE(t.shown(s.color_strip[0]));
    EXPECT_EQ(t.shownVehicles(), 7);  // not yet switched
    t.w.run(0.1);
    EXPECT_EQ(t.shownVehicles(), 1);
    EXPECT_TRUE(t.shown(s.vehicle[0]));
    EXPECT_TRUE(t.shown(s.playButton));
    EXPECT_FALSE(t.shown(s.buyButton));
    EXPECT_FALSE(t.shown(s.previousButton));
    EXPECT_TRUE(t.shown(s.nextButton));
    EXPECT_FALSE(t.shown(s.PriceImage));
    EXPECT_EQ(s.vehiclePrice->text, "");
    EXPECT_EQ(s.total_Coins->text, "0");
}

TEST(Store, NextShowsTheVehiclePriceAndMovesTheStrip) {
    Store t;
    Store_Manager& s = t.start();
    // This passes the delayed switch at 0.1 s. Without it that switch would still be waiting while
    // the test already steps through the vehicles.
    t.w.run(0.2);
    s.NextVehicle();
    EXPECT_EQ(s.currentVehicle, 1);
    EXPECT_TRUE(t.shown(s.vehicle[1]));
    EXPECT_EQ(t.shownVehicles(), 1);
    EXPECT_EQ(s.vehiclePrice->text, "Price :500");
    EXPECT_TRUE(t.shown(s.PriceImage));
    EXPECT_TRUE(t.shown(s.buyButton));
    EXPECT_FALSE(t.shown(s.playButton));
    EXPECT_TRUE(t.shown(s.previousButton));
    EXPECT_TRUE(t.shown(s.color_strip[1]));
    EXPECT_FALSE(t.shown(s.color_strip[0]));
    // The last vehicle hides next; a press that still arrives there changes nothing.
    for (int i = 0; i < 10; ++i) s.NextVehicle();
    // Starting from index 1, five of the ten presses reach index 6, the last of seven, and the
    // other five are ignored.
    EXPECT_EQ(s.currentVehicle, 6);
    EXPECT_FALSE(t.shown(s.nextButton));
    s.PreviousVehicle();
    EXPECT_EQ(s.currentVehicle, 5);
    EXPECT_TRUE(t.shown(s.color_strip[5]));
    EXPECT_FALSE(t.shown(s.color_strip[6]));
    EXPECT_EQ(t.shownVehicles(), 1);
}

TEST(Store, BuyingWithExactlyThePriceSucceedsAndIsFlushed) {
    Store t;
    // Exactly the price of vehicle 1, so the purchase must succeed and leave 0 coins.
    t.w.prefs.setInt("playerCoins", 500);
    Store_Manager& s = t.start();
    t.w.run(0.2);
    s.NextVehicle();
    const int commits = t.w.prefs.commitCount();
    s.BuyVehicle();
    EXPECT_EQ(t.w.prefs.getInt("purchasedVehicle1"), 1);
    EXPECT_EQ(t.w.prefs.getInt("playerCoins"), 0);
    EXPECT_FALSE(t.w.prefs.dirty());
    // One commit with nothing left pending means that the payment and the ownership reach the disk
    // together, so coins cannot be saved as spent without the vehicle.
    EXPECT_EQ(t.w.prefs.commitCount(), commits + 1);
    EXPECT_TRUE(t.shown(s.playButton));
    EXPECT_FALSE(t.shown(s.buyButton));
    EXPECT_EQ(s.vehiclePrice->text, "");
    EXPECT_EQ(s.total_Coins->text, "0");
}

TEST(Store, TooFewCoinsShowTheImageForTwoSeconds) {
    Store t;
    t.w.prefs.setInt("playerCoins", 499);
    Store_Manager& s = t.start();
    t.w.run(0.2);
    s.NextVehicle();
    s.BuyVehicle();
    EXPECT_TRUE(t.shown(s.notEnoughCash));
    EXPECT_FALSE(t.w.prefs.hasKey("purchasedVehicle1"));
    EXPECT_EQ(t.w.prefs.getInt("playerCoins"), 499);
    // The checks fall at 1.9 s and 2.1 s, on either side of the two seconds, so rounding to whole
    // frames does not decide the result.
    t.w.run(1.9);
    EXPECT_TRUE(t.shown(s.notEnoughCash));
    t.w.run(0.2);
    EXPECT_FALSE(t.shown(s.notEnoughCash));
}

TEST(Store, PaintChoicesShowOneBodyAndSaveItForTheFirstFiveVehicles) {
    Store t;
    Store_Manager& s = t.start();
    // Pointers to the seven lists let the loop pick one by vehicle index. The first list has no
    // number in its name, just as the first vehicle's operations have none.
    std::vector<Handle<GameObject>>* bodies[] = {&s.body_color,  &s.body_color1, &s.body_color2,
                                                 &s.body_color3, &s.body_color4, &s.body_color5,
                                                 &s.body_color6};
    for (int v = 0; v < 7; ++v) {
        for (int c = 1; c <= 3; ++c) {
            // Vehicle 0 with choice 1 gives "change_color1", and vehicle 2 with choice 3 gives
            // "change2_color3".
            const std::string op = (v == 0 ? std::string("change") : "change" + std::to_string(v)) +
                                   "_color" + std::to_string(c);
            SCOPED_TRACE(op);
            ASSERT_TRUE(s.callOperation(op));
            for (int n = 0; n < 3; ++n)
                EXPECT_EQ((*bodies[v])[static_cast<std::size_t>(n)]->activeSelf(), n == c - 1);
            // Vehicles count from 0 but their keys from 1, and choices count from 1 but are saved
            // from 0: "change2_color3" stores 2 under car3_body.
            if (v < 5) {
                EXPECT_EQ(t.w.prefs.getInt("car" + std::to_string(v + 1) + "_body"), c - 1);
            }
        }
    }
    // The last two vehicles would use car6_body and car7_body. The check on car0_body catches a
    // key built from the vehicle index without adding one.
    EXPECT_FALSE(t.w.prefs.hasKey("car6_body"));
    EXPECT_FALSE(t.w.prefs.hasKey("car7_body"));
    EXPECT_FALSE(t.w.prefs.hasKey("car0_body"));
}

TEST(Store, PlayLevelSavesTheVehicleAtOnceAndTheNextStartShowsIt) {
    Store t;
    t.w.prefs.setInt("playerCoins", 10000);
    Store_Manager& s = t.start();
    t.w.run(0.2);
    for (int i = 0; i < 3; ++i) s.NextVehicle();
    s.PlayLevel();
    EXPECT_EQ(t.w.prefs.getInt("currentVehicle"), 3);
    EXPECT_FALSE(t.w.prefs.dirty());  // on disk before the frame ends
    // PlayLevel saves the choice but asks for no scene change itself.
    EXPECT_EQ(t.w.engine.pendingScene(), std::nullopt);

    // Clearing destroys the first store, so s must not be used after this. The prefs belong to the
    // world and stay, which lets the second store read the saved vehicle.
    t.w.engine.clear();
    Store_Manager& again = t.scene.buildStore();
    t.w.step();
    t.w.run(0.2);
    EXPECT_EQ(again.currentVehicle, 3);
    EXPECT_TRUE(t.shown(again.vehicle[3]));
    EXPECT_TRUE(t.shown(again.color_strip[3]));
    EXPECT_FALSE(t.shown(again.color_strip[0]));
}

TEST(Store, ASavedVehicleOutsideTheListIsBroughtInsideWithOneErrorLine) {
    Store t;
    // Valid indexes run from 0 to 6, so 9 is shown as 6, the nearest one.
    t.w.prefs.setInt("currentVehicle", 9);
    Store_Manager& s = t.start();
    t.w.run(0.2);
    EXPECT_EQ(s.currentVehicle, 6);
    EXPECT_TRUE(t.shown(s.vehicle[6]));
    EXPECT_EQ(t.w.log.countLevel(log::Level::Error), 1);
    // The saved choice is left for the player to change.
    EXPECT_EQ(t.w.prefs.getInt("currentVehicle"), 9);
}

TEST(Store, SavedBodyVersionsAreShownAtStartAndKeptInsideTheirList) {
    Store t;
    t.w.prefs.setInt("car1_body", 2);
    // Each list has three entries, so 7 becomes 2, the last index. Car 3 in the keys is
    // body_color2 among the lists.
    t.w.prefs.setInt("car3_body", 7);
    Store_Manager& s = t.start();
    // Returning the indexes of the entries that are on lets one comparison prove both that the
    // right body shows and that the rest are hidden.
    auto shownEntries = [](const std::vector<Handle<GameObject>>& list) {
        std::vector<int> on;
        for (int n = 0; n < static_cast<int>(list.size()); ++n)
            if (list[static_cast<std::size_t>(n)]->activeSelf()) on.push_back(n);
        return on;
    };
    EXPECT_EQ(shownEntries(s.body_color), std::vector<int>{2});
    EXPECT_EQ(shownEntries(s.body_color1), std::vector<int>{0});  // nothing saved: the scene's
    EXPECT_EQ(shownEntries(s.body_color2), std::vector<int>{2});
    EXPECT_EQ(t.w.log.countLevel(log::Level::Error), 1);
    // The correction applies to what is shown, and the saved number stays as it was.
    EXPECT_EQ(t.w.prefs.getInt("car3_body"), 7);
}

// ------------------------------------------------------------------------------ paint

struct Paint {
    TestWorld w;
    MenuScene scene{w};
    CarSpecs* c = nullptr;
    CarSpecs& start() {
        c = &scene.buildPaint();
        w.step();
        return *c;
    }
};

TEST(Paint, AFirstStartWritesTheFourKeysAndHidesTheBars) {
    Paint t;
    // Set before the start to show that missing keys are filled with 0 while a colour already
    // chosen is kept.
    t.w.prefs.setInt("car2color", 4);
    CarSpecs& c = t.start();
    EXPECT_EQ(t.w.prefs.getInt("car1color"), 0);
    EXPECT_EQ(t.w.prefs.getInt("car2color"), 4);
    EXPECT_EQ(t.w.prefs.getInt("car3color"), 0);
    EXPECT_EQ(t.w.prefs.getInt("car4color"), 0);
    EXPECT_FALSE(c.colorBar->activeSelf());
    EXPECT_FALSE(c.backBar->activeSelf());
    c.Color();
    EXPECT_TRUE(c.colorBar->activeSelf());
    EXPECT_TRUE(c.backBar->activeSelf());
    // Tattoo closes the colour bar but leaves the back bar open, and DisableBars then closes that
    // one too.
    c.Tattoo();
    EXPECT_FALSE(c.colorBar->activeSelf());
    EXPECT_TRUE(c.backBar->activeSelf());
    c.DisableBars();
    EXPECT_FALSE(c.backBar->activeSelf());
}

TEST(Paint, CarTwoWithSwatchThreeTakesItsColourAlone) {
    Paint t;
    CarSpecs& c = t.start();
    // The car switched on decides which key and material a swatch goes to. Car 1 is switched off
    // first so that car 2 is the one on display.
    c.cars[0]->setActive(false);
    c.cars[1]->setActive(true);
    // A copy taken before the selection, since the material itself could change under a reference.
    const Color before1 = c.cars1Material->material().color;
    c.colorSelect(3);
    EXPECT_EQ(t.w.prefs.getInt("car2color"), 3);
    EXPECT_EQ(t.w.prefs.getInt("car1color"), 0);
    EXPECT_EQ(t.w.prefs.getInt("car3color"), 0);
    EXPECT_EQ(t.w.prefs.getInt("car4color"), 0);
    EXPECT_EQ(c.cars2Material->material().color, MenuScene::swatchColor(3));
    EXPECT_EQ(c.cars1Material->material().color, before1);
    // The renderer's own material: the other cars' renderers are untouched.
    EXPECT_NE(c.cars3Material->material().color, MenuScene::swatchColor(3));
}

TEST(Paint, ASwatchOutsideThePaletteIsBroughtInsideWithOneErrorLine) {
    Paint t;
    CarSpecs& c = t.start();
    // The palette ends at index 4, so the material takes swatch 4, while the key keeps the 12 that
    // was passed in.
    c.colorSelect(12);
    EXPECT_EQ(t.w.log.countLevel(log::Level::Error), 1);
    EXPECT_EQ(c.cars1Material->material().color, MenuScene::swatchColor(4));
    // No car on display: nothing is written.
    c.cars[0]->setActive(false);
    c.colorSelect(2);
    // Still 12 from the earlier call: had the second selection written anything for car 1, this
    // would be 2.
    EXPECT_EQ(t.w.prefs.getInt("car1color"), 12);
}

}  // namespace
}  // namespace ts::test

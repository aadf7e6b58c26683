#pragma once
// The menu scene's controller: panel commands, first-start defaults, volumes, the control
// choice, the coin label, ad requests, pop-ups and the store and web links; mode and level
// selection with the loading countdown; and the garage with its coin and video unlocks.
// The scene builder fills the references; every operation checks the ones it needs.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

class MenuManager : public Component {
  public:
    TS_COMPONENT(MenuManager)
    static Handle<MenuManager> instance;
    // 1-based number of the level being played; the level scene's camera and set pieces read it.
    static int currentlevel;

    static constexpr float kLoadingSeconds = 5.0f;

    // The last panel command, known or not.
    std::string currentActiveMode;

    // --- panels
    Handle<GameObject> menuPanel, settingsPanel, quitPanel, garagePanel, modeSelectionPanel,
        cityModePanel, modernModePanel, levelSelectionMainObj;
    // --- pop-ups
    Handle<GameObject> notEnoughCoinsPanel, noInternetAvailablePanel, noAdavailablePanel,
        carUnlockedCongPanel;
    // --- settings
    Handle<Slider> musicSlider, soundSlider;
    Handle<AudioSource> Music, Sound;
    Handle<Label> coinText;
    // Each carries an Outline that marks the chosen scheme.
    Handle<GameObject> SteeringBtn, TiltBtn, ArrowBtn;

    // --- mode and level selection
    std::vector<Handle<GameObject>> CityLevels;
    Handle<GameObject> modernModeContent;
    Sprite UnlockedImg;
    Handle<GameObject> LoadingScreenPanel;
    float counter = kLoadingSeconds;
    bool startLoading = false;

    // --- garage
    std::vector<Handle<GameObject>> cars;
    std::vector<int> carPrices;  // car k costs carPrices[k - 2]
    int carCounter = 1;
    Handle<GameObject> buyBtn;
    Handle<Label> carPriceText;
    Handle<Label> numOfAdsToUnlockCarText;

    // --- moments
    void awake() override;
    void start() override;
    void update() override;
    std::span<const Operation> operations() const override;

    // --- panels and settings
    void activePanel(const std::string& panelName);
    void ValueChangeCheck();
    void soundValueChangeCheck();
    void ChangeControls(int index);

    // --- ad requests
    void BannerAdShow();
    void HideBannerAd();
    void showInsterstialAd();
    void ShowMediumReactAd();
    void HideMediumReactAd();

    // --- pop-ups
    void notEnoughCoinsPanelShow();
    void notEnoughCoinsPanelClose();
    void nointernetPanelShow();
    void nointernetPanelClose();
    void noAdAvailableShow();
    void noAdAvailableClose();
    void carUnlockPanelClose();

    // --- cross-promotion
    void AD_Velmora();
    void AD_Quintrel();
    void AD_Darrowick();
    void AD_Brisvane();
    void AD_Tolvaren();

    // --- mode and level selection
    void unlockLevels();
    void levelSelect(int lvlNo);

    // --- garage
    void nextCar();
    void previousCar();
    void checkIfCarIsBought(int carNo);
    void purchaseCar();
    void rewardedAdsToUnlockCar();
    void updateRewardedAdsToUnlockCar();
    // The garage's "watch a video" control: asks the ad manager for a rewarded video whose
    // reward counts toward the displayed car. No network or no ready video opens the pop-up.
    void watchVideoToUnlockCar();

  private:
    void applyVolumes();
    void refreshCoins();
    void openLink(const std::string& url);
    void openPromotedGame(int game);
    // The garage price of car k, or -1 (and one error line) when the price list has no entry.
    int carPrice(int carNo);
    // The garage car object k, or null (and one error line) when the list has none.
    GameObject* carObject(int carNo);
};

}  // namespace ts

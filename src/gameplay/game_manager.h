#pragma once
// The level scene's controller: builds the chosen course with the chosen vehicle, holds the
// play state (running, paused at 0.001, frozen behind the ad-free-day offer), runs the outcome
// (complete and fail panels, coins, unlocks) and serves every button of the level's panels.

#include <string>
#include <vector>

#include "ads/ad_types.h"
#include "platform/audio/audio.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

class GameManager : public Component {
  public:
    TS_COMPONENT(GameManager)
    static Handle<GameManager> instance;

    // --- scene references and state, in declared order
    Handle<Label> collisiontxt;
    std::vector<Handle<GameObject>> ParticleEffect;  // celebration per level index 0..14
    std::vector<Handle<GameObject>> cars;            // by "currentVehicle", inactive in the scene
    Handle<GameObject> failPanel;
    Handle<GameObject> completePanel;
    Handle<GameObject> pausePanel;
    Handle<GameObject> loadingpanel;
    std::vector<Handle<GameObject>> modernLevels;  // the courses, by "levelNo", inactive
    std::vector<Handle<GameObject>> cityModePos;   // start point of each course
    Handle<GameObject> parkingImg;
    Handle<GameObject> rccDashboard;
    Handle<GameObject> fxCamera;
    Handle<GameObject> particleOBJ;
    Handle<GameObject> modernEnv;
    Handle<GameObject> doubleCoinsBtn;
    Handle<GameObject> adLoadingPanel;
    Handle<Label> FailCoinText, FailTimeText;
    Handle<Label> failTotalText;
    Handle<Label> completeTotalText;
    Handle<Label> completeLevelScore;
    Handle<Label> CompleteTimeText;
    bool addCoinsBool = false;
    bool nextButtonClicked = false;
    Handle<GameObject> skipLevelBtn;
    Handle<GameObject> NextButton;
    // Body versions of vehicles 1 to 5, three objects each.
    std::vector<Handle<GameObject>> car1_body, car2_body, car3_body, car4_body, car5_body;
    Handle<GameObject> SteeringBtn, TiltBtn, ArrowBtn;
    Handle<AudioSource> Music;
    Handle<AudioSource> Sound;
    Handle<Slider> soundSlider;
    Handle<Slider> musicSlider;

    // --- moments
    void start() override;
    void update() override;
    void onDestroy() override;
    std::span<const Operation> operations() const override;

    // --- level start and play state
    void setLevels();
    void Check_for_color();
    void ChangeControls(int index);
    void ValueChangeCheck();
    void soundValueChangeCheck();
    void BannerAdShow();

    // --- outcome and rewards
    void activePanel(const std::string& panelName);
    void showCompletePanel();
    void showFailPanel();
    void Load_next_level();
    void RequestDoubleCoins();
    void AddDoubleCoins();
    void RequestSkipLevel();
    void SkippedLevel();
    void showInsterstialAd();
    void ShowMediumReactAd();
    void HideMediumReactAd();
    void HideBannerAd();
    void noInternetAvailable();
    void noInternetExit();
    void AD_Velmora();
    void AD_Quintrel();
    void AD_Darrowick();
    void AD_Brisvane();
    void AD_Tolvaren();
    void updatecollisoncount(int count);
    void RemoveAdsOnWatchAds();
    // Escape and pad B (game_manager_back.cpp): pause while driving, resume on the pause
    // panel, and on every other panel what its own way back does.
    void backPressed();

    // The level index this scene plays ("levelNo" brought inside the course list).
    int levelIndex();
    float leaveCountdown() const { return timecounter; }

    // --- ad paths (game_manager_ads.cpp)
    Handle<Label> noOfAdsLeft;
    Handle<GameObject> adsControlPanel;
    Handle<GameObject> adsFreeForDayPanel;
    Handle<GameObject> noInternetPanel;
    Handle<GameObject> noads;
    void adsControlExit();
    void adsFreeForDayClose();
    void showRewardedAd();
    // The rewarded-ad request behind the double-coins, skip and ad-free-day buttons: no network
    // shows `noInternetPanel`, no ready video shows `noads`.
    void requestRewardedAd(RewardAdType type);

  private:
    Routine panelDelay(std::string panelName);
    void openCompletePanel();
    // "retry", "next": the loading panel, the button remembered, the scene left.
    static void leaveLevel(GameManager& g, const std::string& button);
    void leaveCountdownStep();
    void openPromotedGame(int game);
    void unlockNextLevel(const std::string& mode);
    void releaseMediumRect();

    float timecounter = 3;
    RoutineId pleaseWait;
    int levelIndex_ = -1;           // read once per scene
    bool mediumRectAsked_ = false;  // a panel of this scene showed the medium rectangle
};

}  // namespace ts
